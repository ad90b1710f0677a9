// The cells of the chip in the socket: in memory for one run, or kept in a
// file as well, so that every byte the chip takes is in the file at once and
// survives the end of the program, however it ends.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zek::sim {

class CellStore {
 public:
  // An erased chip (all 0xFF) that lives as long as the store.
  static CellStore erased(size_t size);
  // The file's bytes as the cells; a missing file is created erased. A file
  // of another size, or one that cannot be opened or read, gives nothing and
  // an error naming the image setting. The file is read once; from then on
  // each change of a cell is written to it as it happens. Nothing done to
  // the file from outside (truncating it, say) can stop the chip: the cells
  // live in memory, and a write the file no longer takes is only reported.
  static std::optional<CellStore> open_file(const std::string& path, size_t size, std::string& error);

  CellStore(CellStore&& other) noexcept;
  CellStore& operator=(CellStore&& other) noexcept;
  CellStore(const CellStore&) = delete;
  CellStore& operator=(const CellStore&) = delete;
  ~CellStore();

  // The cells as they are. Writing through the span changes the chip for
  // this run only (as the tests set one up); programming uses store.
  std::span<uint8_t> bytes() { return memory_; }
  std::span<const uint8_t> bytes() const { return memory_; }
  // A cell takes a new value, in the file too when there is one.
  void store(size_t cell, uint8_t value);
  bool in_file() const { return fd_ >= 0; }

 private:
  CellStore() = default;
  void release();

  std::vector<uint8_t> memory_;
  int fd_ = -1;
  std::string path_;
  bool write_reported_ = false;
};

}  // namespace zek::sim
