// A real PC through Linux ppdev: LPTn is /dev/parport(n-1), reached with
// raw register values as a DOS program saw them. Needs no root, only access
// to the device (group lp).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/machine/machine.h"

namespace zek {

struct Console;

// The system calls the real machines make, so that tests can stand in for
// the kernel. Each returns what the call returns, with errno set on failure.
class ParportOps {
 public:
  virtual ~ParportOps() = default;
  virtual int open(const char* path, int flags) = 0;
  virtual int ioctl(int fd, unsigned long request, unsigned char* arg) = 0;
  virtual int close(int fd) = 0;
  // A small text file of /proc or /sys, whole; nothing when it cannot be read.
  virtual std::optional<std::string> read_text(const char* path) = 0;
};

ParportOps& system_parport_ops();

// The BIOS data area words the host detection reads, made from what Linux
// reports: COM1 from /sys/class/tty/ttyS0/port, each LPT base from
// /proc/sys/dev/parport/parportN/base-addr (decimal). 0 where there is none.
struct LinuxBiosWords {
  uint16_t com1 = 0;
  std::array<uint16_t, 3> lpt{};
  uint8_t peek(uint16_t segment, uint16_t offset) const;
};
LinuxBiosWords linux_bios_words(ParportOps& ops);

// Text of an errno value in plain English, whatever the locale.
const char* errno_text(int error);

class ParportMachine final : public Machine {
 public:
  // Errors are printed on the console as "Err:" lines and end the program
  // with exit code 1. A device is opened and claimed at its first access.
  explicit ParportMachine(Console& con, ParportOps& ops = system_parport_ops());
  ~ParportMachine() override;
  ParportMachine(const ParportMachine&) = delete;
  ParportMachine& operator=(const ParportMachine&) = delete;

  uint8_t peek(uint16_t segment, uint16_t offset) override { return bios_.peek(segment, offset); }
  // Base + 0, 1, 2 are the data, status and control registers of the LPT
  // with that base; each read or write is exactly one ioctl.
  uint8_t in(uint16_t port) override;
  void out(uint16_t port, uint8_t value) override;
  // Interrupts cannot be masked from user space. Nothing is done instead:
  // the strobe pulse is two ioctls, and being preempted between them only
  // makes the pulse longer, which the board accepts (it latches as the
  // strobe comes on and the host settles before and after).
  void disable_interrupts() override {}
  void enable_interrupts() override {}

  const LinuxBiosWords& bios() const { return bios_; }

 private:
  // The LPT that owns the port (its device opened and claimed) and the register.
  size_t lpt_for(uint16_t port, uint16_t& reg);
  void ioctl_or_fail(size_t lpt, unsigned long request, const char* name, unsigned char* arg);
  [[noreturn]] void fail(const std::string& line);

  Console& con_;
  ParportOps& ops_;
  LinuxBiosWords bios_;
  std::array<int, 3> fd_{-1, -1, -1};
};

}  // namespace zek
