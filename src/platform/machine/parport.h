// A real PC through Linux ppdev: LPTn is /dev/parport(n-1), reached with
// raw register values as a DOS program saw them. Needs no root, only access
// to the device (group lp).
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/errno_text.h"
#include "platform/machine/machine.h"

namespace zek {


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
// the kernel. A call that fails sets errno.
class ParportOps {
 public:
  virtual ~ParportOps() = default;
  // The descriptor; nothing when the file cannot be opened.
  virtual std::optional<int> open(const char* path, int flags) = 0;
  // Whether the request was carried out.
  virtual bool ioctl(int fd, unsigned long request, unsigned char* arg) = 0;
  virtual void close(int fd) = 0;
  // Whether this process may open the file for reading and writing.
  virtual bool may_open(const char* path) = 0;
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
  std::optional<int> open(const char* path, int flags) override;
  bool ioctl(int fd, unsigned long request, unsigned char* arg) override;
  void close(int fd) override;
  bool may_open(const char* path) override;
  std::optional<DeviceFile> device_file(const char* path) override;
  std::optional<std::string> read_text(const char* path) override;
  std::vector<std::string> list_dir(const char* path) override;
};

ParportOps& system_parport_ops();

// What the BIOS words give a port that Linux shows without an I/O base (a
// USB adapter registers so): ppdev reaches it by its number, raw I/O cannot.
enum class PortWithoutBase : uint8_t {
  stand_in_base,  // a base of its own, beside the others, so that /LPTn chooses it
  left_out,       // 0, as for no port
};

// The BIOS data area words the host detection reads, made from what Linux
// reports: each LPT base from /proc/sys/dev/parport/parportN/base-addr
// (decimal), COM1 from /sys/class/tty/ttyS0/port. 0 where there is none.
// Whether ttyS0 exists depends on the kernel's serial driver, not on the PC:
// where Linux shows no COM1 but a printer port, the PC is a PC/AT all the
// same, and the word is the one the detection expects.
struct LinuxBiosWords {
  uint16_t com1 = 0;
  std::array<uint16_t, 3> lpt{};
  bool com1_assumed = false;       // Linux shows no COM1: 0x3F8 is given for it
  std::array<bool, 3> stand_in{};  // the LPT's base is a stand-in for none
  uint8_t peek(uint16_t segment, uint16_t offset) const;
  // The LPT (0 to 2) whose word, 0, is at that address; nothing for any other.
  std::optional<size_t> missing_lpt_at(uint16_t segment, uint16_t offset) const;
  // Whether the address is the first byte of the COM1 word.
  static bool com1_at(uint16_t segment, uint16_t offset);
};
LinuxBiosWords linux_bios_words(ParportOps& ops, const LinuxRoots& roots = {},
                                PortWithoutBase without_base = PortWithoutBase::stand_in_base);

// The English line that says no COM1 was found, for the machines to print
// as the detection reads the word.
extern const char* const no_com1_note;

// Opens /dev/parportN and claims the port exclusively, to be held until the
// descriptor is closed: a claim shared with the printer driver or a second
// program would let either of them take the port between two accesses; an
// exclusive one fails at once while another is registered on the port, and
// keeps others off it. On failure throws MachineFailure with the error line
// and what Linux shows. The descriptor.
int claim_port(ParportOps& ops, const LinuxRoots& roots, size_t lpt);


class ParportMachine final : public Machine {
 public:
  // Errors are thrown as MachineFailure: an "Err:" line, followed where Linux
  // shows the cause by what it shows and what to do. A device is opened and
  // claimed at its first access.
  explicit ParportMachine(ParportOps& ops = system_parport_ops(), LinuxRoots roots = {});
  ~ParportMachine() override;
  ParportMachine(const ParportMachine&) = delete;
  ParportMachine& operator=(const ParportMachine&) = delete;

  uint8_t peek(uint16_t segment, uint16_t offset) override;
  // Base + 0, 1, 2 are the data, status and control registers of the LPT
  // with that base. Each read or write of data and status is one ioctl. The
  // control register is the driver's copy of bits 0 to 3, not the hardware
  // (PPRCONTROL reads that copy): it is read once, at the claim, and kept
  // here; a write that changes bit 0 alone, a strobe edge, is one PPFCONTROL
  // with mask 0x01, which does the read-modify-write on the driver's copy.
  uint8_t in(uint16_t port) override;
  void out(uint16_t port, uint8_t value) override;
  // Interrupts cannot be masked from user space. Nothing is done instead:
  // the strobe pulse is two ioctls, and being preempted between them only
  // makes the pulse longer, which the board accepts (it latches as the
  // strobe comes on and the host settles before and after).
  void disable_interrupts() override {}
  void enable_interrupts() override {}
  // The ports Linux knows, with their bases, modes and devices.
  std::vector<std::string> port_notes() override;
  // After "no printer port": which ports Linux knows and what to do.
  std::vector<std::string> start_failure_advice() override;
  std::vector<std::string> take_notes() override { return std::exchange(notes_, {}); }

  const LinuxBiosWords& bios() const { return bios_; }

 private:
  // The LPT that owns the port (its device opened and claimed) and the register.
  size_t lpt_for(uint16_t port, uint16_t& reg);
  void ioctl_or_fail(size_t lpt, unsigned long request, const char* name, unsigned char* arg);
  [[noreturn]] void fail(const std::string& line);

  ParportOps& ops_;
  LinuxRoots roots_;
  LinuxBiosWords bios_;
  std::array<int, 3> fd_{-1, -1, -1};
  std::array<uint8_t, 3> control_{};   // the driver's copy of control bits 0 to 3, once claimed
  std::optional<size_t> missing_lpt_;  // the LPT whose word the board read as 0
  std::vector<std::string> notes_;     // what the detection's reads found, not yet taken
};

}  // namespace zek
