// The display side of the terminal: the program's CP932 bytes gathered and
// written to the output in large writes, as UTF-8 unless the console speaks
// CP932. In UTF-8, a lead byte at the end of what was gathered waits for its
// trail byte, as the character cannot be shown without it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/console/console_encoding.h"

namespace zek {

// How the output is written: the console's bytes as they are (a terminal,
// and tests that compare them), or lines a log can hold (output that is not
// a terminal): each line ends with a line feed alone, the bell is left out,
// and a line rewritten after a carriage return (the progress of the ROM
// commands) is written once, with its last text.
enum class OutputForm : uint8_t { raw, lines };

class Display {
 public:
  Display(int out_fd, ConsoleEncoding encoding, OutputForm form = OutputForm::raw)
      : out_fd_(out_fd), encoding_(encoding), form_(form) {}

  // Gathers the bytes; 64 KiB of them are written out at once.
  void write(const char* bytes, size_t count);
  // Writes out what was gathered (in UTF-8, but for a lead byte at its end);
  // as lines, only the lines that have ended, since a line begun may still
  // be rewritten.
  void flush();
  // Before a wait for a key: as lines, also the line begun (a prompt).
  void flush_waiting();
  // At the end: as lines, a line begun is ended with a line feed.
  void finish();

 private:
  // The bytes as lines: what is whole goes to out_, the line begun to line_.
  void take_lines(const char* bytes, size_t count);
  void end_line();
  void rewrite_line();

  int out_fd_;
  ConsoleEncoding encoding_;
  OutputForm form_;
  std::string out_;        // CP932 bytes not yet written
  std::string converted_;  // their UTF-8 form, for the write
  std::string line_;       // as lines: the line begun, held back
  bool line_shown_ = false;  // as lines: part of the line begun is written (at a prompt)
  bool pending_cr_ = false;  // as lines: a carriage return, unless a line feed follows
};

// How a write to the console's output ended.
enum class OutputEnd : uint8_t {
  written,  // every byte
  gone,     // the output has gone (a closed pipe): what remains is dropped
  stopped,  // an ending signal came and the output takes nothing now
};

// Writes every byte to the descriptor, going on after a signal that ends
// nothing. An ending signal ends a write that waits for an output that does
// not read (a pager left open, a stalled session), and from then on the
// output gets only what it takes without waiting, so the program can leave
// through its exit path and switch the socket off.
OutputEnd write_output(int fd, const char* bytes, size_t count);

// Appends the UTF-8 form of CP932 bytes; a byte the console cannot show is
// "?". A lead byte at the very end is left unconverted; the count of bytes
// consumed is returned.
size_t cp932_to_display(const char* bytes, size_t count, std::string& out);

}  // namespace zek
