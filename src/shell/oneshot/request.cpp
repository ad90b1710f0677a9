/*
 * Turns the arguments of a one-shot command into a Request, or into the text that refuses it. Two
 * constant tables, one of options and one of words, drive the getopt_long tables, the check of
 * which word takes which option, and the help texts. parse_request runs read_request, which loops
 * over getopt_long, passes each accepted option to take_value and then checks the files; a problem
 * found on the way is thrown as a Refusal and caught in parse_request. The parsing goes through
 * getopt's global variables, so two parses must not run at the same time.
 */
#include "shell/oneshot/request.h"

#include <getopt.h>
#include <strings.h>

#include <array>
#include <cstring>

#include "buffer/store.h"
#include "platform/console/text.h"
#include "platform/console/values.h"
#include "platform/hex.h"
#include "platform/lang/language.h"
#include "rom/passes.h"
#include "shell/args.h"

namespace zek {

// The row's position is the option's number: option_row indexes by it and the getopt codes are
// built from it. A null value name makes the option a flag, both for getopt_long and in the usage
// text.
constexpr OptionRow option_rows[option_count] = {
    {Option::type, "type", 't', "TYPE", N_("ROMﾀｲﾌﾟ (256, 27256, N32A ...: zek types)")},
    {Option::split, "split", 0, "S", N_("16ﾋﾞｯﾄ(0,1)･32ﾋﾞｯﾄ(A～D)のｲﾒｰｼﾞのうちこのROMの分")},
    {Option::offset, "offset", 0, "ADDR", N_("ﾌｧｲﾙのｱﾄﾞﾚｽに足す値 (16進, 0x は省略可)")},
    {Option::format, "format", 0, "F", N_("bin, hex, srec, s19, s28, s37 (拡張子より優先)")},
    {Option::passes, "passes", 0, "N", N_("ROM を N 回 (1～99) 読んで不安定なﾋﾞｯﾄを探す")},
    {Option::dat, "dat", 0, "PATH", N_("DAT ﾌｧｲﾙかそのﾌｫﾙﾀﾞ (繰り返し可)")},
    {Option::pulse, "pulse", 0, "US", N_("書き込みﾊﾟﾙｽ幅 50～50000 us (T と同じ)")},
    {Option::add, "add", 0, "N", N_("追加ﾊﾟﾙｽの倍数 0～4 (A と同じ)")},
    {Option::no_verify, "no-verify", 0, nullptr, N_("書き込みの後にﾍﾞﾘﾌｧｲしない")},
    {Option::ems, "ems", 0, "N", N_("EMSﾒﾓﾘ 64KB単位 (省略:ROMに合わせる)")},
    {Option::port, "port", 0, "PORT", N_("LPT 1～3 か /dev/parportN (省略:LPT1)")},
    {Option::config, "config", 0, "FILE", N_("FILE の設定を使う (省略:設定ﾌｧｲﾙは読まない)")},
    {Option::quiet, "quiet", 'q', nullptr, N_("成功したら警告のほか何も表示しない")},
    {Option::json, "json", 0, nullptr, N_("結果を JSON で表示する")},
    {Option::help, "help", 'h', nullptr, N_("このｺﾏﾝﾄﾞのｵﾌﾟｼｮﾝを表示する")},
};

const OptionRow& option_row(Option o) { return option_rows[static_cast<unsigned>(o)]; }

constexpr bool option_rows_are_in_order() {
  for (unsigned i = 0; i < option_count; ++i)
    if (static_cast<unsigned>(option_rows[i].option) != i) return false;
  return true;
}
// A row moved or added out of step with the Option enum stops the build here, instead of having
// one option read as another.
static_assert(option_rows_are_in_order());

namespace {

// What every word that works on the board takes.
constexpr OptionSet board_options =
    options(Option::type, Option::ems, Option::port, Option::config, Option::quiet, Option::json, Option::help);
// And every word with a file.
constexpr OptionSet file_options = board_options | options(Option::split, Option::format);

// The last field decides what a word accepts. types has neither --quiet nor --json in its set, so
// it refuses them, while the words that work on the board share board_options.
constexpr WordRow word_rows[] = {
    {"read", Word::read, N_("読み出し"), N_("ROM を読んでﾌｧｲﾙに保存する (- は標準出力)"), FileUse::output,
     file_options | options(Option::passes)},
    {"write", Word::write, N_("書き込み"), N_("ﾌｧｲﾙを ROM に書き込んでﾍﾞﾘﾌｧｲする (- は標準入力)"), FileUse::input,
     file_options | options(Option::offset, Option::pulse, Option::add, Option::no_verify)},
    {"verify", Word::verify, N_("ﾍﾞﾘﾌｧｲ"), N_("ROM をﾌｧｲﾙと比べる (- は標準入力)"), FileUse::input,
     file_options | options(Option::offset)},
    {"blank", Word::blank, N_("消去ﾁｪｯｸ"), N_("ROM が消去されているか調べる"), FileUse::none, board_options},
    {"identify", Word::identify, N_("識別"), N_("ﾌｧｲﾙか ROM (-t) を DAT ﾌｧｲﾙで調べて名前を出す"),
     FileUse::inputs_or_chip, board_options | options(Option::split, Option::passes, Option::dat)},
    {"types", Word::types, nullptr, N_("ROMﾀｲﾌﾟの一覧 (TYPE を付けるとそのｿｹｯﾄの図)"), FileUse::none,
     options(Option::type, Option::help)},
};

}  // namespace

// The match is exact and case matters. The pointer leads into a static table, so Request::row
// stays valid however long the request is kept.
const WordRow* find_word(const char* arg) {
  for (const WordRow& row : word_rows)
    if (std::strcmp(row.word, arg) == 0) return &row;
  return nullptr;
}

std::span<const WordRow> word_list() { return word_rows; }

namespace {

// A line that names the problem, on standard error: nothing went to the board.
struct Refusal {
  std::string line;
};

// r.row must be set already, as the line starts with the word: "zek read: a file is needed". Since
// this never returns, callers can use an optional right after the test that refuses it.
[[noreturn]] void refuse(const Request& r, const std::string& why) {
  throw Refusal{std::string("zek ") + r.row->word + ": " + why};
}

// A type by its short name (as X takes it) or its full one, in any case.
std::optional<uint16_t> type_named(const RomCatalogue& rom, const std::string& name) {
  if (std::optional<uint16_t> t = lookup_rom_type(rom, name.c_str())) return t;
  // Full titles are tried only after the short name lookup finds nothing, so a short name wins
  // over an equal title. The index found is itself the type number.
  for (uint16_t i = 0; i < rom_type_count; ++i)
    if (strcasecmp(rom.rom_types[i].title, name.c_str()) == 0) return i;
  return std::nullopt;
}

// An option's number: digits and nothing else, at most nine of them.
std::optional<long> whole_decimal(const std::string& text) {
  return read_decimal(text, DecimalGrammar::whole, DecimalOverflow::refuse);
}

// An address as the dialogue writes it, hexadecimal, with "0x" if wanted and
// "-" for one below zero, the digits in either case: at most 32 bits, taken
// modulo 2^32.
std::optional<uint32_t> hex_address(const std::string& text) {
  size_t at = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++at;
  // The prefix is looked for after the sign, so "-0x10" is read like "-10".
  if (text.size() >= at + 2 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X')) at += 2;
  // An empty text, "-" and "0x" all end up here with no digit left, and are refused rather than
  // read as 0.
  if (at == text.size()) return std::nullopt;
  uint64_t value = 0;
  for (; at < text.size(); ++at) {
    const int16_t digit = hex_digit_value(static_cast<unsigned char>(text[at]));
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<unsigned>(digit);
    // Tested after each digit, so value never grows past 36 bits and the shift can't overflow,
    // however long the text. Leading zeros do no harm.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  // For "-10" the 64-bit result of 0 - 0x10 is cut to FFFFFFF0, and adding that to an address
  // lowers it by 10 hex.
  return static_cast<uint32_t>(negative ? 0 - value : value);
}

struct FormatName {
  const char* name;
  FileFormat format;
  uint16_t srec_type;
};
constexpr FormatName format_names_given[] = {
    {"bin", FileFormat::binary, 0},  {"hex", FileFormat::intel_hex, 0}, {"srec", FileFormat::srecord, 0},
    {"s19", FileFormat::srecord, 1}, {"s28", FileFormat::srecord, 2},   {"s37", FileFormat::srecord, 3},
};

// --port: an LPT number, or the parport machine's device of one.
void take_port(Request& r, const std::string& text) {
  constexpr const char* device = "/dev/parport";
  // The length test allows exactly one character after the prefix. "/dev/parport10" therefore
  // falls through to the number reading below, which refuses it.
  if (text.starts_with(device) && text.size() == std::strlen(device) + 1 && text.back() >= '0' && text.back() <= '2') {
    r.lpt_index = static_cast<int16_t>(text.back() - '0');
    r.port_device = true;
    return;
  }
  std::optional<long> n = whole_decimal(text);
  if (!n || *n < 1 || *n > 3) refuse(r, "--port takes an LPT number 1 to 3 or /dev/parport0 to 2, not " + text);
  // Stored from 0: LPT1 becomes 0, the same index that /dev/parport0 gives.
  r.lpt_index = static_cast<int16_t>(*n - 1);
}

// Checks and stores one option that the word is known to take; a flag comes with an empty text. A
// second --type or --offset replaces the first, while --dat collects its values in order.
void take_value(Request& r, Option option, const std::string& text, const RomCatalogue& rom) {
  switch (option) {
    case Option::type:
      r.type = type_named(rom, text);
      if (!r.type) refuse(r, "no ROM type " + text + " (zek types lists them)");
      return;
    case Option::split: {
      SplitMode mode = SplitMode::every_byte;
      // The length is tested first, so text[0] is read only when it exists. A suffix that parses
      // to every_byte names no single lane and is refused too.
      if (text.size() != 1 || !parse_split_suffix(static_cast<unsigned char>(text[0]), mode) ||
          mode == SplitMode::every_byte)
        refuse(r, "--split takes 0 or 1 (16-bit) or A, B, C, D (32-bit), not " + text);
      r.split = mode;
      r.split_given = true;
      return;
    }
    case Option::offset: {
      std::optional<uint32_t> offset = hex_address(text);
      if (!offset) refuse(r, "--offset takes a hexadecimal address of at most 32 bits, not " + text);
      r.offset = *offset;
      return;
    }
    case Option::format:
      for (const FormatName& f : format_names_given) {
        if (strcasecmp(f.name, text.c_str()) != 0) continue;
        r.format = f.format;
        r.srec_type = f.srec_type;
        return;
      }
      // refuse does not return, so control can't run on into the --pulse case.
      refuse(r, "--format takes bin, hex, srec, s19, s28 or s37, not " + text);
    case Option::pulse:
      r.pulse = whole_decimal(text);
      if (!r.pulse || *r.pulse < tpw_min || *r.pulse > tpw_max)
        refuse(r, "--pulse takes a width of 50 to 50000 us, not " + text);
      return;
    case Option::add:
      r.add = whole_decimal(text);
      if (!r.add || *r.add < add_min || *r.add > add_max) refuse(r, "--add takes a multiple of 0 to 4, not " + text);
      return;
    case Option::ems: {
      std::optional<long> units = whole_decimal(text);
      // Only an upper limit is needed, as whole_decimal takes no sign and can't give a negative
      // count. 0 is accepted.
      if (!units || *units > ems_units_max) refuse(r, "--ems takes a count of 64 KB units, not " + text);
      r.ems_units = static_cast<uint16_t>(*units);
      return;
    }
    case Option::port: take_port(r, text); return;
    case Option::config: r.config = text; return;
    case Option::passes: {
      std::optional<long> n = whole_decimal(text);
      if (!n || *n < long{passes_min} || *n > long{passes_max}) refuse(r, "--passes takes a count of 1 to 99, not " + text);
      r.passes = static_cast<unsigned>(*n);
      return;
    }
    case Option::dat: r.dats.push_back(text); return;
    case Option::no_verify: r.verify_after = false; return;
    case Option::quiet: r.quiet = true; return;
    case Option::json: r.json = true; return;
    case Option::help: r.help = true; return;
  }
}

// getopt_long's tables for every option; which a word takes is checked after.
struct GetoptTables {
  GetoptTables() {
    shorts = "-:";  // arguments in order (whatever POSIXLY_CORRECT says), ':' for a missing value
    for (unsigned i = 0; i < option_count; ++i) {
      const OptionRow& row = option_rows[i];
      // Codes from 256 up can't collide with a short option's letter: --type answers 256, --split
      // 257 and --help 270. option_of turns them back by subtracting 256.
      longs[i] = option{row.name, row.value != nullptr ? required_argument : no_argument, nullptr, 256 + int(i)};
      if (row.letter != 0) {
        shorts += row.letter;
        if (row.value != nullptr) shorts += ':';
      }
    }
    // getopt_long finds the end of the table by this all-zero entry, which is why the array has
    // one element more than there are options.
    longs[option_count] = option{nullptr, 0, nullptr, 0};
  }
  std::string shorts;
  std::array<option, option_count + 1> longs{};
};

// The option a getopt_long answer names.
std::optional<Option> option_of(int answer) {
  // Serves getopt_long's answer and optopt alike: a long option comes as its code, a short one as
  // its letter.
  if (answer >= 256 && answer < 256 + int(option_count)) return static_cast<Option>(answer - 256);
  for (const OptionRow& row : option_rows)
    if (row.letter != 0 && answer == row.letter) return row.option;
  return std::nullopt;
}

// How an option was written, for a refusal.
std::string written(const OptionRow& row) { return std::string("--") + row.name; }

// identify: the files to name (--split: one lane of each), or -t TYPE and
// the options of a read; the board's options mean nothing to files alone.
void read_identify_files(Request& r, std::vector<std::string>& files, OptionSet given) {
  if (r.type && !files.empty()) refuse(r, "-t TYPE reads the chip: give no file with it");
  if (!r.type && files.empty()) refuse(r, "a file or -t TYPE is needed");
  // With a type the request is that of a chip read, and none of the options identify takes is
  // refused. The checks below concern files alone.
  if (r.type) return;
  // This leaves --type, --ems, --port, --config and --passes. --split and --dat are not in the
  // set, as they mean something for files too.
  constexpr OptionSet chip_only = (board_options | options(Option::passes)) &
                                  ~options(Option::quiet, Option::json, Option::help);
  for (const OptionRow& o : option_rows)
    if ((given & chip_only & option_bit(o.option)) != 0) refuse(r, written(o) + " is for -t TYPE, which reads the chip");
  for (const std::string& f : files)
    if (f.empty()) refuse(r, "a file is needed");
  r.files = std::move(files);
}

// Fills r step by step, so a refusal leaves in it what was read before. args[1] must be a one-shot
// word, because r.row is used from here on.
void read_request(const std::vector<std::string>& args, const RomCatalogue& rom, Request& r) {
  r.row = find_word(args[1].c_str());
  static const GetoptTables tables;
  // getopt_long permutes and writes through argv: it works on a copy, the
  // word standing as its argument 0.
  std::vector<std::string> copy(args.begin() + 1, args.end());
  // These pointers lead into the strings of copy, so copy must not change or go away while
  // getopt_long is in use.
  std::vector<char*> argv;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(copy.size());
  optind = 0;  // 0, not 1: glibc then starts afresh, its own state included
  // Keeps getopt_long from printing messages of its own; the refusals below word them instead.
  opterr = 0;
  std::vector<std::string> files;
  std::optional<std::string> not_taken;
  OptionSet options_given = 0;
  for (;;) {
    int index = -1;
    const int answer = getopt_long(argc, argv.data(), tables.shorts.c_str(), tables.longs.data(), &index);
    if (answer == -1) break;
    // The '-' at the head of the short options makes getopt_long hand over each plain argument as
    // answer 1, in its place among the options. A lone "-" arrives this way too, as a file.
    if (answer == 1) {
      files.emplace_back(optarg);
      continue;
    }
    // After an unknown long option or a missing value, this is the argument as it was typed. The
    // range test keeps the index inside argv.
    const std::string given = optind > 0 && optind <= argc ? std::string(argv[optind - 1]) : std::string();
    if (answer == '?') {
      const std::string name = optopt != 0 ? std::string("-") + char(optopt) : given;
      refuse(r, "unknown option " + name + " (see zek " + r.row->word + " -h)");
    }
    if (answer == ':') {
      // A short option by its letter, a long one by its name.
      const std::optional<Option> o = option_of(optopt);
      refuse(r, (!o ? given : optopt < 256 ? std::string("-") + char(optopt) : written(option_row(*o))) + " needs a value");
    }
    const std::optional<Option> o = option_of(answer);
    if (!o) refuse(r, "unknown option " + given);
    if (!r.takes(*o)) {
      // Only the first such option is kept, and the loop goes on. An unknown option or a bad value
      // further along the line is thus reported in preference to it.
      if (!not_taken) not_taken = written(option_row(*o));
      continue;
    }
    options_given |= option_bit(*o);
    take_value(r, *o, optarg != nullptr ? std::string(optarg) : std::string(), rom);
  }
  // What follows "--" is left over after the loop, so "zek read -t 256 -- -x.bin" can name a file
  // that starts with a dash.
  for (int i = optind; i < argc; ++i) files.emplace_back(argv[i]);
  if (not_taken) refuse(r, std::string(r.row->word) + " takes no " + *not_taken + "\n" + usage_text(*r.row));
  // Comes before the checks for a type and a file, so "zek read -h" needs neither. A wrong option
  // or value has already been refused, even with -h.
  if (r.help) return;
  if (r.row->file == FileUse::inputs_or_chip) {
    read_identify_files(r, files, options_given);
    return;
  }
  const bool wants_file = r.row->file != FileUse::none;
  // types also takes -t but works without it, so it is left out of this demand.
  if (r.takes(Option::type) && r.row->value != Word::types && !r.type)
    refuse(r, "-t TYPE is needed (zek types lists them)");
  if (wants_file && files.size() != 1) refuse(r, files.empty() ? "a file is needed" : "one file only");
  // types: a type named alone, as -t names it, for its socket drawing.
  if (r.row->value == Word::types && files.size() == 1 && !r.type) {
    r.type = type_named(rom, files[0]);
    if (!r.type) refuse(r, "no ROM type " + files[0] + " (zek types lists them)");
    files.clear();
  }
  if (!wants_file && !files.empty()) refuse(r, "takes no file");
  if (wants_file) r.file = files[0];
  // An empty argument counts as one file above, so it is caught only here.
  if (r.file.empty() && wants_file) refuse(r, "a file is needed");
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

// The tests on the text come first and exists is asked last, so the file system is consulted only
// when all else fits.
bool is_unknown_word(const std::vector<std::string>& args, bool (*exists)(const std::string& path)) {
  if (args.size() < 3) return false;
  const std::string& word = args[1];
  if (word.empty() || word[0] == '-' || find_word(word.c_str()) != nullptr) return false;
  if (word.find_first_of("./") != std::string::npos) return false;
  // A lone "-" is not an option, hence the demand for at least two characters.
  if (args[2].size() < 2 || args[2][0] != '-') return false;
  return !exists(word);
}

std::string usage_text(const WordRow& row) {
  std::string text = std::string("usage: zek ") + row.word;
  if (row.value == Word::types)
    text += " [-t TYPE | TYPE]";
  else if ((row.takes & option_bit(Option::type)) != 0)
    text += " -t TYPE";
  if (row.value != Word::types) text += " [OPTION]...";
  if (row.file == FileUse::input) text += " IN|-";
  if (row.file == FileUse::output) text += " OUT|-";
  // Replaces the line built so far, because identify has two forms that don't fit the common
  // pattern.
  if (row.file == FileUse::inputs_or_chip) text = "usage: zek identify [--dat PATH]... FILE...|-\n   or: zek identify -t TYPE [OPTION]...";
  text += "\n";
  for (const OptionRow& o : option_rows) {
    if ((row.takes & option_bit(o.option)) == 0) continue;
    // An option without a letter gets four spaces in place of "-t, ", so the long names line up.
    std::string left = std::string("  ") + (o.letter != 0 ? std::string("-") + o.letter + ", " : "    ") + "--" + o.name;
    if (o.value != nullptr) left += std::string(" ") + o.value;
    // resize would cut as well as pad. The longest entry, --offset ADDR with its indent, has 19
    // characters, so a longer option name or value name needs a wider column here.
    left.resize(22, ' ');
    text += left + sj(tr(o.help)) + "\n";
  }
  return text;
}

}  // namespace zek

namespace zek {

std::vector<std::string> one_shot_help_lines() {
  std::vector<std::string> lines = {"", sj(tr("ﾜﾝｼｮｯﾄｺﾏﾝﾄﾞ (zek ｺﾏﾝﾄﾞ -h でそのｵﾌﾟｼｮﾝ)"))};
  for (const WordRow& row : word_rows) {
    std::string left = std::string("  zek ") + row.word;
    // "  zek identify" has 14 characters and keeps one space before its summary; a longer word
    // needs a larger number.
    left.resize(15, ' ');
    lines.push_back(left + sj(tr(row.summary)));
  }
  lines.emplace_back(sj(tr("  設定ﾌｧｲﾙは --config のときだけ読み､ﾎﾟｰﾄは --port がなければ LPT1")));
  return lines;
}

}  // namespace zek
