/*
 * Moves bytes between a descriptor and memory, either through a stream buffer or by single calls
 * past it. Opening or attaching resets the whole state; reading then refills the buffer when it
 * runs out, and writing fills it and flushes it when full. A failed flush leaves the failed flag
 * set, so a writer may put text without checking and learn the outcome from file_close.
 */
#include "files/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

#include "platform/console/end_signal.h"

namespace zek {

namespace {

// A descriptor already in f is overwritten, not closed, so f must be closed before it is used
// again.
void start(DataFile& f, int fd, bool writing) {
  f.fd = fd;
  f.writing = writing;
  f.at_end = false;
  f.failed = false;
  f.buffer.resize(data_file_buffer_size);
  f.pos = 0;
  f.fill = 0;
  f.io_calls = 0;
}

bool is_regular_file(const std::string& local_name) {
  struct stat st {};
  return ::stat(local_name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// Reads errno, so it must be called straight after the failed call, before anything else can
// change it.
bool interrupted() {
  if (errno != EINTR) return false;
  leave_if_signalled();
  return true;
}

bool file_open_read(DataFile& f, const std::string& local_name) {
  // A FIFO would block the open and a device (or a link to one) never end:
  // neither is opened.
  if (!is_regular_file(local_name)) return false;
  int fd;
  do fd = ::open(local_name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  while (fd < 0 && interrupted());
  if (fd < 0) return false;
  // What was opened is what was tested, even if the name changed between.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  start(f, fd, false);
  return true;
}

bool file_create(DataFile& f, const std::string& local_name) {
  int fd;
  do fd = ::open(local_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  while (fd < 0 && interrupted());
  if (fd < 0) return false;
  start(f, fd, true);
  return true;
}

void file_attach(DataFile& f, int fd, bool writing) { start(f, fd, writing); }

bool file_is_open(const DataFile& f) { return f.fd >= 0; }

bool file_close(DataFile& f) {
  if (f.fd < 0) return true;
  bool ok = true;
  // The flush has to come before the close. The failed flag is tested as well, since an earlier
  // flush may have failed with its result ignored.
  if (f.writing) ok = file_flush(f) && !f.failed;
  // An interrupted close is not made again: on Linux the descriptor is already released, and its
  // number may have been reused.
  if (::close(f.fd) != 0 && errno != EINTR) ok = false;
  f.fd = -1;
  f.pos = 0;
  f.fill = 0;
  return ok;
}

std::optional<uint64_t> file_length(DataFile& f) {
  struct stat st {};
  if (::fstat(f.fd, &st) != 0 || st.st_size < 0) return std::nullopt;
  return static_cast<uint64_t>(st.st_size);
}

std::optional<uint8_t> file_refill(DataFile& f) {
  // Both indicators stick: once either is set, no further read is made until the file is started
  // again.
  if (f.at_end || f.failed) return std::nullopt;
  ssize_t n;
  do {
    leave_if_signalled();
    ++f.io_calls;
    n = ::read(f.fd, f.buffer.data(), data_file_buffer_size);
  } while (n < 0 && interrupted());
  if (n < 0) {
    f.failed = true;
    return std::nullopt;
  }
  if (n == 0) {
    f.at_end = true;
    return std::nullopt;
  }
  // Byte 0 is returned here, so the next file_get takes byte 1. After a read of 300 bytes, 299
  // more come from the buffer before the next refill.
  f.pos = 1;
  f.fill = static_cast<uint32_t>(n);
  return f.buffer[0];
}

bool file_flush(DataFile& f) {
  uint32_t done = 0;
  while (done < f.fill) {
    leave_if_signalled();
    ++f.io_calls;
    ssize_t n = ::write(f.fd, f.buffer.data() + done, f.fill - done);
    if (n < 0 && interrupted()) continue;
    // A write that takes nothing counts as a failure too, or the loop might never end.
    if (n <= 0) {
      // What could not be written is lost; the error indicator tells it.
      f.failed = true;
      // Emptying the buffer even on failure guarantees that callers which flush a full buffer have
      // room afterwards.
      f.fill = 0;
      return false;
    }
    // A write may take only part: if 40000 of 65536 bytes go out, the next call sends the
    // remaining 25536 from there.
    done += static_cast<uint32_t>(n);
  }
  f.fill = 0;
  return true;
}

void file_put_text(DataFile& f, const char* text, uint32_t count) {
  while (count > 0) {
    if (f.fill == data_file_buffer_size) file_flush(f);
    // With 65530 bytes held and 10 to put, 6 go in now, and the other 4 after a flush.
    uint32_t piece = std::min(count, data_file_buffer_size - f.fill);
    std::memcpy(f.buffer.data() + f.fill, text, piece);
    f.fill += piece;
    text += piece;
    count -= piece;
  }
}

std::optional<uint32_t> file_read_block(DataFile& f, uint8_t* memory, uint32_t count) {
  ssize_t n;
  do {
    leave_if_signalled();
    ++f.io_calls;
    // Reads past the stream buffer, so bytes already held there are not returned. A result of 0
    // for a nonzero count is the end of the file.
    n = ::read(f.fd, memory, count);
  } while (n < 0 && interrupted());
  if (n < 0) return std::nullopt;
  return static_cast<uint32_t>(n);
}

std::optional<uint32_t> file_write_block(DataFile& f, const uint8_t* memory, uint32_t count) {
  // Bytes waiting in the stream go out first, to keep the file in the order it was written.
  if (f.fill > 0 && !file_flush(f)) return std::nullopt;
  ssize_t n;
  do {
    leave_if_signalled();
    ++f.io_calls;
    n = ::write(f.fd, memory, count);
  } while (n < 0 && interrupted());
  if (n < 0) return std::nullopt;
  // May be less than count; the caller has to compare the two.
  return static_cast<uint32_t>(n);
}

}  // namespace zek
