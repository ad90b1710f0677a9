// Dumps the whole 896 KB buffer with D, keys from a pipe and the screen to a
// pipe, and times zek's whole process beside hexdump -C and xxd of the same
// bytes. The image is random, so no dumper can shorten repeated lines, and
// zek loads it at start-up as a binary file.
//
//   dump_bench ZEK [RUNS]
//
// Prints the best and the median wall time of each, and checks that zek's
// dump shows every byte of the image at its address.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "process_run.h"

namespace {

constexpr size_t image_bytes = 896 * 1024;

using Run = zek::bench::ProcessRun;

Run run(const std::vector<std::string>& argv, const std::string& dir, const std::string& keys, bool keep) {
  Run r = zek::bench::run_process(argv, dir, keys, keep);
  if (r.output_bytes == 0) {
    std::fprintf(stderr, "%s wrote nothing\n", argv[0].c_str());
    std::exit(1);
  }
  return r;
}

// Every data line of the dump, "AAAAAA  hh hh ...", against the image.
bool dump_matches(const std::string& screen, const std::vector<unsigned char>& image) {
  size_t seen = 0;
  size_t pos = 0;
  while (pos < screen.size()) {
    size_t eol = screen.find('\n', pos);
    if (eol == std::string::npos) eol = screen.size();
    std::string line = screen.substr(pos, eol - pos);
    pos = eol + 1;
    if (line.size() < 7 + 16 * 3 || line[6] != ' ' || !std::isxdigit(static_cast<unsigned char>(line[0]))) continue;
    unsigned long address = std::strtoul(line.substr(0, 6).c_str(), nullptr, 16);
    for (size_t i = 0; i < 16; ++i) {
      unsigned long byte = std::strtoul(line.substr(8 + 3 * i, 2).c_str(), nullptr, 16);
      if (address + i >= image.size() || image[address + i] != byte) return false;
    }
    seen += 16;
  }
  return seen == image.size();
}

struct Figures {
  double best;
  double median;
  double cpu;
};

Figures summarise(std::vector<Run>& runs) {
  std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.wall < b.wall; });
  return Figures{.best = runs.front().wall, .median = runs[runs.size() / 2].wall, .cpu = runs.front().cpu};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: dump_bench ZEK [RUNS]\n");
    return 2;
  }
  std::string zek = argv[1];
  if (zek.find('/') != std::string::npos && zek[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) != nullptr) zek = std::string(cwd) + "/" + zek;
  }
  int count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 11;

  char dir_pattern[] = "/tmp/zek-dump-bench-XXXXXX";
  std::string dir = mkdtemp(dir_pattern);
  std::vector<unsigned char> image(image_bytes);
  std::mt19937 random(20020821);
  for (auto& b : image) b = static_cast<unsigned char>(random());
  std::string image_path = dir + "/IMAGE.BIN";
  FILE* f = std::fopen(image_path.c_str(), "wb");
  if (f == nullptr || std::fwrite(image.data(), 1, image.size(), f) != image.size() || std::fclose(f) != 0) {
    std::perror(image_path.c_str());
    return 1;
  }

  const std::string keys = "D0,DFFFF\r";
  Run check = run({zek, "IMAGE.BIN"}, dir, keys, true);
  if (!dump_matches(check.output, image)) {
    std::fprintf(stderr, "zek's dump does not show the image\n");
    return 1;
  }

  struct Tool {
    const char* name;
    std::vector<std::string> argv;
    std::string keys;
    std::vector<Run> runs;
  };
  std::vector<Tool> tools = {
      {.name = "zek D 0,DFFFF", .argv = {zek, "IMAGE.BIN"}, .keys = keys, .runs = {}},
      {.name = "hexdump -C", .argv = {"hexdump", "-C", "IMAGE.BIN"}, .keys = "", .runs = {}},
      {.name = "xxd", .argv = {"xxd", "IMAGE.BIN"}, .keys = "", .runs = {}},
  };
  // Interleaved, so that a busy moment of the machine touches all alike.
  for (int i = 0; i < count; ++i)
    for (Tool& t : tools) t.runs.push_back(run(t.argv, dir, t.keys, false));

  std::printf("whole-process time, 896 KB random image to a pipe, %d runs each\n", count);
  std::printf("%-16s %10s %10s %10s\n", "", "best s", "median s", "cpu s");
  for (Tool& t : tools) {
    Figures fig = summarise(t.runs);
    std::printf("%-16s %10.4f %10.4f %10.4f\n", t.name, fig.best, fig.median, fig.cpu);
  }
  unlink(image_path.c_str());
  rmdir(dir.c_str());
  return 0;
}
