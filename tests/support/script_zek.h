// A fresh program object on a scripted console: keys in, screen bytes out.
#pragma once

#include <string>

#include "platform/console/console_device.h"
#include "platform/console/text.h"
#include "shell/menu.h"
#include "shell/zek.h"
#include "sim/pc.h"

namespace zek::test {

// The simulated PC with its board on the default printer port.
struct ScriptZek {
  explicit ScriptZek(std::string keys = {}) : dev(std::move(keys)), z(dev) {
    z.menu = menu_table();
    z.board.machine = &pc;
    z.board.simulated = true;
    // The ! command runs nothing a test has not asked for.
    z.shell.interpreter.comspec = "/bin/true";
  }
  ScriptDevice dev;
  sim::Pc pc;
  Zek z;

  // The screen so far in UTF-8, for readable expectations; taken once.
  std::string screen() { return cp932_to_utf8(dev.take_output()).value_or("<not CP932>"); }
};

}  // namespace zek::test
