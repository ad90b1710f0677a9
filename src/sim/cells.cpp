#include "sim/cells.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace zek::sim {

CellStore CellStore::erased(size_t size) {
  CellStore store;
  store.memory_.assign(size, 0xFF);
  store.data_ = store.memory_.data();
  store.size_ = size;
  return store;
}

std::optional<CellStore> CellStore::map_file(const std::string& path, size_t size, std::string& error) {
  const std::string setting = "ZEK_SIM: image=" + path;
  auto fail = [&](const std::string& why) {
    error = setting + " " + why;
    return std::nullopt;
  };
  bool created = false;
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    // No chip image yet: a new, erased chip.
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return fail("cannot be created: " + std::string(std::strerror(errno)));
    created = true;
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
      std::string why = std::strerror(errno);
      ::close(fd);
      ::unlink(path.c_str());
      return fail("cannot be created: " + why);
    }
  }
  if (fd < 0) return fail("cannot be opened: " + std::string(std::strerror(errno)));

  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail("is not a file");
  }
  if (static_cast<uint64_t>(st.st_size) != size) {
    ::close(fd);
    return fail("holds " + std::to_string(st.st_size) + " bytes, not the chip's " + std::to_string(size));
  }
  void* map = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  int map_errno = errno;
  ::close(fd);  // the mapping keeps the file
  if (map == MAP_FAILED) return fail("cannot be mapped: " + std::string(std::strerror(map_errno)));

  CellStore store;
  store.data_ = static_cast<uint8_t*>(map);
  store.size_ = size;
  store.mapped_ = true;
  if (created) std::memset(store.data_, 0xFF, size);  // a new chip comes erased
  return store;
}

CellStore::CellStore(CellStore&& other) noexcept
    : memory_(std::move(other.memory_)), data_(other.data_), size_(other.size_), mapped_(other.mapped_) {
  if (!mapped_) data_ = memory_.data();
  other.data_ = nullptr;
  other.size_ = 0;
  other.mapped_ = false;
}

CellStore& CellStore::operator=(CellStore&& other) noexcept {
  if (this != &other) {
    release();
    memory_ = std::move(other.memory_);
    mapped_ = other.mapped_;
    size_ = other.size_;
    data_ = mapped_ ? other.data_ : memory_.data();
    other.data_ = nullptr;
    other.size_ = 0;
    other.mapped_ = false;
  }
  return *this;
}

CellStore::~CellStore() { release(); }

void CellStore::release() {
  if (mapped_ && data_ != nullptr) ::munmap(data_, size_);
  memory_.clear();
  data_ = nullptr;
  size_ = 0;
  mapped_ = false;
}

}  // namespace zek::sim
