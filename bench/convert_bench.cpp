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

namespace {

constexpr size_t image_bytes = 1 << 20;
constexpr long buffer_kb = 896 + 128;  // the main block and /E2
constexpr long memory_margin_kb = 8 * 1024;

struct Run {
  double wall = 0;      // seconds
  long peak_kb = 0;     // the child's largest resident set
};

// Runs argv in dir with keys on standard input and its output discarded.
Run run(const std::vector<std::string>& argv, const std::string& dir, const std::string& keys) {
  int in[2];
  if (pipe(in) != 0) {
    std::perror("pipe");
    std::exit(1);
  }
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    close(in[0]);
    close(in[1]);
    if (chdir(dir.c_str()) != 0) _exit(127);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(in[0]);
  if (!keys.empty() && write(in[1], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
    std::perror("write");
  close(in[1]);
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  Run r;
  r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.peak_kb = usage.ru_maxrss;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s ended with status %d\n", argv[0].c_str(), status);
    std::exit(1);
  }
  return r;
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
    srec_runs.push_back(Run{.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                            .peak_kb = std::max(a.peak_kb, b.peak_kb)});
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
