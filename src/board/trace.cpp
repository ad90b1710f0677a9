/*
 * Writes the buffered trace text to its file. A trace already open is flushed and closed before
 * another opens, and a failed write ends tracing.
 */
#include "board/trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zek {

bool CommandTrace::open(const std::string& path, std::string& error) {
  close();
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = strerrordesc_np(errno);
    return false;
  }
  fd_ = fd;
  path_ = path;
  return true;
}

void CommandTrace::flush() {
  size_t done = 0;
  while (fd_ >= 0 && done < used_) {
    // write may take only part of the text, so done marks where the next call resumes.
    ssize_t n = ::write(fd_, buffer_ + done, used_ - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The trace is lost from here on; said once rather than stop the program.
      const char* reason = n < 0 ? strerrordesc_np(errno) : "nothing written";
      if (stopped) stopped(path_, reason);
      ::close(fd_);
      fd_ = -1;
      break;
    }
    done += static_cast<size_t>(n);
  }
  used_ = 0;
}

void CommandTrace::close() {
  if (fd_ < 0) return;
  flush();
  // flush closes the file itself when a write fails.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace zek
