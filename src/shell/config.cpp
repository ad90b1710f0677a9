#include "shell/config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "files/replacement.h"
#include "platform/console/text.h"
#include "platform/console/values.h"
#include "shell/zek.h"

namespace zek {

namespace {

std::string base_name(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = base.find_last_of('.');
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  return base;
}

// The directory of the program's own file: the one argument 0 names, or the
// executable's own when it was found along the search path.
std::string program_directory(const std::string& program_path) {
  size_t slash = program_path.find_last_of('/');
  if (slash != std::string::npos) return program_path.substr(0, slash + 1);
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return {};
  std::string dir(exe, static_cast<size_t>(n));
  slash = dir.find_last_of('/');
  return slash == std::string::npos ? std::string{} : dir.substr(0, slash + 1);
}

// A file that exists and may be written to. A file without write permission
// bits counts as read-only also for root, as a read-only file did on DOS.
bool exists_and_writable(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) != 0 &&
         access(path.c_str(), W_OK) == 0;
}

std::vector<std::string> tokens_of(const char* line) {
  std::vector<std::string> tokens;
  const char* p = line;
  auto separator = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  for (;;) {
    while (*p != '\0' && separator(*p)) ++p;
    if (*p == '\0') break;
    const char* start = p;
    while (*p != '\0' && !separator(*p)) ++p;
    tokens.emplace_back(start, p);
  }
  return tokens;
}

// One settings or type line. Returns false for a line that names nothing
// known, lacks its numbers, or holds a value the program must not take into
// use; such a line changes nothing.
// A number of a settings or type line, read as T and A read theirs.
long setting_value(const std::string& token) {
  return *read_decimal(token, DecimalGrammar::lenient, DecimalOverflow::clamp);
}

bool apply_config_line(const ConfigContext& c, const std::vector<std::string>& t) {
  if (t.empty()) return true;  // blanks only: nothing to take
  const std::string& key = t[0];
  if (key == "EMS" || key == "LPT" || key == "ROM") {
    if (t.size() < 2) return false;
    long v = setting_value(t[1]);
    if (key == "EMS") {
      if (v < 0 || v > 0xFFFF) return false;
      c.ems_units = static_cast<uint16_t>(v);
    } else if (key == "LPT") {
      // Any 16-bit LPT number is kept (the file holds it unsigned, so 65535
      // is -1); the port selection reports one it cannot use.
      if (v < INT16_MIN || v > UINT16_MAX) return false;
      c.lpt_index = static_cast<int16_t>(static_cast<uint16_t>(v));
    } else {
      if (v < 0 || v >= rom_type_count) return false;
      c.rom.current_rom_type = static_cast<uint16_t>(v);
    }
    return true;
  }
  for (RomType& type : c.rom.rom_types) {
    if (key != type.name) continue;
    if (t.size() < 3) return false;
    long tpw = setting_value(t[1]);
    long add = setting_value(t[2]);
    if (tpw < tpw_min || tpw > tpw_max || add < add_min || add > add_max) return false;
    type.tpw = static_cast<uint16_t>(tpw);
    type.add = static_cast<int16_t>(add);
    return true;
  }
  return false;
}

// A Ctrl-Z ends a text file, as DOS editors left it at the end: the line is
// cut there. True when the line held one.
bool cut_at_end_of_file(char* line) {
  char* mark = std::strchr(line, 0x1A);
  if (mark == nullptr) return false;
  *mark = '\0';
  return true;
}

// True when the file has the header and every line was taken.
bool read_config_lines(const ConfigContext& c, FILE* f) {
  char* line = c.con.line_buffer;
  if (std::fgets(line, sizeof c.con.line_buffer, f) == nullptr) return false;
  bool ended = cut_at_end_of_file(line);
  if (std::strncmp(line, config_header, 4) != 0) return false;
  bool all_taken = true;
  while (!ended && std::fgets(line, sizeof c.con.line_buffer, f) != nullptr) {
    ended = cut_at_end_of_file(line);
    // Lines of a file written with carriage returns count as their text.
    if (line[0] == ';' || line[0] == '\n' || line[0] == '\0' || std::strcmp(line, "\r\n") == 0) continue;
    if (!apply_config_line(c, tokens_of(line))) all_taken = false;
  }
  return all_taken;
}

}  // namespace

void report_ok_error(Console& con, bool ok) { put_text(con, ok ? " --- OK.\n" : " --- Error.\n"); }

std::string config_file_name(const std::string& program_path) { return base_name(program_path) + ".CFG"; }

ConfigContext config_context(Zek& z) {
  return ConfigContext{.con = z.con,
                       .program_path = z.shell.program_path,
                       .ems_units = z.shell.ems_units,
                       .lpt_index = z.board.lpt_index,
                       .rom = z.rom};
}

bool read_config_file(const ConfigContext& c, const std::string& path) {
  print_fmt(c.con, "  Read CFG data file : %s ", path.c_str());
  bool read = false;
  auto local = name_to_locale(path);
  if (FILE* f = local ? std::fopen(local->c_str(), "r") : nullptr) {
    read = read_config_lines(c, f);
    std::fclose(f);
  }
  report_ok_error(c.con, read);
  return read;
}

void read_config(Zek& z) {
  std::string name = config_file_name(z.shell.program_path);
  for (const std::string& candidate : {name, program_directory(z.shell.program_path) + name}) {
    auto local = name_to_locale(candidate);
    if (local && exists_and_writable(*local)) {
      read_config_file(config_context(z), candidate);
      return;
    }
  }
}

std::string config_text(const ConfigContext& c) {
  std::string text = sj(config_header);
  char line[256];
  struct Setting {
    const char* key;
    unsigned value;
    const char* comment;
  };
  const Setting settings[] = {
      {"EMS", c.ems_units, "*64k byte"},
      {"LPT", static_cast<uint16_t>(c.lpt_index), "DOS/V 0=LPT1～2=LPT3"},
      {"ROM", c.rom.current_rom_type, "ROM type 0～13"},
  };
  for (const Setting& s : settings) {
    std::snprintf(line, sizeof line, "%-8s%-8u;%s\n", s.key, s.value, sj(s.comment));
    text += line;
  }
  text += "\n;name   tpw     add\n";
  for (int i = 0; i < rom_type_count; ++i) {
    const RomType& t = c.rom.rom_types[static_cast<size_t>(i)];
    std::snprintf(line, sizeof line, "%-8s%5u   %-8u;%d\n", t.name, unsigned{t.tpw}, static_cast<unsigned>(static_cast<uint16_t>(t.add)), i);
    text += line;
  }
  return text;
}

bool save_config(const ConfigContext& c) {
  std::string path = config_file_name(c.program_path);
  print_fmt(c.con, "Save CFG data file : %s ", path.c_str());
  auto local = name_to_locale(path);
  if (!local) return false;
  // Saved as data files are: a new file beside the old one takes its place
  // (through a link, the file the link leads to) only once it is whole, so a
  // save that fails leaves the previous file as it was; a read-only file
  // stays as it is.
  const std::string text = config_text(c);
  DataFile file;
  FileReplacement out;
  if (replacement_create(out, file, *local)) {
    file_put_text(file, text.data(), static_cast<uint32_t>(text.size()));
    return replacement_commit(out);
  }
  // A file that may be written, in a directory that takes no new file beside
  // it, is written in place: its old contents are lost only if this write
  // fails, which is the most such a directory allows.
  if (!exists_and_writable(*local) || !file_create(file, *local)) return false;
  file_put_text(file, text.data(), static_cast<uint32_t>(text.size()));
  return file_close(file);
}

}  // namespace zek
