// The corpus's stored form. A session's folder holds what it is given:
//
//   args     one argument a line          env    NAME=value a line
//   keys     standard input (line form)   steps  at a terminal: "wait TEXT",
//   in/NAME  an input file                       "prompt TEXT", "send KEYS",
//                                                "skip", "signal N"
//
// and a folder for each variant (its language and hints in its own `env`)
// with what the run gave:
//
//   status   the exit status              stdout, stderr (left out when empty)
//   trace    the board's command trace    files/NAME  each file left that is
//   left     the names and sizes of the               new or changed
//            files left, when they are not the inputs'
//   same     the items stored in an earlier variant's folder
//
// Texts are escaped (see corpus.h); a file that is no text is a hex dump
// (NAME.hexdump, a repeated row shown once and "*"). A text or file too large
// to keep whole is NAME.digest: its length, its line count, the FNV-1a 64 of
// the whole and of each block (4096 bytes, or larger so that there are at
// most 32; they tell where a change begins), and its first and last 256
// bytes to read. An item that is the same as an earlier variant's is not
// stored again: the variant's `same` names it and that variant.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>

#include "corpus/corpus.h"

namespace zek::test::corpus {

namespace fs = std::filesystem;

namespace {

constexpr size_t output_kept = 12 * 1024;  // escaped output kept whole up to this
constexpr size_t trace_kept = 4 * 1024;
constexpr size_t file_kept = 8 * 1024;
constexpr size_t digest_block = 4096;  // the smallest block; a large text has at most 32
constexpr size_t digest_blocks = 32;
constexpr size_t digest_excerpt = 256;

// The length of the UTF-8 character that starts at bytes[at], or 0 when none
// does there. C1 controls, surrogates and overlong forms are no characters.
size_t utf8_length(std::string_view bytes, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned lead = byte(at);
  size_t n = 0;
  if (lead >= 0xC2 && lead <= 0xDF)
    n = 2;
  else if (lead >= 0xE0 && lead <= 0xEF)
    n = 3;
  else if (lead >= 0xF0 && lead <= 0xF4)
    n = 4;
  else
    return 0;
  if (at + n > bytes.size()) return 0;
  uint32_t code = lead & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  if (n == 2 && code < 0xA0) return 0;
  if (n == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) return 0;
  if (n == 4 && (code < 0x10000 || code > 0x10FFFF)) return 0;
  return n;
}

std::string hex_byte(unsigned char c) {
  char text[5];
  std::snprintf(text, sizeof text, "\\x%02X", c);
  return text;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_whole(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

std::string hex64(uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

std::string hex_offset(size_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "%06zX", v);
  return text;
}

// ---------------------------------------------------------------------------
// Hex dumps of files that are no text.

std::string hexdump(std::string_view bytes) {
  std::string out;
  std::string_view previous;
  bool starred = false;
  for (size_t at = 0; at < bytes.size(); at += 16) {
    std::string_view row = bytes.substr(at, 16);
    if (at > 0 && row.size() == 16 && row == previous) {
      if (!starred) out += "*\n";
      starred = true;
      continue;
    }
    starred = false;
    previous = row;
    out += hex_offset(at);
    char cell[4];
    for (size_t i = 0; i < 16; ++i) {
      if (i < row.size())
        std::snprintf(cell, sizeof cell, " %02X", static_cast<unsigned char>(row[i]));
      else
        std::snprintf(cell, sizeof cell, "   ");
      out += cell;
    }
    out += "  ";
    for (char c : row) out += c >= 0x20 && c < 0x7F ? c : '.';
    out += '\n';
  }
  return out + hex_offset(bytes.size()) + "\n";
}

std::string undump(const std::string& dump) {
  std::string bytes;
  std::string previous;
  bool starred = false;
  for (const std::string& line : lines_of(dump)) {
    if (line == "*") {
      starred = true;
      continue;
    }
    size_t width = 0;
    size_t offset = 0;
    while (width < line.size() && hex_digit(line[width]) >= 0)
      offset = offset * 16 + static_cast<size_t>(hex_digit(line[width++]));
    if (width == 0) throw std::runtime_error("not a hex dump line: " + line);
    // A repeated row stands for every row up to the next offset shown.
    while (starred && bytes.size() < offset) bytes += previous;
    starred = false;
    if (bytes.size() != offset) throw std::runtime_error("a hex dump out of order at " + line);
    std::string row;
    for (size_t i = 0; i < 16; ++i) {
      size_t at = width + 3 * i + 1;
      if (at + 2 > line.size() || hex_digit(line[at]) < 0 || hex_digit(line[at + 1]) < 0) break;
      row += static_cast<char>(hex_digit(line[at]) * 16 + hex_digit(line[at + 1]));
    }
    bytes += row;
    previous = row;
  }
  return bytes;
}

// Whether a file reads well as escaped text: no bytes below a space but the
// ends of lines, tabs and a DOS end of file, and few other escapes.
bool reads_as_text(std::string_view bytes) {
  for (char c : bytes) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 && c != '\n' && c != '\r' && c != '\t' && c != 0x1A) return false;
  }
  return escape(bytes, Form::text).size() <= bytes.size() + bytes.size() / 8;
}

std::string digest_of(std::string_view bytes) {
  std::string out = "bytes " + std::to_string(bytes.size()) + "\n";
  out += "lines " + std::to_string(std::count(bytes.begin(), bytes.end(), '\n')) + "\n";
  out += "fnv1a64 " + hex64(fnv1a64(bytes)) + "\n";
  size_t block = digest_block;
  while (bytes.size() > block * digest_blocks) block *= 2;
  for (size_t at = 0; at < bytes.size(); at += block)
    out += "block " + hex_offset(at) + " " + hex64(fnv1a64(bytes.substr(at, block))) + "\n";
  auto excerpt = [&](const char* title, std::string_view part) {
    std::string text = escape(part, Form::text);
    out += std::string(title) + ":\n" + text + (text.empty() || text.back() != '\n' ? "\n" : "");
  };
  excerpt("first bytes", bytes.substr(0, digest_excerpt));
  excerpt("last bytes", bytes.substr(bytes.size() > digest_excerpt ? bytes.size() - digest_excerpt : 0));
  return out;
}

void put_text(Record& r, const std::string& name, std::string_view bytes, size_t kept) {
  std::string text = escape(bytes, Form::text);
  if (text.size() <= kept)
    r[name] = std::move(text);
  else
    r[name + ".digest"] = digest_of(bytes);
}

void put_file(Record& r, const std::string& name, std::string_view bytes) {
  if (reads_as_text(bytes)) return put_text(r, name, bytes, file_kept);
  std::string dump = hexdump(bytes);
  if (dump.size() <= file_kept)
    r[name + ".hexdump"] = std::move(dump);
  else
    r[name + ".digest"] = digest_of(bytes);
}

// ---------------------------------------------------------------------------
// Differences.

// The raw bytes behind a record's item, from the outcome of the new run.
std::string raw_of(const std::string& item, const Outcome& o) {
  std::string name = item;
  for (const char* suffix : {".digest", ".hexdump"})
    if (name.size() > std::strlen(suffix) && name.ends_with(suffix)) name.resize(name.size() - std::strlen(suffix));
  if (name == "stdout") return o.out;
  if (name == "stderr") return o.err;
  if (name == "trace") return o.trace;
  for (const File& f : o.left)
    if ("files/" + f.name == name) return f.bytes;
  return {};
}

// The bytes before `at` and from it, each in brackets, escaped.
std::string excerpt_at(const std::string& bytes, size_t at) {
  const std::string_view all(bytes);
  at = std::min(at, all.size());
  const size_t from = at > 120 ? at - 120 : 0;
  return "[" + escape(all.substr(from, at - from), Form::line) + "][" + escape(all.substr(at, 120), Form::line) + "]";
}

std::string text_difference(const std::string& item, const std::string& was, const std::string& now) {
  size_t at = 0;
  while (at < was.size() && at < now.size() && was[at] == now[at]) ++at;
  size_t line = 1 + static_cast<size_t>(std::count(was.begin(), was.begin() + static_cast<long>(at), '\n'));
  return item + ": first difference at byte " + std::to_string(at) + " (line " + std::to_string(line) + ") of " +
         std::to_string(was.size()) + " recorded, " + std::to_string(now.size()) + " now\n  recorded " +
         excerpt_at(was, at) + "\n  now      " + excerpt_at(now, at);
}

std::string digest_difference(const std::string& item, const std::string& was, const std::string& now,
                              const std::string& raw) {
  auto blocks = [](const std::string& digest) {
    std::vector<std::string> lines;
    for (const std::string& line : lines_of(digest))
      if (line.rfind("block ", 0) == 0) lines.push_back(line);
    return lines;
  };
  const std::vector<std::string> a = blocks(was);
  const std::vector<std::string> b = blocks(now);
  const std::string heads = "  recorded " + lines_of(was).front() + ", now " + lines_of(now).front();
  // The first block that differs, or the first that one of them lacks.
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  if (i == a.size() && i == b.size()) return item + ": differs\n" + heads;
  const std::string& line = i < b.size() ? b[i] : a[i];
  const size_t offset = std::stoul(line.substr(6, line.find(' ', 6) - 6), nullptr, 16);
  return item + ": first difference in the block at byte " + std::to_string(offset) + " (0x" + hex_offset(offset) +
         ")\n" + heads + "\n  now from there [" +
         escape(std::string_view(raw).substr(std::min(offset, raw.size()), 240), Form::line) + "]";
}

}  // namespace

std::string escape(std::string_view bytes, Form form) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '\\':
        out += "\\\\";
        continue;
      case '\r':
        out += "\\r";
        if (form == Form::keys) out += '\n';
        continue;
      case '\n':
        out += form == Form::text ? "\n" : form == Form::keys ? "\\n\n" : "\\n";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\a':
        out += "\\a";
        continue;
      case '\b':
        out += "\\b";
        continue;
      case 0x1B:
        out += "\\e";
        continue;
      default:
        break;
    }
    if (u >= 0x20 && u < 0x7F) {
      out += c;
    } else if (size_t n = u >= 0x80 ? utf8_length(bytes, i) : 0; n > 0) {
      out.append(bytes.substr(i, n));
      i += n - 1;
    } else {
      out += hex_byte(u);
    }
  }
  return out;
}

std::string unescape(std::string_view text, Form form) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      if (form == Form::text) out += '\n';
      continue;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= text.size()) throw std::runtime_error("an escape cut off");
    switch (text[i]) {
      case '\\':
        out += '\\';
        break;
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'a':
        out += '\a';
        break;
      case 'b':
        out += '\b';
        break;
      case 'e':
        out += '\x1B';
        break;
      case 'x': {
        int high = i + 2 < text.size() ? hex_digit(text[i + 1]) : -1;
        int low = high >= 0 ? hex_digit(text[i + 2]) : -1;
        if (low < 0) throw std::runtime_error("a \\x escape without two hexadecimal digits");
        out += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default:
        throw std::runtime_error(std::string("an unknown escape \\") + text[i]);
    }
  }
  return out;
}

uint64_t fnv1a64(std::string_view bytes) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  return h;
}

Record record_of(const Session& session, const Outcome& o) {
  Record r;
  r["status"] = std::to_string(o.status) + "\n";
  if (!o.problem.empty()) r["problem"] = o.problem + "\n";
  put_text(r, "stdout", o.out, output_kept);
  if (!o.err.empty()) put_text(r, "stderr", o.err, output_kept);
  if (o.traced) put_text(r, "trace", o.trace, trace_kept);
  // Files left: each that is new or changed, and the list of all when it is
  // not the inputs' own.
  std::set<std::string> inputs;
  for (const File& f : session.files) inputs.insert(f.name);
  std::set<std::string> names;
  std::string listing;
  for (const File& f : o.left) {
    names.insert(f.name);
    listing += escape(f.name, Form::line) + " " + std::to_string(f.bytes.size()) + "\n";
    auto input =
        std::find_if(session.files.begin(), session.files.end(), [&](const File& in) { return in.name == f.name; });
    if (input == session.files.end() || input->bytes != f.bytes) put_file(r, "files/" + f.name, f.bytes);
  }
  if (names != inputs) r["left"] = listing;
  return r;
}

std::string first_difference(const Record& stored, const Record& now, const Outcome& o) {
  std::set<std::string> items;
  for (const auto& [name, text] : stored) items.insert(name);
  for (const auto& [name, text] : now) items.insert(name);
  // The status first: it says most about a run that went otherwise.
  std::vector<std::string> order(items.begin(), items.end());
  std::stable_partition(order.begin(), order.end(),
                        [](const std::string& n) { return n == "status" || n == "problem"; });
  for (const std::string& item : order) {
    auto was = stored.find(item);
    auto is = now.find(item);
    if (was != stored.end() && is != now.end() && was->second == is->second) continue;
    if (was == stored.end()) return item + ": not recorded, now " + excerpt_at(is->second, 0);
    if (is == now.end()) return item + ": recorded, not there now (recorded " + excerpt_at(was->second, 0) + ")";
    if (item.ends_with(".digest")) return digest_difference(item, was->second, is->second, raw_of(item, o));
    if (item.ends_with(".hexdump")) return text_difference(item, was->second, is->second);
    return text_difference(item, unescape(was->second, Form::text), unescape(is->second, Form::text));
  }
  return {};
}

// ---------------------------------------------------------------------------
// Folders.

namespace {

const char* step_word(Step::Kind k) {
  switch (k) {
    case Step::Kind::wait:
      return "wait";
    case Step::Kind::prompt:
      return "prompt";
    case Step::Kind::send:
      return "send";
    case Step::Kind::skip:
      return "skip";
    case Step::Kind::signal:
      return "signal";
  }
  return "";
}

// Every regular file under root, by its name relative to root, in order.
std::vector<std::string> names_under(const fs::path& root) {
  std::vector<std::string> names;
  if (!fs::exists(root)) return names;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), root).string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

void write_entries(const std::string& path, const std::vector<std::string>& entries) {
  std::string text;
  for (const std::string& e : entries) text += escape(e, Form::line) + "\n";
  write_whole(path, text);
}

std::vector<std::string> read_entries(const std::string& path) {
  std::vector<std::string> entries;
  if (!fs::exists(path)) return entries;
  for (const std::string& line : lines_of(read_whole(path))) entries.push_back(unescape(line, Form::line));
  return entries;
}

void write_session(const std::string& dir, const Session& s) {
  const fs::path root(dir);
  if (!s.args.empty()) write_entries((root / "args").string(), s.args);
  write_entries((root / "env").string(), s.env);
  if (s.at_terminal) {
    std::string text;
    for (const Step& step : s.steps)
      text += step_word(step.kind) + (step.text.empty() ? "" : " " + escape(step.text, Form::line)) + "\n";
    write_whole(root / "steps", text);
  } else {
    write_whole(root / "keys",
                escape(s.keys, Form::keys) + (s.keys.ends_with('\r') || s.keys.ends_with('\n') ? "" : "\n"));
  }
  for (const File& f : s.files) {
    if (reads_as_text(f.bytes))
      write_whole(root / "in" / f.name, escape(f.bytes, Form::text));
    else
      write_whole(root / "in" / (f.name + ".hexdump"), hexdump(f.bytes));
  }
}

Session read_session(const std::string& dir, const std::string& family, const std::string& name) {
  const fs::path root(dir);
  Session s;
  s.family = family;
  s.name = name;
  s.args = read_entries((root / "args").string());
  s.env = read_entries((root / "env").string());
  if (fs::exists(root / "steps")) {
    s.at_terminal = true;
    for (const std::string& line : lines_of(read_whole(root / "steps"))) {
      const std::string word = line.substr(0, line.find(' '));
      const std::string text = line.size() > word.size() ? unescape(line.substr(word.size() + 1), Form::line) : "";
      Step step{.kind = Step::Kind::wait, .text = text};
      bool known = false;
      for (Step::Kind k :
           {Step::Kind::wait, Step::Kind::prompt, Step::Kind::send, Step::Kind::skip, Step::Kind::signal}) {
        if (word == step_word(k)) {
          step.kind = k;
          known = true;
        }
      }
      if (!known) throw std::runtime_error(dir + "/steps: no step " + word);
      s.steps.push_back(step);
    }
  } else {
    s.keys = unescape(read_whole(root / "keys"), Form::line);
  }
  for (const std::string& file : names_under(root / "in")) {
    const std::string bytes = read_whole(root / "in" / file);
    if (file.ends_with(".hexdump"))
      s.files.push_back({file.substr(0, file.size() - 8), undump(bytes)});
    else
      s.files.push_back({file, unescape(bytes, Form::text)});
  }
  return s;
}

void write_record(const std::string& dir, const Record& record,
                  const std::vector<std::pair<std::string, Record>>& earlier) {
  std::string same;
  for (const auto& entry : record) {
    const std::string& name = entry.first;
    const std::string& text = entry.second;
    auto match = std::find_if(earlier.begin(), earlier.end(), [&](const auto& e) {
      auto item = e.second.find(name);
      return item != e.second.end() && item->second == text;
    });
    if (match != earlier.end())
      same += escape(name, Form::line) + " " + match->first + "\n";
    else
      write_whole(fs::path(dir) / name, text);
  }
  if (!same.empty()) write_whole(fs::path(dir) / "same", same);
}

Record read_record(const std::string& dir) {
  Record r;
  for (const std::string& name : names_under(dir))
    if (name != "env" && name != "same") r[name] = read_whole(fs::path(dir) / name);
  const fs::path same = fs::path(dir) / "same";
  if (!fs::exists(same)) return r;
  std::map<std::string, Record> others;
  for (const std::string& line : lines_of(read_whole(same))) {
    const size_t space = line.rfind(' ');
    if (space == std::string::npos) throw std::runtime_error(same.string() + ": no variant in " + line);
    const std::string name = unescape(line.substr(0, space), Form::line);
    const std::string other = line.substr(space + 1);
    if (!others.count(other)) others[other] = read_record((fs::path(dir).parent_path() / other).string());
    auto item = others[other].find(name);
    if (item == others[other].end()) throw std::runtime_error(same.string() + ": " + other + " has no " + name);
    r[name] = item->second;
  }
  return r;
}

}  // namespace zek::test::corpus
