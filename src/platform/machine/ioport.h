// A real x86 PC by raw port I/O (ioperm): for the home-made card and the
// printer ports, on the main board or on a PCI or PCI Express card. Needs
// root (or CAP_SYS_RAWIO).
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/machine/parport.h"

namespace zek {

// The port permissions and accesses, so that tests can stand in for them.
class IoportOps {
 public:
  virtual ~IoportOps() = default;
  // Whether access to the ports from `from` on was granted (or given back);
  // errno says why not. Any of the 65,536 ports.
  virtual bool ioperm(unsigned long from, unsigned long count, bool on) = 0;
  virtual uint8_t inb(uint16_t port) = 0;
  virtual void outb(uint16_t port, uint8_t value) = 0;
};

// The processor's own port instructions; nothing when this is not an x86.
IoportOps* system_ioport_ops();

class IoportMachine final : public Machine {
 public:
  // Errors are printed on the console as "Err:" lines, followed where Linux
  // shows the cause by what it shows and what to do, and end the program with
  // exit code 1. Permission for a port is asked at its first access.
  IoportMachine(IoportOps& ops, ParportOps& linux_info = system_parport_ops(), LinuxRoots roots = {});
  ~IoportMachine() override;
  IoportMachine(const IoportMachine&) = delete;
  IoportMachine& operator=(const IoportMachine&) = delete;

  // Whether port access is permitted at all; when it is not, the reason,
  // followed on lines of its own by what Linux shows of the cause.
  static bool permitted(IoportOps& ops, std::string& error, ParportOps& linux_info = system_parport_ops(),
                        const LinuxRoots& roots = {});

  // The BIOS data area is not trustworthy after the kernel has booted (and
  // absent after a UEFI boot), so the words are made from what Linux reports.
  // A port Linux shows without an I/O base has none here: raw I/O cannot
  // reach it.
  uint8_t peek(uint16_t segment, uint16_t offset) override;
  uint8_t in(uint16_t port) override {
    grant(port);
    return ops_.inb(port);
  }
  void out(uint16_t port, uint8_t value) override {
    grant(port);
    ops_.outb(port, value);
  }
  // Interrupts cannot be masked from user space (current kernels refuse cli
  // to user programs). Nothing is done instead: an interrupt during the
  // strobe pulse only makes the pulse longer, which the board accepts.
  void disable_interrupts() override {}
  void enable_interrupts() override {}
  // After "no printer port": which ports Linux knows and what to do.
  std::vector<std::string> start_failure_advice() override;
  std::vector<std::string> take_notes() override { return std::exchange(notes_, {}); }

 private:
  void grant(uint16_t port) {
    if (!allowed_[port]) ask_for(port);
  }
  // The first access to a port: an LPT's three registers at once, its
  // /dev/parportN held claimed first; any other port by itself.
  void ask_for(uint16_t port);
  // The ports from `from` on; a refusal names the port that was accessed.
  void ask_ioperm(uint16_t from, uint16_t count, uint16_t port);

  IoportOps& ops_;
  ParportOps& linux_info_;
  LinuxRoots roots_;
  LinuxBiosWords bios_;
  std::bitset<0x10000> allowed_;
  // The devices held claimed, so that neither the printer driver nor another
  // program takes the port and rewrites its control register or its ECR.
  std::array<int, 3> held_{-1, -1, -1};
  std::optional<size_t> missing_lpt_;  // the LPT whose word the board read as 0
  std::vector<std::string> notes_;     // what the detection's reads found, not yet taken
};

}  // namespace zek
