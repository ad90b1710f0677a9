// Converts a 1 MiB image from Intel HEX to S3 records and to binary, once
// through zek itself and once with srec_cat, side by side:
//
//   convert_bench ZEK [RUNS]
//
// zek runs on the simulated board with its keys from a pipe: R the HEX file,
// P it as .S37, P it as .BIN, Q and Return. srec_cat runs twice, once for each
// output. The whole-process wall times (best and median of RUNS, default 5)
// and zek's peak memory are printed; every output is checked against the
// image with srec_cmp. Ends with status 1 when zek is slower than srec_cat,
// its peak memory passes the buffer plus 8 MB, or an output is wrong.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "process_run.h"

namespace {

constexpr size_t image_bytes = 1 << 20;
constexpr long buffer_kb = 896 + 128;  // the main block and /E2
constexpr long memory_margin_kb = 8 * 1024;

using Run = zek::bench::ProcessRun;

// Runs argv in dir with keys on standard input; its output is not kept.
Run run(const std::vector<std::string>& argv, const std::string& dir, const std::string& keys) {
  return zek::bench::run_process(argv, dir, keys, false);
}

bool shell(const std::string& command) { return std::system(command.c_str()) == 0; }

struct Figures {
  double best = 0;
  double median = 0;
  long peak_kb = 0;
};

Figures summarise(std::vector<Run> runs) {
  std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.wall < b.wall; });
  Figures f{.best = runs.front().wall, .median = runs[runs.size() / 2].wall, .peak_kb = 0};
  for (const Run& r : runs) f.peak_kb = std::max(f.peak_kb, r.peak_kb);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: convert_bench ZEK [RUNS]\n");
    return 2;
  }
  std::string zek = argv[1];
  if (zek.find('/') != std::string::npos && zek[0] != '/') zek = std::string(getcwd(nullptr, 0)) + "/" + zek;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

  char pattern[] = "/tmp/zek-convert-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  {
    std::mt19937 gen(2002);
    std::string image(image_bytes, '\0');
    for (char& c : image) c = static_cast<char>(gen());
    std::ofstream(dir + "/image.bin", std::ios::binary) << image;
  }
  // Extended segment addresses, as zek writes them and reads them.
  if (!shell("cd " + dir + " && srec_cat image.bin -binary -o image.hex -intel --address-length=3 -obs=32")) {
    std::fprintf(stderr, "srec_cat is needed (tools/setup installs it)\n");
    return 1;
  }

  const std::string keys = "Rimage.hex\rPzek.s37 0 FFFFF\rPzek.bin 0 FFFFF\rQ\r";
  std::vector<Run> zek_runs;
  std::vector<Run> srec_runs;
  for (int i = 0; i < runs; ++i) {
    // Each run writes its own outputs; the last ones are checked.
    for (const char* out : {"/zek.s37", "/zek.bin", "/srec.s37", "/srec.bin"}) unlink((dir + out).c_str());
    zek_runs.push_back(run({zek, "/E2"}, dir, keys));
    auto start = std::chrono::steady_clock::now();
    Run a = run({"srec_cat", "image.hex", "-intel", "-o", "srec.s37", "-motorola", "-address-length=4"}, dir, "");
    Run b = run({"srec_cat", "image.hex", "-intel", "-o", "srec.bin", "-binary"}, dir, "");
    Run both;
    both.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    both.peak_kb = std::max(a.peak_kb, b.peak_kb);
    srec_runs.push_back(both);
  }

  bool right = true;
  for (const char* check : {"cmp -s zek.bin image.bin", "cmp -s srec.bin image.bin",
                            "srec_cmp zek.s37 -motorola image.bin -binary 2>/dev/null",
                            "srec_cmp srec.s37 -motorola image.bin -binary 2>/dev/null"}) {
    if (!shell("cd " + dir + " && " + check)) {
      std::fprintf(stderr, "wrong output: %s\n", check);
      right = false;
    }
  }
  shell("rm -rf " + dir);

  Figures z = summarise(zek_runs);
  Figures s = summarise(srec_runs);
  std::printf("1 MiB image, Intel HEX to S3 records and to binary, %d runs\n", runs);
  std::printf("  %-34s best %7.1f ms  median %7.1f ms  peak %6ld KB\n", "zek (R, P .S37, P .BIN, Q)", z.best * 1e3,
              z.median * 1e3, z.peak_kb);
  std::printf("  %-34s best %7.1f ms  median %7.1f ms  peak %6ld KB\n", "srec_cat (two runs)", s.best * 1e3,
              s.median * 1e3, s.peak_kb);
  std::printf("  zek / srec_cat (median): %.2f\n", z.median / s.median);

  bool ok = right;
  if (z.median > s.median) {
    std::printf("  zek is slower than srec_cat\n");
    ok = false;
  }
  if (z.peak_kb > buffer_kb + memory_margin_kb) {
    std::printf("  zek's peak memory passes the buffer (%ld KB) plus %ld KB\n", buffer_kb, memory_margin_kb);
    ok = false;
  }
  return ok ? 0 : 1;
}
