// The kernel stand-in by itself: its register table against the standard
// parallel port's layout, its answers as the parport and ppdev drivers give
// them, and the simulated board driven through the connector.
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "ppdev_standin/kernel.h"
#include "ppdev_standin/port_layout.h"

namespace zek::standin {
namespace {

// The SPP layout as documented: the register bits by the kernel's names for
// them, the connector pins, and the lines whose register bit is the
// opposite of the pin (BUSY in; STROBE, AUTOFD and SELECT IN out).
struct DocumentedLine {
  std::string_view name;
  PortRegister reg;
  uint8_t mask;
  uint8_t pin;
  bool inverted;
};
constexpr DocumentedLine spp_layout[] = {
    {"D0", PortRegister::data, 0x01, 2, false},
    {"D1", PortRegister::data, 0x02, 3, false},
    {"D2", PortRegister::data, 0x04, 4, false},
    {"D3", PortRegister::data, 0x08, 5, false},
    {"D4", PortRegister::data, 0x10, 6, false},
    {"D5", PortRegister::data, 0x20, 7, false},
    {"D6", PortRegister::data, 0x40, 8, false},
    {"D7", PortRegister::data, 0x80, 9, false},
    {"ERROR", PortRegister::status, PARPORT_STATUS_ERROR, 15, false},
    {"SELECT", PortRegister::status, PARPORT_STATUS_SELECT, 13, false},
    {"PAPER OUT", PortRegister::status, PARPORT_STATUS_PAPEROUT, 12, false},
    {"ACK", PortRegister::status, PARPORT_STATUS_ACK, 10, false},
    {"BUSY", PortRegister::status, PARPORT_STATUS_BUSY, 11, true},
    {"STROBE", PortRegister::control, PARPORT_CONTROL_STROBE, 1, true},
    {"AUTOFD", PortRegister::control, PARPORT_CONTROL_AUTOFD, 14, true},
    {"INIT", PortRegister::control, PARPORT_CONTROL_INIT, 16, false},
    {"SELECT IN", PortRegister::control, PARPORT_CONTROL_SELECT, 17, true},
};

TEST(PortLayout, TheTableIsTheDocumentedLayout) {
  ASSERT_EQ(std::size(spp_layout), port_lines.size());
  std::set<uint8_t> pins;
  for (const DocumentedLine& d : spp_layout) {
    const PortLine& line = line_at(d.pin);
    EXPECT_EQ(line.name, d.name) << "pin " << int{d.pin};
    EXPECT_EQ(line.reg, d.reg) << d.name;
    EXPECT_EQ(1u << line.bit, d.mask) << d.name;
    EXPECT_EQ(line.inverted, d.inverted) << d.name;
    pins.insert(line.pin);
  }
  EXPECT_EQ(pins.size(), port_lines.size()) << "every line on a pin of its own";
  EXPECT_EQ(*pins.rbegin(), 17) << "pins 18 to 25 are ground";
}

TEST(PortLayout, RegistersAndPinsConvertWithTheInversions) {
  // As the driver leaves the port: only SELECT IN asserted, which is its pin low.
  PinLevels idle = driven_pins(PortRegister::control, 0x0C);
  EXPECT_TRUE(high(idle, 1));
  EXPECT_TRUE(high(idle, 14));
  EXPECT_TRUE(high(idle, 16));
  EXPECT_FALSE(high(idle, 17));
  EXPECT_EQ(driven_pins(PortRegister::control, 0x0D), idle & ~pin(1)) << "control bit 0 set drives STROBE low";
  PinLevels data = driven_pins(PortRegister::data, 0xA5);
  EXPECT_EQ(data, pin(2) | pin(4) | pin(7) | pin(9));
  EXPECT_EQ(data_lines_byte(data), 0xA5);
  EXPECT_EQ(driven_pins_table<PortRegister::control>[0x0C], idle);

  struct StatusCase {
    std::vector<uint8_t> low_pins;
    uint8_t reads;
  };
  const StatusCase cases[] = {
      {{}, 0x7F},        // nothing pulls an input low: BUSY high reads 0, unused bits read 1
      {{11}, 0xFF},      // BUSY low reads bit 7 set
      {{10}, 0x3F},      // ACK low reads bit 6 clear
      {{15, 12}, 0x57},  // ERROR and PAPER OUT low
      {{11, 13}, 0xEF},  // BUSY and SELECT low
  };
  for (const StatusCase& c : cases) {
    PinLevels in = ~PinLevels{0};
    for (uint8_t p : c.low_pins) in &= ~pin(p);
    EXPECT_EQ(read_status_register(in), c.reads) << "pins low: " << c.low_pins.size();
  }
}

struct Bench {
  explicit Bench(const std::string& sim_text = "", const std::string& drivers_text = "") {
    std::string error;
    auto sim = sim::parse_sim_settings(sim_text, error);
    auto drivers = parse_driver_settings(drivers_text, error);
    EXPECT_TRUE(sim && drivers) << error;
    kernel = std::make_unique<Kernel>(*sim, *drivers);
  }
  // Opens a device as the descriptor given; the errno, or 0.
  int open(const char* path, int fd) { return kernel->open_device(path, fd); }
  int io(int fd, unsigned long request, unsigned char value = 0) {
    byte = value;
    return kernel->ioctl(fd, request, &byte);
  }
  int frob(int fd, uint8_t mask, uint8_t value) {
    ppdev_frob_struct f{.mask = mask, .val = value};
    return kernel->ioctl(fd, PPFCONTROL, &f);
  }
  std::string file(const std::string& path) {
    int error = 0;
    return kernel->read_file(path, error).value_or("errno " + std::to_string(error));
  }
  std::vector<std::string> dir(const std::string& path) {
    int error = 0;
    return kernel->list_dir(path, error).value_or(std::vector<std::string>{"errno " + std::to_string(error)});
  }
  std::unique_ptr<Kernel> kernel;
  unsigned char byte = 0;
};

TEST(StandinKernel, ShowsThePortsAsTheDriversDo) {
  Bench b("lpt=378,E010");
  EXPECT_EQ(b.dir("/proc/sys/dev/parport"), (std::vector<std::string>{"default", "parport0", "parport1"}));
  EXPECT_EQ(b.dir("/proc/sys/dev/parport/parport0"),
            (std::vector<std::string>{"autoprobe", "autoprobe0", "autoprobe1", "autoprobe2", "autoprobe3", "base-addr",
                                      "devices", "dma", "irq", "modes", "spintime"}));
  // An ISA port without extended registers; a PCI Express card with them elsewhere.
  EXPECT_EQ(b.file("/proc/sys/dev/parport/parport0/base-addr"), "888\t0\n");
  EXPECT_EQ(b.file("/proc/sys/dev/parport/parport1/base-addr"), "57360\t57368\n");
  EXPECT_EQ(b.file("/proc/sys/dev/parport/parport2/base-addr"), "errno " + std::to_string(ENOENT));
  EXPECT_EQ(b.file("/proc/sys/dev/parport/parport0/irq"), "-1\n");
  EXPECT_EQ(b.file("/proc/sys/dev/parport/parport0/dma"), "-1\n");
  EXPECT_EQ(b.file("/proc/sys/dev/parport/parport0/spintime"), "500\n");
  EXPECT_EQ(b.file("/proc/sys/dev/parport/parport0/autoprobe2"), "");
  EXPECT_EQ(b.file("/proc/sys/dev/parport/parport0/autoprobe4"), "errno " + std::to_string(ENOENT));
  EXPECT_EQ(b.file("/sys/class/tty/ttyS0/port"), "0x3F8\n");
  EXPECT_EQ(b.dir("/sys/class/ppdev/"), (std::vector<std::string>{"parport0", "parport1"}));
  int error = 0;
  auto node = b.kernel->node("/dev/parport1", error);
  ASSERT_TRUE(node);
  EXPECT_TRUE(S_ISCHR(node->mode));
  EXPECT_EQ(node->mode & 0777, 0660u);
  EXPECT_EQ(node->rdev, makedev(99, 1));
  EXPECT_FALSE(b.kernel->node("/dev/parport2", error));
  EXPECT_EQ(error, ENOENT);

  for (const char* path : {"/dev/parport0", "/dev/parport17", "/proc/sys/dev/parport", "/sys/class/tty/ttyS0/port"})
    EXPECT_TRUE(Kernel::answers_for(path)) << path;
  for (const char* path : {"/dev/parport", "/dev/parportx", "/dev/null", "/proc/sys/dev/parportx", "/proc/self/status",
                           "/sys/class/tty/ttyS1/port", "/sys/kernel/security/lockdown"})
    EXPECT_FALSE(Kernel::answers_for(path)) << path;

  // No serial driver, or no serial port: no ttyS0 at all. A USB adapter's
  // port without an I/O base, which ppdev reaches all the same.
  Bench usb("com1=0", "no-base=0,irq=7");
  EXPECT_EQ(usb.dir("/sys/class/tty/ttyS0"), std::vector<std::string>{"errno " + std::to_string(ENOENT)});
  EXPECT_EQ(usb.file("/sys/class/tty/ttyS0/port"), "errno " + std::to_string(ENOENT));
  EXPECT_EQ(usb.file("/proc/sys/dev/parport/parport0/base-addr"), "0\t0\n");
  EXPECT_EQ(usb.file("/proc/sys/dev/parport/parport0/irq"), "7\n");
  EXPECT_EQ(usb.dir("/sys/class/ppdev"), std::vector<std::string>{"parport0"});
  EXPECT_TRUE(usb.kernel->node("/dev/parport0", error));

  std::string parse_error;
  EXPECT_FALSE(parse_driver_settings("no-base=3", parse_error));
  EXPECT_EQ(parse_error,
            "PPDEV_STANDIN no-base=3: expected devices=, holder=NAME, no-base=0 to 2, irq=0 to 9 or counts=PATH");
}

TEST(StandinKernel, OpensAndClaimsAsPpdevDoes) {
  struct OpenCase {
    const char* devices;
    int open_errno;
    int access_errno;  // a stale node is there to be opened, only nothing answers behind it
    bool ppdev_listed;
  };
  const OpenCase opens[] = {
      {"ok", 0, 0, true},           {"missing", ENOENT, ENOENT, false}, {"no-node", ENOENT, ENOENT, true},
      {"stale", ENXIO, 0, false},   {"denied", EACCES, EACCES, true},
  };
  for (const OpenCase& c : opens) {
    Bench b("", std::string("devices=") + c.devices);
    EXPECT_EQ(b.open("/dev/parport0", 9), c.open_errno) << c.devices;
    EXPECT_EQ(b.kernel->access("/dev/parport0", R_OK | W_OK), c.access_errno) << c.devices;
    EXPECT_EQ(b.dir("/sys/class/ppdev") == std::vector<std::string>{"parport0"}, c.ppdev_listed) << c.devices;
  }

  const std::string devices = "/proc/sys/dev/parport/parport0/devices";
  {
    Bench b;
    ASSERT_EQ(b.open("/dev/parport0", 9), 0);
    EXPECT_EQ(b.io(9, PPRSTATUS), EINVAL) << "registers before the claim";
    EXPECT_EQ(b.io(9, PPEXCL), 0);
    EXPECT_EQ(b.io(9, PPCLAIM), 0);
    EXPECT_EQ(b.io(9, PPEXCL), 0) << "exclusive already";
    EXPECT_EQ(b.io(9, PPCLAIM), EINVAL) << "claimed twice";
    EXPECT_EQ(b.io(9, PPSETMODE), EINVAL) << "a request the stand-in does not carry out";
    EXPECT_EQ(b.dir(devices), (std::vector<std::string>{"active", "ppdev0"}));
    EXPECT_EQ(b.file(devices + "/active"), "ppdev0\n");
    // A second program's device: no registration beside an exclusive one.
    ASSERT_EQ(b.open("/dev/parport0", 10), 0);
    EXPECT_EQ(b.io(10, PPCLAIM), ENXIO);
    b.kernel->close_device(9);
    EXPECT_EQ(b.dir(devices), (std::vector<std::string>{"active"}));
    EXPECT_EQ(b.file(devices + "/active"), "none\n");
    EXPECT_EQ(b.io(10, PPCLAIM), 0) << "the port is free once the first device is closed";
    EXPECT_EQ(b.io(10, PPEXCL), EINVAL) << "too late to ask for it alone";
  }
  {
    // The printer driver's device is "lp"; only the first device registered is listed.
    Bench b("", "holder=lp,holder=plip0");
    EXPECT_EQ(b.dir(devices), (std::vector<std::string>{"active", "lp"}));
    EXPECT_EQ(b.file(devices + "/lp/timeslice"), "200\n");
    EXPECT_EQ(b.dir(devices + "/plip0"), std::vector<std::string>{"errno " + std::to_string(ENOENT)});
    ASSERT_EQ(b.open("/dev/parport0", 9), 0);
    ASSERT_EQ(b.io(9, PPEXCL), 0);
    EXPECT_EQ(b.io(9, PPCLAIM), ENXIO) << "not alone beside the printer driver";
    ASSERT_EQ(b.open("/dev/parport0", 10), 0);
    EXPECT_EQ(b.io(10, PPCLAIM), 0) << "shared beside it";
    EXPECT_EQ(b.dir(devices), (std::vector<std::string>{"active", "lp"})) << "registered, not listed";
  }
  {
    // The first device listed gone, the ones registered after it stay unlisted.
    Bench b;
    ASSERT_EQ(b.open("/dev/parport0", 9), 0);
    ASSERT_EQ(b.io(9, PPCLAIM), 0);
    ASSERT_EQ(b.io(9, PPRELEASE), 0);  // still registered
    ASSERT_EQ(b.open("/dev/parport0", 10), 0);
    ASSERT_EQ(b.io(10, PPRELEASE), EINVAL) << "not claimed";
    ASSERT_EQ(b.io(10, PPCLAIM), 0);
    b.kernel->close_device(9);
    EXPECT_EQ(b.dir(devices), (std::vector<std::string>{"active"}));
    EXPECT_EQ(b.file(devices + "/active"), "ppdev0\n");
  }
  std::string error;
  EXPECT_FALSE(parse_driver_settings("devices=all", error));
  EXPECT_EQ(error, "PPDEV_STANDIN devices=all: expected ok, missing, no-node, stale or denied");
}

volatile sig_atomic_t alarms = 0;

TEST(StandinKernel, AClaimOfAClaimedPortWaitsForASignal) {
  Bench b;
  ASSERT_EQ(b.open("/dev/parport0", 9), 0);
  ASSERT_EQ(b.io(9, PPCLAIM), 0);
  ASSERT_EQ(b.open("/dev/parport0", 10), 0);
  struct sigaction action {};
  action.sa_handler = [](int) { alarms = alarms + 1; };
  struct sigaction old {};
  ASSERT_EQ(sigaction(SIGALRM, &action, &old), 0);
  alarms = 0;
  itimerval in_20_ms{.it_interval = {}, .it_value = {.tv_sec = 0, .tv_usec = 20000}};
  ASSERT_EQ(setitimer(ITIMER_REAL, &in_20_ms, nullptr), 0);
  EXPECT_EQ(b.io(10, PPCLAIM), EINTR) << "no EBUSY: the claim sleeps";
  EXPECT_EQ(alarms, 1);
  sigaction(SIGALRM, &old, nullptr);
  EXPECT_EQ(b.file("/proc/sys/dev/parport/parport0/devices/active"), "ppdev0\n") << "the first keeps the port";
}

TEST(StandinKernel, DrivesTheBoardThroughTheConnector) {
  Bench b("lag=0");
  sim::Board& board = b.kernel->pc().board();
  sim::Clock& clock = b.kernel->pc().clock();
  ASSERT_EQ(b.open("/dev/parport0", 9), 0);
  ASSERT_EQ(b.io(9, PPEXCL), 0);
  ASSERT_EQ(b.io(9, PPCLAIM), 0);
  uint64_t start = clock.now();

  ASSERT_EQ(b.io(9, PPWDATA, 0xF0), 0);  // the strobe loop-back: set while the strobe is off
  EXPECT_EQ(board.data_lines(), 0xF0);
  ASSERT_EQ(b.io(9, PPRSTATUS), 0);
  EXPECT_EQ(b.byte, 0xFF) << "the board's set status reads as bit 7 set";
  ASSERT_EQ(b.io(9, PPRCONTROL), 0);
  EXPECT_EQ(b.byte, 0x0C);
  ASSERT_EQ(b.io(9, PPWCONTROL, 0x0D), 0);
  EXPECT_TRUE(board.strobe()) << "control bit 0 set is the strobe on";
  ASSERT_EQ(b.io(9, PPRSTATUS), 0);
  EXPECT_EQ(b.byte, 0x7F);
  ASSERT_EQ(b.io(9, PPWCONTROL, 0x0C), 0);
  EXPECT_FALSE(board.strobe());
  EXPECT_EQ(board.last_command(), 0xF0) << "latched as the strobe came on";

  // A command through the registers, its strobe edges each one PPFCONTROL: Vcc on.
  ASSERT_EQ(b.io(9, PPWDATA, 0x81), 0);
  ASSERT_EQ(b.frob(9, 0x01, 0x01), 0);
  EXPECT_TRUE(board.strobe());
  ASSERT_EQ(b.frob(9, 0x01, 0x00), 0);
  EXPECT_FALSE(board.strobe());
  EXPECT_TRUE(board.state().vcc_on());
  ASSERT_EQ(b.io(9, PPWDATA, 0xE0), 0);  // reads clear on a connected board
  ASSERT_EQ(b.io(9, PPRSTATUS), 0);
  EXPECT_EQ(b.byte, 0x7F);
  // Each register access takes one access's time; a PPFCONTROL that of the
  // simulated PC's read and write of the control register.
  EXPECT_EQ(clock.now() - start, (9 + 2 * 2) * sim::port_access_ns);
  EXPECT_EQ(b.kernel->registers(0).control, 0x0C);

  // The value flips the bits of the driver's copy, kept to bits 0 to 3.
  ASSERT_EQ(b.frob(9, 0x01, 0x03), 0);
  EXPECT_EQ(b.kernel->registers(0).control, 0x0F);
  ASSERT_EQ(b.frob(9, 0x0F, 0xFC), 0);
  EXPECT_EQ(b.kernel->registers(0).control, 0x0C);

  // Bit 5 turns the data lines around: nothing drives them. The driver keeps bits 0 to 3.
  ASSERT_EQ(b.io(9, PPWCONTROL, 0x2C), 0);
  EXPECT_EQ(board.data_lines(), 0xFF);
  ASSERT_EQ(b.io(9, PPRDATA), 0);
  EXPECT_EQ(b.byte, 0xFF);
  ASSERT_EQ(b.io(9, PPRCONTROL), 0);
  EXPECT_EQ(b.byte, 0x0C);
  // PPDATADIR turns them back with an int.
  int forward = 0;
  ASSERT_EQ(b.kernel->ioctl(9, PPDATADIR, &forward), 0);
  EXPECT_EQ(board.data_lines(), 0xE0);
  int reverse = 1;
  ASSERT_EQ(b.kernel->ioctl(9, PPDATADIR, &reverse), 0);
  EXPECT_EQ(board.data_lines(), 0xFF);
  EXPECT_EQ(b.kernel->registers(0).control, 0x2C);
  // A claim sets the port up anew, as the driver does for each device.
  ASSERT_EQ(b.io(9, PPRELEASE), 0);
  ASSERT_EQ(b.io(9, PPCLAIM), 0);
  EXPECT_EQ(b.kernel->registers(0).control, 0x0C);
  EXPECT_EQ(b.kernel->registers(0).ecr, 0x34);
  EXPECT_EQ(board.data_lines(), 0xE0);

  // With an interrupt line, the claim also enables the interrupt on ACK;
  // PPRCONTROL shows bits 0 to 3 only.
  Bench irq("lag=0", "irq=7");
  ASSERT_EQ(irq.open("/dev/parport0", 9), 0);
  ASSERT_EQ(irq.io(9, PPCLAIM), 0);
  EXPECT_EQ(irq.kernel->registers(0).control, 0x1C);
  ASSERT_EQ(irq.io(9, PPRCONTROL), 0);
  EXPECT_EQ(irq.byte, 0x0C);
  ASSERT_EQ(irq.io(9, PPWCONTROL, 0x0D), 0);
  EXPECT_EQ(irq.kernel->registers(0).control, 0x1D) << "a write keeps bit 4";

  // With the board on LPT2, LPT1's status line is nobody's.
  Bench other("lpt=378,278,port=lpt2,lag=0");
  ASSERT_EQ(other.open("/dev/parport0", 9), 0);
  ASSERT_EQ(other.io(9, PPCLAIM), 0);
  ASSERT_EQ(other.io(9, PPWDATA, 0xF0), 0);
  ASSERT_EQ(other.io(9, PPRSTATUS), 0);
  EXPECT_EQ(other.byte, 0x7F);
  EXPECT_EQ(other.kernel->pc().board().data_lines(), 0x00);
}

}  // namespace
}  // namespace zek::standin
