// The dialogue's screen of what the buffer reports: each event as the
// system's lines, byte for byte, in the chosen language.
#pragma once

#include <cstdint>

#include "buffer/store.h"

namespace zek {

struct Console;

// The store's failed accesses on the console: "\nErr:Out of memory.\n",
// also in the middle of a line another command is writing.
class DialogueBufferReport final : public BufferReport {
 public:
  explicit DialogueBufferReport(Console& con) : con_(con) {}
  void out_of_memory(uint32_t address, BufferFault fault) override;

 private:
  Console& con_;
};

// The line of a bring-up that found no conventional block; nothing for one
// that did.
void print_main_outcome(Console& con, MainOutcome outcome);
// "  Memory size : main:...k EMS:...k total:...k  (0-...-...)"
void print_memory_size(Console& con, const BufferStore& b);

}  // namespace zek
