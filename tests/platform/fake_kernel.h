// The kernel as the real machines see it: a tree of /proc and /sys files
// that a test builds on disk, read by the machines' own file code, and
// devices that a test stands in for, with a log of every device call.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine/parport.h"

namespace zek::test {

// A fresh directory holding proc/ and sys/, removed at the end.
class FakeTree {
 public:
  FakeTree() {
    char pattern[] = "/tmp/zek-tree-XXXXXX";
    root_ = mkdtemp(pattern);
    std::filesystem::create_directories(root_ + "/proc");
    std::filesystem::create_directories(root_ + "/sys");
  }
  ~FakeTree() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  FakeTree(const FakeTree&) = delete;
  FakeTree& operator=(const FakeTree&) = delete;

  // path is as on the real system ("/proc/..."), text the file's content.
  void write(const std::string& path, const std::string& text) {
    std::filesystem::path at = root_ + path;
    std::filesystem::create_directories(at.parent_path());
    std::ofstream(at) << text;
  }
  void make_dir(const std::string& path) { std::filesystem::create_directories(root_ + path); }
  void remove(const std::string& path) { std::filesystem::remove_all(root_ + path); }
  // A port as the parport driver shows it; base 0 for one without an I/O
  // base, as a USB adapter registers.
  void add_port(int number, unsigned base, const std::string& modes = "PCSPP,TRISTATE") {
    std::string dir = "/proc/sys/dev/parport/parport" + std::to_string(number);
    write(dir + "/base-addr", std::to_string(base) + "\t" + std::to_string(base ? base + 0x400 : 0) + "\n");
    write(dir + "/modes", modes + "\n");
    write(dir + "/devices/active", "none\n");
  }
  LinuxRoots roots() const { return {.proc = root_ + "/proc", .sys = root_ + "/sys"}; }

 private:
  std::string root_;
};

class FakeKernel final : public LinuxParportOps {
 public:
  int open_errno = 0;              // refuse open with this
  int claim_errno = 0;             // refuse PPCLAIM with this
  unsigned long fail_request = 0;  // refuse this ioctl
  uint8_t status = 0x7F;           // what PPRSTATUS gives
  uint8_t control = 0x0C;          // the driver's copy of the control bits
  uint8_t data = 0;
  std::map<std::string, int> access_errno;  // devices this user cannot open, and why
  std::map<std::string, DeviceFile> devices;
  std::vector<std::string> log;

  std::optional<int> open(const char* path, int flags) override {
    log.push_back(std::string("open ") + path + ((flags & O_RDWR) ? " rw" : ""));
    if (open_errno) {
      errno = open_errno;
      return std::nullopt;
    }
    return 7;
  }
  bool ioctl(int fd, unsigned long request, unsigned char* arg) override {
    EXPECT_EQ(fd, 7);
    std::string name = request == PPEXCL       ? "PPEXCL"
                       : request == PPCLAIM    ? "PPCLAIM"
                       : request == PPRDATA    ? "PPRDATA"
                       : request == PPWDATA    ? "PPWDATA"
                       : request == PPRSTATUS  ? "PPRSTATUS"
                       : request == PPRCONTROL ? "PPRCONTROL"
                       : request == PPWCONTROL ? "PPWCONTROL"
                       : request == PPFCONTROL ? "PPFCONTROL"
                                               : "other";
    if (request == PPCLAIM && claim_errno) {
      log.push_back(name);
      errno = claim_errno;
      return false;
    }
    if (request == fail_request) {
      log.push_back(name + " fails");
      errno = EIO;
      return false;
    }
    if (request == PPWDATA) data = *arg;
    if (request == PPWCONTROL) control = *arg;
    if (request == PPRDATA) *arg = data;
    if (request == PPRSTATUS) *arg = status;
    if (request == PPRCONTROL) *arg = control & 0x0F;
    char value[8] = "";
    if (request == PPFCONTROL) {
      // The mask and the value: the driver's read-modify-write of its copy.
      control = static_cast<uint8_t>((control & ~arg[0]) ^ arg[1]);
      std::snprintf(value, sizeof value, " %02X %02X", arg[0], arg[1]);
    } else if (arg) {
      std::snprintf(value, sizeof value, " %02X", *arg);
    }
    log.push_back(name + value);
    return true;
  }
  void close(int fd) override { log.push_back("close " + std::to_string(fd)); }
  bool may_open(const char* path) override {
    auto it = access_errno.find(path);
    if (it == access_errno.end()) return true;
    errno = it->second;
    return false;
  }
  std::optional<DeviceFile> device_file(const char* path) override {
    auto it = devices.find(path);
    if (it == devices.end()) return std::nullopt;
    return it->second;
  }
};

}  // namespace zek::test
