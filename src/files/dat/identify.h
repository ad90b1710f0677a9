// Naming ROM images from DAT files: each image looked up by its size and
// CRC32, confirmed by SHA-1 where the DAT lists one, against every DAT
// given. The DATs are read one after another in a single pass each, and of
// what they list only the ROMs whose size and CRC32 an image has are kept,
// so the memory an identification takes grows with its matches, not with
// the DATs. A DAT that cannot be read or is malformed is named with its
// line, its ROMs left out, and the others still used.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "files/checksums.h"
#include "files/dat/dat_reader.h"

namespace zek {

// An image to name: what the results call it, its bytes, and the smaller
// sizes it is also looked up at, its first bytes as a chip of that size
// (the period its shape shows).
struct IdentifyImage {
  std::string name;
  std::span<const uint8_t> bytes;
  std::vector<uint32_t> also_sizes{};
};

// A ROM of a DAT that an image is.
struct DatMatch {
  size_t dat = 0;               // index into Identification::dats
  std::string set;              // the game, machine or software
  std::string rom;              // the ROM's name
  bool sha1_confirmed = false;  // the DAT lists a SHA-1, and it is the image's

  bool operator==(const DatMatch&) const = default;
};

// One look-up of an image: at its whole size, or at a smaller one.
struct ImageLookup {
  uint64_t size = 0;
  Checksums sums;
  std::vector<DatMatch> matches;  // in the order of the DATs, then as each lists them
};

struct ImageResult {
  std::string name;
  std::vector<ImageLookup> lookups{};  // the whole size first
  // Whether a look-up of the image found it.
  bool matched() const;
};

struct DatSource {
  std::string path;
  std::string name;  // as the DAT names itself; its file name without
  DatFormat format = DatFormat::datafile;
  bool used = false;  // read to its end
};

struct Identification {
  std::vector<DatSource> dats;
  std::vector<ImageResult> images;
  std::vector<DatError> errors;  // the DATs that could not be used, in order

  bool all_matched() const;
};

// The DAT files of the paths given: a file as itself, a directory as the
// regular files in it, in name order. A path that is neither is an error.
std::vector<std::string> dat_files(std::span<const std::string> paths, std::vector<DatError>& errors);

// The look-up set of the images, kept by size and CRC32; fed DATs as a
// sink, it keeps only the ROMs an image has.
class DatIndex final : public DatSink {
 public:
  explicit DatIndex(std::span<const IdentifyImage> images);

  // The DAT the sink's ROMs come from next, by its index.
  void start_dat(size_t dat, DatSource& source);
  // Drops what a DAT that failed gave.
  void drop_dat(size_t dat);
  std::vector<ImageResult> results() &&;

  void dat_format(DatFormat format) override;
  void dat_name(std::string_view name) override;
  void rom(const DatRom& rom) override;

 private:
  struct Wanted {
    size_t image;
    size_t lookup;
  };
  static uint64_t key(uint64_t size, uint32_t crc) { return size << 32 ^ crc; }

  std::vector<ImageResult> results_;
  std::unordered_map<uint64_t, std::vector<Wanted>> wanted_;
  size_t dat_ = 0;
  DatSource* source_ = nullptr;
};

// Every image against every DAT of the paths.
Identification identify(std::span<const IdentifyImage> images, std::span<const std::string> dat_paths);

}  // namespace zek
