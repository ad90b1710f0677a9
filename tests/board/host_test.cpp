/*
 * Checks how the host machine is recognised and how its port addresses are chosen, both against a
 * simulated PC. The Rig constructor already detects and selects once, so the table rows work on a
 * board that holds a result and must get a new one from detect_host or select_port. The detection
 * table may alter the PC's memory in between; the port table overwrites the kind and the index.
 * Both compare the port access count before and after the call.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "board/host.h"
#include "board/rig.h"
#include "platform/dos/exit.h"

namespace zek {
namespace {

using test::Rig;

struct DetectCase {
  const char* settings;
  std::function<void(sim::Pc&)> change;
  HostKind kind;
};

TEST(HostDetection, SignatureFirstThenCom1) {
  // Breaks one byte of the match, so the rows using it show what is tried next: with com1=3F8 the
  // host is taken as DOS/V, and with COM1 left at the pc98 default it is unknown.
  auto last_signature_byte_wrong = [](sim::Pc& pc) { pc.poke(0xF990, 0x38, 0x00); };
  const DetectCase cases[] = {
      {"host=pc98", nullptr, HostKind::pc98},
      {"host=pc98,com1=3F8", nullptr, HostKind::pc98},  // a machine passing both tests is a PC-9801
      {"host=pc98,com1=3F8", last_signature_byte_wrong, HostKind::dosv},  // 13 of 14 bytes fall through
      {"host=pc98", last_signature_byte_wrong, HostKind::unknown},
      {"host=pc98,com1=2F8", [](sim::Pc& pc) { pc.poke(0xF990, 0x04, 0xA1); }, HostKind::dosv},
      {"", nullptr, HostKind::dosv},
      {"com1=2F8", nullptr, HostKind::dosv},
      {"com1=0", nullptr, HostKind::unknown},  // no COM1: not recognised, printer ports or not
      {"com1=3F9", nullptr, HostKind::unknown},
      {"host=unknown", nullptr, HostKind::unknown},
      {"host=unknown,com1=3F8", nullptr, HostKind::dosv},
  };
  for (const DetectCase& c : cases) {
    Rig rig(c.settings);
    if (c.change) c.change(rig.pc);
    uint64_t before = rig.pc.port_accesses();
    EXPECT_EQ(detect_host(rig.b), c.kind) << c.settings;
    EXPECT_EQ(rig.pc.port_accesses(), before) << "detection touches no port";
  }
}

struct PortCase {
  const char* settings;
  HostKind kind;
  // Counts from 0, so 2 is LPT3. On a DOS/V host 3 and -1 are out of range, while 2 is in range
  // but has no port here; the pc98 and card rows ignore it.
  int16_t lpt_index;
  const char* line;  // the port line, or the error line that ends the program
  bool ends;
};

TEST(PortSelection, AddressesAndTheLine) {
  const PortCase cases[] = {
      {"", HostKind::dosv, 0, "  DOS/V LPT1   Port address : data:0378 status:0379 ctrl:037A\r\n", false},
      {"lpt=378,278", HostKind::dosv, 1, "  DOS/V LPT2   Port address : data:0278 status:0279 ctrl:027A\r\n", false},
      {"lpt=E010", HostKind::dosv, 0, "  DOS/V LPT1   Port address : data:E010 status:E011 ctrl:E012\r\n", false},
      {"host=pc98", HostKind::pc98, 1, "  PC-9801   Port address : data:0040 status:0042 ctrl:0046\r\n", false},
      {"host=pc98", HostKind::pc98, 3, "  PC-9801   Port address : data:0040 status:0042 ctrl:0046\r\n", false},
      {"", HostKind::card, 2, "  Home made I/O   Port address : data:01D0 status:01D0 ctrl:01D2\r\n", false},
      {"", HostKind::dosv, 2, "Err:ﾌﾟﾘﾝﾀ ﾎﾟｰﾄが使えません｡\r\n", true},
      {"lpt=378,0,3BC", HostKind::dosv, 1, "Err:ﾌﾟﾘﾝﾀ ﾎﾟｰﾄが使えません｡\r\n", true},
      {"", HostKind::dosv, 3, "Err:ﾌﾟﾘﾝﾀ ﾎﾟｰﾄ指定番号(LPT1～3)が間違っています｡\r\n", true},
      {"", HostKind::dosv, -1, "Err:ﾌﾟﾘﾝﾀ ﾎﾟｰﾄ指定番号(LPT1～3)が間違っています｡\r\n", true},
      {"", HostKind::unknown, 0, "Err:使用機種が不明です｡\r\n", true},
  };
  for (const PortCase& c : cases) {
    Rig rig(c.settings);
    rig.dev.take_output();
    // Replaces what the constructor detected, so a row can ask for a kind its settings would not
    // give, such as the card on a default DOS/V machine.
    rig.b.host_kind = c.kind;
    rig.b.lpt_index = c.lpt_index;
    uint64_t before = rig.pc.port_accesses();
    // Stays -1 when start-up would carry on, which keeps that apart from exit code 1.
    int code = -1;
    // As start-up shows it: the refusal's line, which ends it, or the port line.
    if (std::optional<PortRefusal> refused = select_port(rig.b)) {
      rig.report.port_refused(*refused);
      code = 1;
    } else {
      show_port_line(rig.con, rig.b);
    }
    EXPECT_EQ(rig.screen(), c.line) << c.settings << " kind " << host_index(c.kind);
    EXPECT_EQ(code, c.ends ? 1 : -1) << c.settings << " kind " << host_index(c.kind);
    EXPECT_EQ(rig.pc.port_accesses(), before) << "nothing is sent to the board";
  }
}

TEST(PortSelection, AfterAFailedCheckTheLineShowsUnknownWithTheChosenPorts) {
  Rig rig;
  // Only the kind changes; the addresses are still those the constructor's select_port stored.
  rig.b.host_kind = HostKind::unknown;
  show_port_line(rig.con, rig.b);
  EXPECT_EQ(rig.screen(), "  (unknown)   Port address : data:0378 status:0379 ctrl:037A\r\n");
}

}  // namespace
}  // namespace zek
