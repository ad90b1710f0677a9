// The built program on ZEK_MACHINE=parport through the kernel stand-in:
// what it says when a port cannot be used, with its exit status, and the
// system calls one ROM byte costs beside the port accesses of the simulated PC.
#include <grp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "board/check.h"
#include "board/host.h"
#include "buffer/store.h"
#include "support/pty_session.h"
#include "platform/console/console.h"
#include "platform/console/console_device.h"
#include "platform/dos/dos.h"
#include "platform/dos/exit.h"
#include "ppdev_standin/standin_env.h"
#include "rom/catalogue.h"
#include "rom/operations.h"
#include "sim/pc.h"
#include "sim/settings.h"
#include "support/temp_dir.h"

namespace zek::test {
namespace {

using Counts = std::map<std::string, uint64_t>;

Counts read_counts(const std::string& path) {
  Counts counts;
  std::ifstream in(path);
  std::string call;
  uint64_t n = 0;
  while (in >> call >> n) counts[call] = n;
  return counts;
}

struct ParportRun {
  std::string screen;
  int code = -1;
  Counts counts;
};

// The program in `dir` on the parport path; `sim` is ZEK_SIM, `drivers` PPDEV_STANDIN.
ParportRun parport_run(const TempCwd& dir, const std::vector<std::string>& args, const std::string& keys,
                const std::string& sim, const std::string& drivers = "") {
  std::vector<std::string> env = parport_standin_env(drivers + (drivers.empty() ? "" : ",") + "counts=counts.txt");
  env.push_back("ZEK_SIM=" + sim);
  env.push_back("ZEK_CONSOLE=utf-8");
  ParportRun run;
  run.screen = run_piped(dir.path(), args, keys, &run.code, env);
  run.counts = read_counts(dir.path() + "/counts.txt");
  return run;
}

std::string from(const std::string& screen, const std::string& start) {
  size_t at = screen.find(start);
  return at == std::string::npos ? "<no " + start + "> " + screen : screen.substr(at);
}

// The group of /dev/parportN as the program names it.
std::string lp_group() {
  const group* lp = getgrnam("lp");
  if (lp) return lp->gr_name;
  const group* seven = getgrgid(7);
  return seven ? seven->gr_name : "7";
}

struct DoctorCase {
  const char* what;
  const char* sim;      // ZEK_SIM
  const char* drivers;  // PPDEV_STANDIN
  std::vector<std::string> args;
  const char* start;  // where the compared screen begins
  std::string screen;
  bool claimed;  // the device was opened and its claim asked for
};

TEST(ParportEndToEnd, EachPortTroubleWithItsMessageAndExitStatus) {
  const std::string no_port = "Err:ﾌﾟﾘﾝﾀ ﾎﾟｰﾄが使えません｡\r\n";
  const std::string no_device =
      "Err:/dev/parport0: no such device. Load the ppdev module (sudo modprobe ppdev) and check that LPT1 exists\r\n";
  const std::string load_ppdev =
      "  Load it: sudo modprobe ppdev; to load it at every boot:\r\n"
      "  echo ppdev | sudo tee /etc/modules-load.d/ppdev.conf\r\n";
  const std::string not_claimed =
      "Err:/dev/parport0: the port cannot be claimed (No such device or address). Another driver holds it: unload the "
      "printer driver (sudo rmmod lp) and try again\r\n"
      "  Linux shows on parport0 (/proc/sys/dev/parport/parport0/devices): ";
  const std::string group = lp_group();
  const DoctorCase cases[] = {
      {"no port known", "lpt=0", "", {}, "Err:",
       no_port +
           "  Linux shows no parallel port: /proc/sys/dev/parport holds no parportN.\r\n"
           "  Load the port driver: sudo modprobe parport_pc (it finds PCI and PCI Express\r\n"
           "  cards too). A port on the main board must also be enabled in the BIOS setup.\r\n",
       false},
      {"another port than the one chosen", "lpt=378", "", {"/LPT2"}, "Err:",
       no_port +
           "  Linux shows parport0 (LPT1, 0x378), but no parport1 for LPT2.\r\n"
           "  Choose a port that Linux knows: /LPT1.\r\n",
       false},
      {"no device node: ppdev not loaded", "", "devices=missing", {}, "Err:",
       no_device + "  Linux shows parport0 at 0x378 but no /dev/parport0: the ppdev driver is not loaded.\r\n" +
           load_ppdev,
       false},
      {"a device node without its driver", "", "devices=stale", {}, "Err:",
       no_device + "  Linux shows parport0 at 0x378 and /dev/parport0, but no ppdev driver behind it.\r\n" +
           load_ppdev,
       false},
      {"ppdev loaded, no device node", "", "devices=no-node", {}, "Err:",
       no_device +
           "  Linux shows parport0 at 0x378 in ppdev (/sys/class/ppdev/parport0) but no /dev/parport0.\r\n"
           "  Have udev make it: sudo udevadm trigger --subsystem-match=ppdev\r\n",
       false},
      {"permission denied", "", "devices=denied", {}, "Err:",
       "Err:/dev/parport0: permission denied. Join the lp group (sudo usermod -aG lp $USER) and log in again\r\n"
       "  Linux shows /dev/parport0 as crw-rw----, owner root, group " +
           group + ".\r\n  Join that group: sudo usermod -aG " + group + " $USER, then log out and back in.\r\n",
       false},
      {"held by the printer driver", "", "holder=lp0", {}, "Err:",
       not_claimed + "lp0.\r\n  lp0 is the printer driver: unload it with sudo modprobe -r lp.\r\n", true},
      {"held by another zek", "", "holder=ppdev0", {}, "Err:",
       not_claimed +
           "ppdev0.\r\n"
           "  ppdev0 is a program that holds /dev/parport0, such as another zek:\r\n"
           "  end it first (sudo fuser -v /dev/parport0 names it).\r\n",
       true},
      {"the usage text's list", "lpt=378,278", "devices=denied", {"/?"}, "  ZEK_MACHINE=parport:",
       "  ZEK_MACHINE=parport: the parallel ports Linux knows (/proc/sys/dev/parport):\r\n"
       "    LPT1  parport0  base 0x378   modes PCSPP,TRISTATE,COMPAT\r\n"
       "          /dev/parport0: this user cannot open it (crw-rw---- root " +
           group +
           ")\r\n"
           "    LPT2  parport1  base 0x278   modes PCSPP,TRISTATE,COMPAT\r\n"
           "          /dev/parport1: this user cannot open it (crw-rw---- root " +
           group + ")\r\n",
       false},
  };
  for (const DoctorCase& c : cases) {
    TempCwd dir;
    ParportRun run = parport_run(dir, c.args, "Q\r", c.sim, c.drivers);
    EXPECT_EQ(run.code, 1) << c.what << run.screen;
    EXPECT_EQ(from(run.screen, c.start), c.screen) << c.what;
    // A refused claim closes the device again and touches no register.
    EXPECT_EQ(run.counts["PPCLAIM"], c.claimed ? 1u : 0u) << c.what;
    EXPECT_EQ(run.counts["open"], run.counts["close"]) << c.what;
    EXPECT_EQ(run.counts["PPRSTATUS"] + run.counts["PPWDATA"] + run.counts["PPWCONTROL"], 0u) << c.what;
  }
}

// The port accesses of Y or W over the first `bytes` of a 27256 on the
// simulated PC, from a fresh, erased chip; the image is the buffer's.
uint64_t sim_accesses(bool write, uint32_t bytes, const std::string& image) {
  std::string error;
  auto settings = sim::parse_sim_settings("", error);
  sim::Pc pc(*settings);
  ScriptDevice dev;
  Console con(dev);
  Board b;
  b.machine = &pc;
  b.con = &con;
  b.host_kind = detect_host(b);
  select_port(b);
  b.strobe_loops = board_check(b);
  Dos dos;
  BufferStore buf(con, dos);
  ExitHandlers exits;
  buf.bring_up(0, exits);
  for (uint32_t a = 0; a < image.size(); ++a) buf_put(buf, a, static_cast<uint8_t>(image[a]));
  RomJob job{.board = b, .buf = buf, .con = con, .type = builtin_rom_types[default_rom_type],
             .range = {.data_start = 0, .data_end = bytes - 1, .split_mode = SplitMode::every_byte}};
  uint64_t start = pc.port_accesses();
  RomState state;
  RomOutcome outcome = write ? rom_write(job, state) : rom_copy(job);
  EXPECT_EQ(outcome, RomOutcome::ok);
  return pc.port_accesses() - start;
}

// All the ioctls of a run: the claim and the register accesses.
uint64_t ioctls(const Counts& c) {
  uint64_t n = 0;
  for (const char* request : {"PPEXCL", "PPCLAIM", "PPRELEASE", "PPRDATA", "PPWDATA", "PPRSTATUS", "PPRCONTROL",
                              "PPWCONTROL", "other"}) {
    auto it = c.find(request);
    if (it != c.end()) n += it->second;
  }
  return n;
}

TEST(ParportEndToEnd, OneIoctlPerPortAccess) {
  // Y and W of the first 4 KB and the first 8 KB: the difference is what the
  // second 4 KB cost, nothing of the start-up or the exit.
  constexpr uint32_t bytes = 0x1000;
  std::string image(2 * bytes, '\0');
  for (uint32_t a = 0; a < image.size(); ++a) image[a] = static_cast<char>(a * 7 + (a >> 9));
  struct Op {
    const char* key;
    bool write;
  };
  for (const Op& op : {Op{"Y", false}, Op{"W", true}}) {
    uint64_t calls[2] = {};
    for (uint32_t n = 1; n <= 2; ++n) {
      TempCwd dir;
      write_file("img.bin", image);
      char keys[32];
      std::snprintf(keys, sizeof keys, "%s0,%X\rQ\r", op.key, n * bytes - 1);
      ParportRun run = parport_run(dir, {"img.bin", "0", "256"}, keys, "");
      ASSERT_EQ(run.code, 0) << run.screen;
      ASSERT_NE(run.screen.find(" # OK."), std::string::npos) << run.screen;
      EXPECT_EQ(run.counts["open"], 1u);
      EXPECT_EQ(run.counts["close"], 1u);
      EXPECT_EQ(run.counts["PPEXCL"], 1u);
      EXPECT_EQ(run.counts["PPCLAIM"], 1u);
      EXPECT_EQ(run.counts["other"], 0u);
      calls[n - 1] = ioctls(run.counts);
    }
    uint64_t on_parport = calls[1] - calls[0];
    uint64_t on_sim = sim_accesses(op.write, 2 * bytes, image) - sim_accesses(op.write, bytes, image);
    EXPECT_EQ(on_parport, on_sim) << op.key;
    std::printf("%s: %.1f ioctls per ROM byte (%.1f port accesses per byte on the simulated PC)\n", op.key,
                static_cast<double>(on_parport) / bytes, static_cast<double>(on_sim) / bytes);
  }
}

}  // namespace
}  // namespace zek::test
