// The command line of a one-shot command: the word, its options and its
// file, read without touching anything, so that a bad option, type or file
// name is refused before the board hears from the program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rom/catalogue.h"
#include "rom/range.h"

namespace zek {

enum class Word { read, write, verify, blank, types };

struct WordRow {
  const char* word;
  Word value;
  const char* name;   // in the summary line, marked for the catalogue
  const char* usage;  // the line after "usage: zek "
};

// The row of a one-shot word, or null.
const WordRow* find_word(const char* arg);

// The command line of one word.
struct Request {
  const WordRow* row = nullptr;
  std::optional<uint16_t> type;
  SplitMode split = SplitMode::every_byte;
  bool split_given = false;
  int32_t offset = 0;
  std::optional<long> pulse;
  std::optional<long> add;
  std::optional<uint16_t> ems_units;
  bool verify_after = true;
  bool help = false;  // -h: the word's usage, and nothing else
  std::string file;   // CP932, as the entry converted it
};

// What a command line came to: the request, or the line that refuses it
// ("zek WORD: why", for standard error).
struct ParsedRequest {
  Request request;
  std::optional<std::string> refusal;
};

// Reads args (args[0] the program, args[1] a one-shot word) against the
// catalogue's types.
ParsedRequest parse_request(const std::vector<std::string>& args, const RomCatalogue& rom);

}  // namespace zek
