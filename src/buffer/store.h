// The ROM image buffer: one flat range of byte addresses 0..buffer_size-1,
// the conventional DOS block first, then EMS pages reached through one 64 KB
// window of four 16 KB pages.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/dos/dos.h"

namespace zek {

struct Console;
class ExitHandlers;

inline constexpr uint16_t ems_no_handle = 0xFFFF;
inline constexpr uint16_t no_window = 0xFFFF;
inline constexpr uint32_t window_bytes = 0x10000;
inline constexpr uint32_t span_max = 0x8000;  // the largest piece of a block operation
// The most 64 KB units of EMS: their pages, four a unit, fit a 16-bit count.
inline constexpr uint16_t ems_units_max = 0xFFFF / 4;

struct BufferStore {
  Console* con = nullptr;
  Dos* dos = nullptr;
  uint8_t* main_base = nullptr;  // first byte of the conventional block
  uint32_t main_size = 0;        // a multiple of 65536
  uint32_t ems_size = 0;         // allocated EMS pages x 16384
  uint32_t buffer_size = 0;      // main_size + ems_size, fixed at start-up
  uint16_t ems_handle = ems_no_handle;
  uint8_t* ems_window_base = nullptr;     // the first mappable physical page
  std::vector<EmsPagePair> ems_page_map;  // one pair per mappable page; the first four form the window
  uint16_t current_window = no_window;
  uint16_t oom_reported = 0;  // 1 from the out-of-memory message to the next good byte access
  uint32_t failures = 0;      // accesses that found no storage since start-up (wraps; only differences count)
};

// Start-up. Prints the error and ends the program when there is too little
// conventional memory or DOS refuses it.
void buf_alloc_main(BufferStore& b);
// 0 with EMS in the buffer (and its release on the exit list), 1 without.
int16_t buf_init_ems(BufferStore& b, uint16_t ems_units, ExitHandlers& exits);
// "  Memory size : main:...k EMS:...k total:...k  (0-...-...)"
void buf_print_size(BufferStore& b);

EmsStatus ems_map_window(BufferStore& b, uint16_t window);
void ems_release(BufferStore& b);
void buf_out_of_memory(BufferStore& b);

// One command's use of the buffer. From its start the first access that
// fails prints the out-of-memory line again, though a failure of an earlier
// command left it printed; buf_failed_since then tells the command that an
// access failed, so that it reports the failure instead of a success.
struct BufFailureMark {
  uint32_t failures;
};
BufFailureMark buf_command_start(BufferStore& b);
inline bool buf_failed_since(const BufferStore& b, BufFailureMark mark) { return b.failures != mark.failures; }

// One byte; an address outside the buffer reads 0xFF and stores nothing.
uint8_t buf_get(BufferStore& b, uint32_t address);
void buf_put(BufferStore& b, uint32_t address, uint8_t value);
// False when it stopped at storage it could not reach. Checks for a
// terminating signal between pieces.
bool buf_fill(BufferStore& b, uint32_t address, uint32_t count, uint8_t value);
bool buf_fill_all(BufferStore& b, uint8_t value);

// Direct reach into the storage holding an address: at most span_max bytes,
// never across the end of the conventional block or of a window.
struct BufSpan {
  uint8_t* data;
  uint32_t count;
};
bool buf_span(BufferStore& b, uint32_t address, uint32_t wanted, BufSpan& out);  // false on failure
// The first address of the storage piece holding an address: 0 in the
// conventional block, else the start of its window. A span never reaches
// below it.
uint32_t buf_piece_start(const BufferStore& b, uint32_t address);

}  // namespace zek
