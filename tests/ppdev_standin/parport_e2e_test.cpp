// The built program on ZEK_MACHINE=parport through the kernel stand-in:
// what it says when a port cannot be used, with its exit status, and the
// system calls one ROM byte costs beside the port accesses of the simulated PC.
#include <grp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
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
#include "shell/dialogue_report.h"
#include "sim/pc.h"
#include "sim/settings.h"
#include "support/temp_dir.h"

namespace zek::test {
namespace {

using Counts = std::map<std::string, uint64_t>;

// Each line of the file is read as a call's name and a number. A file that cannot be opened gives
// an empty map, reading stops at the first pair that does not parse, and a name that comes twice
// keeps its later number.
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
  // The counts item comes after the caller's items, with a comma only when there are some:
  // "holder=lp" becomes "holder=lp,counts=counts.txt", and "" becomes "counts=counts.txt". The
  // path is relative, and the file is looked for in the run's directory below.
  std::vector<std::string> env = parport_standin_env(drivers + (drivers.empty() ? "" : ",") + "counts=counts.txt");
  env.push_back("ZEK_SIM=" + sim);
  env.push_back("ZEK_CONSOLE=utf-8");
  ParportRun run;
  run.screen = run_piped(dir.path(), args, keys, &run.code, env);
  run.counts = read_counts(dir.path() + "/counts.txt");
  return run;
}

// The screen from the first place where `start` stands, to its end, so a comparison also covers
// everything printed after the message. When `start` is missing, the result names it and carries
// the whole screen, which makes the failed comparison show what the program did print.
std::string from(const std::string& screen, const std::string& start) {
  size_t at = screen.find(start);
  return at == std::string::npos ? "<no " + start + "> " + screen : screen.substr(at);
}

// The group of /dev/parportN as the program names it.
std::string lp_group() {
  // The same choice as in Kernel's constructor: the lp group, or group 7 where the system has no
  // lp. If group 7 has no name either, its number stands for it. Both sides must agree, as the
  // group shown for the device node is compared letter by letter.
  const group* lp = getgrnam("lp");
  if (lp) return lp->gr_name;
  const group* seven = getgrgid(7);
  return seven ? seven->gr_name : "7";
}

// One state of the ports and drivers, and what the program must say of it. `screen` is a
// std::string because some messages contain the group's name, known only at run time.
struct DoctorCase {
  const char* what;
  const char* sim;      // ZEK_SIM
  const char* drivers;  // PPDEV_STANDIN
  std::vector<std::string> args;
  const char* start;  // where the compared screen begins
  std::string screen;
  bool claimed;  // the device was opened and its claim asked for
};

// Every row ends with exit status 1, the usage text included. The advice is compared in full, so a
// change to its wording or its line breaks in the program must be made here too.
TEST(ParportEndToEnd, EachPortTroubleWithItsMessageAndExitStatus) {
  const std::string no_port = "Err:ﾌﾟﾘﾝﾀ ﾎﾟｰﾄが使えません｡\r\n";
  const std::string no_device =
      "Err:/dev/parport0: no such device. Load the ppdev module (sudo modprobe ppdev) and check that LPT1 exists\r\n";
  const std::string load_ppdev =
      "  Load it: sudo modprobe ppdev; to load it at every boot:\r\n"
      "  echo ppdev | sudo tee /etc/modules-load.d/ppdev.conf\r\n";
  // "No such device or address" is the text of ENXIO. Kernel gives it to PPCLAIM when a device
  // marked exclusive by PPEXCL meets a port with a holder already registered; the holder= items
  // are registered in Kernel's constructor, before the program opens anything.
  const std::string not_claimed = "Err:/dev/parport0: the port cannot be claimed (No such device or address). ";
  const std::string listed = "  Linux shows on parport0 (/proc/sys/dev/parport/parport0/devices): ";
  const std::string group = lp_group();
  // The device troubles differ in two facts, the node in /dev and the entry in /sys/class/ppdev:
  // "missing" has neither, "stale" just the node, "no-node" just the entry, and "denied" has both
  // but refuses the open. /proc/sys/dev/parport shows the port in all four, which is why the
  // advice can still name parport0 and its base.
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
      {"held by the printer driver", "", "holder=lp", {}, "Err:",
       not_claimed + "Another driver holds it: unload the printer driver (sudo rmmod lp) and try again\r\n" + listed +
           "lp.\r\n  lp is the printer driver: unload it with sudo modprobe -r lp.\r\n",
       true},
      {"held by another zek", "", "holder=ppdev0", {}, "Err:",
       not_claimed + "Another program holds it: end it and try again\r\n" + listed +
           "ppdev0.\r\n"
           "  ppdev0 is a program that holds /dev/parport0, such as another zek:\r\n"
           "  end it first (sudo fuser -v /dev/parport0 names it).\r\n",
       true},
      {"held by two drivers, the first listed", "", "holder=plip0,holder=lp", {}, "Err:",
       not_claimed + "Another driver holds it: unload it and try again\r\n" + listed +
           "plip0.\r\n  plip0 is another driver: unload its module (lsmod lists them).\r\n",
       true},
      {"no COM1 and no printer port", "lpt=0,com1=0", "", {}, "Err:", "Err:使用機種が不明です｡\r\n", false},
      {"the usage text's list", "lpt=378,278", "devices=denied", {"/?"}, "  ZEK_HINTS=",
       "  ZEK_HINTS=1|0                    ﾋﾝﾄの行 (省略:英語のときだけ)\r\n"
       "\r\n"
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
  // A new directory for each row keeps one run's counts.txt from being read as the next one's.
  for (const DoctorCase& c : cases) {
    TempCwd dir;
    ParportRun run = parport_run(dir, c.args, "Q\r", c.sim, c.drivers);
    EXPECT_EQ(run.code, 1) << c.what << run.screen;
    EXPECT_EQ(from(run.screen, c.start), c.screen) << c.what;
    // A refused claim closes the device again and touches no register.
    EXPECT_EQ(run.counts["PPCLAIM"], c.claimed ? 1u : 0u) << c.what;
    // A call missing from the file counts as 0 through operator[], so a row that opens nothing
    // compares 0 with 0.
    EXPECT_EQ(run.counts["open"], run.counts["close"]) << c.what;
    // Kernel counts a register request before it checks for the claim, so an attempt that was
    // answered with EINVAL would show here too.
    EXPECT_EQ(run.counts["PPRSTATUS"] + run.counts["PPWDATA"] + run.counts["PPWCONTROL"] + run.counts["PPFCONTROL"], 0u)
        << c.what;
  }
}

// A one-shot write on a port that cannot be used gives the dialogue's lines
// on standard error, its error line after the command's name, and sends
// nothing.
TEST(ParportEndToEnd, AOneShotWriteOnAPortThatCannotBeUsedGivesTheAdvice) {
  struct Case {
    const char* what;
    const char* sim;
    const char* drivers;
    std::vector<std::string> said;  // lines, in order
  };
  // The expected lines are the English ones, already broken where the program wraps them.
  const Case cases[] = {
      {"held by the printer driver", "", "holder=lp",
       {"zek write: Err:/dev/parport0: the port cannot be claimed (No such device or",
        "  address). Another driver holds it: unload the printer driver (sudo rmmod lp)", "  and try again",
        "  Linux shows on parport0 (/proc/sys/dev/parport/parport0/devices): lp.",
        "  lp is the printer driver: unload it with sudo modprobe -r lp."}},
      {"no port known", "lpt=0", "",
       {"zek write: Err:The printer port cannot be used.",
        "  Linux shows no parallel port: /proc/sys/dev/parport holds no parportN."}},
  };
  for (const Case& c : cases) {
    TempCwd dir;
    // The input file exists, so the write gets as far as the port and does not stop at a missing
    // file.
    write_file("a.bin", std::string(16, '\x5A'));
    std::vector<std::string> env = parport_standin_env(c.drivers);
    env.insert(env.end(), {std::string("ZEK_SIM=") + c.sim, "ZEK_LANG=en", "ZEK_TRACE=trace.txt"});
    PtySession s(dir.path(), {"write", "-t", "256", "a.bin"}, env);
    EXPECT_EQ(s.wait_exit(), 1) << c.what;
    size_t at = 0;
    // Each search starts where the line before was found, so the lines must come in this order,
    // though other text may stand between them. A missing line ends the test at once, since its
    // position is no start for the next search.
    for (const std::string& line : c.said) {
      at = s.screen().find(line, at);
      ASSERT_NE(at, std::string::npos) << c.what << ": " << line << "\n" << s.screen();
    }
    // The trace holds the command bytes for the board, so an empty one shows that none was sent.
    EXPECT_TRUE(read_file(dir.path() + "/trace.txt").empty()) << c.what;
  }
}

// The port accesses of Y or W over the first `bytes` of a 27256 on the
// simulated PC, from a fresh, erased chip, and the strobe edges among them;
// the image is the buffer's.
struct SimCost {
  uint64_t accesses;
  uint64_t edges;
};
// Runs the ROM operation in this process, without the program around it, and takes the simulated
// PC's counters before and after. The host, the port, the board check and the buffer are set up
// first, in that order, and so are left out of the cost.
SimCost sim_cost(bool write, uint32_t bytes, const std::string& image) {
  std::string error;
  // Empty settings give the defaults, as the empty ZEK_SIM does for the program's runs it is
  // compared with.
  auto settings = sim::parse_sim_settings("", error);
  sim::Pc pc(*settings);
  ScriptDevice dev;
  Console con(dev);
  DialogueBoardReport board_report(con);
  Board b;
  b.machine = &pc;
  b.report = &board_report;
  b.host_kind = detect_host(b);
  EXPECT_FALSE(select_port(b));
  b.strobe_loops = board_check(b);
  Dos dos;
  DialogueBufferReport buffer_report(con);
  BufferStore buf(buffer_report, dos);
  ExitHandlers exits;
  buf.bring_up(0, exits);
  // The whole image goes into the buffer even when `bytes` covers half of it, so the shorter and
  // the longer run start from the same contents.
  for (uint32_t a = 0; a < image.size(); ++a) buf_put(buf, a, static_cast<uint8_t>(image[a]));
  DialogueRomReport report(con, false);
  // The end address is inclusive: 0x1000 bytes are the range 0 to 0xFFF.
  RomJob job{.board = b, .buf = buf, .report = report, .type = builtin_rom_types[default_rom_type],
             .range = {.data_start = 0, .data_end = bytes - 1, .split_mode = SplitMode::every_byte}};
  uint64_t start = pc.port_accesses();
  uint64_t edges = pc.strobe_edges_masked() + pc.strobe_edges_unmasked();
  RomState state;
  RomOutcome outcome = write ? rom_write(job, state) : rom_copy(job);
  EXPECT_EQ(outcome, RomOutcome::ok);
  return {.accesses = pc.port_accesses() - start,
          .edges = pc.strobe_edges_masked() + pc.strobe_edges_unmasked() - edges};
}

// All the ioctls of a run: the claim and the register accesses.
uint64_t ioctls(const Counts& c) {
  // The sum leaves out open, close and the calls on files, which reach no register. The map is
  // const, so a name it lacks is looked up with find and adds 0.
  uint64_t n = 0;
  for (const char* request : {"PPEXCL", "PPCLAIM", "PPRELEASE", "PPRDATA", "PPWDATA", "PPRSTATUS", "PPRCONTROL",
                              "PPWCONTROL", "PPFCONTROL", "PPDATADIR", "other"}) {
    auto it = c.find(request);
    if (it != c.end()) n += it->second;
  }
  return n;
}

TEST(ParportEndToEnd, OneIoctlPerPortAccessAndOnePerStrobeEdge) {
  // Y and W of the first 4 KB and the first 8 KB: the difference is what the
  // second 4 KB cost, nothing of the start-up or the exit.
  constexpr uint32_t bytes = 0x1000;
  std::string image(2 * bytes, '\0');
  // The low byte of a * 7 repeats every 256 addresses; adding a >> 9 moves the pattern on by one
  // every 512. Address 0 holds 0, address 0x200 holds 1, and address 0x1000, where the second half
  // starts, holds 8.
  for (uint32_t a = 0; a < image.size(); ++a) image[a] = static_cast<char>(a * 7 + (a >> 9));
  struct Op {
    const char* key;
    bool write;
  };
  for (const Op& op : {Op{"Y", false}, Op{"W", true}}) {
    uint64_t calls[2] = {};
    uint64_t edges[2] = {};
    for (uint32_t n = 1; n <= 2; ++n) {
      TempCwd dir;
      write_file("img.bin", image);
      char keys[32];
      // The range typed after the key ends at FFF in the first run and at 1FFF in the second, as
      // "Y0,FFF" and "Y0,1FFF".
      std::snprintf(keys, sizeof keys, "%s0,%X\rQ\r", op.key, n * bytes - 1);
      ParportRun run = parport_run(dir, {"img.bin", "0", "256"}, keys, "");
      // The counts of a run that failed would say nothing about the cost, so the test stops here.
      ASSERT_EQ(run.code, 0) << run.screen;
      ASSERT_NE(run.screen.find(" # OK."), std::string::npos) << run.screen;
      EXPECT_EQ(run.counts["open"], 1u);
      EXPECT_EQ(run.counts["close"], 1u);
      EXPECT_EQ(run.counts["PPEXCL"], 1u);
      EXPECT_EQ(run.counts["PPCLAIM"], 1u);
      EXPECT_EQ(run.counts["PPRCONTROL"], 1u) << "the driver's copy, read once at the claim";
      EXPECT_EQ(run.counts["other"], 0u);
      calls[n - 1] = ioctls(run.counts);
      edges[n - 1] = run.counts["PPFCONTROL"];
    }
    // Start-up, claim and exit are the same in both runs and cancel out, leaving the ioctls of the
    // second 4 KB.
    uint64_t on_parport = calls[1] - calls[0];
    SimCost on_sim_8k = sim_cost(op.write, 2 * bytes, image);
    SimCost on_sim_4k = sim_cost(op.write, bytes, image);
    uint64_t on_sim = on_sim_8k.accesses - on_sim_4k.accesses;
    uint64_t sim_edges = on_sim_8k.edges - on_sim_4k.edges;
    // Each strobe edge is one PPFCONTROL where the simulated PC reads and
    // writes the control register; every other access is one ioctl.
    EXPECT_EQ(edges[1] - edges[0], sim_edges) << op.key;
    // An edge is two accesses on the simulated PC and one ioctl here, so one is taken off for each
    // edge: 10 accesses with 3 edges among them would be 7 ioctls.
    EXPECT_EQ(on_parport, on_sim - sim_edges) << op.key;
    std::printf("%s: %.1f ioctls per ROM byte (%.1f port accesses per byte on the simulated PC)\n", op.key,
                static_cast<double>(on_parport) / bytes, static_cast<double>(on_sim) / bytes);
  }
}

TEST(ParportEndToEnd, AWhole27256ReadCostsAtMost77AndAHalfIoctlsAByte) {
  constexpr uint32_t size = 0x8000;
  TempCwd dir;
  write_file("img.bin", std::string(size, '\x5A'));  // the range Y takes: the whole chip
  // The same start with the same arguments but no read; its ioctls are taken off below, so that
  // the limit applies to the read alone.
  ParportRun bare = parport_run(dir, {"img.bin", "0", "256"}, "Q\r", "");
  ASSERT_EQ(bare.code, 0) << bare.screen;
  ParportRun read = parport_run(dir, {"img.bin", "0", "256"}, "Y\rQ\r", "");
  ASSERT_EQ(read.code, 0) << read.screen;
  // The division below is by the whole chip's size, so a read of a shorter range would pass the
  // limit wrongly.
  ASSERT_NE(read.screen.find(":000000,007FFF="), std::string::npos) << read.screen;
  ASSERT_NE(read.screen.find(" # OK."), std::string::npos) << read.screen;
  double per_byte = static_cast<double>(ioctls(read.counts) - ioctls(bare.counts)) / size;
  // For 32768 bytes the limit comes to 2539520 ioctls.
  EXPECT_LE(per_byte, 77.5);
  std::printf("Y of a whole 27256: %.2f ioctls per ROM byte beyond start-up\n", per_byte);
}

// The trace of a run in `dir`, and its screen.
std::string trace_of(const TempCwd& dir) {
  // A trace that cannot be opened gives an empty string, so a caller comparing two traces must
  // also check that there is something in them.
  std::ifstream in(dir.path() + "/trace.txt");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ParportEndToEnd, APcWithoutCom1WritesAndVerifiesAsThePcAtWithIt) {
  std::string image(0x2000, '\0');
  // The factor 13 is odd, so any 256 addresses in a row hold all 256 byte values.
  for (size_t a = 0; a < image.size(); ++a) image[a] = static_cast<char>(a * 13 + 5);
  TempCwd on_parport;
  write_file("img.bin", image);
  std::vector<std::string> env = parport_standin_env();
  for (const char* e : {"ZEK_SIM=com1=0,chip=2764A", "ZEK_TRACE=trace.txt", "ZEK_CONSOLE=utf-8"}) env.emplace_back(e);
  int code = -1;
  std::string screen = run_piped(on_parport.path(), {"img.bin", "0", "64A"}, "W\rV\rQ\r", &code, env);
  EXPECT_EQ(code, 0) << screen;
  EXPECT_NE(screen.find("  Linux shows no COM1 (/sys/class/tty/ttyS0/port); with its printer port this PC is a "
                        "PC/AT.\r\n  DOS/V LPT1   Port address : data:0378 status:0379 ctrl:037A\r\n"),
            std::string::npos)
      << screen;
  // The first OK belongs to W. The search for V's starts one character later, or it would find the
  // same one again.
  size_t write_ok = screen.find(" # OK.");
  ASSERT_NE(write_ok, std::string::npos) << screen;
  EXPECT_NE(screen.find(" # OK.", write_ok + 1), std::string::npos) << "V passes too: " << screen;

  TempCwd on_sim;
  write_file("img.bin", image);
  std::string sim_screen = run_piped(on_sim.path(), {"img.bin", "0", "64A"}, "W\rV\rQ\r", &code,
                                     {"ZEK_SIM=chip=2764A", "ZEK_TRACE=trace.txt", "ZEK_CONSOLE=utf-8"});
  EXPECT_EQ(code, 0) << sim_screen;
  std::string trace = trace_of(on_parport);
  // Two empty traces would be equal, so the length, more than 24576 characters, is checked before
  // the comparison.
  EXPECT_GT(trace.size(), 0x2000u * 3) << "a command byte for each ROM byte at least";
  // Compared as a bool, so that a difference does not print both long traces.
  EXPECT_TRUE(trace == trace_of(on_sim)) << "the same command bytes in the same order";

  // The simulated PC keeps the system's rule: no COM1, an unknown host.
  std::string unknown = run_piped(on_sim.path(), {}, "Q\r", &code, {"ZEK_SIM=com1=0", "ZEK_CONSOLE=utf-8"});
  EXPECT_EQ(code, 1);
  EXPECT_NE(unknown.find("Err:使用機種が不明です｡\r\n"), std::string::npos) << unknown;
}

TEST(ParportEndToEnd, APortWithoutBaseIsChosenAndReachedThroughItsDevice) {
  TempCwd dir;
  std::vector<std::string> env = parport_standin_env("no-base=1");
  // Both ports exist and the board is on the second. no-base=1 makes /proc give 0 as the base of
  // parport1, while Kernel still counts the port as present because its ZEK_SIM address is not 0.
  for (const char* e : {"ZEK_SIM=lpt=378,278,port=lpt2", "ZEK_CONSOLE=utf-8"}) env.emplace_back(e);
  int code = -1;
  std::string screen = run_piped(dir.path(), {"/LPT2"}, "Y\rQ\r", &code, env);
  EXPECT_EQ(code, 0) << screen;
  // A port at 378 shows 0378, 0379 and 037A here. Without a base the three registers still have
  // three different numbers in a row, FFFC to FFFE.
  EXPECT_NE(screen.find("  DOS/V LPT2   Port address : data:FFFC status:FFFD ctrl:FFFE\r\n"), std::string::npos)
      << screen;
  // The read succeeds, so the accesses reached the board through /dev/parport1 although no base
  // was known.
  EXPECT_NE(screen.find(" # OK."), std::string::npos) << screen;
}

}  // namespace
}  // namespace zek::test
