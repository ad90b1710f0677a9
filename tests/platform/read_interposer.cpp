// The test program's own read(), in place of the C library's: once armed, it
// raises a signal just before it reads, as a signal that comes between a poll
// that saw a key and the read of it would. This file includes no header that
// declares read(), so that the definition below is the only one.
#include <sys/syscall.h>

#include <atomic>
#include <csignal>
#include <cstddef>

extern "C" long syscall(long number, ...) noexcept;

namespace zek::test {
std::atomic<int> signal_at_next_read{0};
}

extern "C" long read(int fd, void* buffer, size_t count) {
  if (int sig = zek::test::signal_at_next_read.exchange(0); sig != 0) std::raise(sig);
  return syscall(SYS_read, fd, buffer, count);
}
