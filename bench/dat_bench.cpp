// Names a ROM image from big DAT files, as the identification does: a
// generated XML datafile and a generated text DAT of MB megabytes each
// (default 200), the image's ROM listed near their ends among random ones,
// some of them with the image's size:
//
//   dat_bench [MB] [DIR]
//
// The DATs are written into DIR (default the temporary directory) and
// removed after. For each it prints the CPU seconds the identification took,
// its rate, and the peak memory of the whole process, which stays near its
// size before the reads whatever the DATs' size. Ends with status 1 when the
// image was not named from each, or the peak grew by more than 16 MB.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "files/dat/identify.h"

namespace {

long peak_kb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

std::string hex(uint32_t v, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*x", digits, static_cast<unsigned>(v));
  return text;
}

// A DAT of about `bytes`: sets of four ROMs with random checksums, sizes
// from 4 KB to 1 MB, the image's own ROM in the last set.
void write_dat(const std::string& path, bool xml, uint64_t bytes, const zek::Checksums& image, uint64_t image_size) {
  std::ofstream out(path, std::ios::binary);
  std::mt19937_64 gen(42);
  if (xml)
    out << "<?xml version=\"1.0\"?>\n<datafile>\n\t<header>\n\t\t<name>Generated</name>\n\t</header>\n";
  else
    out << "clrmamepro (\n\tname \"Generated\"\n)\n\n";
  std::string sha;
  uint64_t set = 0;
  auto rom = [&](const std::string& name, uint64_t size, uint32_t crc, const std::string& sha1) {
    if (xml)
      out << "\t\t<rom name=\"" << name << "\" size=\"" << size << "\" crc=\"" << hex(crc, 8) << "\" sha1=\"" << sha1
          << "\"/>\n";
    else
      out << "\trom ( name " << name << " size " << size << " crc " << hex(crc, 8) << " sha1 " << sha1 << " )\n";
  };
  for (;;) {
    const bool last = static_cast<uint64_t>(out.tellp()) >= bytes;
    const std::string name = "set" + std::to_string(set++);
    if (xml)
      out << "\t<game name=\"" << name << "\">\n\t\t<description>Generated set " << set << "</description>\n";
    else
      out << "game (\n\tname " << name << "\n\tdescription \"Generated set " << set << "\"\n";
    for (int r = 0; r < 4; ++r) {
      sha.clear();
      for (int k = 0; k < 5; ++k) sha += hex(static_cast<uint32_t>(gen()), 8);
      rom(name + "_" + std::to_string(r) + ".bin", r == 0 ? image_size : uint64_t{4096} << (gen() % 9),
          static_cast<uint32_t>(gen()), sha);
    }
    if (last) rom("the_image.bin", image_size, image.crc32, zek::sha1_text(image.sha1));
    out << (xml ? "\t</game>\n" : ")\n");
    if (last) break;
  }
  if (xml) out << "</datafile>\n";
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t mb = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200;
  const std::string dir = argc > 2 ? argv[2] : std::filesystem::temp_directory_path().string();
  std::vector<uint8_t> image(32768);
  std::mt19937 gen(7);
  for (uint8_t& b : image) b = static_cast<uint8_t>(gen());
  const zek::Checksums sums = zek::checksums_of(image);
  const std::vector<zek::IdentifyImage> images = {{.name = "image.bin", .bytes = image}};
  bool ok = true;
  for (const bool xml : {true, false}) {
    const std::string path = dir + (xml ? "/zek-bench.xml" : "/zek-bench.dat");
    write_dat(path, xml, mb << 20, sums, image.size());
    const double mib = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
    const long before_kb = peak_kb();
    const double start = cpu_seconds();
    const std::vector<std::string> dats = {path};
    const zek::Identification id = zek::identify(images, dats);
    const double cpu = cpu_seconds() - start;
    const long after_kb = peak_kb();
    std::filesystem::remove(path);
    const bool named = id.errors.empty() && id.all_matched() && id.images[0].lookups[0].matches.size() == 1 &&
                       id.images[0].lookups[0].matches[0].sha1_confirmed;
    std::printf("%-12s %7.1f MiB  %6.2f s CPU  %6.1f MiB/s  peak %ld KB (%+ld KB)%s\n",
                xml ? "XML datafile" : "text DAT", mib, cpu, mib / cpu, after_kb, after_kb - before_kb,
                named ? "" : "  NOT NAMED");
    if (!named || after_kb - before_kb > 16 * 1024) ok = false;
  }
  return ok ? 0 : 1;
}
