// The ROM commands of the built program on the simulated bench: every chip
// with each of its types written, verified, read back and written again, the
// blank check and the split modes, W stopped by a key, and the chip's image
// file holding what was written however the program ends.
//
// Each test runs twice: on the simulated PC, and on ZEK_MACHINE=parport
// through the kernel stand-in with the same simulated board and chip behind
// the port. On the parport path every session also runs on the simulated PC,
// and the two traces of command bytes must be identical.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "ppdev_standin/standin_env.h"
#include "support/pty_session.h"
#include "support/temp_dir.h"

namespace zek::test {
namespace {

using namespace std::chrono_literals;

// Where the built program runs.
struct Machine {
  const char* name;
  bool parport;
  // The session's environment entries, with those of the machine.
  std::vector<std::string> env(std::vector<std::string> entries) const {
    if (parport)
      for (const std::string& e : parport_standin_env()) entries.push_back(e);
    return entries;
  }
};
const Machine simulated_pc{"sim", false};
const Machine parport_path{"parport", true};

// The traces of a session's runs, in order. A run stopped on the way (by a
// key or a signal) is the same as another up to where either stopped, and
// both end with the same power-off.
struct Traces {
  std::vector<std::string> runs;
  std::vector<bool> stopped;
  void add(bool was_stopped = false) {
    runs.push_back(read_file("trace.txt"));
    stopped.push_back(was_stopped);
  }
};

using Session = std::function<void(const Machine&, Traces&)>;

// Where two traces first differ, with a few lines of each from there.
std::string first_difference(const std::string& a, const std::string& b) {
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  size_t line_start = a.rfind('\n', at == 0 ? 0 : at - 1);
  line_start = line_start == std::string::npos ? 0 : line_start + 1;
  size_t line = 1;
  for (size_t i = 0; i < line_start; ++i) line += a[i] == '\n';
  return "line " + std::to_string(line) + " of " + std::to_string(a.size() / 3) + " and " +
         std::to_string(b.size() / 3) + ": parport [" + a.substr(line_start, 30) + "] sim [" + b.substr(line_start, 30) +
         "]";
}

// The bytes that power the socket off at the end of a ROM command.
const std::string power_off = "20\n30\n8C\n8A\n8E\n";
// The line that starts a run of the board's timer.
const std::string timer_start = "\n60\n";

void expect_same_traces(const Traces& parport, const Traces& sim) {
  ASSERT_EQ(parport.runs.size(), sim.runs.size());
  for (size_t i = 0; i < parport.runs.size(); ++i) {
    const std::string& p = parport.runs[i];
    const std::string& s = sim.runs[i];
    if (!parport.stopped[i]) {
      EXPECT_TRUE(p == s) << "run " << i << ": " << first_difference(p, s);
      continue;
    }
    // Up to the last power-off each stopped somewhere in the same sequence;
    // from there on both are the same.
    size_t p_off = p.rfind(power_off);
    size_t s_off = s.rfind(power_off);
    ASSERT_NE(p_off, std::string::npos) << "run " << i;
    ASSERT_NE(s_off, std::string::npos) << "run " << i;
    EXPECT_EQ(p.substr(p_off), s.substr(s_off)) << "run " << i;
    // A signal cuts a pulse short after any of its timer runs, so the run
    // that stopped first is the other's up to the last timer run it started.
    const std::string& first = p_off <= s_off ? p : s;
    size_t common = std::min(p_off, s_off);
    size_t last_run = common < timer_start.size() ? std::string::npos : first.rfind(timer_start, common - timer_start.size());
    if (last_run != std::string::npos) common = last_run + timer_start.size();
    EXPECT_TRUE(p.compare(0, common, s, 0, common) == 0) << "run " << i << ": " << first_difference(p, s);
  }
}

// Runs the session on the machine; on the parport path also on the simulated
// PC, and compares the traces.
void on_bench(const Machine& machine, const Session& session) {
  Traces here;
  session(machine, here);
  if (!machine.parport || testing::Test::HasFatalFailure()) return;
  Traces sim;
  session(simulated_pc, sim);
  expect_same_traces(here, sim);
}

class RomEndToEnd : public testing::TestWithParam<Machine> {
 protected:
  void on_bench(const Session& session) { zek::test::on_bench(GetParam(), session); }
};

// Each simulated chip with a type of the catalogue that programs it.
struct ChipRun {
  const char* chip;  // ZEK_SIM chip=
  const char* type;  // the ROM type's name
  uint32_t size;
  const char* ems;  // a buffer switch for room to read the ROM into a second area, or ""
};

const ChipRun chip_runs[] = {
    {"2732", "N32", 0x1000, ""},      {"2732", "32", 0x1000, ""},     {"2732A", "N32A", 0x1000, ""},
    {"2732A", "32A", 0x1000, ""},     {"2764", "64", 0x2000, ""},     {"2764A", "64A", 0x2000, ""},
    {"27128", "128", 0x4000, ""},     {"27128A", "128A", 0x4000, ""}, {"27256", "256", 0x8000, ""},
    {"27512", "512", 0x10000, ""},    {"27101", "101", 0x20000, ""},  {"27201", "201", 0x40000, ""},
    {"27401", "401", 0x80000, "/E2"}, {"27801", "801", 0x100000, "/E18"},
};

// A range of a chip's ROM addresses, first to last. The largest chips take
// more than one, each of at most 256 KB, so that their parts run side by side
// as cases of their own; together the parts of a chip cover all of it.
struct ChipPart {
  ChipRun run;
  uint32_t first;
  uint32_t last;
  bool whole() const { return first == 0 && last == run.size - 1; }
};

constexpr uint32_t part_size_max = 0x40000;

std::vector<ChipPart> chip_parts() {
  std::vector<ChipPart> parts;
  for (const ChipRun& c : chip_runs)
    for (uint32_t first = 0; first < c.size; first += part_size_max)
      parts.push_back({c, first, std::min(c.size, first + part_size_max) - 1});
  return parts;
}

// The parts the real-port path runs. Under the sanitizers, where every
// ioctl of the stand-in costs many times more, it takes the first part of
// each chip: the later parts of the largest chips run the same code on
// other addresses, which the plain build covers on both machines and the
// sanitizers' build on the simulated PC.
std::vector<ChipPart> parport_parts() {
  std::vector<ChipPart> parts = chip_parts();
#ifdef ZEK_SANITIZED
  std::erase_if(parts, [](const ChipPart& p) { return p.first != 0; });
#endif
  return parts;
}

std::string hex(uint32_t v, int digits = 0) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, v);
  return text;
}

// How a parameter shows in the test list, and so in ctest's names.
void PrintTo(const Machine& m, std::ostream* os) { *os << m.name; }
void PrintTo(const ChipPart& p, std::ostream* os) {
  *os << p.run.chip << " as " << p.run.type;
  if (!p.whole()) *os << ", " << hex(p.first, 6) << "-" << hex(p.last, 6);
}

// An image with every byte value, some bytes left erased.
std::string image_bytes(uint32_t size) {
  std::string bytes(size, '\0');
  uint32_t x = size;
  for (uint32_t a = 0; a < size; ++a) {
    x = x * 1103515245u + 12345u;
    bytes[a] = static_cast<char>(a % 7 == 0 ? 0xFF : x >> 16);
  }
  return bytes;
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Sends a command's keys and waits for its closing text and the next prompt.
void command(PtySession& s, const std::string& keys, const std::string& closing, const char* what) {
  s.send(keys);
  ASSERT_TRUE(s.wait_for(closing, 300s)) << what << ": " << keys << "\n" << s.screen().substr(s.screen().size() > 2000 ? s.screen().size() - 2000 : 0);
  ASSERT_TRUE(s.wait_for("v)=", 10s)) << what;
}

std::vector<std::string> sim_env(const ChipRun& c) {
  return {std::string("ZEK_SIM=chip=") + c.chip + ",image=chip.bin", "ZEK_TRACE=trace.txt"};
}

// The range line of the part's addresses in the block that starts at
// block: its first value alone when the part runs to the end of the chip,
// which the range prompt takes to the end of the block.
std::string block_range(uint32_t block, const ChipPart& p) {
  return hex(block + p.first) + (p.last == p.run.size - 1 ? "" : "," + hex(block + p.last));
}

// One case for each part of each chip with each of its types on each
// machine, so that they run side by side. The part's bytes of the image are
// loaded at its first address: W and V take the loaded range.
class RomEndToEndEveryChip : public testing::TestWithParam<std::tuple<Machine, ChipPart>> {};

TEST_P(RomEndToEndEveryChip, WithEachOfItsTypes) {
  const ChipPart& p = std::get<1>(GetParam());
  const ChipRun& c = p.run;
  on_bench(std::get<0>(GetParam()), [&p, &c](const Machine& m, Traces& traces) {
    const std::string what = testing::PrintToString(p) + " on " + m.name;
    TempCwd dir;
    const std::string image = image_bytes(c.size);
    write_file("img.bin", image.substr(p.first, p.last - p.first + 1));
    std::vector<std::string> args = {"img.bin", hex(p.first), c.type};
    if (*c.ems) args.emplace_back(c.ems);
    PtySession s(dir.path(), args, m.env(sim_env(c)));
    ASSERT_TRUE(s.wait_for(hex(p.first, 6) + "-" + hex(p.last, 6))) << what << s.screen();
    ASSERT_TRUE(s.wait_for("v)=")) << what;

    // W on the loaded range, then V of the same.
    command(s, "W\r", " # OK.\a\r\n", what.c_str());
    EXPECT_EQ(count(s.screen(), " (max 0 pulse) "), 0u) << what;
    command(s, "V\r", " # OK.\a\r\n", what.c_str());
    // Y into the next block, then C of the two areas: no difference line.
    command(s, "Y" + block_range(c.size, p) + "\r", " # OK.\a\r\n", what.c_str());
    const std::string compared = hex(p.first) + "," + hex(p.last) + "," + hex(c.size + p.first);
    s.send("C" + compared + "\r");
    ASSERT_TRUE(s.wait_for("=" + compared + "\r\n", 60s)) << what;
    ASSERT_TRUE(s.wait_for("v)=", 60s)) << what;
    std::string after_compare = s.screen().substr(s.screen().rfind("," + hex(c.size + p.first) + "\r\n"));
    EXPECT_EQ(after_compare.find(" / "), std::string::npos) << what << after_compare;
    // Written again, nothing needs a pulse.
    command(s, "W" + block_range(0, p) + "\r", " (max 0 pulse) # OK.\a\r\n", what.c_str());
    s.send("Q\r");
    EXPECT_EQ(s.wait_exit(60s), 0) << what;

    EXPECT_EQ(s.screen().find("sim:"), std::string::npos) << what << s.screen();
    // The part holds its bytes of the image, the rest of the chip is erased.
    std::string chip(c.size, '\xFF');
    chip.replace(p.first, p.last - p.first + 1, image, p.first, p.last - p.first + 1);
    EXPECT_TRUE(read_file("chip.bin") == chip) << what;
    // Four ROM commands, each ending with the power-off bytes; the exit resets the board.
    std::string trace = read_file("trace.txt");
    EXPECT_EQ(count(trace, "8C\n8A\n8E\n"), 4u) << what;
    EXPECT_EQ(trace.substr(trace.size() - 3), "E0\n") << what;
    traces.add();
  });
}

std::string part_case_name(const testing::TestParamInfo<std::tuple<Machine, ChipPart>>& p) {
  const ChipPart& part = std::get<1>(p.param);
  return std::string(std::get<0>(p.param).name) + "_" + part.run.chip + "_as_" + part.run.type +
         (part.whole() ? "" : "_from_" + hex(part.first, 6));
}

INSTANTIATE_TEST_SUITE_P(Machines, RomEndToEndEveryChip,
                         testing::Combine(testing::Values(simulated_pc), testing::ValuesIn(chip_parts())),
                         part_case_name);
INSTANTIATE_TEST_SUITE_P(RealPort, RomEndToEndEveryChip,
                         testing::Combine(testing::Values(parport_path), testing::ValuesIn(parport_parts())),
                         part_case_name);

TEST_P(RomEndToEnd, TheChipKeepsWhatWasWrittenHoweverTheProgramEnds) {
  const ChipRun& c = chip_runs[9];  // 27512
  const std::string image = image_bytes(c.size);

  // The end of the input after W.
  on_bench([&](const Machine& m, Traces& traces) {
    TempCwd dir;
    write_file("img.bin", image);
    int code = -1;
    std::string out = run_piped(dir.path(), {"img.bin", "0", c.type}, "W\r", &code, m.env(sim_env(c)));
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find(" # OK."), std::string::npos) << out;
    EXPECT_TRUE(read_file("chip.bin") == image);
    traces.add();
    // The next run reads the same chip back.
    std::string again = run_piped(dir.path(), {"img.bin", "0", c.type}, "V\r", &code, m.env(sim_env(c)));
    EXPECT_NE(again.find(" # OK."), std::string::npos) << again;
    traces.add();
  });
  // SIGTERM in the middle of W of a whole 27801: the bytes programmed so far are in the file.
  on_bench([&](const Machine& m, Traces& traces) {
    const ChipRun& big = chip_runs[13];
    const std::string big_image = image_bytes(big.size);
    TempCwd dir;
    write_file("img.bin", big_image);
    PtySession s(dir.path(), {"img.bin", "0", big.type, "/E2"}, m.env(sim_env(big)));
    ASSERT_TRUE(s.wait_for("v)=")) << s.screen();
    s.send("W\r");
    ASSERT_TRUE(s.wait_for("\r004000", 120s)) << s.screen();
    s.signal(SIGTERM);
    EXPECT_EQ(s.wait_exit(30s), 128 + SIGTERM);
    std::string chip = read_file("chip.bin");
    ASSERT_EQ(chip.size(), big_image.size());
    EXPECT_TRUE(chip.substr(0, 0x4000) == big_image.substr(0, 0x4000));
    EXPECT_FALSE(chip == big_image);  // it stopped before the end
    std::string trace = read_file("trace.txt");
    EXPECT_EQ(trace.substr(trace.size() - 3), "E0\n");
    traces.add(true);
  });
}

TEST_P(RomEndToEnd, BlankCheckSplitModesAndAKeyDuringW) {
  const ChipRun& c = chip_runs[4];  // 2764
  const std::string image = image_bytes(c.size);
  on_bench([&](const Machine& m, Traces& traces) {
    TempCwd dir;
    write_file("img.bin", image);
    PtySession s(dir.path(), {"img.bin", "0", c.type}, m.env(sim_env(c)));
    ASSERT_TRUE(s.wait_for("v)=")) << s.screen();
    const std::string what = std::string("split modes on ") + m.name;
    // An erased chip is blank; the even bytes of the image go to its first half.
    command(s, "Z\r", "001FFF # OK.\a\r\n", what.c_str());
    command(s, "W0,FFF/0\r", " pulse) # OK.\a\r\n", what.c_str());
    command(s, "V0,FFF/0\r", "000FFF # OK.\a\r\n", what.c_str());
    // Read back into the odd bytes of the next block: the same bytes there.
    command(s, "Y2000,2FFF/1\r", "002FFF # OK.\a\r\n", what.c_str());
    s.send("C2001,2FFF\r");
    // Now the chip holds bytes: one line for each that is not FF.
    command(s, "Z\r", "001FFF # NG. ????\a\r\n", what.c_str());
    s.send("Q\r");
    EXPECT_EQ(s.wait_exit(60s), 0) << what;
    std::string chip = read_file("chip.bin");
    for (uint32_t a = 0; a < 0x800; ++a) ASSERT_EQ(chip[a], image[2 * a]) << what << " at " << a;
    EXPECT_EQ(chip.substr(0x800), std::string(0x1800, '\xFF')) << what;
    traces.add();
  });
  // A key during W stops it after the current byte, with the socket powered
  // off. The chip is the largest, so that the rest of the W lasts seconds
  // and the key comes during it however late a loaded machine types it.
  on_bench([&](const Machine& m, Traces& traces) {
    const ChipRun& big = chip_runs[13];
    const std::string big_image = image_bytes(big.size);
    TempCwd dir;
    write_file("img.bin", big_image);
    PtySession s(dir.path(), {"img.bin", "0", big.type, big.ems}, m.env(sim_env(big)));
    ASSERT_TRUE(s.wait_for("v)=")) << s.screen();
    s.send("W\r");
    ASSERT_TRUE(s.wait_for("\r000400", 60s)) << s.screen();
    s.send(" ");
    ASSERT_TRUE(s.wait_for("--- break.", 60s)) << s.screen();
    ASSERT_TRUE(s.wait_for("v)=")) << s.screen();
    s.send("Q\r");
    EXPECT_EQ(s.wait_exit(60s), 0);
    std::string chip = read_file("chip.bin");
    EXPECT_TRUE(chip.substr(0, 0x400) == big_image.substr(0, 0x400));
    EXPECT_FALSE(chip == big_image);
    traces.add(true);
  });
}

TEST_P(RomEndToEnd, WhatTheUserSeesWhenTheSocketDoesNotHoldTheSelectedChip) {
  struct Case {
    const char* sim;
    const char* type;
    const char* w_result;  // the end of W's output
    bool violation;
  };
  const Case cases[] = {
      // An empty socket: the first byte that is not FF fails after ten pulses.
      {"chip=none", "256", "\r000000:12 => FF\r\n# NG. ????\a\r\n", false},
      // A 27256 driven as a 2764: 21 V on a 14 V part damages it; nothing programs.
      {"chip=27256", "64", "\r000000:12 => FF\r\n# NG. ????\a\r\n", true},
  };
  on_bench([&](const Machine& m, Traces& traces) {
    for (const Case& c : cases) {
      TempCwd dir;
      write_file("img.bin", std::string(16, '\x12'));
      PtySession s(dir.path(), {"img.bin", "0", c.type},
                   m.env({std::string("ZEK_SIM=") + c.sim, "ZEK_TRACE=trace.txt"}));
      ASSERT_TRUE(s.wait_for("v)=")) << s.screen();
      // Reading works whatever the chip (an empty socket reads FF), into an area beside the image.
      s.send("Y10,1F\r");
      ASSERT_TRUE(s.wait_for("00001F # OK.\a\r\n", 60s)) << s.screen();
      ASSERT_TRUE(s.wait_for("v)=")) << s.screen();
      s.send("W0,F\r");
      ASSERT_TRUE(s.wait_for(c.w_result, 60s)) << c.sim << s.screen();
      ASSERT_TRUE(s.wait_for("v)=")) << s.screen();
      s.send("Q\r");
      EXPECT_EQ(s.wait_exit(), 0);
      EXPECT_EQ(s.screen().find("sim:") != std::string::npos, c.violation) << c.sim << m.name << s.screen();
      traces.add();
    }
  });
}

INSTANTIATE_TEST_SUITE_P(Machines, RomEndToEnd, testing::Values(simulated_pc, parport_path),
                         [](const testing::TestParamInfo<Machine>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace zek::test
