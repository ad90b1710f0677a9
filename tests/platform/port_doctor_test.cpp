// What zek says about the real ports, in English, after its own lines:
// against trees of /proc and /sys built for each case.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "platform/console/text.h"
#include "platform/dos/exit.h"
#include "platform/fake_kernel.h"
#include "platform/machine/ioport.h"
#include "platform/machine/parport.h"
#include "shell/environment.h"
#include "shell/menu.h"
#include "shell/startup.h"
#include "shell/zek.h"
#include "support/temp_dir.h"

namespace zek {
namespace {

using test::FakeKernel;
using test::FakeTree;

// The program on a real machine over a fake kernel: start-up as it runs.
struct RealPcRig {
  RealPcRig() {
    tree.write("/sys/class/tty/ttyS0/port", "0x3F8\n");
    z.menu = menu_table();
  }
  test::TempCwd cwd;  // no configuration file
  FakeTree tree;
  FakeKernel kernel;
  ScriptDevice dev;
  Zek z{dev};
  std::optional<ParportMachine> machine;  // made at start, from the tree as it is then

  // Start-up with the arguments; the exit code, or -1 when it went on.
  int start(std::vector<std::string> args) {
    machine.emplace(z.con, kernel, tree.roots());
    z.board.machine = &*machine;
    args.insert(args.begin(), "zek");
    try {
      start_up(z, Environment{}, args, std::vector<bool>(args.size(), true));
    } catch (const ProgramExit& e) {
      return e.code;
    }
    return -1;
  }
  // The screen from the line that begins with `from`.
  std::string screen_from(const std::string& from) {
    std::string all = cp932_to_utf8(dev.take_output()).value_or("<not CP932>");
    size_t at = all.find(from);
    return at == std::string::npos ? all : all.substr(at);
  }
};

TEST(PortDoctor, UsageListsThePortsLinuxKnows) {
  RealPcRig rig;
  rig.tree.add_port(0, 0x378, "PCSPP,TRISTATE,COMPAT,EPP,ECP");
  rig.tree.add_port(1, 0xE010);
  rig.tree.add_port(2, 0x278);
  rig.tree.add_port(3, 0xD000);
  rig.tree.write("/proc/sys/dev/parport/default/timeslice", "200\n");  // the driver's defaults, no port
  rig.kernel.access_errno["/dev/parport1"] = EACCES;
  rig.kernel.devices["/dev/parport1"] = {.mode = S_IFCHR | 0660, .owner = "root", .group = "lp"};
  rig.kernel.access_errno["/dev/parport2"] = ENOENT;
  EXPECT_EQ(rig.start({"/?"}), 1);
  EXPECT_EQ(rig.screen_from("  ZEK_TRACE="),
            "  ZEK_TRACE=PATH                   ﾎﾞｰﾄﾞへのｺﾏﾝﾄﾞﾊﾞｲﾄの記録\r\n"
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

  RealPcRig bare;
  bare.tree.make_dir("/proc/sys/dev/parport/default");  // parport loaded, no port driver
  EXPECT_EQ(bare.start({"/?"}), 1);
  EXPECT_EQ(bare.screen_from("  ZEK_MACHINE=parport:"),
            "  ZEK_MACHINE=parport: Linux knows no parallel port (/proc/sys/dev/parport holds no parportN).\r\n"
            "  Load the port driver: sudo modprobe parport_pc (it finds PCI and PCI Express\r\n"
            "  cards too). A port on the main board must also be enabled in the BIOS setup.\r\n");
}

struct StartCase {
  const char* what;
  std::vector<int> ports;  // parportN that Linux knows
  std::vector<std::string> args;
  std::string screen;  // from the error line on
};

TEST(PortDoctor, StartUpSaysWhyThePortIsMissing) {
  const std::string no_port = "Err:ﾌﾟﾘﾝﾀ ﾎﾟｰﾄが使えません｡\r\n";
  const StartCase cases[] = {
      {"no port at all", {}, {},
       no_port +
           "  Linux shows no parallel port: /proc/sys/dev/parport holds no parportN.\r\n"
           "  Load the port driver: sudo modprobe parport_pc (it finds PCI and PCI Express\r\n"
           "  cards too). A port on the main board must also be enabled in the BIOS setup.\r\n"},
      {"another port than the one chosen", {0, 2, 3}, {"/LPT2"},
       no_port +
           "  Linux shows parport0 (LPT1, 0x378), parport2 (LPT3, 0x578), parport3 (0x678), but no parport1 for "
           "LPT2.\r\n"
           "  Choose a port that Linux knows: /LPT1 or /LPT3.\r\n"},
      {"only ports beyond LPT3", {4}, {},
       no_port +
           "  Linux shows parport4 (0x778), but no parport0 for LPT1.\r\n"
           "  zek reaches parport0 to parport2 (LPT1 to LPT3) only.\r\n"},
  };
  for (const StartCase& c : cases) {
    RealPcRig rig;
    for (int n : c.ports) rig.tree.add_port(n, 0x378 + 0x100 * static_cast<unsigned>(n));
    EXPECT_EQ(rig.start(c.args), 1) << c.what;
    EXPECT_EQ(rig.screen_from("Err:"), c.screen) << c.what;
  }

  // An unknown host is not the machine's failure: nothing is added.
  RealPcRig unknown;
  unknown.tree.write("/sys/class/tty/ttyS0/port", "0x0\n");
  EXPECT_EQ(unknown.start({}), 1);
  EXPECT_EQ(unknown.screen_from("Err:"), "Err:使用機種が不明です｡\r\n");
}

// Raw port access as the kernel refuses it.
class RefusingPorts final : public IoportOps {
 public:
  explicit RefusingPorts(int error = EPERM) : error_(error) {}
  int ioperm(unsigned long, unsigned long, int) override {
    errno = error_;
    return -1;
  }
  int iopl(int) override {
    errno = error_;
    return -1;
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
  int error = EPERM;  // what ioperm and iopl give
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
       "\n  Linux shows no raw port access at all: this kernel has no ioperm and iopl."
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

    // A port refused later (iopl, above 0x3FF) is explained the same way.
    ScriptDevice dev;
    Console con(dev);
    IoportMachine m(con, ports, kernel, tree.roots());
    try {
      m.in(0xE010);
    } catch (const ProgramExit&) {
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
  IoportMachine m(con, ports, kernel, tree.roots());
  m.explain_start_failure();
  EXPECT_EQ(dev.take_output(), "") << "nothing before the board asked for a port";
  EXPECT_EQ(m.peek(0x40, 0x08), 0x78);  // LPT1 is there
  m.explain_start_failure();
  EXPECT_EQ(dev.take_output(), "");
  EXPECT_EQ(m.peek(0x40, 0x0A), 0x00);  // LPT2 is not
  m.explain_start_failure();
  EXPECT_EQ(dev.take_output(),
            "  Linux shows parport0 (LPT1, 0x378), but no parport1 for LPT2.\r\n"
            "  Choose a port that Linux knows: /LPT1.\r\n");
}

}  // namespace
}  // namespace zek
