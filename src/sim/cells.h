// The cells of the chip in the socket: in memory for one run, or a file
// mapped shared, so that every byte the chip takes is in the file at once
// and survives the end of the program, however it ends.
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
  // of another size, or one that cannot be opened or mapped, gives nothing
  // and an error naming the image setting.
  static std::optional<CellStore> map_file(const std::string& path, size_t size, std::string& error);

  CellStore(CellStore&& other) noexcept;
  CellStore& operator=(CellStore&& other) noexcept;
  CellStore(const CellStore&) = delete;
  CellStore& operator=(const CellStore&) = delete;
  ~CellStore();

  std::span<uint8_t> bytes() { return {data_, size_}; }
  std::span<const uint8_t> bytes() const { return {data_, size_}; }
  bool mapped() const { return mapped_; }

 private:
  CellStore() = default;
  void release();

  std::vector<uint8_t> memory_;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  bool mapped_ = false;
};

}  // namespace zek::sim
