#include "platform/machine/ioport.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/console/console.h"
#include "platform/dos/exit.h"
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
  int ioperm(unsigned long from, unsigned long count, int on) override { return ::ioperm(from, count, on); }
  int iopl(int level) override { return ::iopl(level); }
  uint8_t inb(uint16_t port) override { return ::inb(port); }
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

IoportMachine::IoportMachine(Console& con, IoportOps& ops, ParportOps& linux_info, LinuxRoots roots)
    : con_(con), ops_(ops), linux_info_(linux_info), roots_(std::move(roots)), bios_(linux_bios_words(linux_info, roots_)) {}

bool IoportMachine::permitted(IoportOps& ops, std::string& error, ParportOps& linux_info, const LinuxRoots& roots) {
  // Asking for one port and giving it back touches no hardware.
  constexpr unsigned long probe = 0x80;
  if (ops.ioperm(probe, 1, 1) < 0) {
    int e = errno;
    error = std::string("Err:port access refused (") + errno_text(e) + "). " + permission_hint;
    for (const std::string& line : raw_access_advice(linux_info, roots, e)) error += "\n" + line;
    return false;
  }
  ops.ioperm(probe, 1, 0);
  return true;
}

uint8_t IoportMachine::peek(uint16_t segment, uint16_t offset) {
  if (int lpt = bios_.missing_lpt_at(segment, offset); lpt >= 0) missing_lpt_ = lpt;
  return bios_.peek(segment, offset);
}

void IoportMachine::explain_start_failure() {
  if (missing_lpt_ < 0) return;
  for (const std::string& line : missing_port_advice(linux_info_, roots_, static_cast<size_t>(missing_lpt_)))
    print_line(con_, line.c_str());
}

void IoportMachine::ask_for(uint16_t port) {
  // ioperm reaches the ports below 0x400; a port above (a PCI card) needs iopl.
  int result = port < 0x400 ? ops_.ioperm(port, 1, 1) : ops_.iopl(3);
  if (result < 0) {
    int e = errno;
    char text[200];
    std::snprintf(text, sizeof text, "Err:port %04X: access refused (%s). %s", port, errno_text(e), permission_hint);
    print_line(con_, text);
    for (const std::string& line : raw_access_advice(linux_info_, roots_, e)) print_line(con_, line.c_str());
    program_exit(1);
  }
  if (port < 0x400)
    allowed_[port] = true;
  else
    all_ports_ = true;
}

}  // namespace zek
