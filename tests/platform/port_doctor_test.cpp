// What zek says about the real ports, in English, after its own lines:
// against trees of /proc and /sys built for each case.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "board/host.h"
#include "platform/console/console.h"
#include "platform/console/console_device.h"
#include "platform/console/text.h"
#include "platform/fake_kernel.h"
#include "platform/machine/ioport.h"
#include "platform/machine/machine_failure.h"
#include "platform/machine/parport.h"
#include "shell/dialogue_report.h"

namespace zek {
namespace {

using test::FakeKernel;
using test::FakeTree;

// Lines a machine gives, on the console as the program shows them.
void show_lines(Console& con, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) print_line(con, line.c_str());
}

// The host detection and the port selection of start-up on a real machine
// over a fake kernel, and what the machine adds when they fail, as start-up
// does: the machine is made from the tree as it is then.
// Ports that grant whatever is asked (of the ioport machine).
class GrantingPorts final : public IoportOps {
 public:
  bool ioperm(unsigned long, unsigned long, bool) override { return true; }
  uint8_t inb(uint16_t) override { return 0xFF; }
  void outb(uint16_t, uint8_t) override {}
};

template <typename RealMachine>
struct RealPcRig {
  RealPcRig() { tree.write("/sys/class/tty/ttyS0/port", "0x3F8\n"); }
  FakeTree tree;
  FakeKernel kernel;
  GrantingPorts ports;
  ScriptDevice dev;
  Console con{dev};
  std::optional<RealMachine> machine;
  Board b;

  RealMachine& make() {
    if constexpr (std::is_same_v<RealMachine, ParportMachine>)
      machine.emplace(kernel, tree.roots());
    else
      machine.emplace(ports, kernel, tree.roots());
    b.machine = &*machine;
    return *machine;
  }
  // Detection, port selection and the port line on the LPT given (0 to 2),
  // shown as start-up shows them: what the machine noticed as it was read,
  // then the port line, or the error line and what the machine adds; the
  // exit status start-up ends with, or -1 when it went on.
  int start(int16_t lpt = 0) {
    make();
    b.lpt_index = lpt;
    try {
      b.host_kind = detect_host(b);
      std::optional<PortRefusal> refused = select_port(b);
      show_lines(con, machine->take_notes());
      if (refused) {
        print_line(con, sj(port_refusal_text(*refused)));
        show_lines(con, machine->start_failure_advice());
        return 1;
      }
    } catch (const MachineFailure& failure) {
      show_lines(con, machine->take_notes());
      show_machine_failure(con, failure);
      show_lines(con, machine->start_failure_advice());
      return 1;
    }
    show_port_line(con, b);
    return -1;
  }
  std::string screen() { return cp932_to_utf8(dev.take_output()).value_or("<not CP932>"); }
};

TEST(PortDoctor, UsageListsThePortsLinuxKnows) {
  RealPcRig<ParportMachine> rig;
  rig.tree.add_port(0, 0x378, "PCSPP,TRISTATE,COMPAT,EPP,ECP");
  rig.tree.add_port(1, 0xE010);
  rig.tree.add_port(2, 0x278);
  rig.tree.add_port(3, 0xD000);
  rig.tree.write("/proc/sys/dev/parport/default/timeslice", "200\n");  // the driver's defaults, no port
  rig.kernel.access_errno["/dev/parport1"] = EACCES;
  rig.kernel.devices["/dev/parport1"] = {.mode = S_IFCHR | 0660, .owner = "root", .group = "lp"};
  rig.kernel.access_errno["/dev/parport2"] = ENOENT;
  show_lines(rig.con, rig.make().port_notes());
  EXPECT_EQ(rig.screen(),
            "\r\n"
            "  ZEK_MACHINE=parport: the parallel ports Linux knows (/proc/sys/dev/parport):\r\n"
            "    LPT1  parport0  base 0x378   modes PCSPP,TRISTATE,COMPAT,EPP,ECP\r\n"
            "          /dev/parport0: this user can open it\r\n"
            "    LPT2  parport1  base 0xE010  modes PCSPP,TRISTATE\r\n"
            "          /dev/parport1: this user cannot open it (crw-rw---- root lp)\r\n"
            "    LPT3  parport2  base 0x278   modes PCSPP,TRISTATE\r\n"
            "          /dev/parport2: missing (sudo modprobe ppdev)\r\n"
            "    -     parport3  base 0xD000  modes PCSPP,TRISTATE\r\n"
            "          not reachable: zek uses parport0 to parport2 (LPT1 to LPT3)\r\n");
  EXPECT_TRUE(rig.kernel.log.empty()) << "listing opens no device";

  RealPcRig<ParportMachine> bare;
  bare.tree.make_dir("/proc/sys/dev/parport/default");  // parport loaded, no port driver
  show_lines(bare.con, bare.make().port_notes());
  EXPECT_EQ(bare.screen(),
            "\r\n"
            "  ZEK_MACHINE=parport: Linux knows no parallel port (/proc/sys/dev/parport holds no parportN).\r\n"
            "  Load the port driver: sudo modprobe parport_pc (it finds PCI and PCI Express\r\n"
            "  cards too). A port on the main board must also be enabled in the BIOS setup.\r\n");
}

struct StartCase {
  const char* what;
  std::vector<int> ports;  // parportN that Linux knows
  int16_t lpt;             // the LPT chosen, 0 to 2
  std::string screen;      // from the error line on
};

TEST(PortDoctor, StartUpSaysWhyThePortIsMissing) {
  const std::string no_port = "Err:ﾌﾟﾘﾝﾀ ﾎﾟｰﾄが使えません｡\r\n";
  const StartCase cases[] = {
      {"no port at all", {}, 0,
       no_port +
           "  Linux shows no parallel port: /proc/sys/dev/parport holds no parportN.\r\n"
           "  Load the port driver: sudo modprobe parport_pc (it finds PCI and PCI Express\r\n"
           "  cards too). A port on the main board must also be enabled in the BIOS setup.\r\n"},
      {"another port than the one chosen", {0, 2, 3}, 1,
       no_port +
           "  Linux shows parport0 (LPT1, 0x378), parport2 (LPT3, 0x578), parport3 (0x678), but no parport1 for "
           "LPT2.\r\n"
           "  Choose a port that Linux knows: /LPT1 or /LPT3.\r\n"},
      {"only ports beyond LPT3", {4}, 0,
       no_port +
           "  Linux shows parport4 (0x778), but no parport0 for LPT1.\r\n"
           "  zek reaches parport0 to parport2 (LPT1 to LPT3) only.\r\n"},
  };
  for (const StartCase& c : cases) {
    RealPcRig<ParportMachine> rig;
    for (int n : c.ports) rig.tree.add_port(n, 0x378 + 0x100 * static_cast<unsigned>(n));
    EXPECT_EQ(rig.start(c.lpt), 1) << c.what;
    EXPECT_EQ(rig.screen(), c.screen) << c.what;
  }

  // An unknown host is not the machine's failure: nothing is added.
  RealPcRig<ParportMachine> unknown;
  unknown.tree.write("/sys/class/tty/ttyS0/port", "0x0\n");
  EXPECT_EQ(unknown.start(), 1);
  EXPECT_EQ(unknown.screen(), "Err:使用機種が不明です｡\r\n");
}

// Whether ttyS0 exists depends on the kernel's serial driver, not on the PC.
template <typename RealMachine>
void expect_pc_at_without_com1() {
  const char* const no_com1 =
      "  Linux shows no COM1 (/sys/class/tty/ttyS0/port); with its printer port this PC is a PC/AT.\r\n";
  RealPcRig<RealMachine> rig;
  rig.tree.remove("/sys/class/tty");
  rig.tree.add_port(0, 0xD010);
  EXPECT_EQ(rig.start(), -1);
  EXPECT_EQ(rig.b.host_kind, HostKind::dosv);
  EXPECT_EQ(rig.screen(), std::string(no_com1) + "  DOS/V LPT1   Port address : data:D010 status:D011 ctrl:D012\r\n");

  // Without a printer port either, the PC is unknown, as on DOS.
  RealPcRig<RealMachine> neither;
  neither.tree.remove("/sys/class/tty");
  EXPECT_EQ(neither.start(), 1);
  EXPECT_EQ(neither.screen(), "Err:使用機種が不明です｡\r\n");
}

TEST(PortDoctor, APcWithAPrinterPortAndNoCom1IsAPcAt) {
  expect_pc_at_without_com1<ParportMachine>();
  expect_pc_at_without_com1<IoportMachine>();
}

TEST(PortDoctor, APortWithoutBaseIsChosenOnParportAndExplainedOnIoport) {
  RealPcRig<ParportMachine> parport;
  parport.tree.add_port(0, 0x378);
  parport.tree.add_port(1, 0);  // a USB adapter
  EXPECT_EQ(parport.start(1), -1);
  EXPECT_EQ(parport.screen(), "  DOS/V LPT2   Port address : data:FFFC status:FFFD ctrl:FFFE\r\n");

  RealPcRig<IoportMachine> ioport;
  ioport.tree.add_port(0, 0x378);
  ioport.tree.add_port(1, 0);
  EXPECT_EQ(ioport.start(1), 1);
  EXPECT_EQ(ioport.screen(),
            "Err:ﾌﾟﾘﾝﾀ ﾎﾟｰﾄが使えません｡\r\n"
            "  Linux shows parport1 (LPT2) without an I/O base, as a USB adapter registers: raw port I/O cannot reach "
            "it.\r\n"
            "  Use ZEK_MACHINE=parport, which reaches it through /dev/parport1.\r\n");
  // Another LPT chosen: only the ports raw I/O reaches are offered.
  RealPcRig<IoportMachine> other;
  other.tree.add_port(0, 0);
  other.tree.add_port(1, 0x278);
  EXPECT_EQ(other.start(2), 1);
  EXPECT_EQ(other.screen(),
            "Err:ﾌﾟﾘﾝﾀ ﾎﾟｰﾄが使えません｡\r\n"
            "  Linux shows parport0 (LPT1, no base), parport1 (LPT2, 0x278), but no parport2 for LPT3.\r\n"
            "  Choose a port that Linux knows: /LPT2.\r\n");
}

// Raw port access as the kernel refuses it.
class RefusingPorts final : public IoportOps {
 public:
  explicit RefusingPorts(int error = EPERM) : error_(error) {}
  bool ioperm(unsigned long, unsigned long, bool) override {
    errno = error_;
    return false;
  }
  uint8_t inb(uint16_t) override { return 0xFF; }
  void outb(uint16_t, uint8_t) override {}

 private:
  int error_;
};

struct RawCase {
  const char* what;
  const char* lockdown;  // /sys/kernel/security/lockdown, or none
  const char* cap_eff;   // CapEff of /proc/self/status, or none
  std::string advice;
  int error = EPERM;  // what ioperm gives
};

TEST(PortDoctor, RawPortAccessNamesLockdownAndMissingRoot) {
  const std::string locked =
      "\n  Linux shows the kernel locked down ([integrity] in /sys/kernel/security/lockdown),"
      "\n  as Secure Boot sets it: raw port access is refused even to root. Use"
      "\n  ZEK_MACHINE=parport, which the lockdown allows, or turn Secure Boot off.";
  const std::string not_root =
      "\n  Linux shows this process without CAP_SYS_RAWIO (CapEff in /proc/self/status):"
      "\n  it does not run as root. Run zek as root (sudo ZEK_MACHINE=ioport zek ...),"
      "\n  or use ZEK_MACHINE=parport, which needs only the group of /dev/parportN.";
  const char* const root = "000001ffffffffff";
  const char* const user = "0000000000000000";
  const RawCase cases[] = {
      {"a user", "[none] integrity confidentiality\n", user, not_root},
      {"root under lockdown", "none [integrity] confidentiality\n", root, locked},
      {"a user under lockdown", "none [integrity] confidentiality\n", user, locked + not_root},
      {"root without lockdown", "[none] integrity confidentiality\n", root,
       "\n  Linux shows this process with CAP_SYS_RAWIO and the kernel not locked down:"
       "\n  a container or a security module refuses port access. Use ZEK_MACHINE=parport."},
      {"root with all but CAP_SYS_RAWIO", nullptr, "000001fffffdffff", not_root},
      {"nothing to read", nullptr, nullptr, ""},
      {"a kernel without raw port access", "[none] integrity confidentiality\n", user,
       "\n  Linux shows no raw port access at all: this kernel has no ioperm."
       "\n  Use ZEK_MACHINE=parport.",
       ENOSYS},
  };
  const std::string hint = "ZEK_MACHINE=ioport needs root (or CAP_SYS_RAWIO); ZEK_MACHINE=parport needs only the lp group";
  for (const RawCase& c : cases) {
    const std::string refused = std::string("Err:port access refused (") + errno_text(c.error) + "). " + hint;
    FakeTree tree;
    FakeKernel kernel;
    if (c.lockdown) tree.write("/sys/kernel/security/lockdown", c.lockdown);
    if (c.cap_eff)
      tree.write("/proc/self/status", std::string("Name:\tzek\nCapInh:\t0000000000000000\nCapPrm:\t") + c.cap_eff +
                                          "\nCapEff:\t" + c.cap_eff + "\nCapBnd:\t000001ffffffffff\n");
    RefusingPorts ports(c.error);
    std::string error;
    EXPECT_FALSE(IoportMachine::permitted(ports, error, kernel, tree.roots())) << c.what;
    EXPECT_EQ(error, refused + c.advice) << c.what;

    // A port refused later, a card's above 0x3FF, is explained the same way.
    ScriptDevice dev;
    Console con(dev);
    IoportMachine m(ports, kernel, tree.roots());
    try {
      m.in(0xE010);
    } catch (const MachineFailure& failure) {
      show_machine_failure(con, failure);
    }
    std::string lines = c.advice;
    for (size_t at = 0; (at = lines.find('\n', at)) != std::string::npos; at += 2) lines.replace(at, 1, "\r\n");
    EXPECT_EQ(cp932_to_utf8(dev.take_output()).value_or(""),
              std::string("Err:port E010: access refused (") + errno_text(c.error) + "). " + hint + lines + "\r\n")
        << c.what;
  }
}

TEST(PortDoctor, IoportExplainsAMissingPortLikeParport) {
  FakeTree tree;
  FakeKernel kernel;
  tree.add_port(0, 0x378);
  ScriptDevice dev;
  Console con(dev);
  RefusingPorts ports;
  IoportMachine m(ports, kernel, tree.roots());
  show_lines(con, m.start_failure_advice());
  EXPECT_EQ(dev.take_output(), "") << "nothing before the board asked for a port";
  EXPECT_EQ(m.peek(0x40, 0x08), 0x78);  // LPT1 is there
  show_lines(con, m.start_failure_advice());
  EXPECT_EQ(dev.take_output(), "");
  EXPECT_EQ(m.peek(0x40, 0x0A), 0x00);  // LPT2 is not
  show_lines(con, m.start_failure_advice());
  EXPECT_EQ(dev.take_output(),
            "  Linux shows parport0 (LPT1, 0x378), but no parport1 for LPT2.\r\n"
            "  Choose a port that Linux knows: /LPT1.\r\n");
}

}  // namespace
}  // namespace zek
