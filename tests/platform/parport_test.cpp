#include <gtest/gtest.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <fcntl.h>
#include <sys/stat.h>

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
#include "platform/fake_kernel.h"

namespace zek {
namespace {

using test::FakeKernel;
using test::FakeTree;

// A PC/AT as Linux shows it: COM1, and LPT1 at 0x378.
struct ParportRig {
  ParportRig() {
    tree.write("/sys/class/tty/ttyS0/port", "0x3F8\n");
    tree.write("/proc/sys/dev/parport/parport0/base-addr", "888\t1912\n");
  }
  ScriptDevice dev;
  Console con{dev};
  FakeTree tree;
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
  rig.tree.write("/proc/sys/dev/parport/parport1/base-addr", "57360\t57368\n");  // a PCI Express card, E010
  ParportMachine m(rig.con, rig.kernel, rig.tree.roots());
  EXPECT_EQ(m.bios().com1, 0x3F8);
  EXPECT_EQ(m.bios().lpt, (std::array<uint16_t, 3>{0x378, 0xE010, 0}));
  EXPECT_EQ(m.peek(0x40, 0x00), 0xF8);
  EXPECT_EQ(m.peek(0x40, 0x01), 0x03);
  EXPECT_EQ(m.peek(0x40, 0x0A), 0x10);
  EXPECT_EQ(m.peek(0x40, 0x0B), 0xE0);
  EXPECT_EQ(m.peek(0x40, 0x0C), 0x00);
  EXPECT_EQ(m.peek(0xF990, 0x04), 0x00);  // never a PC-9801
  EXPECT_TRUE(rig.kernel.log.empty()) << "no device is opened before the first access";

  FakeTree none;
  ParportMachine bare(rig.con, rig.kernel, none.roots());
  EXPECT_EQ(bare.bios().com1, 0);
  EXPECT_EQ(bare.bios().lpt, (std::array<uint16_t, 3>{}));
}

TEST(ParportMachine, OneIoctlPerPortAccess) {
  ParportRig rig;
  ParportMachine m(rig.con, rig.kernel, rig.tree.roots());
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
      "open /dev/parport0 rw", "PPEXCL", "PPCLAIM",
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
  std::function<void(FakeKernel&, FakeTree&)> setup;
  uint16_t port;
  const char* line;    // the error line
  std::string advice;  // what Linux shows and what to do, after it
};

TEST(ParportMachine, FailuresNameTheDeviceAndWhatToDo) {
  const DeviceFile group_lp{.mode = S_IFCHR | 0660, .owner = "root", .group = "lp"};
  const DeviceFile root_only{.mode = S_IFCHR | 0600, .owner = "root", .group = "root"};
  const char* const no_access =
      "Err:/dev/parport0: permission denied. Join the lp group (sudo usermod -aG lp $USER) and log in again\r\n";
  const char* const no_device =
      "Err:/dev/parport0: no such device. Load the ppdev module (sudo modprobe ppdev) and check that LPT1 exists\r\n";
  const char* const load_ppdev =
      "  Load it: sudo modprobe ppdev; to load it at every boot:\r\n"
      "  echo ppdev | sudo tee /etc/modules-load.d/ppdev.conf\r\n";
  const std::string held = "/proc/sys/dev/parport/parport0/devices/";
  const FailCase cases[] = {
      {"no access", [](FakeKernel& k, FakeTree&) { k.open_errno = EACCES; }, 0x378, no_access, ""},
      {"no access, the device's group may",
       [&](FakeKernel& k, FakeTree&) {
         k.open_errno = EACCES;
         k.devices["/dev/parport0"] = group_lp;
       },
       0x378, no_access,
       "  Linux shows /dev/parport0 as crw-rw----, owner root, group lp.\r\n"
       "  Join that group: sudo usermod -aG lp $USER, then log out and back in.\r\n"},
      {"no access, only root may",
       [&](FakeKernel& k, FakeTree&) {
         k.open_errno = EPERM;
         k.devices["/dev/parport0"] = root_only;
       },
       0x378, no_access,
       "  Linux shows /dev/parport0 as crw-------, owner root, group root.\r\n"
       "  Only its owner may open it: give it to group lp (until the next boot), join lp:\r\n"
       "  sudo chgrp lp /dev/parport0; sudo chmod 660 /dev/parport0; sudo usermod -aG lp $USER\r\n"},
      {"no device", [](FakeKernel& k, FakeTree&) { k.open_errno = ENOENT; }, 0x379, no_device,
       std::string("  Linux shows parport0 at 0x378 but no /dev/parport0: the ppdev driver is not loaded.\r\n") +
           load_ppdev},
      {"a device node without its driver", [](FakeKernel& k, FakeTree&) { k.open_errno = ENXIO; }, 0x379, no_device,
       std::string("  Linux shows parport0 at 0x378 and /dev/parport0, but no ppdev driver behind it.\r\n") +
           load_ppdev},
      {"ppdev loaded, no device node",
       [](FakeKernel& k, FakeTree& t) {
         k.open_errno = ENOENT;
         t.make_dir("/sys/class/ppdev/parport0");
       },
       0x379, no_device,
       "  Linux shows parport0 at 0x378 in ppdev (/sys/class/ppdev/parport0) but no /dev/parport0.\r\n"
       "  Have udev make it: sudo udevadm trigger --subsystem-match=ppdev\r\n"},
      {"held by the printer driver",
       [&](FakeKernel& k, FakeTree& t) {
         k.claim_errno = EBUSY;
         t.make_dir(held + "lp");
         t.write(held + "active", "none\n");
       },
       0x37A,
       "Err:/dev/parport0: the port cannot be claimed (Device or resource busy). Another driver holds it: unload the "
       "printer driver (sudo rmmod lp) and try again\r\n",
       "  Linux shows on parport0 (/proc/sys/dev/parport/parport0/devices): lp.\r\n"
       "  lp is the printer driver: unload it with sudo modprobe -r lp.\r\n"},
      {"held by another program and a driver",
       [&](FakeKernel& k, FakeTree& t) {
         k.claim_errno = ENXIO;  // what the exclusive claim gives while another is registered
         t.make_dir(held + "ppdev0");
         t.make_dir(held + "plip0");
       },
       0x37A,
       "Err:/dev/parport0: the port cannot be claimed (No such device or address). Another driver holds it: unload "
       "the printer driver (sudo rmmod lp) and try again\r\n",
       "  Linux shows on parport0 (/proc/sys/dev/parport/parport0/devices): plip0, ppdev0.\r\n"
       "  plip0 is another driver: unload its module (lsmod lists them).\r\n"
       "  ppdev0 is a program that holds /dev/parport0, such as another zek:\r\n"
       "  end it first (sudo fuser -v /dev/parport0 names it).\r\n"},
      {"claim refused with nothing else registered", [](FakeKernel& k, FakeTree&) { k.claim_errno = ENXIO; }, 0x37A,
       "Err:/dev/parport0: the port cannot be claimed (No such device or address). Another driver holds it: unload "
       "the printer driver (sudo rmmod lp) and try again\r\n",
       "  Linux shows nothing else registered on parport0 (/proc/sys/dev/parport/parport0/devices).\r\n"
       "  The kernel log says why the claim failed: sudo dmesg | tail\r\n"},
      {"status read fails", [](FakeKernel& k, FakeTree&) { k.fail_request = PPRSTATUS; }, 0x379,
       "Err:/dev/parport0: PPRSTATUS failed (Input/output error)\r\n", ""},
      {"not a printer port", nullptr, 0x1D0,
       "Err:port 01D0 is not a printer port of this PC (ZEK_MACHINE=parport reaches LPT1 to LPT3 only; the home-made "
       "card needs ZEK_MACHINE=ioport)\r\n",
       ""},
  };
  for (const FailCase& c : cases) {
    ParportRig rig;
    if (c.setup) c.setup(rig.kernel, rig.tree);
    ParportMachine m(rig.con, rig.kernel, rig.tree.roots());
    EXPECT_EQ(rig.run([&] { m.in(c.port); }), 1) << c.what;
    EXPECT_EQ(rig.screen(), std::string(c.line) + c.advice) << c.what;
  }
}

TEST(ParportMachine, ClaimFailureClosesTheDevice) {
  ParportRig rig;
  rig.kernel.claim_errno = EBUSY;
  ParportMachine m(rig.con, rig.kernel, rig.tree.roots());
  rig.run([&] { m.in(0x379); });
  EXPECT_EQ(rig.kernel.log, (std::vector<std::string>{"open /dev/parport0 rw", "PPEXCL", "PPCLAIM", "close 7"}));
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
  EXPECT_TRUE(IoportMachine::permitted(ports, error, rig.kernel, rig.tree.roots()));
  EXPECT_EQ(ports.log, (std::vector<std::string>{"ioperm 128 1 1", "ioperm 128 1 0"}));
  ports.log.clear();
  IoportMachine m(rig.con, ports, rig.kernel, rig.tree.roots());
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
  EXPECT_FALSE(IoportMachine::permitted(ports, error, rig.kernel, rig.tree.roots()));
  EXPECT_EQ(error,
            "Err:port access refused (Operation not permitted). ZEK_MACHINE=ioport needs root (or CAP_SYS_RAWIO); "
            "ZEK_MACHINE=parport needs only the lp group");
  IoportMachine m(rig.con, ports, rig.kernel, rig.tree.roots());
  EXPECT_EQ(rig.run([&] { m.in(0x379); }), 1);
  EXPECT_EQ(rig.screen(),
            "Err:port 0379: access refused (Operation not permitted). ZEK_MACHINE=ioport needs root (or "
            "CAP_SYS_RAWIO); ZEK_MACHINE=parport needs only the lp group\r\n");
}

}  // namespace
}  // namespace zek
