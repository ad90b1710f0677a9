/*
 * Drives two implementations of port access, one through the ppdev device and one through raw port
 * instructions, against a fake /proc and /sys tree and a fake kernel. A test fills the tree,
 * builds the machine from its roots, then calls peek, in or out and compares the values, the
 * kernel's call log and the console text. BIOS words come from the tree when the machine is built,
 * while devices are opened and claimed at the first port access. Setup that must shape those words
 * therefore comes before construction, and a fault in the kernel can still be set after it.
 */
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
#include "platform/machine/ioport.h"
#include "platform/machine/machine_failure.h"
#include "platform/machine/parport.h"
#include "platform/console/text.h"
#include "platform/fake_kernel.h"
#include "shell/dialogue_report.h"

namespace zek {
namespace {

using test::FakeKernel;
using test::FakeTree;

// What the machine noticed as it was read, on the console as start-up shows it.
void show_notes(Console& con, Machine& m) {
  for (const std::string& line : m.take_notes()) print_line(con, line.c_str());
}

// A PC/AT as Linux shows it: COM1, and LPT1 at 0x378.
struct ParportRig {
  // Runs after the members are initialised, so the tree is ready to write to. The kernel's
  // base-addr file holds decimal numbers: 888 is 0x378, and 1912 is 0x778, which lies 0x400 above
  // it. Tests that need a second port add a parport1 file beside this one.
  ParportRig() {
    tree.write("/sys/class/tty/ttyS0/port", "0x3F8\n");
    tree.write("/proc/sys/dev/parport/parport0/base-addr", "888\t1912\n");
  }
  // Declared before the console because members are initialised in this order and con is built on
  // dev.
  ScriptDevice dev;
  Console con{dev};
  FakeTree tree;
  FakeKernel kernel;
  // Console output is in CP932, so it is converted before it is compared with the UTF-8 literals
  // here. Bytes that do not convert become a marker text that matches no expected screen, so the
  // test fails visibly instead of throwing.
  std::string screen() { return cp932_to_utf8(dev.take_output()).value_or("<not CP932>"); }
  // Runs f; true when it failed, its lines then on the console as the
  // program shows them before it ends.
  template <typename F>
  bool fails(F f) {
    // A MachineFailure alone is caught. Any other exception leaves the function and fails the
    // test, so an unexpected error cannot pass as the expected one.
    try {
      f();
    } catch (const MachineFailure& failure) {
      show_machine_failure(con, failure);
      return true;
    }
    return false;
  }
};

TEST(ParportMachine, BiosWordsFromWhatLinuxReports) {
  ParportRig rig;
  rig.tree.write("/proc/sys/dev/parport/parport1/base-addr", "57360\t57368\n");  // a PCI Express card, E010
  ParportMachine m(rig.kernel, rig.tree.roots());
  EXPECT_EQ(m.bios().com1, 0x3F8);
  EXPECT_FALSE(m.bios().com1_assumed);
  // The array is indexed by parport number, and a number that Linux does not list leaves 0 in its
  // place.
  EXPECT_EQ(m.bios().lpt, (std::array<uint16_t, 3>{0x378, 0xE010, 0}));
  EXPECT_EQ(m.peek(0x40, 0x00), 0xF8);
  EXPECT_EQ(m.peek(0x40, 0x01), 0x03);
  // LPT words start at 0x40:0x08, two bytes for each port with the low byte first. LPT2 is thus at
  // 0x0A, where 0xE010 reads as 10 and then E0.
  EXPECT_EQ(m.peek(0x40, 0x0A), 0x10);
  EXPECT_EQ(m.peek(0x40, 0x0B), 0xE0);
  EXPECT_EQ(m.peek(0x40, 0x0C), 0x00);
  EXPECT_EQ(m.peek(0xF990, 0x04), 0x00);  // never a PC-9801
  EXPECT_TRUE(rig.kernel.log.empty()) << "no device is opened before the first access";
  show_notes(rig.con, m);
  EXPECT_EQ(rig.screen(), "");

  // With no files at all the words are zero, and COM1 is not assumed because no printer port is
  // there to justify it.
  FakeTree none;
  ParportMachine bare(rig.kernel, none.roots());
  EXPECT_EQ(bare.bios().com1, 0);
  EXPECT_EQ(bare.bios().lpt, (std::array<uint16_t, 3>{}));
}

struct Com1Case {
  const char* what;
  std::optional<std::string> ttys0;  // /sys/class/tty/ttyS0/port, or no ttyS0
  bool printer_port;                 // parport0 at 0x378
  uint16_t com1;                     // the word the detection reads
  bool noted;                        // the line that says no COM1 was found
};

// COM1 is assumed at 0x3F8 when Linux shows a printer port but no usable ttyS0 address. A real
// address such as 0x2F8 is kept, and with neither port the word stays 0.
TEST(ParportMachine, APrinterPortMakesAPcAtWithoutCom1) {
  const Com1Case cases[] = {
      {"COM1 at 3F8", "0x3F8\n", true, 0x3F8, false},
      {"COM1 at 2F8", "0x2F8\n", true, 0x2F8, false},
      {"no serial driver", std::nullopt, true, 0x3F8, true},
      {"ttyS0 with no port", "0x0\n", true, 0x3F8, true},
      {"no serial driver, no printer port", std::nullopt, false, 0, false},
      {"COM1, no printer port", "0x3F8\n", false, 0x3F8, false},
  };
  for (const Com1Case& c : cases) {
    FakeTree tree;
    FakeKernel kernel;
    // An empty optional leaves the file absent, which is a different input from a file that says
    // 0x0. Both must lead to the same assumption.
    if (c.ttys0) tree.write("/sys/class/tty/ttyS0/port", *c.ttys0);
    if (c.printer_port) tree.add_port(0, 0x378);
    ScriptDevice dev;
    Console con(dev);
    ParportMachine m(kernel, tree.roots());
    EXPECT_EQ(m.bios().com1, c.com1) << c.what;
    EXPECT_EQ(m.bios().com1_assumed, c.noted) << c.what;
    // LPT1 is read before COM1 on purpose: the empty output checked next shows that neither
    // construction nor this peek raises the note.
    EXPECT_EQ(m.peek(0x40, 0x08), c.printer_port ? 0x78 : 0x00) << c.what;
    show_notes(con, m);
    EXPECT_EQ(dev.take_output(), "") << c.what << ": said only as the detection reads the word";
    // Reading the COM1 word is what raises the note, so the second show_notes must come after
    // these peeks.
    EXPECT_EQ(m.peek(0x40, 0x00), c.com1 & 0xFF) << c.what;
    EXPECT_EQ(m.peek(0x40, 0x01), c.com1 >> 8) << c.what;
    show_notes(con, m);
    EXPECT_EQ(dev.take_output(),
              c.noted ? "  Linux shows no COM1 (/sys/class/tty/ttyS0/port); with its printer port this PC is a PC/AT.\r\n"
                      : "")
        << c.what;
  }
}

TEST(ParportMachine, APortWithoutBaseGetsAStandInBase) {
  struct BaseCase {
    const char* what;
    std::vector<unsigned> bases;  // parport0, 1, ...; 0 for none shown by USB
    std::array<uint16_t, 3> words;
    std::array<bool, 3> stand_in;
  };
  const BaseCase cases[] = {
      {"a USB adapter alone", {0}, {0xFFFC, 0, 0}, {true, false, false}},
      {"beside an on-board port", {0x378, 0}, {0x378, 0xFFFC, 0}, {false, true, false}},
      {"beside a card whose registers it would meet", {0xFFFA, 0, 0}, {0xFFFA, 0xFFF4, 0xFFF0}, {false, true, true}},
  };
  for (const BaseCase& c : cases) {
    FakeTree tree;
    FakeKernel kernel;
    tree.write("/sys/class/tty/ttyS0/port", "0x3F8\n");
    // The position in bases becomes the parport number, so the first entry is LPT1.
    for (size_t n = 0; n < c.bases.size(); ++n) tree.add_port(static_cast<int>(n), c.bases[n]);
    LinuxBiosWords words = linux_bios_words(kernel, tree.roots());
    EXPECT_EQ(words.lpt, c.words) << c.what;
    EXPECT_EQ(words.stand_in, c.stand_in) << c.what;
    // Raw port I/O cannot reach such a port: it has no base there.
    LinuxBiosWords raw = linux_bios_words(kernel, tree.roots(), PortWithoutBase::left_out);
    // Leaving a port out zeroes its word without moving the others up: {0x378, 0xFFFC, 0} becomes
    // {0x378, 0, 0}. LPT numbers therefore mean the same in both modes.
    for (size_t n = 0; n < 3; ++n) EXPECT_EQ(raw.lpt[n], c.stand_in[n] ? 0 : c.words[n]) << c.what << " LPT" << n + 1;
  }

  // Reached through its device like any other.
  ParportRig rig;
  // A base of 0 marks the port as having no I/O address, and as LPT2 beside 0x378 it gets 0xFFFC.
  rig.tree.write("/proc/sys/dev/parport/parport1/base-addr", "0\t0\n");
  ParportMachine m(rig.kernel, rig.tree.roots());
  EXPECT_EQ(m.peek(0x40, 0x0A), 0xFC);
  EXPECT_EQ(m.peek(0x40, 0x0B), 0xFF);
  m.out(0xFFFC, 0x5A);
  EXPECT_EQ(rig.kernel.log, (std::vector<std::string>{"open /dev/parport1 rw", "PPEXCL", "PPCLAIM", "PPRCONTROL 0C",
                                                      "PPWDATA 5A"}));
}

// Timing to the board depends on how many kernel calls an access costs, so the whole log is
// compared, not just the final state.
TEST(ParportMachine, OneIoctlPerPortAccessAndOnePerStrobeEdge) {
  ParportRig rig;
  ParportMachine m(rig.kernel, rig.tree.roots());
  DialogueBoardReport report(rig.con);
  Board b;
  b.machine = &m;
  b.report = &report;
  b.host_kind = HostKind::dosv;
  b.port_data = 0x378;
  b.port_status = 0x379;
  b.port_ctrl = 0x37A;
  // One loop makes each settle a single status read, which keeps the expected log short.
  b.strobe_loops = 1;
  board_command(b, 0x40);
  // PPRCONTROL reads the driver's copy, not the port: once, at the claim.
  const std::vector<std::string> expected = {
      "open /dev/parport0 rw", "PPEXCL",       "PPCLAIM", "PPRCONTROL 0C",
      "PPWDATA 40",            "PPRSTATUS 7F",                  // the byte, settle
      "PPFCONTROL 01 01",      "PPRSTATUS 7F",                  // strobe on, settle
      "PPFCONTROL 01 00",      "PPRSTATUS 7F",                  // strobe off, settle
  };
  EXPECT_EQ(rig.kernel.log, expected);
  // The strobe sets bit 0 and clears it again, 0C to 0D to 0C, leaving the other control bits
  // alone.
  EXPECT_EQ(rig.kernel.control, 0x0C) << "the driver's copy as the board left it";

  rig.kernel.log.clear();
  // The value is masked to 05. Against the 0C held so far, bits 0 and 3 both change, so this is a
  // full PPWCONTROL and not a strobe edge.
  m.out(0x37A, 0xE5);  // bit 5 would turn the data lines around: only bits 0..3 go
  m.out(0x379, 0x12);  // the status register cannot be written: no call at all
  EXPECT_EQ(m.in(0x378), 0x40);
  EXPECT_EQ(m.in(0x37A), 0x05) << "what was written, kept without a call";
  // Going from 05 to 04 changes just the strobe bit, so it is sent as PPFCONTROL with mask 01 and
  // value 00.
  m.out(0x37A, 0x04);  // bit 0 alone changes: one edge
  m.out(0x37A, 0x04);  // nothing changes: written as it is
  // Four calls for six accesses: the status write and the control read leave no entry.
  EXPECT_EQ(rig.kernel.log,
            (std::vector<std::string>{"PPWCONTROL 05", "PPRDATA 40", "PPFCONTROL 01 00", "PPWCONTROL 04"}));
  EXPECT_EQ(rig.kernel.control, 0x04);
}

struct FailCase {
  const char* what;
  // Changes the kernel or the tree after the machine is built. A null function means the port
  // number alone causes the failure.
  std::function<void(FakeKernel&, FakeTree&)> setup;
  // Which register is read matters little for open and claim failures, since either happens before
  // the register is reached. It decides the outcome for the PPRSTATUS case and for 0x1D0, which
  // belongs to no LPT.
  uint16_t port;
  std::string line;    // the error line
  std::string advice;  // what Linux shows and what to do, after it
};

TEST(ParportMachine, FailuresNameTheDeviceAndWhatToDo) {
  // The advice depends on the mode bits: 0660 lets the group in, so joining it is enough, while
  // 0600 needs the node's group and mode changed first.
  const DeviceFile group_lp{.mode = S_IFCHR | 0660, .owner = "root", .group = "lp"};
  const DeviceFile root_only{.mode = S_IFCHR | 0600, .owner = "root", .group = "root"};
  const char* const no_access =
      "Err:/dev/parport0: permission denied. Join the lp group (sudo usermod -aG lp $USER) and log in again\r\n";
  const char* const no_device =
      "Err:/dev/parport0: no such device. Load the ppdev module (sudo modprobe ppdev) and check that LPT1 exists\r\n";
  const char* const load_ppdev =
      "  Load it: sudo modprobe ppdev; to load it at every boot:\r\n"
      "  echo ppdev | sudo tee /etc/modules-load.d/ppdev.conf\r\n";
  // Ends without punctuation because the cases append different endings to it. The text in
  // brackets is the system's message for ENXIO.
  const std::string claim = "Err:/dev/parport0: the port cannot be claimed (No such device or address)";
  const std::string held = "/proc/sys/dev/parport/parport0/devices/";
  const FailCase cases[] = {
      {"no access", [](FakeKernel& k, FakeTree&) { k.open_errno = EACCES; }, 0x378, no_access, ""},
      {"no access, the device's group may",
       [&](FakeKernel& k, FakeTree&) {
         // The error line depends on errno alone. The devices entry adds the advice, which is why
         // the case above, without an entry, expects none.
         k.open_errno = EACCES;
         k.devices["/dev/parport0"] = group_lp;
       },
       0x378, no_access,
       "  Linux shows /dev/parport0 as crw-rw----, owner root, group lp.\r\n"
       "  Join that group: sudo usermod -aG lp $USER, then log out and back in.\r\n"},
      {"no access, only root may",
       [&](FakeKernel& k, FakeTree&) {
         // EPERM must give the same error line as EACCES.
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
         // This directory shows that ppdev is loaded, so the advice turns from loading the module
         // to having udev create the node.
         t.make_dir("/sys/class/ppdev/parport0");
       },
       0x379, no_device,
       "  Linux shows parport0 at 0x378 in ppdev (/sys/class/ppdev/parport0) but no /dev/parport0.\r\n"
       "  Have udev make it: sudo udevadm trigger --subsystem-match=ppdev\r\n"},
      {"held by the printer driver",
       [&](FakeKernel& k, FakeTree& t) {
         k.claim_errno = ENXIO;  // what the exclusive claim gives while another is registered
         t.make_dir(held + "lp");
         // The active file sits among the driver directories but must not be listed as a holder:
         // the expected line names lp alone.
         t.write(held + "active", "none\n");
       },
       0x37A,
       "Err:/dev/parport0: the port cannot be claimed (No such device or address). Another driver holds it: unload "
       "the printer driver (sudo rmmod lp) and try again\r\n",
       "  Linux shows on parport0 (/proc/sys/dev/parport/parport0/devices): lp.\r\n"
       "  lp is the printer driver: unload it with sudo modprobe -r lp.\r\n"},
      {"held by another program",
       [&](FakeKernel& k, FakeTree& t) {
         k.claim_errno = ENXIO;
         // Names of the form ppdevN stand for a program using the device, so the advice is to end
         // it, not to unload a module.
         t.make_dir(held + "ppdev0");
       },
       0x37A, claim + ". Another program holds it: end it and try again\r\n",
       "  Linux shows on parport0 (/proc/sys/dev/parport/parport0/devices): ppdev0.\r\n"
       "  ppdev0 is a program that holds /dev/parport0, such as another zek:\r\n"
       "  end it first (sudo fuser -v /dev/parport0 names it).\r\n"},
      {"held by another driver",
       [&](FakeKernel& k, FakeTree& t) {
         k.claim_errno = ENXIO;
         t.make_dir(held + "plip0");
       },
       0x37A, claim + ". Another driver holds it: unload it and try again\r\n",
       "  Linux shows on parport0 (/proc/sys/dev/parport/parport0/devices): plip0.\r\n"
       "  plip0 is another driver: unload its module (lsmod lists them).\r\n"},
      {"held by a device Linux does not list", [](FakeKernel& k, FakeTree&) { k.claim_errno = ENXIO; }, 0x37A,
       claim + ". Another driver or program holds it\r\n",
       "  Linux lists nothing on parport0 (/proc/sys/dev/parport/parport0/devices), which shows only the\r\n"
       "  first driver registered: lsmod shows whether lp or plip is loaded (sudo modprobe -r lp),\r\n"
       "  and sudo fuser -v /dev/parport0 names a program that holds the port.\r\n"},
      {"claim refused otherwise, nothing listed", [](FakeKernel& k, FakeTree&) { k.claim_errno = EIO; }, 0x37A,
       "Err:/dev/parport0: the port cannot be claimed (Input/output error)\r\n",
       "  Linux shows nothing else registered on parport0 (/proc/sys/dev/parport/parport0/devices).\r\n"
       "  The kernel log says why the claim failed: sudo dmesg | tail\r\n"},
      {"no such port any more",
       [](FakeKernel& k, FakeTree& t) {
         // The machine still maps 0x378 to parport0 from construction, so the access gets as far
         // as the claim. The advice reads the tree afresh, which is how it can notice that
         // parport0 is gone and offer parport1.
         k.claim_errno = ENXIO;
         t.remove("/proc/sys/dev/parport/parport0");  // the adapter unplugged after start-up read it
         t.add_port(1, 0x278);
       },
       0x37A, claim + ": there is no such port\r\n",
       "  Linux shows parport1 (LPT2, 0x278), but no parport0 for LPT1.\r\n"
       "  Choose a port that Linux knows: /LPT2.\r\n"},
      {"status read fails", [](FakeKernel& k, FakeTree&) { k.fail_request = PPRSTATUS; }, 0x379,
       "Err:/dev/parport0: PPRSTATUS failed (Input/output error)\r\n", ""},
      {"not a printer port", nullptr, 0x1D0,
       "Err:port 01D0 is not a printer port of this PC (ZEK_MACHINE=parport reaches LPT1 to LPT3 only; the home-made "
       "card needs ZEK_MACHINE=ioport)\r\n",
       ""},
  };
  for (const FailCase& c : cases) {
    ParportRig rig;
    // Built before setup runs, so the BIOS words come from a healthy tree and the fault shows up
    // at the access.
    ParportMachine m(rig.kernel, rig.tree.roots());
    if (c.setup) c.setup(rig.kernel, rig.tree);
    EXPECT_TRUE(rig.fails([&] { m.in(c.port); })) << c.what;
    // Comparing the joined text also proves that nothing else is printed and that the error line
    // comes before the advice.
    EXPECT_EQ(rig.screen(), c.line + c.advice) << c.what;
  }
}

TEST(ParportMachine, ClaimFailureClosesTheDevice) {
  ParportRig rig;
  rig.kernel.claim_errno = ENXIO;
  ParportMachine m(rig.kernel, rig.tree.roots());
  EXPECT_TRUE(rig.fails([&] { m.in(0x379); }));
  // The descriptor is closed straight after the refused claim. No PPRCONTROL follows, as the
  // control register is not looked at until the port is held.
  EXPECT_EQ(rig.kernel.log, (std::vector<std::string>{"open /dev/parport0 rw", "PPEXCL", "PPCLAIM", "close 7"}));
}

class FakePorts final : public IoportOps {
 public:
  // Zero grants every request; another value is the errno that a refused ioperm reports.
  int refuse_errno = 0;
  std::vector<std::string> log;
  bool ioperm(unsigned long from, unsigned long count, bool on) override {
    char text[40];
    std::snprintf(text, sizeof text, "ioperm %04lX %lu %s", from, count, on ? "on" : "off");
    // Logged before the refusal is decided, so refused requests appear in the log too.
    log.push_back(text);
    if (refuse_errno) {
      // Set last, after the string and vector work, because those calls may change errno
      // themselves.
      errno = refuse_errno;
      return false;
    }
    return true;
  }
  uint8_t inb(uint16_t port) override {
    char text[16];
    std::snprintf(text, sizeof text, "inb %04X", port);
    log.push_back(text);
    // A fixed value that no test writes, so a read that returns it must have come through here.
    return 0x5A;
  }
  void outb(uint16_t port, uint8_t value) override {
    char text[24];
    std::snprintf(text, sizeof text, "outb %04X %02X", port, value);
    log.push_back(text);
  }
};

TEST(IoportMachine, AsksForEachPortsRegistersOnceThenUsesThePortInstructions) {
  ParportRig rig;
  rig.tree.write("/proc/sys/dev/parport/parport1/base-addr", "53264\t53256\n");  // a PCI Express card, D010
  FakePorts ports;
  std::string error;
  // The permission check asks for one port and gives it back at once, so it leaves no access
  // behind and claims no device.
  EXPECT_TRUE(IoportMachine::permitted(ports, error, rig.kernel, rig.tree.roots()));
  EXPECT_EQ(ports.log, (std::vector<std::string>{"ioperm 0080 1 on", "ioperm 0080 1 off"}));
  EXPECT_TRUE(rig.kernel.log.empty()) << "no device is held before the first access";
  ports.log.clear();
  {
    IoportMachine m(ports, rig.kernel, rig.tree.roots());
    // 0x1D0 is in no LPT's range, so permission covers that single port and no parport device is
    // opened. The read that follows needs no second request.
    m.out(0x1D0, 0xE0);  // the home-made card: its ports by themselves
    EXPECT_EQ(m.in(0x1D0), 0x5A);
    // Starting with the control register shows that permission is asked from the port's base, D010
    // for three ports, whichever register comes first. The later accesses to D010 and D011 then
    // need no further ioperm.
    m.out(0xD012, 1);  // the card's LPT: its three ports, wherever they are
    m.out(0xD010, 2);
    EXPECT_EQ(m.in(0xD011), 0x5A);
    EXPECT_EQ(ports.log, (std::vector<std::string>{"ioperm 01D0 1 on", "outb 01D0 E0", "inb 01D0", "ioperm D010 3 on",
                                                   "outb D012 01", "outb D010 02", "inb D011"}));
    // The port Linux knows as parport1 is held for the whole run, so that
    // no other driver or program rewrites its registers.
    EXPECT_EQ(rig.kernel.log, (std::vector<std::string>{"open /dev/parport1 rw", "PPEXCL", "PPCLAIM"}));
    EXPECT_EQ(m.peek(0x40, 0x08), 0x78);  // the BIOS words as Linux reports them
    EXPECT_EQ(m.peek(0x40, 0x0A), 0x10);
  }
  // The inner block ends the machine's life before this check, since the device is closed when the
  // machine is destroyed.
  EXPECT_EQ(rig.kernel.log.back(), "close 7") << "released at the end";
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
  // Building the machine succeeds even when ports are refused, and the failure comes at the first
  // access. Its text names the port and gets a line end on the console, unlike the string from
  // permitted.
  IoportMachine m(ports, rig.kernel, rig.tree.roots());
  EXPECT_TRUE(rig.fails([&] { m.in(0x379); }));
  EXPECT_EQ(rig.screen(),
            "Err:port 0379: access refused (Operation not permitted). ZEK_MACHINE=ioport needs root (or "
            "CAP_SYS_RAWIO); ZEK_MACHINE=parport needs only the lp group\r\n");
}

// Both machines must explain a port they cannot hold in the same words, so the expected text is
// taken from ParportMachine instead of being written out again.
TEST(IoportMachine, APortHeldByAnotherRefusesToStartAsOnParport) {
  const std::string held = "/proc/sys/dev/parport/parport0/devices/";
  const std::function<void(FakeKernel&, FakeTree&)> troubles[] = {
      [&](FakeKernel& k, FakeTree& t) {
        k.claim_errno = ENXIO;
        t.make_dir(held + "lp");
      },
      [&](FakeKernel& k, FakeTree& t) {
        k.claim_errno = ENXIO;
        t.make_dir(held + "ppdev0");
      },
      [](FakeKernel& k, FakeTree&) { k.open_errno = ENOENT; },
      [](FakeKernel& k, FakeTree&) { k.open_errno = EACCES; },
  };
  for (const auto& trouble : troubles) {
    ParportRig on_parport;
    // Applied to two separate rigs, so neither machine sees the other's open devices or console
    // text.
    trouble(on_parport.kernel, on_parport.tree);
    ParportMachine parport(on_parport.kernel, on_parport.tree.roots());
    EXPECT_TRUE(on_parport.fails([&] { parport.in(0x379); }));
    std::string advice = on_parport.screen();

    ParportRig rig;
    trouble(rig.kernel, rig.tree);
    FakePorts ports;
    IoportMachine m(ports, rig.kernel, rig.tree.roots());
    EXPECT_TRUE(rig.fails([&] { m.in(0x379); }));
    EXPECT_EQ(rig.screen(), advice);
    // The device must be claimed before ioperm is called. If the order were reversed, the log
    // would show a request for a port that another driver is using.
    EXPECT_TRUE(ports.log.empty()) << advice << "no port is asked for, none touched";
  }
}

}  // namespace
}  // namespace zek
