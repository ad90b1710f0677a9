/*
 * Turns what Linux shows of its parallel ports, and the errno of a refused open, claim or raw
 * access, into lines of advice. linux_ports reads the port list afresh for the functions that need
 * it, and they then look up the one port asked about; nothing is kept between calls. File reads go
 * through ParportOps, with /proc and /sys under the given roots, while the text names the usual
 * paths. A caller passes the errno as an argument, so the reads made here cannot disturb it. An
 * empty list means that there is nothing to add to the error line.
 */
#include "platform/machine/port_doctor.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace zek {

namespace {

// Joined to the proc root this gives /proc/sys/dev/parport; it has nothing to do with the sys
// root, in spite of how it begins.
constexpr const char* parport_dir = "/sys/dev/parport";  // under the /proc root

const std::vector<std::string> driver_advice = {
    "  Load the port driver: sudo modprobe parport_pc (it finds PCI and PCI Express",
    "  cards too). A port on the main board must also be enabled in the BIOS setup.",
};

std::string port_name(size_t number) { return "parport" + std::to_string(number); }
// Takes no root, unlike the /proc and /sys paths: the ParportOps given decides what stands behind
// it. The number counts from 0, so LPT1 is /dev/parport0.
std::string device_path(size_t number) { return "/dev/parport" + std::to_string(number); }

std::string hex(uint16_t value) {
  // The longest text, "0xFFFF", needs 7 bytes with its closing zero.
  char text[8];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

// The text without its trailing blanks and line ends.
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\t')) text.pop_back();
  return text;
}

// The number that parportN names; nothing for any other name.
std::optional<unsigned> parport_number(const std::string& name) {
  constexpr std::string_view prefix = "parport";
  // The name must be longer than the prefix, or a bare "parport" would pass as port 0.
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  unsigned n = 0;
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    // The limit is tested before the next digit is added, so n stays far from overflow:
    // "parport10009" is still read, "parport10010" is refused at its last digit, when n is 1001.
    if (name[i] < '0' || name[i] > '9' || n > 1000) return std::nullopt;
    n = n * 10 + static_cast<unsigned>(name[i] - '0');
  }
  return n;
}

// The result points into the caller's vector, so it holds only while that vector lives unchanged.
// Null when no port has the number.
const LinuxPort* find_port(const std::vector<LinuxPort>& ports, size_t number) {
  for (const LinuxPort& p : ports)
    if (p.number == number) return &p;
  return nullptr;
}

// "parport0 at 0x378", or "parport0" when Linux gives no base.
std::string port_at(const std::vector<LinuxPort>& ports, size_t number) {
  const LinuxPort* p = find_port(ports, number);
  // A port that is not in the list and one without a base both come out as the bare name.
  return port_name(number) + (p && p->base ? " at " + hex(p->base) : "");
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// A text shorter than the prefix compares unequal; position 0 is valid even for an empty text, so
// nothing is thrown.
bool starts_with(const std::string& text, std::string_view prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

}  // namespace

std::vector<LinuxPort> linux_ports(ParportOps& ops, const LinuxRoots& roots) {
  std::vector<LinuxPort> ports;
  std::string dir = roots.proc + parport_dir;
  // A directory that cannot be read gives no names, so the callers see it as a system without
  // ports.
  for (const std::string& name : ops.list_dir(dir.c_str())) {
    std::optional<unsigned> number = parport_number(name);
    if (!number) continue;  // "default" holds the driver's defaults, not a port
    LinuxPort port;
    port.number = *number;
    std::string base_path = dir + "/" + name + "/base-addr";
    if (auto text = ops.read_text(base_path.c_str())) {
      // strtoul stops at the first character that is not a digit, so only the first number of the
      // file counts: "888" gives 0x378. Text without a number gives 0, the same as no base.
      unsigned long base = std::strtoul(text->c_str(), nullptr, 10);
      // A base above 16 bits stays 0 instead of being cut: 0x10378 would otherwise turn into
      // 0x378, the address of a different port.
      if (base <= 0xFFFF) port.base = static_cast<uint16_t>(base);
    }
    std::string modes_path = dir + "/" + name + "/modes";
    port.modes = trimmed(ops.read_text(modes_path.c_str()).value_or(""));
    ports.push_back(port);
  }
  // The directory's names are sorted as text, which puts parport10 before parport2.
  std::sort(ports.begin(), ports.end(), [](const LinuxPort& a, const LinuxPort& b) { return a.number < b.number; });
  return ports;
}

std::string mode_text(mode_t mode) {
  std::string text = S_ISCHR(mode) ? "c" : S_ISBLK(mode) ? "b" : S_ISDIR(mode) ? "d" : "-";
  const char* letters = "rwxrwxrwx";
  // 0400 is the owner's read bit, and each shift moves one place to the right in the rwx text,
  // down to 0001, execute for others. Mode 0660 gives "rw-rw----".
  for (int bit = 0; bit < 9; ++bit) text += (mode & (0400u >> bit)) ? letters[bit] : '-';
  return text;
}

std::vector<std::string> port_list(ParportOps& ops, const LinuxRoots& roots) {
  // The empty first line sets the list off from the text printed before it.
  std::vector<std::string> lines = {""};
  std::vector<LinuxPort> ports = linux_ports(ops, roots);
  if (ports.empty()) {
    lines.push_back("  ZEK_MACHINE=parport: Linux knows no parallel port (/proc/sys/dev/parport holds no parportN).");
    lines.insert(lines.end(), driver_advice.begin(), driver_advice.end());
    return lines;
  }
  lines.push_back("  ZEK_MACHINE=parport: the parallel ports Linux knows (/proc/sys/dev/parport):");
  for (const LinuxPort& p : ports) {
    std::string lpt = p.number < 3 ? "LPT" + std::to_string(p.number + 1) : "-";
    std::string base = p.base ? hex(p.base) : "none";
    char line[200];
    // snprintf cuts a line that is too long for the buffer, so an unusually long list of modes
    // loses its end and does no harm.
    std::snprintf(line, sizeof line, "    %-4s  %-9s base %-7s modes %s", lpt.c_str(), port_name(p.number).c_str(),
                  base.c_str(), p.modes.empty() ? "unknown" : p.modes.c_str());
    lines.push_back(line);
    std::string device = "          ";
    if (p.number >= 3) {
      device += "not reachable: zek uses parport0 to parport2 (LPT1 to LPT3)";
    } else {
      std::string path = device_path(p.number);
      device += path + ": ";
      if (ops.may_open(path.c_str())) {
        device += "this user can open it";
      } else {
        // Kept at once, since the calls and the string building that follow may change errno.
        int error = errno;
        if (error == ENOENT) {
          device += "missing (sudo modprobe ppdev)";
        } else if (error == EACCES || error == EPERM) {
          device += "this user cannot open it";
          if (auto file = ops.device_file(path.c_str()))
            device += " (" + mode_text(file->mode) + " " + file->owner + " " + file->group + ")";
        } else {
          device += errno_text(error);
        }
      }
    }
    lines.push_back(device);
  }
  return lines;
}

std::vector<std::string> missing_port_advice(ParportOps& ops, const LinuxRoots& roots, size_t lpt,
                                             PortWithoutBase without_base) {
  std::vector<LinuxPort> ports = linux_ports(ops, roots);
  if (ports.empty()) {
    std::vector<std::string> lines = {"  Linux shows no parallel port: /proc/sys/dev/parport holds no parportN."};
    lines.insert(lines.end(), driver_advice.begin(), driver_advice.end());
    return lines;
  }
  // The port is there but the machine gave it no base, so saying that Linux does not know it would
  // be false. Under stand_in_base such a port can be chosen, and this case does not arise.
  if (const LinuxPort* p = find_port(ports, lpt); p && !p->base && without_base == PortWithoutBase::left_out) {
    return {"  Linux shows " + port_name(lpt) + " (LPT" + std::to_string(lpt + 1) +
                ") without an I/O base, as a USB adapter registers: raw port I/O cannot reach it.",
            "  Use ZEK_MACHINE=parport, which reaches it through " + device_path(lpt) + "."};
  }
  std::string known;
  std::string choices;
  for (const LinuxPort& p : ports) {
    if (!known.empty()) known += ", ";
    known += port_name(p.number) + " (";
    if (p.number < 3) known += "LPT" + std::to_string(p.number + 1) + ", ";
    known += (p.base ? hex(p.base) : "no base") + ")";
    // With parport0 at 0x378 and parport1 without a base, both are listed as known, but the
    // choices are "/LPT1" under left_out and "/LPT1 or /LPT2" under stand_in_base.
    bool reachable = p.base || without_base == PortWithoutBase::stand_in_base;
    if (p.number < 3 && reachable) choices += (choices.empty() ? "/LPT" : " or /LPT") + std::to_string(p.number + 1);
  }
  std::vector<std::string> lines = {"  Linux shows " + known + ", but no " + port_name(lpt) + " for LPT" +
                                    std::to_string(lpt + 1) + "."};
  if (!choices.empty())
    lines.push_back("  Choose a port that Linux knows: " + choices + ".");
  else
    lines.push_back("  zek reaches parport0 to parport2 (LPT1 to LPT3) only.");
  return lines;
}

std::vector<std::string> open_advice(ParportOps& ops, const LinuxRoots& roots, size_t lpt, int error) {
  std::vector<LinuxPort> ports = linux_ports(ops, roots);
  std::string device = device_path(lpt);
  // ENOENT means that the device file is missing; ENODEV and ENXIO mean that the file is there but
  // leads to no device. The class directory of ppdev then tells whether the driver or only the
  // file is at fault.
  if (error == ENOENT || error == ENODEV || error == ENXIO) {
    std::string class_dir = roots.sys + "/class/ppdev";
    // A class directory that is missing or cannot be read counts as ppdev not being loaded.
    bool ppdev_has_port = contains(ops.list_dir(class_dir.c_str()), port_name(lpt));
    std::string shown = "  Linux shows " + port_at(ports, lpt);
    if (!ppdev_has_port) {
      return {shown + (error == ENOENT ? " but no " + device + ": the ppdev driver is not loaded."
                                       : " and " + device + ", but no ppdev driver behind it."),
              "  Load it: sudo modprobe ppdev; to load it at every boot:",
              "  echo ppdev | sudo tee /etc/modules-load.d/ppdev.conf"};
    }
    // The driver has the port, so loading it again would not help: only the device file has to be
    // made.
    if (error == ENOENT) {
      return {shown + " in ppdev (/sys/class/ppdev/" + port_name(lpt) + ") but no " + device + ".",
              "  Have udev make it: sudo udevadm trigger --subsystem-match=ppdev"};
    }
    // Both the file and the driver's entry exist, so the file itself is taken to be wrong and is
    // replaced.
    return {shown + " in ppdev, but " + device + " does not reach it (" + errno_text(error) + ").",
            "  Make the device anew: sudo rm " + device + " && sudo udevadm trigger --subsystem-match=ppdev"};
  }
  if (error == EACCES || error == EPERM) {
    auto file = ops.device_file(device.c_str());
    if (!file) return {};
    std::vector<std::string> lines = {"  Linux shows " + device + " as " + mode_text(file->mode) + ", owner " +
                                      file->owner + ", group " + file->group + "."};
    // Both bits are needed, as the port is opened for reading and writing: 0660 passes, 0640 does
    // not.
    bool group_may = (file->mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    // Group root is left out, so that no user is told to join it.
    if (group_may && file->group != "root")
      lines.push_back("  Join that group: sudo usermod -aG " + file->group + " $USER, then log out and back in.");
    else
      lines.insert(lines.end(), {"  Only its owner may open it: give it to group lp (until the next boot), join lp:",
                                 "  sudo chgrp lp " + device + "; sudo chmod 660 " + device +
                                     "; sudo usermod -aG lp $USER"});
    return lines;
  }
  // For any other errno the caller's error line stands alone.
  return {};
}

ClaimRefusal claim_refusal(ParportOps& ops, const LinuxRoots& roots, size_t lpt, int error) {
  std::string claim = std::string("the port cannot be claimed (") + errno_text(error) + ")";
  // ppdev registers its device on the port at the first claim and gives
  // ENXIO when there is no port behind the device's number.
  std::string port_dir = roots.proc + parport_dir + "/" + port_name(lpt);
  std::vector<LinuxPort> ports = linux_ports(ops, roots);
  // ENXIO has two meanings here: no such port, or an exclusive claim refused beside another
  // device. The port list tells them apart, so it is asked before the holders are.
  if (error == ENXIO && !find_port(ports, lpt)) {
    ClaimRefusal refusal{.reason = claim + ": there is no such port", .advice = {}};
    refusal.advice = missing_port_advice(ops, roots, lpt, PortWithoutBase::stand_in_base);
    return refusal;
  }
  std::string shown_dir = "/proc/sys/dev/parport/" + port_name(lpt) + "/devices";
  // This is the path that is read, under the given root; shown_dir is the same place as the user
  // finds it.
  std::string dir = port_dir + "/devices";
  std::vector<std::string> holders;
  // The "active" entry stands beside the registered devices and is not one of them.
  for (const std::string& name : ops.list_dir(dir.c_str()))
    if (name != "active") holders.push_back(name);
  if (holders.empty()) {
    if (error != ENXIO)
      return {.reason = claim,
              .advice = {"  Linux shows nothing else registered on " + port_name(lpt) + " (" + shown_dir + ").",
                         "  The kernel log says why the claim failed: sudo dmesg | tail"}};
    // The exclusive registration was refused beside a device that is not
    // listed: one registered after the first, which alone is listed.
    return {.reason = claim + ". Another driver or program holds it",
            .advice = {"  Linux lists nothing on " + port_name(lpt) + " (" + shown_dir + "), which shows only the",
                       "  first driver registered: lsmod shows whether lp or plip is loaded (sudo modprobe -r lp),",
                       "  and sudo fuser -v " + device_path(lpt) + " names a program that holds the port."}};
  }
  // The reason speaks of the first name alone, while the advice below goes through all of them.
  // With "lp" and "ppdev0" listed, the reason names the printer driver and the advice covers both.
  const std::string& first = holders.front();
  std::string reason = claim;
  if (first == "lp")
    reason += ". Another driver holds it: unload the printer driver (sudo rmmod lp) and try again";
  else if (starts_with(first, "ppdev"))
    reason += ". Another program holds it: end it and try again";
  else
    reason += ". Another driver holds it: unload it and try again";
  std::string names;
  for (const std::string& name : holders) names += (names.empty() ? "" : ", ") + name;
  ClaimRefusal refusal{.reason = reason,
                       .advice = {"  Linux shows on " + port_name(lpt) + " (" + shown_dir + "): " + names + "."}};
  // A reference into the refusal that is returned, so the lines added in the loop reach the
  // caller.
  std::vector<std::string>& lines = refusal.advice;
  for (const std::string& name : holders) {
    if (name == "lp")
      lines.push_back("  lp is the printer driver: unload it with sudo modprobe -r lp.");
    else if (starts_with(name, "ppdev"))
      lines.insert(lines.end(), {"  " + name + " is a program that holds " + device_path(lpt) + ", such as another zek:",
                                 "  end it first (sudo fuser -v " + device_path(lpt) + " names it)."});
    else
      lines.push_back("  " + name + " is another driver: unload its module (lsmod lists them).");
  }
  return refusal;
}

std::vector<std::string> raw_access_advice(ParportOps& ops, const LinuxRoots& roots, int error) {
  // Without the call in the kernel neither lockdown nor capabilities matter, so nothing more is
  // read.
  if (error == ENOSYS)
    return {"  Linux shows no raw port access at all: this kernel has no ioperm.",
            "  Use ZEK_MACHINE=parport."};
  std::vector<std::string> lines;
  // "none [integrity] confidentiality": the bracketed word is the mode in force.
  std::string lockdown_path = roots.sys + "/kernel/security/lockdown";
  std::string lockdown;
  if (auto text = ops.read_text(lockdown_path.c_str())) {
    // In "none [integrity] confidentiality" the brackets are at 5 and 15, so the 9 characters from
    // 6 on are taken: "integrity". Without a proper pair the mode stays empty.
    size_t open = text->find('['), close = text->find(']');
    if (open != std::string::npos && close != std::string::npos && close > open)
      lockdown = text->substr(open + 1, close - open - 1);
  }
  // A file that is missing or has no bracketed word counts as not locked down.
  bool locked = !lockdown.empty() && lockdown != "none";
  if (locked) {
    lines.push_back("  Linux shows the kernel locked down ([" + lockdown + "] in /sys/kernel/security/lockdown),");
    lines.push_back("  as Secure Boot sets it: raw port access is refused even to root. Use");
    lines.push_back("  ZEK_MACHINE=parport, which the lockdown allows, or turn Secure Boot off.");
  }
  // CAP_SYS_RAWIO is capability 17; CapEff is the effective set in hexadecimal.
  std::string status_path = roots.proc + "/self/status";
  auto status = ops.read_text(status_path.c_str());
  // The leading line end ties the match to the start of a line. The pattern is 8 characters long,
  // hence the 8 added below; strtoull skips the blank space before the digits.
  size_t at = status ? status->find("\nCapEff:") : std::string::npos;
  // Without the capability line nothing can be said about the process, but what was found about
  // the lockdown is still given.
  if (at == std::string::npos) return lines;
  unsigned long long effective = std::strtoull(status->c_str() + at + 8, nullptr, 16);
  bool rawio = (effective >> 17) & 1;
  // A process without the capability on a locked kernel gets both explanations, as curing one
  // would leave the other. With the capability and a lockdown, the lines above already give the
  // cause.
  if (!rawio) {
    lines.push_back("  Linux shows this process without CAP_SYS_RAWIO (CapEff in /proc/self/status):");
    lines.push_back("  it does not run as root. Run zek as root (sudo ZEK_MACHINE=ioport zek ...),");
    lines.push_back("  or use ZEK_MACHINE=parport, which needs only the group of /dev/parportN.");
  } else if (!locked) {
    lines.push_back("  Linux shows this process with CAP_SYS_RAWIO and the kernel not locked down:");
    lines.push_back("  a container or a security module refuses port access. Use ZEK_MACHINE=parport.");
  }
  return lines;
}

}  // namespace zek
