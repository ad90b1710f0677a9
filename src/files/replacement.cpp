#include "files/replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>

#include "platform/errno_text.h"

namespace zek {

namespace {

// Links followed at most, as the system's own path walk allows.
constexpr int link_hops_max = 40;

// The path a save writes through the name: the name itself, or the file its
// chain of symbolic links ends at (which need not exist yet). Nothing when
// the chain loops or a link cannot be read.
std::optional<std::string> link_end(const std::string& name) {
  std::string path = name;
  for (int hop = 0; hop < link_hops_max; ++hop) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char to[PATH_MAX];
    ssize_t n = ::readlink(path.c_str(), to, sizeof to);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof to) return std::nullopt;
    std::string next(to, static_cast<size_t>(n));
    // A relative link is relative to the directory that holds it.
    size_t slash = path.rfind('/');
    path = next[0] == '/' || slash == std::string::npos ? next : path.substr(0, slash + 1) + next;
  }
  return std::nullopt;
}

mode_t creation_mode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

void remove_new_file(FileReplacement& r) {
  if (r.file != nullptr && file_is_open(*r.file)) {
    ::close(r.file->fd);
    r.file->fd = -1;
  }
  if (!r.temp.empty()) ::unlink(r.temp.c_str());
  r.temp.clear();
  r.file = nullptr;
}

}  // namespace

FileReplacement::~FileReplacement() { remove_new_file(*this); }

bool replacement_create(FileReplacement& r, DataFile& f, const std::string& local_name) {
  auto refuse = [&r](const char* why) {
    r.why = why;
    return false;
  };
  r.why = nullptr;
  std::optional<std::string> target = link_end(local_name);
  if (!target) return refuse(errno_text(ELOOP));
  if (target->empty()) return refuse(errno_text(ENOENT));
  struct stat st {};
  const bool exists = ::stat(target->c_str(), &st) == 0;
  if (exists) {
    if (S_ISDIR(st.st_mode)) return refuse(errno_text(EISDIR));
    if (!S_ISREG(st.st_mode)) return refuse("Not a regular file");
    if ((st.st_mode & 0222) == 0 || ::access(target->c_str(), W_OK) != 0) return refuse(errno_text(EACCES));
  } else if (errno != ENOENT) {
    return refuse(errno_text(errno));
  }
  // Beside the target, in the same directory, so that the rename is one step.
  size_t slash = target->rfind('/');
  std::string temp = (slash == std::string::npos ? std::string{} : target->substr(0, slash + 1)) + ".zek-XXXXXX";
  int fd;
  do fd = ::mkostemp(temp.data(), O_CLOEXEC);
  while (fd < 0 && interrupted());
  if (fd < 0) return refuse(errno_text(errno));
  bool ok = true;
  if (exists) {
    struct stat made {};
    // Only root may give a file away; anyone else keeps the file their own.
    if (::fstat(fd, &made) == 0 && (made.st_uid != st.st_uid || made.st_gid != st.st_gid))
      (void)!::fchown(fd, st.st_uid, st.st_gid);
    ok = ::fchmod(fd, st.st_mode & 07777) == 0;
  } else {
    ok = ::fchmod(fd, creation_mode()) == 0;
  }
  if (!ok) {
    r.why = errno_text(errno);
    ::close(fd);
    ::unlink(temp.c_str());
    return false;
  }
  r.target = std::move(*target);
  r.temp = std::move(temp);
  file_attach(f, fd, true);
  r.file = &f;
  return true;
}

bool replacement_commit(FileReplacement& r) {
  if (r.file == nullptr) return false;
  DataFile& f = *r.file;
  auto failed_step = [&r] { r.why = errno_text(errno); };
  bool ok = file_flush(f) && !f.failed;
  if (!ok) failed_step();
  if (ok) {
    int synced;
    do synced = ::fsync(f.fd);
    while (synced != 0 && interrupted());
    ok = synced == 0;
    if (!ok) failed_step();
  }
  if (!file_close(f) && ok) {
    failed_step();
    ok = false;
  }
  if (ok && ::rename(r.temp.c_str(), r.target.c_str()) != 0) {
    failed_step();
    ok = false;
  }
  if (ok) {
    r.temp.clear();
    r.file = nullptr;
  } else {
    remove_new_file(r);
  }
  return ok;
}

void replacement_discard(FileReplacement& r) { remove_new_file(r); }

}  // namespace zek
