// ZEK_TRACE: every command byte latched by a strobe, in order, as two
// upper-case hexadecimal digits a line. Buffered: written in blocks, and at
// the end of the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace zek {

class CommandTrace {
 public:
  CommandTrace() = default;
  CommandTrace(const CommandTrace&) = delete;
  CommandTrace& operator=(const CommandTrace&) = delete;
  ~CommandTrace() { close(); }

  // Creates or empties the file; false with the reason when it cannot.
  bool open(const std::string& path, std::string& error);
  bool active() const { return fd_ >= 0; }
  void record(uint8_t command) {
    if (fd_ < 0) return;
    static constexpr char hex[] = "0123456789ABCDEF";
    buffer_[used_++] = hex[command >> 4];
    buffer_[used_++] = hex[command & 0x0F];
    buffer_[used_++] = '\n';
    if (used_ > sizeof buffer_ - 3) flush();
  }
  void flush();
  void close();

  // Told, once, that a write failed and the trace stops there, with the
  // file's path and the reason: the program goes on without it.
  std::function<void(const std::string& path, const char* reason)> stopped;

 private:
  int fd_ = -1;
  std::string path_;
  size_t used_ = 0;
  char buffer_[3 * 4096];
};

}  // namespace zek
