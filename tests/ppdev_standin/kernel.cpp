#include "ppdev_standin/kernel.h"

#include <grp.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/setting_list.h"

namespace zek::standin {

namespace {

constexpr std::string_view parport_dir = "/proc/sys/dev/parport";
constexpr std::string_view ppdev_class_dir = "/sys/class/ppdev";
constexpr std::string_view serial_dir = "/sys/class/tty/ttyS0";
constexpr std::string_view device_prefix = "/dev/parport";

// The board's two signals besides the data lines: it takes the strobe and shows its status on BUSY.
constexpr uint8_t busy_pin = line_named("BUSY").pin;
constexpr uint8_t strobe_pin = line_named("STROBE").pin;
// The status register with every input pulled high but BUSY, at either level.
constexpr PinLevels inputs_high = register_pins(PortRegister::status);
constexpr uint8_t status_busy_high = read_status_register(inputs_high);
constexpr uint8_t status_busy_low = read_status_register(inputs_high & ~pin(busy_pin));
// The parport driver's value of control bits 0 to 3 for a newly claimed device.
constexpr uint8_t control_at_claim = 0x0C;
constexpr uint8_t control_lines = 0x0F;

struct Choice {
  std::string_view name;
  DriverSettings::Devices value;
};
constexpr std::array<Choice, 5> device_choices = {{
    {.name = "ok", .value = DriverSettings::Devices::ok},
    {.name = "missing", .value = DriverSettings::Devices::missing},
    {.name = "no-node", .value = DriverSettings::Devices::no_node},
    {.name = "stale", .value = DriverSettings::Devices::stale},
    {.name = "denied", .value = DriverSettings::Devices::denied},
}};

// The rest of `path` after `prefix` and a slash; nothing when the path is
// not under it, "" for the prefix itself.
std::optional<std::string_view> under(std::string_view path, std::string_view prefix) {
  if (path.substr(0, prefix.size()) != prefix) return std::nullopt;
  path.remove_prefix(prefix.size());
  if (path.empty()) return path;
  if (path[0] != '/') return std::nullopt;
  return path.substr(1);
}

// The first component of a relative path, and the rest after it.
std::string_view first(std::string_view path, std::string_view& rest) {
  size_t slash = path.find('/');
  rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  return path.substr(0, slash);
}

// N of "parportN" (N one decimal digit, 0 to 2); -1 otherwise.
int port_number(std::string_view name, std::string_view prefix = "parport") {
  if (name.size() != prefix.size() + 1 || name.substr(0, prefix.size()) != prefix) return -1;
  char digit = name.back();
  return digit >= '0' && digit <= '2' ? digit - '0' : -1;
}

std::string without_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return std::string(path);
}

using Entry = TreeEntry;

Entry dir(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return {.kind = Entry::Kind::dir, .names = std::move(names), .text = {}};
}
Entry file(std::string text) { return {.kind = Entry::Kind::file, .names = {}, .text = std::move(text)}; }

}  // namespace

std::optional<DriverSettings> parse_driver_settings(std::string_view text, std::string& error) {
  DriverSettings s;
  for (const SettingItem& item : split_setting_list(text, false)) {
    if (item.key == "devices") {
      auto it = std::find_if(device_choices.begin(), device_choices.end(),
                             [&](const Choice& c) { return c.name == item.value; });
      if (it == device_choices.end()) {
        error = "PPDEV_STANDIN devices=" + std::string(item.value) + ": expected ok, missing, no-node, stale or denied";
        return std::nullopt;
      }
      s.devices = it->value;
    } else if (item.key == "holder" && !item.value.empty()) {
      s.holders.emplace_back(item.value);
    } else if (item.key == "counts" && !item.value.empty()) {
      s.counts = std::string(item.value);
    } else {
      error = "PPDEV_STANDIN " + std::string(item.text) + ": expected devices=, holder=NAME or counts=PATH";
      return std::nullopt;
    }
  }
  return s;
}

Kernel::Kernel(const sim::SimSettings& sim, DriverSettings drivers)
    : pc_(sim), drivers_(std::move(drivers)), com1_(sim.com1_word()) {
  const group* lp = getgrnam("lp");
  lp_gid_ = lp ? lp->gr_gid : 7;
  std::array<uint16_t, 3> bases = sim.lpt_words();
  for (size_t n = 0; n < ports_.size(); ++n) {
    ports_[n].base = bases[n];
    ports_[n].registered = drivers_.holders;
    drive(n);
  }
  sim::Plug plug = sim.plug();
  if (pc_.board_present() && plug <= sim::Plug::lpt3) board_port_ = static_cast<size_t>(plug);
}

bool Kernel::answers_for(std::string_view path) {
  if (under(path, parport_dir) || under(path, ppdev_class_dir) || under(path, serial_dir)) return true;
  if (path.substr(0, device_prefix.size()) != device_prefix || path.size() == device_prefix.size()) return false;
  return std::all_of(path.begin() + static_cast<long>(device_prefix.size()), path.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

bool Kernel::node_exists(size_t n) const {
  using D = DriverSettings::Devices;
  return port_exists(n) && (drivers_.devices == D::ok || drivers_.devices == D::stale || drivers_.devices == D::denied);
}

bool Kernel::ppdev_loaded() const {
  using D = DriverSettings::Devices;
  return drivers_.devices == D::ok || drivers_.devices == D::no_node || drivers_.devices == D::denied;
}

std::optional<TreeEntry> Kernel::resolve(std::string_view raw) const {
  std::string path = without_trailing_slashes(raw);
  std::string_view rest;
  auto port_names = [this] {
    std::vector<std::string> names;
    for (size_t n = 0; n < ports_.size(); ++n)
      if (port_exists(n)) names.push_back("parport" + std::to_string(n));
    return names;
  };
  if (auto p = under(path, parport_dir)) {
    if (p->empty()) {
      std::vector<std::string> names = port_names();
      names.emplace_back("default");  // the driver's defaults, no port
      return dir(names);
    }
    std::string_view name = first(*p, rest);
    if (name == "default") {
      if (rest.empty()) return dir({"spintime", "timeslice"});
      if (rest == "spintime") return file("500\n");
      if (rest == "timeslice") return file("200\n");
      return std::nullopt;
    }
    int n = port_number(name);
    if (n < 0 || !port_exists(static_cast<size_t>(n))) return std::nullopt;
    const Port& port = ports_[static_cast<size_t>(n)];
    if (rest.empty()) return dir({"base-addr", "devices", "irq", "modes"});
    // The base and the base of the extended registers, in decimal.
    if (rest == "base-addr") return file(std::to_string(port.base) + "\t" + std::to_string(port.base + 0x400) + "\n");
    if (rest == "irq") return file("-1\n");
    if (rest == "modes") return file("PCSPP,TRISTATE,COMPAT\n");
    std::string_view device_rest;
    if (first(rest, device_rest) != "devices") return std::nullopt;
    if (device_rest.empty()) {
      std::vector<std::string> names = {"active"};
      for (const std::string& r : port.registered)
        if (std::find(names.begin(), names.end(), r) == names.end()) names.push_back(r);
      return dir(names);
    }
    if (device_rest == "active")
      return file((port.claimed_by >= 0 ? device_name(open_.at(port.claimed_by)) : "none") + "\n");
    std::string_view leaf;
    std::string_view device = first(device_rest, leaf);
    if (std::find(port.registered.begin(), port.registered.end(), device) == port.registered.end())
      return std::nullopt;
    if (leaf.empty()) return dir({"timeslice"});
    if (leaf == "timeslice") return file("200\n");
    return std::nullopt;
  }
  if (auto p = under(path, ppdev_class_dir)) {
    if (!ppdev_loaded()) return std::nullopt;
    if (p->empty()) return dir(port_names());
    int n = port_number(first(*p, rest));
    if (n < 0 || !port_exists(static_cast<size_t>(n))) return std::nullopt;
    if (rest.empty()) return dir({"dev"});
    if (rest == "dev") return file(std::to_string(ppdev_major) + ":" + std::to_string(n) + "\n");
    return std::nullopt;
  }
  if (auto p = under(path, serial_dir)) {
    if (p->empty()) return dir({"port"});
    if (*p != "port") return std::nullopt;
    char text[16];
    std::snprintf(text, sizeof text, "0x%X\n", com1_);
    return file(text);
  }
  int n = port_number(std::string_view(path).substr(1), "dev/parport");
  if (n < 0 || !node_exists(static_cast<size_t>(n))) return std::nullopt;
  return Entry{.kind = Entry::Kind::device, .names = {}, .text = {}, .device = static_cast<size_t>(n)};
}

std::optional<std::string> Kernel::read_file(std::string_view path, int& error) const {
  std::optional<Entry> e = resolve(path);
  error = !e ? ENOENT : e->kind == Entry::Kind::file ? 0 : EISDIR;
  if (error) return std::nullopt;
  return e->text;
}

std::optional<std::vector<std::string>> Kernel::list_dir(std::string_view path, int& error) const {
  std::optional<Entry> e = resolve(path);
  error = !e ? ENOENT : e->kind == Entry::Kind::dir ? 0 : ENOTDIR;
  if (error) return std::nullopt;
  return e->names;
}

std::optional<NodeInfo> Kernel::node(std::string_view path, int& error) const {
  std::optional<Entry> e = resolve(path);
  error = e ? 0 : ENOENT;
  if (!e) return std::nullopt;
  switch (e->kind) {
    case Entry::Kind::dir:
      return NodeInfo{.mode = S_IFDIR | 0555};
    case Entry::Kind::file:
      return NodeInfo{.mode = S_IFREG | 0444};
    case Entry::Kind::device:
      return NodeInfo{.mode = S_IFCHR | 0660,
                      .uid = 0,
                      .gid = lp_gid_,
                      .rdev = makedev(ppdev_major, static_cast<unsigned>(e->device))};
  }
  return std::nullopt;
}

int Kernel::access(std::string_view path, int mode) const {
  int error = 0;
  std::optional<NodeInfo> n = node(path, error);
  if (!n) return error;
  if (S_ISCHR(n->mode)) return drivers_.devices == DriverSettings::Devices::denied ? EACCES : 0;
  return (mode & W_OK) ? EACCES : 0;  // the drivers' files are read-only here
}

int Kernel::open_device(std::string_view path, int fd) {
  int error = 0;
  std::optional<NodeInfo> n = node(path, error);
  if (!n) return error;
  if (!S_ISCHR(n->mode)) return EACCES;
  if (drivers_.devices == DriverSettings::Devices::denied) return EACCES;
  // A node without its driver: no character device behind the major number.
  if (drivers_.devices == DriverSettings::Devices::stale) return ENXIO;
  open_[fd] = OpenDevice{.port = minor(n->rdev)};
  return 0;
}

int Kernel::ioctl(int fd, unsigned long request, void* arg) {
  OpenDevice& d = *find(fd);
  Port& port = ports_[d.port];
  auto* byte = static_cast<unsigned char*>(arg);
  switch (request) {
    case PPEXCL:
      count(Call::excl);
      // Only before the device is registered, at its first claim.
      if (d.registered) return d.exclusive ? 0 : EINVAL;
      d.exclusive = true;
      return 0;
    case PPCLAIM:
      count(Call::claim);
      if (d.claimed) return EINVAL;
      if (!d.registered) {
        if (!port_exists(d.port)) return ENXIO;  // no port behind the minor number
        // The parport driver refuses to register an exclusive device beside
        // any other, and any device beside an exclusive one.
        if (port.exclusive || (d.exclusive && !port.registered.empty())) return ENXIO;
        port.registered.push_back(device_name(d));
        port.exclusive = d.exclusive;
        d.registered = true;
      }
      // Linux would wait for the other device to release the port; a program
      // of one thread cannot wait for itself.
      if (port.claimed_by >= 0) return EBUSY;
      port.claimed_by = fd;
      d.claimed = true;
      port.control = control_at_claim;
      drive(d.port);
      return 0;
    case PPRELEASE:
      count(Call::release);
      if (!d.claimed) return EINVAL;
      d.claimed = false;
      port.claimed_by = -1;
      return 0;
    case PPRSTATUS:
    case PPRDATA:
    case PPRCONTROL:
    case PPWDATA:
    case PPWCONTROL:
      break;
    default:
      count(Call::other);
      return EINVAL;  // what ppdev answers to a request it does not know
  }
  count(request == PPRSTATUS    ? Call::read_status
        : request == PPRDATA    ? Call::read_data
        : request == PPRCONTROL ? Call::read_control
        : request == PPWDATA    ? Call::write_data
                                : Call::write_control);
  if (!d.claimed) return EINVAL;  // the registers need the port claimed first
  if (byte == nullptr) return EFAULT;
  // Each register access takes the time of one on the bench.
  pc_.clock().advance(sim::port_access_ns);
  switch (request) {
    case PPRSTATUS:
      *byte = status(d.port);
      break;
    case PPRDATA:
      // Turned around, the port reads the lines, which nothing drives.
      *byte = port.reverse ? 0xFF : port.data;
      break;
    case PPRCONTROL:
      *byte = port.control & control_lines;  // the driver's copy of bits 0 to 3
      break;
    case PPWDATA:
      port.data = *byte;
      drive(d.port);
      break;
    default:
      // The driver writes bits 0 to 3; bit 5 turns the data lines around.
      if (*byte & control_reverse) port.reverse = true;
      port.control = static_cast<uint8_t>((port.control & ~control_lines) | (*byte & control_lines));
      drive(d.port);
      break;
  }
  return 0;
}

void Kernel::close_device(int fd) {
  auto it = open_.find(fd);
  if (it == open_.end()) return;
  Port& port = ports_[it->second.port];
  if (it->second.claimed) port.claimed_by = -1;
  if (it->second.registered) {
    auto name = std::find(port.registered.begin(), port.registered.end(), device_name(it->second));
    if (name != port.registered.end()) port.registered.erase(name);
    if (it->second.exclusive) port.exclusive = false;
  }
  open_.erase(it);
  last_fd_ = -1;
  last_ = nullptr;
}

void Kernel::drive(size_t n) {
  Port& p = ports_[n];
  // Turned around, the port drives no data line: nothing does, they float high.
  PinLevels data = p.reverse ? register_pins(PortRegister::data) : driven_pins_table<PortRegister::data>[p.data];
  p.pins = (p.pins & register_pins(PortRegister::status)) | data | driven_pins_table<PortRegister::control>[p.control & control_lines];
  if (board_port_ != n) return;
  // The board takes the byte on the data lines and the strobe as the port
  // asserts it: pin 1 low.
  sim::Board& board = pc_.board();
  board.drive_data(data_lines_byte(p.pins));
  board.drive_strobe(!high(p.pins, strobe_pin));
}

uint8_t Kernel::status(size_t n) {
  Port& p = ports_[n];
  // Inputs nobody drives are pulled high. The board pulls BUSY low to show
  // its status bit set, which the port's inverter reads as bit 7 set.
  bool busy_low = board_port_ == n && pc_.board().read_status();
  p.pins = (p.pins & ~register_pins(PortRegister::status)) | (busy_low ? inputs_high & ~pin(busy_pin) : inputs_high);
  return busy_low ? status_busy_low : status_busy_high;
}

}  // namespace zek::standin
