// The board code on a fresh simulated PC and a scripted console.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/host.h"
#include "board/protocol.h"
#include "platform/console/console.h"
#include "platform/console/text.h"
#include "shell/dialogue_report.h"
#include "sim/pc.h"
#include "sim/settings.h"

namespace zek::test {

inline sim::SimSettings sim_settings(const char* text) {
  std::string error;
  auto settings = sim::parse_sim_settings(text, error);
  EXPECT_TRUE(settings) << error;
  return settings.value_or(sim::SimSettings{});
}

struct Rig {
  // The board found on the host's own port, as after a good check with strobe_loops 2.
  explicit Rig(const char* settings = "") : pc(sim_settings(settings)) {
    b.machine = &pc;
    b.report = &report;
    b.host_kind = detect_host(b);
    if (b.host_kind == HostKind::unknown) b.host_kind = HostKind::card;
    select_port(b);
    b.strobe_loops = 2;
    pc.board().record = true;
  }

  std::vector<uint8_t> latched() { return std::exchange(pc.board().latched, {}); }
  std::string screen() { return cp932_to_utf8(dev.take_output()).value_or("<not CP932>"); }

  ScriptDevice dev;
  Console con{dev};
  DialogueBoardReport report{con};  // the board's lines on the console, as the dialogue shows them
  sim::Pc pc;
  Board b;
};

}  // namespace zek::test
