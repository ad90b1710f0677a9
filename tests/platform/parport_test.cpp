#include <gtest/gtest.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <map>
#include <string>
#include <vector>

#include "board/protocol.h"
#include "platform/console/console.h"
#include "platform/dos/exit.h"
#include "platform/machine/ioport.h"
#include "platform/machine/parport.h"
#include "platform/console/text.h"

namespace zek {
namespace {

// The kernel as the machine sees it: files to read, devices to open, and a
// log of every call.
class FakeKernel final : public ParportOps {
 public:
  std::map<std::string, std::string> files = {
      {"/sys/class/tty/ttyS0/port", "0x3F8\n"},
      {"/proc/sys/dev/parport/parport0/base-addr", "888\t1912\n"},
  };
  int open_errno = 0;      // refuse open with this
  int claim_errno = 0;     // refuse PPCLAIM with this
  unsigned long fail_request = 0;  // refuse this ioctl
  uint8_t status = 0x7F;   // what PPRSTATUS gives
  uint8_t control = 0x0C;  // the driver's copy of the control bits
  uint8_t data = 0;
  std::vector<std::string> log;

  int open(const char* path, int flags) override {
    log.push_back(std::string("open ") + path + ((flags & O_RDWR) ? " rw" : ""));
    if (open_errno) {
      errno = open_errno;
      return -1;
    }
    return 7;
  }
  int ioctl(int fd, unsigned long request, unsigned char* arg) override {
    EXPECT_EQ(fd, 7);
    std::string name = request == PPCLAIM      ? "PPCLAIM"
                       : request == PPRDATA    ? "PPRDATA"
                       : request == PPWDATA    ? "PPWDATA"
                       : request == PPRSTATUS  ? "PPRSTATUS"
                       : request == PPRCONTROL ? "PPRCONTROL"
                       : request == PPWCONTROL ? "PPWCONTROL"
                                               : "other";
    if (request == PPCLAIM && claim_errno) {
      log.push_back(name);
      errno = claim_errno;
      return -1;
    }
    if (request == fail_request) {
      log.push_back(name + " fails");
      errno = EIO;
      return -1;
    }
    if (request == PPWDATA) data = *arg;
    if (request == PPWCONTROL) control = *arg;
    if (request == PPRDATA) *arg = data;
    if (request == PPRSTATUS) *arg = status;
    if (request == PPRCONTROL) *arg = control & 0x0F;
    char value[8] = "";
    if (arg) std::snprintf(value, sizeof value, " %02X", *arg);
    log.push_back(name + value);
    return 0;
  }
  int close(int fd) override {
    log.push_back("close " + std::to_string(fd));
    return 0;
  }
  std::optional<std::string> read_text(const char* path) override {
    auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return it->second;
  }
};

struct ParportRig {
  ScriptDevice dev;
  Console con{dev};
  FakeKernel kernel;
  std::string screen() { return cp932_to_utf8(dev.take_output()).value_or("<not CP932>"); }
  // Runs f; the exit code it ended the program with, or -1.
  template <typename F>
  int run(F f) {
    try {
      f();
    } catch (const ProgramExit& e) {
      return e.code;
    }
    return -1;
  }
};

TEST(ParportMachine, BiosWordsFromWhatLinuxReports) {
  ParportRig rig;
  rig.kernel.files["/proc/sys/dev/parport/parport1/base-addr"] = "57360\t57368\n";  // a PCI Express card, E010
  ParportMachine m(rig.con, rig.kernel);
  EXPECT_EQ(m.bios().com1, 0x3F8);
  EXPECT_EQ(m.bios().lpt, (std::array<uint16_t, 3>{0x378, 0xE010, 0}));
  EXPECT_EQ(m.peek(0x40, 0x00), 0xF8);
  EXPECT_EQ(m.peek(0x40, 0x01), 0x03);
  EXPECT_EQ(m.peek(0x40, 0x0A), 0x10);
  EXPECT_EQ(m.peek(0x40, 0x0B), 0xE0);
  EXPECT_EQ(m.peek(0x40, 0x0C), 0x00);
  EXPECT_EQ(m.peek(0xF990, 0x04), 0x00);  // never a PC-9801
  EXPECT_TRUE(rig.kernel.log.empty()) << "no device is opened before the first access";

  FakeKernel none;
  none.files.clear();
  ParportMachine bare(rig.con, none);
  EXPECT_EQ(bare.bios().com1, 0);
  EXPECT_EQ(bare.bios().lpt, (std::array<uint16_t, 3>{}));
}

TEST(ParportMachine, OneIoctlPerPortAccess) {
  ParportRig rig;
  ParportMachine m(rig.con, rig.kernel);
  Board b;
  b.machine = &m;
  b.con = &rig.con;
  b.host_kind = HostKind::dosv;
  b.port_data = 0x378;
  b.port_status = 0x379;
  b.port_ctrl = 0x37A;
  b.strobe_loops = 1;
  board_command(b, 0x40);
  const std::vector<std::string> expected = {
      "open /dev/parport0 rw", "PPCLAIM",
      "PPWDATA 40",   "PPRSTATUS 7F",                   // the byte, settle
      "PPRCONTROL 0C", "PPWCONTROL 0D", "PPRSTATUS 7F",  // strobe on, settle
      "PPRCONTROL 0D", "PPWCONTROL 0C", "PPRSTATUS 7F",  // strobe off, settle
  };
  EXPECT_EQ(rig.kernel.log, expected);

  rig.kernel.log.clear();
  m.out(0x37A, 0xE5);  // bit 5 would turn the data lines around: only bits 0..3 go
  m.out(0x379, 0x12);  // the status register cannot be written: no call at all
  EXPECT_EQ(m.in(0x378), 0x40);
  EXPECT_EQ(rig.kernel.log, (std::vector<std::string>{"PPWCONTROL 05", "PPRDATA 40"}));
}

struct FailCase {
  const char* what;
  std::function<void(FakeKernel&)> setup;
  uint16_t port;
  const char* line;
};

TEST(ParportMachine, FailuresNameTheDeviceAndWhatToDo) {
  const FailCase cases[] = {
      {"no access", [](FakeKernel& k) { k.open_errno = EACCES; }, 0x378,
       "Err:/dev/parport0: permission denied. Join the lp group (sudo usermod -aG lp $USER) and log in again\r\n"},
      {"no device", [](FakeKernel& k) { k.open_errno = ENOENT; }, 0x379,
       "Err:/dev/parport0: no such device. Load the ppdev module (sudo modprobe ppdev) and check that LPT1 exists\r\n"},
      {"held by the printer driver", [](FakeKernel& k) { k.claim_errno = EBUSY; }, 0x37A,
       "Err:/dev/parport0: the port cannot be claimed (Device or resource busy). Another driver holds it: unload the "
       "printer driver (sudo rmmod lp) and try again\r\n"},
      {"status read fails", [](FakeKernel& k) { k.fail_request = PPRSTATUS; }, 0x379,
       "Err:/dev/parport0: PPRSTATUS failed (Input/output error)\r\n"},
      {"not a printer port", nullptr, 0x1D0,
       "Err:port 01D0 is not a printer port of this PC (ZEK_MACHINE=parport reaches LPT1 to LPT3 only; the home-made "
       "card needs ZEK_MACHINE=ioport)\r\n"},
  };
  for (const FailCase& c : cases) {
    ParportRig rig;
    if (c.setup) c.setup(rig.kernel);
    ParportMachine m(rig.con, rig.kernel);
    EXPECT_EQ(rig.run([&] { m.in(c.port); }), 1) << c.what;
    EXPECT_EQ(rig.screen(), c.line) << c.what;
  }
}

TEST(ParportMachine, ClaimFailureClosesTheDevice) {
  ParportRig rig;
  rig.kernel.claim_errno = EBUSY;
  ParportMachine m(rig.con, rig.kernel);
  rig.run([&] { m.in(0x379); });
  EXPECT_EQ(rig.kernel.log, (std::vector<std::string>{"open /dev/parport0 rw", "PPCLAIM", "close 7"}));
}

class FakePorts final : public IoportOps {
 public:
  int refuse_errno = 0;
  std::vector<std::string> log;
  int ioperm(unsigned long from, unsigned long count, int on) override {
    log.push_back("ioperm " + std::to_string(from) + " " + std::to_string(count) + " " + std::to_string(on));
    if (refuse_errno) {
      errno = refuse_errno;
      return -1;
    }
    return 0;
  }
  int iopl(int level) override {
    log.push_back("iopl " + std::to_string(level));
    return 0;
  }
  uint8_t inb(uint16_t port) override {
    log.push_back("inb " + std::to_string(port));
    return 0x5A;
  }
  void outb(uint16_t port, uint8_t value) override {
    log.push_back("outb " + std::to_string(port) + " " + std::to_string(value));
  }
};

TEST(IoportMachine, AsksOncePerPortThenUsesThePortInstructions) {
  ParportRig rig;
  FakePorts ports;
  std::string error;
  EXPECT_TRUE(IoportMachine::permitted(ports, error));
  EXPECT_EQ(ports.log, (std::vector<std::string>{"ioperm 128 1 1", "ioperm 128 1 0"}));
  ports.log.clear();
  IoportMachine m(rig.con, ports, rig.kernel);
  m.out(0x1D0, 0xE0);
  EXPECT_EQ(m.in(0x1D0), 0x5A);
  m.out(0xE012, 1);
  m.out(0xE010, 2);
  EXPECT_EQ(ports.log, (std::vector<std::string>{"ioperm 464 1 1", "outb 464 224", "inb 464", "iopl 3",
                                                 "outb 57362 1", "outb 57360 2"}));
  EXPECT_EQ(m.peek(0x40, 0x08), 0x78);  // the BIOS words as Linux reports them
}

TEST(IoportMachine, RefusedPermissionIsAClearError) {
  ParportRig rig;
  FakePorts ports;
  ports.refuse_errno = EPERM;
  std::string error;
  EXPECT_FALSE(IoportMachine::permitted(ports, error));
  EXPECT_EQ(error,
            "Err:port access refused (Operation not permitted). ZEK_MACHINE=ioport needs root (or CAP_SYS_RAWIO); "
            "ZEK_MACHINE=parport needs only the lp group");
  IoportMachine m(rig.con, ports, rig.kernel);
  EXPECT_EQ(rig.run([&] { m.in(0x379); }), 1);
  EXPECT_EQ(rig.screen(),
            "Err:port 0379: access refused (Operation not permitted). ZEK_MACHINE=ioport needs root (or "
            "CAP_SYS_RAWIO); ZEK_MACHINE=parport needs only the lp group\r\n");
}

}  // namespace
}  // namespace zek
