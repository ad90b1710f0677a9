/*
 * Reaches ports with the processor's own instructions, asking the kernel for each port at its
 * first use. in and out go through grant, which calls ask_for only while the port's bit in
 * allowed_ is clear. For a printer port ask_for first claims the Linux device, then asks for its
 * three registers together. Memory reads are answered from the words made at construction, and
 * peek remembers what was missing for the later advice and notes.
 */
#include "platform/machine/ioport.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/machine/machine_failure.h"
#include "platform/machine/port_doctor.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define ZEK_HAVE_PORT_IO 1
#endif

namespace zek {

namespace {

#ifdef ZEK_HAVE_PORT_IO
class SystemIoportOps final : public IoportOps {
 public:
  bool ioperm(unsigned long from, unsigned long count, bool on) override { return ::ioperm(from, count, on) == 0; }
  uint8_t inb(uint16_t port) override { return ::inb(port); }
  // The system's outb takes the value first and the port second, the reverse of this interface.
  void outb(uint16_t port, uint8_t value) override { ::outb(value, port); }
};
#endif

constexpr const char* permission_hint =
    "ZEK_MACHINE=ioport needs root (or CAP_SYS_RAWIO); ZEK_MACHINE=parport needs only the lp group";

}  // namespace

IoportOps* system_ioport_ops() {
#ifdef ZEK_HAVE_PORT_IO
  static SystemIoportOps ops;
  return &ops;
#else
  return nullptr;
#endif
}

// roots_ is declared before bios_, so the words are read from the member, after the argument has
// been moved into it.
IoportMachine::IoportMachine(IoportOps& ops, ParportOps& linux_info, LinuxRoots roots)
    : ops_(ops),
      linux_info_(linux_info),
      roots_(std::move(roots)),
      bios_(linux_bios_words(linux_info, roots_, PortWithoutBase::left_out)) {}

IoportMachine::~IoportMachine() {
  for (int fd : held_)
    if (fd >= 0) linux_info_.close(fd);
}

bool IoportMachine::permitted(IoportOps& ops, std::string& error, ParportOps& linux_info, const LinuxRoots& roots) {
  // Asking for one port and giving it back touches no hardware.
  constexpr unsigned long probe = 0x80;
  if (!ops.ioperm(probe, 1, true)) {
    // Kept at once, because the calls that build the message may change errno.
    int e = errno;
    error = std::string("Err:port access refused (") + errno_text(e) + "). " + permission_hint;
    for (const std::string& line : raw_access_advice(linux_info, roots, e)) error += "\n" + line;
    return false;
  }
  ops.ioperm(probe, 1, false);
  return true;
}

uint8_t IoportMachine::peek(uint16_t segment, uint16_t offset) {
  // A read of an absent LPT's word is remembered, so that start_failure_advice can speak of that
  // port.
  if (std::optional<size_t> lpt = bios_.missing_lpt_at(segment, offset)) missing_lpt_ = lpt;
  if (bios_.com1_assumed && LinuxBiosWords::com1_at(segment, offset)) notes_.emplace_back(no_com1_note);
  return bios_.peek(segment, offset);
}

std::vector<std::string> IoportMachine::start_failure_advice() {
  if (!missing_lpt_) return {};
  return missing_port_advice(linux_info_, roots_, *missing_lpt_, PortWithoutBase::left_out);
}

// With LPT1 at 0x378, a first access to 0x37A claims parport0 and asks for 0x378 to 0x37A, so
// later accesses to any of the three skip this call. A base of 0 means no port and must not match
// ports 0 to 2.
void IoportMachine::ask_for(uint16_t port) {
  for (size_t n = 0; n < 3; ++n) {
    uint16_t base = bios_.lpt[n];
    if (base == 0 || port < base || port > base + 2) continue;
    // Linux knows the port as parportN: held claimed for the whole run, its
    // drivers leave it alone; the claim sets its control register and ECR
    // as the parport driver does for each device.
    if (held_[n] < 0) held_[n] = claim_port(linux_info_, roots_, n);
    // Comes after the claim: if claim_port throws, no permission has been asked for and the ports
    // stay unmarked.
    ask_ioperm(base, 3, port);
    return;
  }
  ask_ioperm(port, 1, port);
}

void IoportMachine::ask_ioperm(uint16_t from, uint16_t count, uint16_t port) {
  if (!ops_.ioperm(from, count, true)) {
    int e = errno;
    char text[200];
    std::snprintf(text, sizeof text, "Err:port %04X: access refused (%s). %s", port, errno_text(e), permission_hint);
    MachineFailure failure{.lines = {text}};
    for (const std::string& line : raw_access_advice(linux_info_, roots_, e)) failure.lines.push_back(line);
    throw failure;
  }
  // Counted in 32 bits, since a 16-bit counter would wrap to 0 after port 0xFFFF and not end.
  for (uint32_t p = from; p < uint32_t{from} + count; ++p) allowed_[p] = true;
}

}  // namespace zek
