// A pseudo-terminal whose near side is the console's standard input.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace zek {

// Bytes passed to type() enter the master end and come out at in(), subject to the slave's
// terminal mode, while output sent to out() is discarded.
class TypedTerminal {
 public:
  TypedTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) throw std::runtime_error("no pseudo-terminal");
    // The slave opens only after unlockpt; O_NOCTTY keeps it from becoming the process's
    // controlling terminal.
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    sink_ = open("/dev/null", O_WRONLY);
    if (slave_ < 0 || sink_ < 0) throw std::runtime_error("no pseudo-terminal");
  }
  ~TypedTerminal() {
    close(sink_);
    close(slave_);
    close(master_);
  }
  void type(const std::string& bytes) const {
    // A short write throws too, so no test continues with half its keys.
    if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("typing failed");
  }
  int in() const { return slave_; }
  int out() const { return sink_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  int sink_ = -1;
};

}  // namespace zek
