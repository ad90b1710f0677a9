#include "shell/oneshot/request.h"

#include <strings.h>

#include <cstring>

#include "buffer/store.h"
#include "platform/console/values.h"
#include "platform/lang/language.h"
#include "shell/args.h"

namespace zek {

namespace {

constexpr WordRow word_rows[] = {
    {"read", Word::read, N_("読み出し"), "read -t TYPE [--split S] OUT"},
    {"write", Word::write, N_("書き込み"), "write -t TYPE [--split S] [--offset ADDR] [--pulse US] [--add N] [--no-verify] IN"},
    {"verify", Word::verify, N_("ﾍﾞﾘﾌｧｲ"), "verify -t TYPE [--split S] [--offset ADDR] IN"},
    {"blank", Word::blank, N_("消去ﾁｪｯｸ"), "blank -t TYPE"},
    {"types", Word::types, nullptr, "types [TYPE]"},
};

}  // namespace

const WordRow* find_word(const char* arg) {
  for (const WordRow& row : word_rows)
    if (std::strcmp(row.word, arg) == 0) return &row;
  return nullptr;
}

namespace {

// A line that names the problem, on standard error: nothing went to the board.
struct Refusal {
  std::string line;
};

[[noreturn]] void refuse(const Request& r, const std::string& why) {
  throw Refusal{std::string("zek ") + (r.row != nullptr ? r.row->word : "") + ": " + why};
}

// A type by its short name (as X takes it) or its full one, in any case.
std::optional<uint16_t> type_named(const RomCatalogue& rom, const std::string& name) {
  if (std::optional<uint16_t> t = lookup_rom_type(rom, name.c_str())) return t;
  for (uint16_t i = 0; i < rom_type_count; ++i)
    if (strcasecmp(rom.rom_types[i].title, name.c_str()) == 0) return i;
  return std::nullopt;
}

// An option's number: digits and nothing else, at most nine of them.
std::optional<long> whole_decimal(const std::string& text) {
  return read_decimal(text, DecimalGrammar::whole, DecimalOverflow::refuse);
}

void read_request(const std::vector<std::string>& args, const RomCatalogue& rom, Request& r) {
  r.row = find_word(args[1].c_str());
  bool& help = r.help;
  std::vector<std::string> files;
  for (size_t i = 2; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&](const char* option) -> std::string {
      if (i + 1 >= args.size()) refuse(r, std::string(option) + " needs a value");
      return args[++i];
    };
    if (arg == "-h" || arg == "--help") {
      help = true;
    } else if (arg == "-t" || arg == "--type") {
      const std::string name = value("-t");
      r.type = type_named(rom, name);
      if (!r.type) refuse(r, "no ROM type " + name + " (zek types lists them)");
    } else if (arg == "--split") {
      const std::string s = value("--split");
      SplitMode mode = SplitMode::every_byte;
      if (s.size() != 1 || !parse_split_suffix(static_cast<unsigned char>(s[0]), mode) || mode == SplitMode::every_byte)
        refuse(r, "--split takes 0 or 1 (16-bit) or A, B, C, D (32-bit), not " + s);
      r.split = mode;
      r.split_given = true;
    } else if (arg == "--offset") {
      const std::string text = value("--offset");
      ArgValues values;
      const char* cursor = text.c_str();
      int32_t offset = 0;
      if (parse_value(values, cursor, offset) != ArgsStatus::given || *cursor != '\0')
        refuse(r, "--offset takes a hexadecimal address, not " + text);
      r.offset = offset;
    } else if (arg == "--pulse") {
      const std::string text = value("--pulse");
      r.pulse = whole_decimal(text);
      if (!r.pulse || *r.pulse < tpw_min || *r.pulse > tpw_max)
        refuse(r, "--pulse takes a width of 50 to 50000 us, not " + text);
    } else if (arg == "--add") {
      const std::string text = value("--add");
      r.add = whole_decimal(text);
      if (!r.add || *r.add < add_min || *r.add > add_max) refuse(r, "--add takes a multiple of 0 to 4, not " + text);
    } else if (arg == "--no-verify" && r.row->value == Word::write) {
      r.verify_after = false;
    } else if (arg.size() > 2 && (arg[0] == '/') && (arg[1] == 'E' || arg[1] == 'e')) {
      std::optional<long> units = whole_decimal(arg.substr(2));
      if (!units || *units > ems_units_max) refuse(r, "/E takes a count of 64 KB units, not " + arg.substr(2));
      r.ems_units = static_cast<uint16_t>(*units);
    } else if (arg.size() > 1 && arg[0] == '-') {
      refuse(r, "unknown option " + arg + " (see zek " + r.row->word + " -h)");
    } else {
      files.push_back(arg);
    }
  }
  if (help) return;
  const bool wants_file = r.row->value != Word::blank && r.row->value != Word::types;
  if (r.row->value != Word::types && !r.type) refuse(r, "-t TYPE is needed (zek types lists them)");
  if (wants_file && files.size() != 1) refuse(r, files.empty() ? "a file is needed" : "one file only");
  // types: a type named alone, as -t names it, for its socket drawing.
  if (r.row->value == Word::types && files.size() == 1 && !r.type) {
    r.type = type_named(rom, files[0]);
    if (!r.type) refuse(r, "no ROM type " + files[0] + " (zek types lists them)");
    files.clear();
  }
  if (!wants_file && !files.empty()) refuse(r, "takes no file");
  if (wants_file) r.file = files[0];
}

}  // namespace

ParsedRequest parse_request(const std::vector<std::string>& args, const RomCatalogue& rom) {
  ParsedRequest parsed;
  try {
    read_request(args, rom, parsed.request);
  } catch (const Refusal& refusal) {
    parsed.refusal = refusal.line;
  }
  return parsed;
}

}  // namespace zek
