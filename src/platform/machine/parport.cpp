/*
 * Drives printer ports through Linux's ppdev devices while the board code goes on using port
 * numbers. linux_bios_words makes the BIOS words from /proc and /sys, peek serves them, and
 * lpt_for turns a port number back into an LPT and a register. The first access to an LPT claims
 * its device and reads its control register into control_; after that in and out become driver
 * calls, with control reads answered from that copy. Failures of the claim or of a driver call are
 * thrown as MachineFailure, and the destructor closes what was opened. The machine for raw port
 * access shares the words and claim_port.
 */
#include "platform/machine/parport.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/ppdev.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

#include "platform/machine/machine_failure.h"
#include "platform/machine/port_doctor.h"

namespace zek {

namespace {

// The leading number of a text, in the base given (16 accepts "0x").
uint16_t leading_number(const std::optional<std::string>& text, int base) {
  // Every failure gives 0, which the callers take as "no port": a text that is absent, has no
  // number, or has one above 0xFFFF. Reading stops at the first character that is no digit, so
  // "888\t1912" in base 10 gives 888, which is 0x378.
  if (!text) return 0;
  // strtoul sets errno only on failure, so an old value would look like an overflow.
  errno = 0;
  char* end = nullptr;
  unsigned long n = std::strtoul(text->c_str(), &end, base);
  if (errno != 0 || end == text->c_str() || n > 0xFFFF) return 0;
  return static_cast<uint16_t>(n);
}

std::string device_name(size_t lpt) { return "/dev/parport" + std::to_string(lpt); }

// Linear addresses: 0x0040:0x0000 is 0x400, and 0x0040:0x0008 is 0x408.
constexpr uint32_t bios_com1_word = 0x400;
constexpr uint32_t bios_lpt_words = 0x408;  // LPT1 to LPT3, a word each
// The serial ports' bases of a PC/AT, which the host detection takes from the COM1 word.
constexpr uint16_t pc_at_com1 = 0x3F8;
constexpr uint16_t pc_at_com2 = 0x2F8;
constexpr uint8_t control_lines = 0x0F;  // control bits 0 to 3, the ones the driver writes
constexpr uint8_t strobe_bit = 0x01;

// A base for a port that Linux shows without one: the highest one whose
// three registers meet none of the other LPTs' registers. Only this program
// sees it; ppdev reaches the port by its number.
uint16_t stand_in_base(const std::array<uint16_t, 3>& bases) {
  uint16_t candidate = 0xFFFC;
  auto meets = [&](uint16_t c) {
    return std::any_of(bases.begin(), bases.end(), [c](uint16_t b) { return b != 0 && c <= b + 2 && b <= c + 2; });
  };
  while (meets(candidate)) candidate = static_cast<uint16_t>(candidate - 4);
  return candidate;
}

}  // namespace

std::optional<int> LinuxParportOps::open(const char* path, int flags) {
  int fd = ::open(path, flags);
  // errno is left as open set it, and claim_port reads it to choose its message.
  if (fd < 0) return std::nullopt;
  return fd;
}
bool LinuxParportOps::ioctl(int fd, unsigned long request, unsigned char* arg) { return ::ioctl(fd, request, arg) == 0; }
void LinuxParportOps::close(int fd) { ::close(fd); }
// By the effective user and groups, which open uses.
bool LinuxParportOps::may_open(const char* path) { return ::faccessat(AT_FDCWD, path, R_OK | W_OK, AT_EACCESS) == 0; }

// Gives the mode and the owner and group by name, or by number when the system has no name for the
// id. Empty only when stat fails.
std::optional<DeviceFile> LinuxParportOps::device_file(const char* path) {
  struct stat st {};
  if (::stat(path, &st) != 0) return std::nullopt;
  DeviceFile file;
  file.mode = st.st_mode;
  // Both lookups use this buffer, and the names they return point into it. The owner's name must
  // therefore be copied before the group lookup overwrites it.
  char buffer[4096];
  struct passwd pw {};
  struct passwd* user = nullptr;
  getpwuid_r(st.st_uid, &pw, buffer, sizeof buffer, &user);
  file.owner = user ? user->pw_name : std::to_string(st.st_uid);
  struct group gr {};
  struct group* group = nullptr;
  getgrgid_r(st.st_gid, &gr, buffer, sizeof buffer, &group);
  file.group = group ? group->gr_name : std::to_string(st.st_gid);
  return file;
}

std::optional<std::string> LinuxParportOps::read_text(const char* path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> LinuxParportOps::list_dir(const char* path) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(path);
  // A directory that cannot be opened looks the same as an empty one.
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  // readdir promises no order; sorting makes the result the same each time.
  std::sort(names.begin(), names.end());
  return names;
}

ParportOps& system_parport_ops() {
  static LinuxParportOps ops;
  return ops;
}

uint8_t LinuxBiosWords::peek(uint16_t segment, uint16_t offset) const {
  // Works on the linear address, so 0x0040:0x0008 and 0x0000:0x0408 read the same byte.
  uint32_t at = (uint32_t{segment} << 4) + offset;
  // Words lie low byte first: for a base of 0x378, address 0x408 gives 0x78 and 0x409 gives 0x03.
  auto byte_of = [](uint16_t word, uint32_t high) { return static_cast<uint8_t>(high ? word >> 8 : word); };
  if (at == bios_com1_word || at == bios_com1_word + 1) return byte_of(com1, at & 1);
  if (at >= bios_lpt_words && at < bios_lpt_words + 6) return byte_of(lpt[(at - bios_lpt_words) / 2], at & 1);
  return 0;  // nothing else is read; in particular no PC-9801 ROM
}

// Tells which LPT's word an address falls in, if that word is 0. Either byte counts: 0x40A and
// 0x40B both give index 1, which is LPT2.
std::optional<size_t> LinuxBiosWords::missing_lpt_at(uint16_t segment, uint16_t offset) const {
  uint32_t at = (uint32_t{segment} << 4) + offset;
  if (at < bios_lpt_words || at >= bios_lpt_words + 6) return std::nullopt;
  size_t n = (at - bios_lpt_words) / 2;
  if (lpt[n] != 0) return std::nullopt;
  return n;
}

// True for the word's low byte only, so reading both bytes of the word makes one note, not two.
bool LinuxBiosWords::com1_at(uint16_t segment, uint16_t offset) {
  return (uint32_t{segment} << 4) + offset == bios_com1_word;
}

LinuxBiosWords linux_bios_words(ParportOps& ops, const LinuxRoots& roots, PortWithoutBase without_base) {
  LinuxBiosWords words;
  std::array<bool, 3> shown{};
  for (size_t n = 0; n < 3; ++n) {
    // "base\tbase_hi": the port's base and that of its extended registers.
    std::string path = roots.proc + "/sys/dev/parport/parport" + std::to_string(n) + "/base-addr";
    std::optional<std::string> text = ops.read_text(path.c_str());
    shown[n] = text.has_value();
    words.lpt[n] = leading_number(text, 10);
  }
  if (without_base == PortWithoutBase::stand_in_base) {
    for (size_t n = 0; n < 3; ++n) {
      if (!shown[n] || words.lpt[n] != 0) continue;
      words.lpt[n] = stand_in_base(words.lpt);
      words.stand_in[n] = true;
    }
  }
  std::string com1 = roots.sys + "/class/tty/ttyS0/port";
  words.com1 = leading_number(ops.read_text(com1.c_str()), 16);
  bool printer_port = std::any_of(words.lpt.begin(), words.lpt.end(), [](uint16_t base) { return base != 0; });
  if (words.com1 != pc_at_com1 && words.com1 != pc_at_com2 && printer_port) {
    words.com1 = pc_at_com1;
    words.com1_assumed = true;
  }
  return words;
}

const char* const no_com1_note = "  Linux shows no COM1 (/sys/class/tty/ttyS0/port); with its printer port this PC is a PC/AT.";

// Opens and claims /dev/parportN, where `lpt` counts from 0, so parport0 is LPT1 in the messages.
// The caller owns the descriptor returned and must close it; on failure nothing stays open and
// MachineFailure is thrown.
int claim_port(ParportOps& ops, const LinuxRoots& roots, size_t lpt) {
  auto fail = [](const std::string& line, const std::vector<std::string>& advice) {
    MachineFailure failure{.lines = {line}};
    failure.lines.insert(failure.lines.end(), advice.begin(), advice.end());
    throw failure;
  };
  std::string name = device_name(lpt);
  std::optional<int> fd = ops.open(name.c_str(), O_RDWR | O_CLOEXEC);
  if (!fd) {
    // Saved before the advice is gathered, since that makes system calls of its own.
    int e = errno;
    std::vector<std::string> advice = open_advice(ops, roots, lpt, e);
    if (e == EACCES || e == EPERM)
      fail("Err:" + name + ": permission denied. Join the lp group (sudo usermod -aG lp $USER) and log in again",
           advice);
    if (e == ENOENT || e == ENODEV || e == ENXIO)
      fail("Err:" + name + ": no such device. Load the ppdev module (sudo modprobe ppdev) and check that LPT" +
               std::to_string(lpt + 1) + " exists",
           advice);
    fail("Err:" + name + ": " + errno_text(e), advice);
  }
  // Exclusive use has to be asked for before the claim, because the driver applies it when the
  // port is claimed.
  if (!ops.ioctl(*fd, PPEXCL, nullptr) || !ops.ioctl(*fd, PPCLAIM, nullptr)) {
    // Saved before close, which may change errno.
    int e = errno;
    ops.close(*fd);
    ClaimRefusal refusal = claim_refusal(ops, roots, lpt, e);
    fail("Err:" + name + ": " + refusal.reason, refusal.advice);
  }
  return *fd;
}

ParportMachine::ParportMachine(ParportOps& ops, LinuxRoots roots)
    : ops_(ops), roots_(std::move(roots)), bios_(linux_bios_words(ops, roots_)) {}

ParportMachine::~ParportMachine() {
  // Closing the device releases the claim and leaves the port to others.
  for (int fd : fd_)
    if (fd >= 0) ops_.close(fd);
}

uint8_t ParportMachine::peek(uint16_t segment, uint16_t offset) {
  // A later read of another missing word replaces this, so the advice is about the last one read.
  if (std::optional<size_t> lpt = bios_.missing_lpt_at(segment, offset)) missing_lpt_ = lpt;
  if (bios_.com1_assumed && LinuxBiosWords::com1_at(segment, offset)) notes_.emplace_back(no_com1_note);
  return bios_.peek(segment, offset);
}

std::vector<std::string> ParportMachine::port_notes() { return port_list(ops_, roots_); }

std::vector<std::string> ParportMachine::start_failure_advice() {
  if (!missing_lpt_) return {};
  return missing_port_advice(ops_, roots_, *missing_lpt_, PortWithoutBase::stand_in_base);
}

void ParportMachine::fail(const std::string& line) { throw MachineFailure{.lines = {line}}; }

// Gives the LPT a port belongs to and sets `reg` to 0 for data, 1 for status or 2 for control:
// with a base of 0x378, port 0x37A gives 2. The first access also claims the device. A port
// outside the three LPTs ends in a throw.
size_t ParportMachine::lpt_for(uint16_t port, uint16_t& reg) {
  for (size_t n = 0; n < 3; ++n) {
    uint16_t base = bios_.lpt[n];
    if (base == 0 || port < base || port > base + 2) continue;
    reg = static_cast<uint16_t>(port - base);
    if (fd_[n] >= 0) return n;
    // Stored before the control register is read, because ioctl_or_fail uses fd_[n]. If that read
    // throws, the destructor still closes the device.
    fd_[n] = claim_port(ops_, roots_, n);
    // What the driver set as it claimed the port for this device.
    ioctl_or_fail(n, PPRCONTROL, "PPRCONTROL", &control_[n]);
    return n;
  }
  char text[160];
  std::snprintf(text, sizeof text,
                "Err:port %04X is not a printer port of this PC (ZEK_MACHINE=parport reaches LPT1 to LPT3 only; "
                "the home-made card needs ZEK_MACHINE=ioport)",
                port);
  fail(text);
}

// Returns only when the call succeeded, so callers may use the value or update control_ without a
// test.
void ParportMachine::ioctl_or_fail(size_t lpt, unsigned long request, const char* name, unsigned char* arg) {
  if (!ops_.ioctl(fd_[lpt], request, arg))
    fail("Err:" + device_name(lpt) + ": " + name + " failed (" + errno_text(errno) + ")");
}

uint8_t ParportMachine::in(uint16_t port) {
  uint16_t reg = 0;
  size_t lpt = lpt_for(port, reg);
  unsigned char value = 0;
  switch (reg) {
    case 0:
      ioctl_or_fail(lpt, PPRDATA, "PPRDATA", &value);
      return value;
    case 1:
      ioctl_or_fail(lpt, PPRSTATUS, "PPRSTATUS", &value);
      return value;
    default:
      // The copy is what the driver reported at the claim or what out last wrote, so no driver
      // call is needed. After a write of 0x2C it gives 0x0C.
      return control_[lpt];
  }
}

void ParportMachine::out(uint16_t port, uint8_t value) {
  uint16_t reg = 0;
  size_t lpt = lpt_for(port, reg);
  unsigned char byte = value;
  switch (reg) {
    case 0:
      ioctl_or_fail(lpt, PPWDATA, "PPWDATA", &byte);
      return;
    case 1:
      return;  // the status register cannot be written, on the port as on the driver
    default: {
      // The driver takes control bits 0 to 3; its bit 5 would turn the data
      // lines around, so only the low four bits go.
      byte &= control_lines;
      // When the strobe alone changes, only that bit is sent. From 0x0C to 0x0D the difference is
      // 0x01, so the frob has mask 1 and value 1. From 0x0C to 0x08 it is 0x04, and an unchanged
      // value gives 0; both write all four bits.
      if ((byte ^ control_[lpt]) == strobe_bit) {
        ppdev_frob_struct frob{.mask = strobe_bit, .val = static_cast<unsigned char>(byte & strobe_bit)};
        ioctl_or_fail(lpt, PPFCONTROL, "PPFCONTROL", reinterpret_cast<unsigned char*>(&frob));
      } else {
        ioctl_or_fail(lpt, PPWCONTROL, "PPWCONTROL", &byte);
      }
      // Reached only after the driver took the write, so the copy does not run ahead of the port.
      // The next strobe test compares with it.
      control_[lpt] = byte;
      return;
    }
  }
}

}  // namespace zek
