#include "platform/machine/ioport.h"

#include <cerrno>
#include <cstdio>

#include "platform/console/console.h"
#include "platform/dos/exit.h"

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

IoportMachine::IoportMachine(Console& con, IoportOps& ops, ParportOps& linux_info)
    : con_(con), ops_(ops), bios_(linux_bios_words(linux_info)) {}

bool IoportMachine::permitted(IoportOps& ops, std::string& error) {
  // Asking for one port and giving it back touches no hardware.
  constexpr unsigned long probe = 0x80;
  if (ops.ioperm(probe, 1, 1) < 0) {
    error = std::string("Err:port access refused (") + errno_text(errno) + "). " + permission_hint;
    return false;
  }
  ops.ioperm(probe, 1, 0);
  return true;
}

void IoportMachine::ask_for(uint16_t port) {
  // ioperm reaches the ports below 0x400; a port above (a PCI card) needs iopl.
  int result = port < 0x400 ? ops_.ioperm(port, 1, 1) : ops_.iopl(3);
  if (result < 0) {
    char text[200];
    std::snprintf(text, sizeof text, "Err:port %04X: access refused (%s). %s", port, errno_text(errno), permission_hint);
    print_line(con_, text);
    program_exit(1);
  }
  if (port < 0x400)
    allowed_[port] = true;
  else
    all_ports_ = true;
}

}  // namespace zek
