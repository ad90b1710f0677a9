/*
 * Keeps a chip's bytes in memory and, when a path is given, mirrors each stored byte to a file.
 * Reads come from memory alone after opening, so a failing file costs persistence but not the run.
 * One store owns the descriptor at a time, and -1 means there is no file.
 */
#include "sim/cells.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace zek::sim {

CellStore CellStore::erased(size_t size) {
  CellStore store;
  store.memory_.assign(size, 0xFF);
  return store;
}

std::optional<CellStore> CellStore::open_file(const std::string& path, size_t size, std::string& error) {
  const std::string setting = "ZEK_SIM: image=" + path;
  auto fail = [&](const std::string& why) {
    error = setting + " " + why;
    return std::nullopt;
  };
  // The store gets the descriptor only on success, so each failure path below closes it itself and
  // the destructor finds -1.
  CellStore store;
  store.memory_.assign(size, 0xFF);
  store.path_ = path;
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    // No chip image yet: a new, erased chip.
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // O_EXCL makes this fail if the file has appeared since the first open, rather than overwrite
    // it.
    if (fd < 0) return fail("cannot be created: " + std::string(std::strerror(errno)));
    if (::pwrite(fd, store.memory_.data(), size, 0) != static_cast<ssize_t>(size)) {
      // Copied first, since close and unlink may change errno.
      std::string why = std::strerror(errno);
      ::close(fd);
      ::unlink(path.c_str());
      return fail("cannot be created: " + why);
    }
    store.fd_ = fd;
    return store;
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
  size_t got = 0;
  // pread may return fewer bytes than asked, so reading resumes at got; zero means the file shrank
  // after fstat.
  while (got < size) {
    ssize_t n = ::pread(fd, store.memory_.data() + got, size - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::string why = n < 0 ? std::strerror(errno) : "it ends early";
      ::close(fd);
      return fail("cannot be read: " + why);
    }
    got += static_cast<size_t>(n);
  }
  store.fd_ = fd;
  return store;
}

// The caller keeps cell below the size: the index is not checked.
void CellStore::store(size_t cell, uint8_t value) {
  memory_[cell] = value;
  if (fd_ < 0) return;
  // One byte at its place: a file cut short from outside grows back to it.
  ssize_t n;
  do {
    n = ::pwrite(fd_, &memory_[cell], 1, static_cast<off_t>(cell));
  } while (n < 0 && errno == EINTR);
  // Only the first failure is printed, but later stores still try the file.
  if (n != 1 && !write_reported_) {
    write_reported_ = true;
    std::fprintf(stderr, "sim: ZEK_SIM: image=%s no longer takes the chip's bytes: %s\n", path_.c_str(),
                 n < 0 ? std::strerror(errno) : "nothing written");
  }
}

CellStore::CellStore(CellStore&& other) noexcept
    : memory_(std::move(other.memory_)),
      fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      write_reported_(other.write_reported_) {}

CellStore& CellStore::operator=(CellStore&& other) noexcept {
  // Without this test, self-assignment would close the file and clear the cells.
  if (this != &other) {
    release();
    memory_ = std::move(other.memory_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    write_reported_ = other.write_reported_;
  }
  return *this;
}

CellStore::~CellStore() { release(); }

void CellStore::release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  memory_.clear();
}

}  // namespace zek::sim
