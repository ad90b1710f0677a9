// The command line of a one-shot command: the word, its options and its
// file, read without touching anything, so that a bad option, type or file
// name is refused before the board hears from the program. The options are
// read by getopt_long, on a copy of the arguments with its state reset, so
// that the reading is a function of the arguments alone.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "files/files.h"
#include "rom/catalogue.h"
#include "rom/range.h"

namespace zek {

enum class Word { read, write, verify, blank, identify, types };

// The options of the one-shot commands; each word takes some of them.
enum class Option : uint8_t {
  type,
  split,
  offset,
  format,
  passes,
  dat,
  pulse,
  add,
  no_verify,
  ems,
  port,
  config,
  quiet,
  json,
  help,
};
inline constexpr unsigned option_count = static_cast<unsigned>(Option::help) + 1;

// A set of options, one bit each.
using OptionSet = uint32_t;
constexpr OptionSet option_bit(Option o) { return OptionSet{1} << static_cast<unsigned>(o); }
template <typename... Options>
constexpr OptionSet options(Options... o) {
  return (option_bit(o) | ...);
}

struct OptionRow {
  Option option;
  const char* name;   // the long name, without "--"
  char letter;        // the short form, or 0 for none
  const char* value;  // the value's name in the help, or null for a flag
  const char* help;   // the help's line for it, marked for the catalogue
};

// Every option, in the order the help lists them.
extern const OptionRow option_rows[option_count];
const OptionRow& option_row(Option o);

// Where a word's file goes: it takes none, reads it, or writes it; or it
// reads one file or more unless -t TYPE has it read the chip instead.
enum class FileUse : uint8_t { none, input, output, inputs_or_chip };

struct WordRow {
  const char* word;
  Word value;
  const char* name;     // in the summary line, marked for the catalogue
  const char* summary;  // the line of zek --help, marked for the catalogue
  FileUse file;
  OptionSet takes;      // the options it takes
};

// The row of a one-shot word, or null.
const WordRow* find_word(const char* arg);
// Every word, in the order the help lists them.
std::span<const WordRow> word_list();

// The command line of one word.
struct Request {
  const WordRow* row = nullptr;
  std::optional<uint16_t> type;
  SplitMode split = SplitMode::every_byte;
  bool split_given = false;
  uint32_t offset = 0;  // added to the file's addresses, modulo 2^32 ("-" for a negative one)
  std::optional<FileFormat> format;  // --format: the file's format instead of its extension's
  uint16_t srec_type = 0;            // with it, the S-record type of a save; 0 chooses
  std::optional<long> pulse;
  std::optional<long> add;
  std::optional<uint16_t> ems_units;
  std::optional<int16_t> lpt_index;  // --port: 0-based LPT number
  bool port_device = false;          // given as /dev/parportN, which only the parport machine has
  std::optional<std::string> config;  // --config FILE: its settings first
  unsigned passes = 1;                // --passes N: the chip read N times
  std::vector<std::string> dats;      // --dat PATH, in the order given
  bool verify_after = true;
  bool quiet = false;
  bool json = false;
  bool help = false;  // -h: the word's usage, and nothing else
  std::string file;   // the path as given, its bytes untouched; "-" for standard input or output
  std::vector<std::string> files;  // identify's files, in the order given

  bool takes(Option o) const { return (row->takes & option_bit(o)) != 0; }
  // The file is standard input or standard output.
  bool piped() const { return file == "-"; }
  // The command reads the chip: identify reads files without -t.
  bool reads_chip() const { return row->file != FileUse::inputs_or_chip || type.has_value(); }
};

// What a command line came to: the request, or the lines that refuse it
// ("zek WORD: why", and the usage where it helps, for standard error).
struct ParsedRequest {
  Request request;
  std::optional<std::string> refusal;
};

// Reads args (args[0] the program, args[1] a one-shot word) against the
// catalogue's types.
ParsedRequest parse_request(const std::vector<std::string>& args, const RomCatalogue& rom);

// A first argument that is no word of the program's: not a one-shot word,
// no option, no existing file, without "." or "/", and followed by an
// option ("zek burn -t 256 x"). exists says whether a path names a file.
bool is_unknown_word(const std::vector<std::string>& args, bool (*exists)(const std::string& path));

// zek --help's lines of the one-shot commands (CP932): a title, a line a
// word, and where their settings come from.
std::vector<std::string> one_shot_help_lines();

// "usage: zek WORD ..." for a word's options, on one line or more, each
// within 80 columns.
std::string usage_text(const WordRow& row);

}  // namespace zek
