// The dialogue's screen of what the buffer and the file layer report: each
// event as the system's lines, byte for byte, in the chosen language. And
// the file layer's error lines kept for a front end that shows them its own
// way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "buffer/store.h"
#include "files/files.h"

namespace zek {

struct Console;

// The store's failed accesses on the console: "\nErr:Out of memory.\n",
// also in the middle of a line another command is writing.
class DialogueBufferReport final : public BufferReport {
 public:
  explicit DialogueBufferReport(Console& con) : con_(con) {}
  void out_of_memory(uint32_t address, BufferFault fault) override;

 private:
  Console& con_;
};

// A load's or a save's lines on the console: "Read : ...", the range line,
// "Save : ...", and the "Err:" line with the system's reason after it.
class DialogueFileReport final : public FileReport {
 public:
  explicit DialogueFileReport(Console& con) : con_(con) {}
  void reading(const std::string& name, FileFormat format) override;
  void loaded(uint32_t first, uint32_t last, uint32_t count) override;
  void saving(const std::string& name, FileFormat format, uint32_t first, uint32_t last) override;
  void failed_at(FileError error, uint32_t address) override;
  void failed(FileError error, const char* why) override;

 private:
  Console& con_;
};

// "Err:No data. (000020)", or "Err:No file." without an address: a file
// error's line as the dialogue shows it, without its line feed.
std::string file_error_line(FileError error, std::optional<uint32_t> address);

// A load's or a save's "Err:" lines alone, each with its line feed, as the
// dialogue shows them; the other events and the reasons leave nothing.
class FileErrorLines final : public FileReport {
 public:
  void reading(const std::string&, FileFormat) override {}
  void loaded(uint32_t, uint32_t, uint32_t) override {}
  void saving(const std::string&, FileFormat, uint32_t, uint32_t) override {}
  void failed_at(FileError error, uint32_t address) override { lines_ += file_error_line(error, address) + "\n"; }
  void failed(FileError error, const char*) override { lines_ += file_error_line(error, std::nullopt) + "\n"; }
  // The lines so far; then none.
  std::string take() { return std::exchange(lines_, {}); }

 private:
  std::string lines_;
};

// The line of a bring-up that found no conventional block; nothing for one
// that did.
void print_main_outcome(Console& con, MainOutcome outcome);
// "  Memory size : main:...k EMS:...k total:...k  (0-...-...)"
void print_memory_size(Console& con, const BufferStore& b);

}  // namespace zek
