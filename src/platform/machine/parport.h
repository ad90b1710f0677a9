// A real PC through Linux ppdev: LPTn is /dev/parport(n-1), reached with
// raw register values as a DOS program saw them. Needs no root, only access
// to the device (group lp).
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine/machine.h"

namespace zek {

struct Console;

// Where the real machines read what Linux shows: the roots under which
// /proc and /sys are found. The real system's by default; tests give the
// roots of a tree they build.
struct LinuxRoots {
  std::string proc = "/proc";
  std::string sys = "/sys";
};

// A device file as `ls -l` shows it.
struct DeviceFile {
  mode_t mode = 0;
  std::string owner;  // user name, or the number when it has none
  std::string group;  // group name, or the number
};

// The system calls the real machines make, so that tests can stand in for
// the kernel. Each returns what the call returns, with errno set on failure.
class ParportOps {
 public:
  virtual ~ParportOps() = default;
  virtual int open(const char* path, int flags) = 0;
  virtual int ioctl(int fd, unsigned long request, unsigned char* arg) = 0;
  virtual int close(int fd) = 0;
  // 0 when this process may open the file for reading and writing.
  virtual int access(const char* path) = 0;
  virtual std::optional<DeviceFile> device_file(const char* path) = 0;
  // A small text file of /proc or /sys, whole; nothing when it cannot be read.
  virtual std::optional<std::string> read_text(const char* path) = 0;
  // The names in a directory, sorted; none when it cannot be read.
  virtual std::vector<std::string> list_dir(const char* path) = 0;
};

// The real calls. Tests that stand in for the devices derive from it and keep
// its file reading, over a tree of their own.
class LinuxParportOps : public ParportOps {
 public:
  int open(const char* path, int flags) override;
  int ioctl(int fd, unsigned long request, unsigned char* arg) override;
  int close(int fd) override;
  int access(const char* path) override;
  std::optional<DeviceFile> device_file(const char* path) override;
  std::optional<std::string> read_text(const char* path) override;
  std::vector<std::string> list_dir(const char* path) override;
};

ParportOps& system_parport_ops();

// The BIOS data area words the host detection reads, made from what Linux
// reports: COM1 from /sys/class/tty/ttyS0/port, each LPT base from
// /proc/sys/dev/parport/parportN/base-addr (decimal). 0 where there is none.
struct LinuxBiosWords {
  uint16_t com1 = 0;
  std::array<uint16_t, 3> lpt{};
  uint8_t peek(uint16_t segment, uint16_t offset) const;
  // The LPT (0 to 2) whose word, 0, is at that address; -1 for any other.
  int missing_lpt_at(uint16_t segment, uint16_t offset) const;
};
LinuxBiosWords linux_bios_words(ParportOps& ops, const LinuxRoots& roots = {});

// Text of an errno value in plain English, whatever the locale.
const char* errno_text(int error);

class ParportMachine final : public Machine {
 public:
  // Errors are printed on the console as "Err:" lines, followed where Linux
  // shows the cause by what it shows and what to do, and end the program with
  // exit code 1. A device is opened and claimed at its first access.
  explicit ParportMachine(Console& con, ParportOps& ops = system_parport_ops(), LinuxRoots roots = {});
  ~ParportMachine() override;
  ParportMachine(const ParportMachine&) = delete;
  ParportMachine& operator=(const ParportMachine&) = delete;

  uint8_t peek(uint16_t segment, uint16_t offset) override;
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
  // The ports Linux knows, with their bases, modes and devices.
  void print_port_notes() override;
  // After "no printer port": which ports Linux knows and what to do.
  void explain_start_failure() override;

  const LinuxBiosWords& bios() const { return bios_; }

 private:
  // The LPT that owns the port (its device opened and claimed) and the register.
  size_t lpt_for(uint16_t port, uint16_t& reg);
  void ioctl_or_fail(size_t lpt, unsigned long request, const char* name, unsigned char* arg);
  [[noreturn]] void fail(const std::string& line, const std::vector<std::string>& advice = {});

  Console& con_;
  ParportOps& ops_;
  LinuxRoots roots_;
  LinuxBiosWords bios_;
  std::array<int, 3> fd_{-1, -1, -1};
  int missing_lpt_ = -1;  // the LPT whose word the board read as 0
};

}  // namespace zek
