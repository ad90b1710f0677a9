// What Linux shows about its parallel ports and about raw port access, and
// what a user does when zek cannot reach a port. Each function gives English
// lines, each starting with two blanks, for the machines to print after an
// error line or in the usage text. Paths are named as the user finds them
// (/proc, /sys, /dev) and read under the roots given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine/parport.h"

namespace zek {

struct LinuxPort {
  unsigned number = 0;  // N of parportN: LPT N+1 when N is 0 to 2
  uint16_t base = 0;    // 0 when Linux gives none
  std::string modes;    // as Linux lists them, such as "PCSPP,TRISTATE,EPP"
};

// The ports of /proc/sys/dev/parport, in order of number.
std::vector<LinuxPort> linux_ports(ParportOps& ops, const LinuxRoots& roots);

// The usage text's list: each port Linux knows, its base, its modes and
// whether this user can open its device; or, when there is none, what to do.
std::vector<std::string> port_list(ParportOps& ops, const LinuxRoots& roots);

// The LPT (0 to 2) has no base: which ports Linux knows, or that it knows
// none; `without_base` is what the machine made of a port Linux shows without
// an I/O base (a choice for ppdev; for raw I/O, no port).
std::vector<std::string> missing_port_advice(ParportOps& ops, const LinuxRoots& roots, size_t lpt,
                                             PortWithoutBase without_base);
// Opening /dev/parportN failed with the errno given.
std::vector<std::string> open_advice(ParportOps& ops, const LinuxRoots& roots, size_t lpt, int error);
// The exclusive claim of the port failed with the errno given: the error
// line's words after the device's name, and what Linux shows of who holds
// the port, or that there is no such port. Linux lists on the port
// (/proc/sys/dev/parport/parportN/devices) only the first device registered
// there, while it stays registered: only what is listed is named.
struct ClaimRefusal {
  std::string reason;
  std::vector<std::string> advice;
};
ClaimRefusal claim_refusal(ParportOps& ops, const LinuxRoots& roots, size_t lpt, int error);
// Raw port access (ioperm) was refused with the errno given: a kernel
// without it, the kernel's lockdown, a process without CAP_SYS_RAWIO, each
// named when it holds.
std::vector<std::string> raw_access_advice(ParportOps& ops, const LinuxRoots& roots, int error);

// "crw-rw----" for a character device readable and writable by owner and group.
std::string mode_text(mode_t mode);

}  // namespace zek
