// The hint lines a command leaves for the command loop, which shows them
// after the command's result line when hints are on.
#pragma once

#include <string>
#include <vector>

namespace zek {

// Where a command leaves its hint lines.
struct Hints {
  bool on;                          // the console shows hints: without them none is kept
  std::vector<std::string>& lines;  // the loop's list, shown after the result line
};

// A hint line for the command loop to show after the result line of the
// command under way (when hints are on): why it was refused, what it found.
// Several are shown in the order they were given.
void hint_after(const Hints& hints, const char* format, ...) __attribute__((format(printf, 2, 3)));

// What the count of a verify (or, for a blank check, a Z) names, in its form
// for the count: "byte differs", "bytes differ", "byte is not blank"...
const char* tally_words(bool blank, unsigned long count);

}  // namespace zek
