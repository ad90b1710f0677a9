// A fresh program object on a scripted console: keys in, screen bytes out.
#pragma once

#include <string>

#include "platform/console_device.h"
#include "platform/text.h"
#include "shell/menu.h"
#include "shell/zek.h"

namespace zek::test {

struct ScriptZek {
  explicit ScriptZek(std::string keys = {}) : dev(std::move(keys)), z(dev) { z.menu = menu_table(); }
  ScriptDevice dev;
  Zek z;

  // The screen so far in UTF-8, for readable expectations; taken once.
  std::string screen() { return cp932_to_utf8(dev.take_output()).value_or("<not CP932>"); }
};

}  // namespace zek::test
