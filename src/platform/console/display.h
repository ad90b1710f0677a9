// The display side of the terminal: the program's CP932 bytes gathered and
// written to the output in large writes, as UTF-8 unless the console speaks
// CP932. In UTF-8, a lead byte at the end of what was gathered waits for its
// trail byte, as the character cannot be shown without it.
#pragma once

#include <cstddef>
#include <string>

#include "platform/console/console_encoding.h"

namespace zek {

class Display {
 public:
  Display(int out_fd, ConsoleEncoding encoding) : out_fd_(out_fd), encoding_(encoding) {}

  // Gathers the bytes; 64 KiB of them are written out at once.
  void write(const char* bytes, size_t count);
  // Writes out what was gathered (in UTF-8, but for a lead byte at its end).
  void flush();

 private:
  // Writes every byte, going on after a signal; output that has gone (a
  // closed pipe) drops what remains.
  void emit(const char* bytes, size_t count);

  int out_fd_;
  ConsoleEncoding encoding_;
  std::string out_;        // CP932 bytes not yet written
  std::string converted_;  // their UTF-8 form, for the write
};

// Appends the UTF-8 form of CP932 bytes; a byte the console cannot show is
// "?". A lead byte at the very end is left unconverted; the count of bytes
// consumed is returned.
size_t cp932_to_display(const char* bytes, size_t count, std::string& out);

}  // namespace zek
