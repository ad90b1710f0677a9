#include "ppdev_standin/kernel.h"

#include <grp.h>
#include <linux/ppdev.h>
#include <signal.h>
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
// The parport driver's control register and ECR for a newly claimed device
// (parport_pc.c, parport_pc_init_state, set by parport_pc_restore_state as
// parport_claim switches to the device): INIT high, SELECT IN asserted, and
// the interrupt on ACK enabled (bit 4) when the port has an interrupt line.
constexpr uint8_t control_at_claim = 0x0C;
constexpr uint8_t control_irq_enable = 0x10;
constexpr uint8_t ecr_at_claim = 0x34;
// The control bits that PPRCONTROL, PPWCONTROL and PPFCONTROL reach
// (parport_pc.c, parport_pc_read_control, parport_pc_frob_control).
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
    } else if (item.key == "no-base" && item.value.size() == 1 && item.value[0] >= '0' && item.value[0] <= '2') {
      s.no_base = static_cast<size_t>(item.value[0] - '0');
    } else if (item.key == "irq" && item.value.size() == 1 && item.value[0] >= '0' && item.value[0] <= '9') {
      s.irq = item.value[0] - '0';
    } else {
      error = "PPDEV_STANDIN " + std::string(item.text) +
              ": expected devices=, holder=NAME, no-base=0 to 2, irq=0 to 9 or counts=PATH";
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
    ports_[n].exists = bases[n] != 0;
    ports_[n].base = drivers_.no_base == n ? 0 : bases[n];
    if (!ports_[n].exists) continue;
    for (const std::string& holder : drivers_.holders) register_device(ports_[n], holder);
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
  // The port directories (procfs.c, parport_proc_register and its template).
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
    if (rest.empty())
      return dir({"autoprobe", "autoprobe0", "autoprobe1", "autoprobe2", "autoprobe3", "base-addr", "devices", "dma",
                  "irq", "modes", "spintime"});
    // The base and the base of the extended registers, in decimal, 0 where
    // there are none (procfs.c, do_hardware_base_addr). An ISA port here
    // has no extended registers; a PCI card has them in an I/O range of its
    // own.
    if (rest == "base-addr") {
      uint16_t base_hi = port.base >= 0x400 ? static_cast<uint16_t>(port.base + 0x08) : 0;
      return file(std::to_string(port.base) + "\t" + std::to_string(base_hi) + "\n");
    }
    if (rest == "irq" || rest == "dma") return file(std::to_string(rest == "irq" ? drivers_.irq : -1) + "\n");
    if (rest == "modes") return file("PCSPP,TRISTATE,COMPAT\n");
    if (rest == "spintime") return file("500\n");
    // What IEEE 1284 device ID the port's device gave: none here (do_autoprobe).
    if (rest.substr(0, 9) == "autoprobe" && rest.size() <= 10 && (rest.size() == 9 || (rest[9] >= '0' && rest[9] <= '3')))
      return file("");
    std::string_view device_rest;
    if (first(rest, device_rest) != "devices") return std::nullopt;
    // Only the first device registered on the port has an entry, for as long
    // as it stays registered (share.c, parport_register_dev_model: the
    // PARPORT_DEVPROC_REGISTERED flag).
    if (device_rest.empty()) {
      std::vector<std::string> names = {"active"};
      if (port.listed) names.push_back(*port.listed);
      return dir(names);
    }
    if (device_rest == "active")
      return file((port.claimed_by >= 0 ? device_name(open_.at(port.claimed_by)) : "none") + "\n");
    std::string_view leaf;
    std::string_view device = first(device_rest, leaf);
    if (!port.listed || *port.listed != device) return std::nullopt;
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
  // The serial driver's entry, there only when it has a COM1 (a PC without
  // a serial port, or a kernel without the 8250 driver, has no ttyS0).
  if (auto p = under(path, serial_dir)) {
    if (com1_ == 0) return std::nullopt;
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

void Kernel::register_device(Port& port, const std::string& name) {
  port.registered.push_back(name);
  if (!port.listed) port.listed = name;
}

void Kernel::unregister_device(Port& port, const std::string& name) {
  auto it = std::find(port.registered.begin(), port.registered.end(), name);
  if (it != port.registered.end()) port.registered.erase(it);
  if (port.listed == name) port.listed.reset();
}

// As ppdev.c, pp_do_ioctl, with the parport driver's calls behind it.
int Kernel::ioctl(int fd, unsigned long request, void* arg) {
  OpenDevice& d = *find(fd);
  Port& port = ports_[d.port];
  auto* byte = static_cast<unsigned char*>(arg);
  switch (request) {
    case PPEXCL:
      count(Call::excl);
      // Only before the device is registered, at its first claim; asked
      // again later, only of a device that is exclusive already.
      if (d.registered) return d.exclusive ? 0 : EINVAL;
      d.exclusive = true;
      return 0;
    case PPCLAIM:
      count(Call::claim);
      if (d.claimed) return EINVAL;
      if (!d.registered) {
        // ppdev.c, register_device: no port behind the minor number, or a
        // registration the parport driver refuses (share.c,
        // parport_register_dev_model: an exclusive device beside any other,
        // any device beside an exclusive one), are both ENXIO.
        if (!port_exists(d.port)) return ENXIO;
        if (port.exclusive || (d.exclusive && !port.registered.empty())) return ENXIO;
        register_device(port, device_name(d));
        port.exclusive = d.exclusive;
        d.registered = true;
      }
      if (port.claimed_by >= 0) {
        // share.c, parport_claim_or_block: the caller sleeps until the port
        // is released, or gives EINTR on a signal. Here only this process's
        // own devices claim, and it cannot release one while it waits.
        sigset_t current;
        sigprocmask(SIG_SETMASK, nullptr, &current);
        sigsuspend(&current);
        return EINTR;
      }
      port.claimed_by = fd;
      d.claimed = true;
      // parport_pc.c, parport_pc_init_state and parport_pc_restore_state.
      port.control = static_cast<uint8_t>(control_at_claim | (drivers_.irq >= 0 ? control_irq_enable : 0));
      port.ecr = ecr_at_claim;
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
    case PPFCONTROL:
    case PPDATADIR:
      break;
    default:
      count(Call::other);
      return EINVAL;  // what ppdev answers to a request it does not know
  }
  count(request == PPRSTATUS    ? Call::read_status
        : request == PPRDATA    ? Call::read_data
        : request == PPRCONTROL ? Call::read_control
        : request == PPWDATA    ? Call::write_data
        : request == PPWCONTROL ? Call::write_control
        : request == PPFCONTROL ? Call::frob_control
                                : Call::data_dir);
  if (!d.claimed) return EINVAL;  // the registers need the port claimed first
  if (byte == nullptr) return EFAULT;
  // Each register access takes the time of one on the bench. The bench is
  // the simulated PC's: a strobe edge there reads the control register and
  // writes it, so PPFCONTROL, which does the same on the driver's copy,
  // takes the time of both. A session's pulses, and so its command bytes,
  // are then those of ZEK_MACHINE=sim.
  pc_.clock().advance(request == PPFCONTROL ? 2 * sim::port_access_ns : sim::port_access_ns);
  // parport_pc.c, __parport_pc_frob_control: the new value from the
  // driver's copy, which the register then holds.
  auto frob = [&](uint8_t mask, uint8_t value) {
    port.control = static_cast<uint8_t>((port.control & ~mask) ^ value);
    drive(d.port);
  };
  switch (request) {
    case PPRSTATUS:
      *byte = status(d.port);
      break;
    case PPRDATA:
      // Turned around, the port reads the lines, which nothing drives.
      *byte = (port.control & control_reverse) ? 0xFF : port.data;
      break;
    case PPRCONTROL:
      *byte = port.control & control_lines;  // the driver's copy of bits 0 to 3
      break;
    case PPWDATA:
      port.data = *byte;
      drive(d.port);
      break;
    case PPWCONTROL:
      // parport_pc_write_control: bits 0 to 3; bit 5 turns the data lines
      // around first (parport_pc_data_reverse).
      if (*byte & control_reverse) frob(control_reverse, control_reverse);
      frob(control_lines, *byte & control_lines);
      break;
    case PPFCONTROL: {
      // A mask byte and a value byte (struct ppdev_frob_struct);
      // parport_pc_frob_control keeps both to bits 0 to 3, after turning
      // the data lines around for a mask with bit 5. The value is not kept
      // to the mask: its bits flip those of the copy.
      auto* f = static_cast<ppdev_frob_struct*>(arg);
      if (f->mask & control_reverse) frob(control_reverse, control_reverse);
      frob(f->mask & control_lines, f->val & control_lines);
      break;
    }
    default: {
      // An int: the data lines turned around when not 0 (data_reverse or data_forward).
      int mode = *static_cast<int*>(arg);
      frob(control_reverse, mode ? control_reverse : 0);
      break;
    }
  }
  return 0;
}

void Kernel::close_device(int fd) {
  auto it = open_.find(fd);
  if (it == open_.end()) return;
  Port& port = ports_[it->second.port];
  if (it->second.claimed) port.claimed_by = -1;
  if (it->second.registered) {
    unregister_device(port, device_name(it->second));
    if (it->second.exclusive) port.exclusive = false;
  }
  open_.erase(it);
  last_fd_ = -1;
  last_ = nullptr;
}

void Kernel::drive(size_t n) {
  Port& p = ports_[n];
  // Turned around, the port drives no data line: nothing does, they float high.
  PinLevels data = (p.control & control_reverse) ? register_pins(PortRegister::data) : driven_pins_table<PortRegister::data>[p.data];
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
