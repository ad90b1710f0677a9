#include "platform/machine/parport.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/console/console.h"
#include "platform/dos/exit.h"

namespace zek {

namespace {

class SystemParportOps final : public ParportOps {
 public:
  int open(const char* path, int flags) override { return ::open(path, flags); }
  int ioctl(int fd, unsigned long request, unsigned char* arg) override { return ::ioctl(fd, request, arg); }
  int close(int fd) override { return ::close(fd); }
  std::optional<std::string> read_text(const char* path) override {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

// The leading number of a text, in the base given (16 accepts "0x").
uint16_t leading_number(const std::optional<std::string>& text, int base) {
  if (!text) return 0;
  errno = 0;
  char* end = nullptr;
  unsigned long n = std::strtoul(text->c_str(), &end, base);
  if (errno != 0 || end == text->c_str() || n > 0xFFFF) return 0;
  return static_cast<uint16_t>(n);
}

std::string device_name(size_t lpt) { return "/dev/parport" + std::to_string(lpt); }

}  // namespace

ParportOps& system_parport_ops() {
  static SystemParportOps ops;
  return ops;
}

const char* errno_text(int error) {
  const char* text = strerrordesc_np(error);
  return text ? text : "unknown error";
}

uint8_t LinuxBiosWords::peek(uint16_t segment, uint16_t offset) const {
  uint32_t at = (uint32_t{segment} << 4) + offset;
  auto byte_of = [](uint16_t word, uint32_t high) { return static_cast<uint8_t>(high ? word >> 8 : word); };
  if (at == 0x400 || at == 0x401) return byte_of(com1, at & 1);
  if (at >= 0x408 && at < 0x40E) return byte_of(lpt[(at - 0x408) / 2], at & 1);
  return 0;  // nothing else is read; in particular no PC-9801 ROM
}

LinuxBiosWords linux_bios_words(ParportOps& ops) {
  LinuxBiosWords words;
  words.com1 = leading_number(ops.read_text("/sys/class/tty/ttyS0/port"), 16);
  for (size_t n = 0; n < 3; ++n) {
    std::string path = "/proc/sys/dev/parport/parport" + std::to_string(n) + "/base-addr";
    words.lpt[n] = leading_number(ops.read_text(path.c_str()), 10);
  }
  return words;
}

ParportMachine::ParportMachine(Console& con, ParportOps& ops) : con_(con), ops_(ops), bios_(linux_bios_words(ops)) {}

ParportMachine::~ParportMachine() {
  // Closing the device releases the claim and leaves the port to others.
  for (int fd : fd_)
    if (fd >= 0) ops_.close(fd);
}

void ParportMachine::fail(const std::string& line) {
  print_line(con_, line.c_str());
  program_exit(1);
}

size_t ParportMachine::lpt_for(uint16_t port, uint16_t& reg) {
  for (size_t n = 0; n < 3; ++n) {
    uint16_t base = bios_.lpt[n];
    if (base == 0 || port < base || port > base + 2) continue;
    reg = static_cast<uint16_t>(port - base);
    if (fd_[n] >= 0) return n;
    std::string name = device_name(n);
    int fd = ops_.open(name.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
      int e = errno;
      if (e == EACCES || e == EPERM)
        fail("Err:" + name + ": permission denied. Join the lp group (sudo usermod -aG lp $USER) and log in again");
      if (e == ENOENT || e == ENODEV || e == ENXIO)
        fail("Err:" + name + ": no such device. Load the ppdev module (sudo modprobe ppdev) and check that LPT" +
             std::to_string(n + 1) + " exists");
      fail("Err:" + name + ": " + errno_text(e));
    }
    if (ops_.ioctl(fd, PPCLAIM, nullptr) < 0) {
      int e = errno;
      ops_.close(fd);
      fail("Err:" + name + ": the port cannot be claimed (" + errno_text(e) +
           "). Another driver holds it: unload the printer driver (sudo rmmod lp) and try again");
    }
    fd_[n] = fd;
    return n;
  }
  char text[160];
  std::snprintf(text, sizeof text,
                "Err:port %04X is not a printer port of this PC (ZEK_MACHINE=parport reaches LPT1 to LPT3 only; "
                "the home-made card needs ZEK_MACHINE=ioport)",
                port);
  fail(text);
}

void ParportMachine::ioctl_or_fail(size_t lpt, unsigned long request, const char* name, unsigned char* arg) {
  if (ops_.ioctl(fd_[lpt], request, arg) < 0) fail("Err:" + device_name(lpt) + ": " + name + " failed (" + errno_text(errno) + ")");
}

uint8_t ParportMachine::in(uint16_t port) {
  uint16_t reg = 0;
  size_t lpt = lpt_for(port, reg);
  unsigned char value = 0;
  switch (reg) {
    case 0:
      ioctl_or_fail(lpt, PPRDATA, "PPRDATA", &value);
      break;
    case 1:
      ioctl_or_fail(lpt, PPRSTATUS, "PPRSTATUS", &value);
      break;
    default:
      // The driver's copy of control bits 0 to 3.
      ioctl_or_fail(lpt, PPRCONTROL, "PPRCONTROL", &value);
      break;
  }
  return value;
}

void ParportMachine::out(uint16_t port, uint8_t value) {
  uint16_t reg = 0;
  size_t lpt = lpt_for(port, reg);
  unsigned char byte = value;
  switch (reg) {
    case 0:
      ioctl_or_fail(lpt, PPWDATA, "PPWDATA", &byte);
      break;
    case 1:
      break;  // the status register cannot be written, on the port as on the driver
    default:
      // The driver takes control bits 0 to 3; its bit 5 would turn the data
      // lines around, so only the low four bits go.
      byte &= 0x0F;
      ioctl_or_fail(lpt, PPWCONTROL, "PPWCONTROL", &byte);
      break;
  }
}

}  // namespace zek
