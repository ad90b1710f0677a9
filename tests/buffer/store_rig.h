// A buffer store on its own: an emulated DOS under it, its reports shown as
// the dialogue shows them on a scripted console, and its EMS release on an
// exit list of its own.
#pragma once

#include <string>

#include "buffer/store.h"
#include "platform/console/console.h"
#include "platform/console/console_device.h"
#include "platform/console/text.h"
#include "platform/dos/dos.h"
#include "platform/dos/exit.h"
#include "shell/dialogue_report.h"

namespace zek::test {

inline constexpr uint16_t conv_448k = 0x8000;  // leaves a 448 KB block: buffer 0..0x6FFFF

struct StoreParts {
  explicit StoreParts(DosConfig config = {}) : dos(config) {}
  // The screen so far in UTF-8, for readable expectations; taken once.
  std::string screen() { return cp932_to_utf8(dev.take_output()).value_or("<not CP932>"); }

  ScriptDevice dev;
  Console con{dev};
  Dos dos;
  DialogueBufferReport report{con};
  BufferStore buf{report, dos};
  ExitHandlers exits;  // last: the EMS release on it uses the store and the DOS
};

// The store brought up and filled with 0xFF as start-up does, with the
// screen of the bring-up taken away.
struct StoreRig : StoreParts {
  explicit StoreRig(DosConfig config = {}, uint16_t ems_units = 0)
      : StoreParts(config), ems(buf.bring_up(ems_units, exits).ems) {
    buf_fill_all(buf, 0xFF);
    dev.take_output();
  }
  EmsOutcome ems;
};

}  // namespace zek::test
