// Build step: turns a PO file into the compiled catalogue, a C++ table of
// every entry that is translated and not fuzzy (as msgfmt takes them).
//   zek_po_table po/en.po catalogue_en.cpp
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/lang/po_file.h"

namespace {

// A C++ string literal of the text: UTF-8 bytes as they are, everything
// else outside printable ASCII as a three-digit octal escape (never read
// together with a digit after it).
std::string literal(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\' || c == '?') {  // '?' so that no "??" pair reads as a trigraph
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c == 0x7F) {
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      out += octal;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zek_po_table FILE.po OUTPUT.cpp\n");
    return 2;
  }
  auto text = zek::read_whole_file(argv[1]);
  if (!text) {
    std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
    return 1;
  }
  std::string error;
  auto messages = zek::read_po(*text, error);
  if (!messages) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::string out =
      "// Generated from the PO file by zek_po_table at build time; do not edit.\n"
      "#include \"platform/lang/language.h\"\n\n"
      "namespace zek {\n\n"
      "const CatalogueEntry english_catalogue[] = {\n";
  std::size_t count = 0;
  for (const auto& m : *messages) {
    if (m.id.empty() || m.str.empty() || m.fuzzy || !m.context.empty() || !m.plural.empty()) continue;
    out += "    {" + literal(m.id) + ",\n     " + literal(m.str) + "},\n";
    ++count;
  }
  // An array may not be empty: a closing entry that no lookup counts.
  out += "    {nullptr, nullptr},\n};\n\n";
  out += "const std::size_t english_catalogue_size = " + std::to_string(count) + ";\n\n";
  // The plural entries: the two English forms of each.
  out += "const PluralEntry english_plurals[] = {\n";
  std::size_t plurals = 0;
  for (const auto& m : *messages) {
    if (m.plural.empty() || m.str.empty() || m.str_plural.empty() || m.fuzzy || !m.context.empty()) continue;
    out += "    {" + literal(m.id) + ",\n     " + literal(m.str) + ",\n     " + literal(m.str_plural) + "},\n";
    ++plurals;
  }
  out += "    {nullptr, nullptr, nullptr},\n};\n\n";
  out += "const std::size_t english_plurals_size = " + std::to_string(plurals) + ";\n\n}  // namespace zek\n";

  // Written whole to a side file first, so that a failed run leaves no half table.
  std::string temporary = std::string(argv[2]) + ".tmp";
  {
    std::ofstream f(temporary, std::ios::binary | std::ios::trunc);
    f << out;
    if (!f.flush()) {
      std::fprintf(stderr, "%s: cannot be written\n", temporary.c_str());
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), argv[2]) != 0) {
    std::fprintf(stderr, "%s: cannot be written\n", argv[2]);
    return 1;
  }
  return 0;
}
