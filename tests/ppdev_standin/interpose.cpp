// The stand-in's entry points, loaded with LD_PRELOAD ahead of the C
// library: the calls on the paths and devices the stand-in answers for go
// to its kernel (ppdev_standin/kernel.h), every other call to the system.
// The program calls open, ioctl and close on /dev/parportN, faccessat and
// stat on it, reads the drivers' files with std::ifstream (fopen64 in the C++
// library) and lists their directories with opendir and readdir.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "ppdev_standin/kernel.h"

namespace {

using zek::standin::Kernel;

// The next definition of a call, the system's.
template <typename F>
F next(const char* name) {
  void* f = dlsym(RTLD_NEXT, name);
  if (f == nullptr) {
    std::fprintf(stderr, "ppdev stand-in: no %s to forward to\n", name);
    std::abort();
  }
  return reinterpret_cast<F>(f);
}
#define ZEK_SYSTEM(name) static const auto system_##name = next<decltype(&::name)>(#name)

// The mode an open call passes after its flags: there only with O_CREAT or
// O_TMPFILE. A macro, because only the variadic call itself can read it.
#define ZEK_OPEN_MODE(flags)                              \
  mode_t mode = 0;                                        \
  if ((flags) & (O_CREAT | O_TMPFILE)) {                  \
    va_list ap;                                           \
    va_start(ap, flags);                                  \
    mode = static_cast<mode_t>(va_arg(ap, unsigned));     \
    va_end(ap);                                           \
  }

void write_counts(const Kernel& k) {
  FILE* f = std::fopen(k.drivers().counts.c_str(), "w");
  if (!f) return;
  for (size_t i = 0; i < zek::standin::call_names.size(); ++i)
    std::fprintf(f, "%.*s %llu\n", static_cast<int>(zek::standin::call_names[i].size()),
                 zek::standin::call_names[i].data(), static_cast<unsigned long long>(k.counts()[i]));
  std::fclose(f);
}

Kernel* made_kernel = nullptr;  // set once the kernel is made

// Made at the first call on the stand-in's paths, from ZEK_SIM and
// PPDEV_STANDIN; never destroyed, since the program's last closes come after
// the destructors of static objects.
Kernel& kernel() {
  static Kernel* k = [] {
    auto setting = [](const char* name) {
      const char* v = std::getenv(name);
      return std::string_view(v ? v : "");
    };
    std::string error;
    auto sim = zek::sim::parse_sim_settings(setting("ZEK_SIM"), error);
    auto drivers = sim ? zek::standin::parse_driver_settings(setting("PPDEV_STANDIN"), error) : std::nullopt;
    if (!sim || !drivers) {
      std::fprintf(stderr, "ppdev stand-in: %s\n", error.c_str());
      _exit(1);
    }
    auto* made = new Kernel(*sim, std::move(*drivers));
    if (!made->pc().setup_error().empty()) {
      std::fprintf(stderr, "ppdev stand-in: %s\n", made->pc().setup_error().c_str());
      _exit(1);
    }
    made_kernel = made;
    if (!made->drivers().counts.empty()) std::atexit([] { write_counts(*made_kernel); });
    return made;
  }();
  return *k;
}

bool standin_path(const char* path) { return path != nullptr && Kernel::answers_for(path); }

int fail(int error) {
  errno = error;
  return -1;
}

// A file of the drivers as a descriptor of its own, holding its text.
int text_descriptor(const std::string& text, int flags) {
  int fd = memfd_create("ppdev-standin", (flags & O_CLOEXEC) ? MFD_CLOEXEC : 0);
  if (fd < 0) return -1;
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || lseek(fd, 0, SEEK_SET) != 0) {
    int e = errno;
    ZEK_SYSTEM(close);
    system_close(fd);
    return fail(e);
  }
  return fd;
}

// open and its variants on a stand-in path. Counted: the devices opened
// ("open", each to be closed) and the drivers' files read ("file").
int open_standin(const char* path, int flags) {
  Kernel& k = kernel();
  int error = 0;
  std::optional<zek::standin::NodeInfo> node = k.node(path, error);
  if (node && S_ISCHR(node->mode)) {
    // A descriptor of the system's, so that its number is the process's own.
    ZEK_SYSTEM(open);
    int fd = system_open("/dev/null", O_RDWR | (flags & O_CLOEXEC));
    if (fd < 0) return -1;
    if (int e = k.open_device(path, fd)) {
      ZEK_SYSTEM(close);
      system_close(fd);
      return fail(e);
    }
    k.count(zek::standin::Call::open);
    return fd;
  }
  k.count(zek::standin::Call::file);
  if (!node) return fail(error);
  if (S_ISDIR(node->mode)) return fail(EISDIR);
  if ((flags & O_ACCMODE) != O_RDONLY) return fail(EACCES);
  auto text = k.read_file(path, error);
  if (!text) return fail(error);
  return text_descriptor(*text, flags);
}

// A directory listing of the stand-in's, behind a DIR pointer of its own.
struct StandinDir {
  std::vector<std::string> names;
  size_t next = 0;
  dirent entry{};
  dirent64 entry64{};
};
std::set<void*>& standin_dirs() {
  static auto* dirs = new std::set<void*>;
  return *dirs;
}

template <typename Stat>
int stat_standin(const char* path, Stat* st) {
  kernel().count(zek::standin::Call::stat);
  int error = 0;
  std::optional<zek::standin::NodeInfo> node = kernel().node(path, error);
  if (!node) return fail(error);
  *st = Stat{};
  st->st_mode = node->mode;
  st->st_uid = node->uid;
  st->st_gid = node->gid;
  st->st_rdev = node->rdev;
  st->st_nlink = 1;
  return 0;
}

FILE* fopen_standin(const char* path, const char* mode) {
  bool read_only = mode[0] == 'r' && std::strchr(mode, '+') == nullptr;
  int fd = open_standin(path, (read_only ? O_RDONLY : O_RDWR) | (std::strchr(mode, 'e') ? O_CLOEXEC : 0));
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, mode);
  if (f == nullptr) {
    int e = errno;
    close(fd);
    errno = e;
  }
  return f;
}

// The next name of a stand-in listing into `entry`; false at its end.
template <typename Entry>
bool next_name(StandinDir& d, Entry& entry) {
  if (d.next >= d.names.size()) return false;
  entry = Entry{};
  entry.d_ino = d.next + 1;
  entry.d_type = DT_UNKNOWN;
  entry.d_reclen = sizeof entry;
  std::snprintf(entry.d_name, sizeof entry.d_name, "%s", d.names[d.next++].c_str());
  return true;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  ZEK_OPEN_MODE(flags);
  if (standin_path(path)) return open_standin(path, flags);
  ZEK_SYSTEM(open);
  return system_open(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  ZEK_OPEN_MODE(flags);
  if (standin_path(path)) return open_standin(path, flags);
  ZEK_SYSTEM(open64);
  return system_open64(path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
  ZEK_OPEN_MODE(flags);
  if (standin_path(path)) return open_standin(path, flags);  // absolute: dirfd does not matter
  ZEK_SYSTEM(openat);
  return system_openat(dirfd, path, flags, mode);
}

// What open calls under _FORTIFY_SOURCE.
int __open_2(const char* path, int flags) {
  if (standin_path(path)) return open_standin(path, flags);
  static const auto system_open_2 = next<int (*)(const char*, int)>("__open_2");
  return system_open_2(path, flags);
}

int ioctl(int fd, unsigned long request, ...) noexcept {
  va_list ap;
  va_start(ap, request);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  if (made_kernel != nullptr && made_kernel->is_device(fd)) {
    int e = made_kernel->ioctl(fd, request, arg);
    return e ? fail(e) : 0;
  }
  ZEK_SYSTEM(ioctl);
  return system_ioctl(fd, request, arg);
}

int close(int fd) {
  if (made_kernel != nullptr && made_kernel->is_device(fd)) {
    made_kernel->close_device(fd);
    made_kernel->count(zek::standin::Call::close);
  }
  ZEK_SYSTEM(close);
  return system_close(fd);
}

int faccessat(int dirfd, const char* path, int mode, int flags) noexcept {
  if (standin_path(path)) {
    kernel().count(zek::standin::Call::access);
    int e = kernel().access(path, mode);
    return e ? fail(e) : 0;
  }
  ZEK_SYSTEM(faccessat);
  return system_faccessat(dirfd, path, mode, flags);
}

int access(const char* path, int mode) noexcept {
  if (standin_path(path)) {
    kernel().count(zek::standin::Call::access);
    int e = kernel().access(path, mode);
    return e ? fail(e) : 0;
  }
  ZEK_SYSTEM(access);
  return system_access(path, mode);
}

int stat(const char* path, struct stat* st) noexcept {
  if (standin_path(path)) return stat_standin(path, st);
  ZEK_SYSTEM(stat);
  return system_stat(path, st);
}

int stat64(const char* path, struct stat64* st) noexcept {
  if (standin_path(path)) return stat_standin(path, st);
  ZEK_SYSTEM(stat64);
  return system_stat64(path, st);
}

FILE* fopen(const char* path, const char* mode) {
  if (standin_path(path)) return fopen_standin(path, mode);
  ZEK_SYSTEM(fopen);
  return system_fopen(path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
  if (standin_path(path)) return fopen_standin(path, mode);
  ZEK_SYSTEM(fopen64);
  return system_fopen64(path, mode);
}

DIR* opendir(const char* path) {
  if (standin_path(path)) {
    kernel().count(zek::standin::Call::opendir);
    int error = 0;
    auto names = kernel().list_dir(path, error);
    if (!names) {
      errno = error;
      return nullptr;
    }
    auto* d = new StandinDir{.names = std::move(*names)};
    standin_dirs().insert(d);
    return reinterpret_cast<DIR*>(d);
  }
  ZEK_SYSTEM(opendir);
  return system_opendir(path);
}

dirent* readdir(DIR* dir) {
  if (standin_dirs().count(dir)) {
    auto* d = reinterpret_cast<StandinDir*>(dir);
    return next_name(*d, d->entry) ? &d->entry : nullptr;
  }
  ZEK_SYSTEM(readdir);
  return system_readdir(dir);
}

dirent64* readdir64(DIR* dir) {
  if (standin_dirs().count(dir)) {
    auto* d = reinterpret_cast<StandinDir*>(dir);
    return next_name(*d, d->entry64) ? &d->entry64 : nullptr;
  }
  ZEK_SYSTEM(readdir64);
  return system_readdir64(dir);
}

int closedir(DIR* dir) {
  if (standin_dirs().erase(dir)) {
    delete reinterpret_cast<StandinDir*>(dir);
    return 0;
  }
  ZEK_SYSTEM(closedir);
  return system_closedir(dir);
}

}  // extern "C"
