// The part of Linux that a program on ZEK_MACHINE=parport reaches, stood in
// for: the parport driver's ports (/proc/sys/dev/parport), the ppdev driver
// (/dev/parportN and its ioctls, /sys/class/ppdev) and the serial port's
// sysfs entry (/sys/class/tty/ttyS0), with the simulated board and EPROM on
// the connector of one port. The ports, the board and the chip come from the
// ZEK_SIM settings, so one session runs the same on ZEK_MACHINE=sim; the
// state of the drivers comes from PPDEV_STANDIN.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ppdev_standin/port_layout.h"
#include "sim/pc.h"
#include "sim/settings.h"

namespace zek::standin {

// What PPDEV_STANDIN says of the drivers, as comma-separated key=value items.
struct DriverSettings {
  enum class Devices : uint8_t {
    ok,       // ppdev loaded, /dev/parportN made by udev, open to this user
    missing,  // ppdev not loaded: no /dev/parportN, nothing in /sys/class/ppdev
    no_node,  // ppdev loaded, but udev made no /dev/parportN
    stale,    // /dev/parportN left behind without the ppdev driver
    denied,   // /dev/parportN is crw-rw---- root lp and this user is not in lp
  };
  Devices devices = Devices::ok;
  // Drivers registered on every port besides this process, in order: lp
  // (the printer driver), plip0, or ppdev0 for another program that holds
  // the device exclusively.
  std::vector<std::string> holders;
  // The parportN that the parport driver shows without an I/O base, as a
  // USB adapter registers; its board is reached through ppdev all the same.
  std::optional<size_t> no_base;
  // The ports' interrupt line; -1 for none.
  int irq = -1;
  // Where the counts of the calls are written at the end of the program.
  std::string counts;
};

// Reads PPDEV_STANDIN (empty: all defaults); nothing and an error naming the
// item it does not understand.
std::optional<DriverSettings> parse_driver_settings(std::string_view text, std::string& error);

// A node of the stood-in file tree, as stat shows it.
struct NodeInfo {
  mode_t mode = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  dev_t rdev = 0;
};

// A node of the tree: a directory with its names, a file with its text, or
// the device of parportN.
struct TreeEntry {
  enum class Kind : uint8_t { dir, file, device } kind;
  std::vector<std::string> names;
  std::string text;
  size_t device = 0;
};

// The calls the program made on the stand-in's devices and files.
enum class Call : uint8_t {
  open,  // a device opened, to be closed
  close,
  file,  // a driver's file opened for reading
  opendir,
  access,
  stat,
  excl,  // the ioctls, by request
  claim,
  release,
  read_data,
  write_data,
  read_status,
  read_control,
  write_control,
  frob_control,
  data_dir,
  other,  // a request ppdev does not know, or one the stand-in does not carry out
};
inline constexpr std::array<std::string_view, 17> call_names = {
    "open",      "close",   "file",    "opendir",   "access",     "stat",       "PPEXCL",     "PPCLAIM",   "PPRELEASE",
    "PPRDATA",   "PPWDATA", "PPRSTATUS", "PPRCONTROL", "PPWCONTROL", "PPFCONTROL", "PPDATADIR", "other",
};
using CallCounts = std::array<uint64_t, call_names.size()>;

class Kernel {
 public:
  // The parport character device's major number.
  static constexpr unsigned ppdev_major = 99;

  // The simulated PC must have been set up (sim::Pc::setup_error() empty).
  Kernel(const sim::SimSettings& sim, DriverSettings drivers);
  Kernel(const Kernel&) = delete;
  Kernel& operator=(const Kernel&) = delete;

  // Whether the path is one this stand-in answers for, rather than the system.
  static bool answers_for(std::string_view path);

  // A file's text, a directory's names (sorted), or a node: each with 0, or
  // the errno Linux gives, in `error`.
  std::optional<std::string> read_file(std::string_view path, int& error) const;
  std::optional<std::vector<std::string>> list_dir(std::string_view path, int& error) const;
  std::optional<NodeInfo> node(std::string_view path, int& error) const;
  // 0 when this user may open the path with the access mode (R_OK, W_OK), or the errno.
  int access(std::string_view path, int mode) const;

  // Opening /dev/parportN: 0 and the device is open as descriptor `fd`, or the errno.
  int open_device(std::string_view path, int fd);
  bool is_device(int fd) { return find(fd) != nullptr; }
  // ppdev's ioctls on an open device: 0, or the errno. A claim that has to
  // wait for another device of this process waits for a signal, as nothing
  // else can release the port, and gives EINTR.
  int ioctl(int fd, unsigned long request, void* arg);
  // Releases the claim and the registration of the device, as its last close does.
  void close_device(int fd);

  const CallCounts& counts() const { return counts_; }
  const DriverSettings& drivers() const { return drivers_; }
  void count(Call call) { ++counts_[static_cast<size_t>(call)]; }
  sim::Pc& pc() { return pc_; }
  // The hardware registers of parportN that the drivers set: the control
  // register (all its bits) and the ECR.
  struct Registers {
    uint8_t control;
    uint8_t ecr;
  };
  Registers registers(size_t n) const { return {.control = ports_[n].control, .ecr = ports_[n].ecr}; }

 private:
  struct Port {
    bool exists = false;  // the parport driver has parportN
    uint16_t base = 0;    // 0 for a port without an I/O base
    uint8_t data = 0;
    uint8_t control = 0x0C;  // as the driver leaves it: INIT high, SELECT IN asserted
    uint8_t ecr = 0x34;      // the extended control register's value of a claim
    PinLevels pins{};
    std::vector<std::string> registered;  // the drivers' names, in order of registration
    std::optional<std::string> listed;    // the one /proc shows under devices/
    bool exclusive = false;               // one of them registered exclusively
    int claimed_by = -1;
  };
  struct OpenDevice {
    size_t port;
    bool exclusive = false;
    bool registered = false;
    bool claimed = false;
  };

  // The tree as the drivers show it now; nothing for a path it does not hold.
  std::optional<TreeEntry> resolve(std::string_view path) const;
  // The open device of a descriptor; the last one found is kept at hand,
  // since a program asks for the same one millions of times.
  OpenDevice* find(int fd) {
    if (fd == last_fd_) return last_;
    auto it = open_.find(fd);
    if (it == open_.end()) return nullptr;
    last_fd_ = fd;
    last_ = &it->second;
    return last_;
  }
  bool port_exists(size_t n) const { return n < ports_.size() && ports_[n].exists; }
  void register_device(Port& port, const std::string& name);
  void unregister_device(Port& port, const std::string& name);
  bool node_exists(size_t n) const;
  bool ppdev_loaded() const;
  // The port's output pins from its registers, and the board's inputs from those pins.
  void drive(size_t n);
  uint8_t status(size_t n);
  std::string device_name(const OpenDevice& d) const { return "ppdev" + std::to_string(d.port); }

  sim::Pc pc_;
  DriverSettings drivers_;
  uint16_t com1_;
  gid_t lp_gid_;
  std::optional<size_t> board_port_;  // the port whose connector the board is on
  std::array<Port, 3> ports_;
  std::map<int, OpenDevice> open_;
  int last_fd_ = -1;
  OpenDevice* last_ = nullptr;
  CallCounts counts_{};
};

}  // namespace zek::standin
