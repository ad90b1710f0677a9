/*
 * Finds the ROMs in DAT files that given images match. The index is built first: it checksums each
 * image at each of its sizes and files the look-up under a key of size and CRC32. The DATs are
 * then read one by one with the index as their sink, and a ROM that hits a key is added to that
 * look-up's matches. start_dat has to come before each read, because matches are tagged with the
 * DAT's index, and that tag lets a failed DAT's matches be taken out again.
 */
#include "files/dat/identify.h"

#include <algorithm>
#include <filesystem>

namespace zek {

bool ImageResult::matched() const {
  return std::any_of(lookups.begin(), lookups.end(), [](const ImageLookup& l) { return !l.matches.empty(); });
}

// True when there are no images at all.
bool Identification::all_matched() const {
  return std::all_of(images.begin(), images.end(), [](const ImageResult& r) { return r.matched(); });
}

std::vector<std::string> dat_files(std::span<const std::string> paths, std::vector<DatError>& errors) {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  for (const std::string& path : paths) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (fs::is_directory(status)) {
      std::vector<std::string> in_dir;
      for (const fs::directory_entry& entry : fs::directory_iterator(path, ec))
        if (entry.is_regular_file(ec)) in_dir.push_back(entry.path().string());
      if (ec) errors.push_back({.file = path, .line = 0, .what = "the directory cannot be read: " + ec.message()});
      // A directory is iterated in no set order; sorting keeps the DAT indexes, and so the order
      // of the matches, the same from run to run.
      std::sort(in_dir.begin(), in_dir.end());
      files.insert(files.end(), in_dir.begin(), in_dir.end());
    } else if (fs::exists(status)) {
      files.push_back(path);
    } else {
      errors.push_back({.file = path, .line = 0, .what = "no such file or directory"});
    }
  }
  return files;
}

DatIndex::DatIndex(std::span<const IdentifyImage> images) {
  for (size_t i = 0; i < images.size(); ++i) {
    const IdentifyImage& image = images[i];
    ImageResult result{.name = image.name};
    // The whole size goes in first and so becomes lookups[0]. An 8192-byte image with also_sizes
    // 4096, 4096 and 8192 is looked up at 8192 and 4096 only.
    std::vector<uint64_t> sizes{image.bytes.size()};
    for (uint32_t s : image.also_sizes)
      if (s < image.bytes.size() && std::find(sizes.begin(), sizes.end(), s) == sizes.end()) sizes.push_back(s);
    for (uint64_t size : sizes) {
      const Checksums sums = checksums_of(image.bytes.first(static_cast<size_t>(size)));
      // The position is taken before the push below, so it is the index the new look-up gets.
      // Images with equal bytes share a key and each keep an entry.
      wanted_[key(size, sums.crc32)].push_back({.image = i, .lookup = result.lookups.size()});
      result.lookups.push_back({.size = size, .sums = sums, .matches = {}});
    }
    results_.push_back(std::move(result));
  }
}

void DatIndex::start_dat(size_t dat, DatSource& source) {
  dat_ = dat;
  source_ = &source;
}

void DatIndex::drop_dat(size_t dat) {
  for (ImageResult& r : results_)
    for (ImageLookup& l : r.lookups) std::erase_if(l.matches, [dat](const DatMatch& m) { return m.dat == dat; });
}

std::vector<ImageResult> DatIndex::results() && { return std::move(results_); }

void DatIndex::dat_format(DatFormat format) {
  if (source_ != nullptr) source_->format = format;
}

void DatIndex::dat_name(std::string_view name) {
  // An empty name leaves the file name that identify put there.
  if (source_ != nullptr && !name.empty()) source_->name = name;
}

void DatIndex::rom(const DatRom& rom) {
  // The key's shift drops the upper 32 bits of a size: 0x800 and 0x100000800 with the same CRC32
  // give one key.
  const auto it = wanted_.find(key(rom.size, rom.crc32));
  if (it == wanted_.end()) return;
  for (const Wanted& w : it->second) {
    ImageLookup& lookup = results_[w.image].lookups[w.lookup];
    if (lookup.size != rom.size) continue;  // the key's other size
    // A listed SHA-1 that is not the image's makes the CRC32's match a chance one.
    if (rom.sha1 && *rom.sha1 != lookup.sums.sha1) continue;
    lookup.matches.push_back({.dat = dat_,
                              .set = std::string(rom.set),
                              .rom = std::string(rom.rom),
                              .sha1_confirmed = rom.sha1.has_value()});
  }
}

Identification identify(std::span<const IdentifyImage> images, std::span<const std::string> dat_paths) {
  Identification id;
  const std::vector<std::string> files = dat_files(dat_paths, id.errors);
  DatIndex index(images);
  id.dats.reserve(files.size());
  for (const std::string& file : files)
    id.dats.push_back({.path = file, .name = std::filesystem::path(file).filename().string()});
  // id.dats has to be complete before this loop, as the index keeps a pointer to one of its
  // elements.
  for (size_t d = 0; d < id.dats.size(); ++d) {
    index.start_dat(d, id.dats[d]);
    DatError error;
    id.dats[d].used = read_dat_file(id.dats[d].path, index, error);
    if (!id.dats[d].used) {
      index.drop_dat(d);
      id.errors.push_back(std::move(error));
    }
  }
  id.images = std::move(index).results();
  return id;
}

}  // namespace zek
