// The ROM image buffer: one flat range of byte addresses 0..buffer_size-1,
// the conventional DOS block first, then EMS pages reached through one 64 KB
// window of four 16 KB pages.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/dos/dos.h"

namespace zek {

class ExitHandlers;

inline constexpr uint32_t window_bytes = 0x10000;
inline constexpr uint32_t span_max = 0x8000;  // the largest piece of a block operation
// The most 64 KB units of EMS: their pages, four a unit, fit a 16-bit count.
inline constexpr uint16_t ems_units_max = 0xFFFF / 4;
// The 64 KB units of EMS that take a buffer whose main block holds
// main_size bytes up to `bytes` bytes; 0 when the main block holds them.
constexpr uint64_t ems_units_to_hold(uint64_t bytes, uint32_t main_size) {
  return bytes > main_size ? (bytes - main_size + window_bytes - 1) / window_bytes : 0;
}

// What the conventional part of a bring-up came to.
enum class MainOutcome : uint8_t {
  in_buffer,   // the block holds whole 64 KB units and starts the buffer
  too_little,  // DOS has no whole 64 KB unit beyond the 64 KB it keeps: no buffer
  refused,     // DOS refused the block it had said was free: no buffer
};

// What the EMS part of a bring-up came to.
enum class EmsOutcome : uint8_t {
  not_wanted,   // no EMS units were asked for (or there is no buffer): nothing was asked of the driver
  in_buffer,    // EMS follows the conventional block; its release is on the exit list
  unavailable,  // asked for, but no usable driver, window or pages: the buffer is the conventional block
};

struct BringUpResult {
  MainOutcome main = MainOutcome::in_buffer;
  EmsOutcome ems = EmsOutcome::not_wanted;
};

// Why an access found no storage.
enum class BufferFault : uint8_t {
  past_end,    // the address lies beyond the buffer
  not_mapped,  // the EMS driver refused to map the window that holds it
};

// Where the store tells its caller what happened to its accesses. The store
// reports the first failed access of a run of them; see buf_command_start.
class BufferReport {
 public:
  virtual ~BufferReport() = default;
  // An access found no storage at the address: a read gave 0xFF, a store
  // was dropped, a span was refused.
  virtual void out_of_memory(uint32_t address, BufferFault fault) = 0;
};

// The count of failed accesses at a moment, to tell later whether one failed
// since; see buf_command_start.
struct BufFailureMark {
  uint32_t failures;
};

// Direct reach into the storage holding an address: at most span_max bytes,
// never across the end of the conventional block or of a window.
struct BufSpan {
  uint8_t* data;
  uint32_t count;
};

class BufferStore {
 public:
  // A store of no bytes, over the DOS whose memory the bring-up takes; its
  // failed accesses go to report, which outlives it.
  BufferStore(BufferReport& report, Dos& dos) : report_(&report), dos_(&dos) {}
  // A store over memory the caller keeps, all of it the buffer as one
  // conventional block: no DOS and no EMS behind it.
  BufferStore(BufferReport& report, std::span<uint8_t> memory);
  BufferStore(const BufferStore&) = delete;
  BufferStore& operator=(const BufferStore&) = delete;

  // Start-up, once: the conventional block, every whole 64 KB unit DOS can
  // give beyond the 64 KB it keeps, then ems_units 64 KB units of EMS after
  // it (fewer when the driver has fewer free). The buffer's size is fixed
  // from here on. Without a conventional block there is no buffer (its size
  // stays 0, no EMS is asked for), and the program cannot go on.
  BringUpResult bring_up(uint16_t ems_units, ExitHandlers& exits);

  uint32_t main_size() const { return main_size_; }      // a multiple of 65536 after a bring-up
  uint32_t ems_size() const { return ems_size_; }        // allocated EMS pages x 16384
  uint32_t buffer_size() const { return buffer_size_; }  // the two together

  // The byte access and the spans, on every command's hot path, reach the
  // storage directly (declared with their descriptions below).
  friend uint8_t buf_get(BufferStore& b, uint32_t address);
  friend void buf_put(BufferStore& b, uint32_t address, uint8_t value);
  friend bool buf_span(BufferStore& b, uint32_t address, uint32_t wanted, BufSpan& out);
  friend BufFailureMark buf_command_start(BufferStore& b);
  friend BufFailureMark buf_failure_mark(const BufferStore& b) { return BufFailureMark{.failures = b.failures_}; }
  friend bool buf_failed_since(const BufferStore& b, BufFailureMark mark) { return b.failures_ != mark.failures; }

 private:
  static constexpr uint16_t no_handle = 0xFFFF;
  static constexpr uint16_t no_window = 0xFFFF;

  // The buffer's size, stated once for both ways of making a store.
  void fix_size() { buffer_size_ = main_size_ + ems_size_; }
  MainOutcome allocate_main();
  bool add_ems(uint16_t ems_units, ExitHandlers& exits);
  bool map_window(uint16_t window);  // false when the driver refused the mapping
  void release_ems();
  // The byte's place in storage, or nullptr (reported) when it cannot be reached.
  uint8_t* byte_at(uint32_t address);
  void out_of_memory(uint32_t address, BufferFault fault);

  BufferReport* report_;
  Dos* dos_ = nullptr;
  uint8_t* main_base_ = nullptr;  // first byte of the conventional block
  uint32_t main_size_ = 0;
  uint32_t ems_size_ = 0;
  uint32_t buffer_size_ = 0;
  uint16_t ems_handle_ = no_handle;
  uint8_t* ems_window_base_ = nullptr;     // the first mappable physical page
  std::vector<EmsPagePair> ems_page_map_;  // one pair per mappable page; the first four form the window
  uint16_t current_window_ = no_window;
  bool oom_reported_ = false;  // from the out-of-memory report to the next good byte access
  uint32_t failures_ = 0;      // accesses that found no storage since start-up (wraps; only differences count)
};

// One command's use of the buffer. From its start the first access that
// fails is reported again, though a failure of an earlier command was the
// last report; buf_failed_since then tells the command that an access
// failed, so that it reports the failure instead of a success.
BufFailureMark buf_command_start(BufferStore& b);
// The mark of now, for a part of a command: a run of failures goes on unreported.
BufFailureMark buf_failure_mark(const BufferStore& b);
bool buf_failed_since(const BufferStore& b, BufFailureMark mark);

// One byte; an address outside the buffer reads 0xFF and stores nothing.
// An access to the conventional block always reaches its byte; past it an
// access may fail (a window the driver does not map, or beyond the buffer).
uint8_t buf_get(BufferStore& b, uint32_t address);
void buf_put(BufferStore& b, uint32_t address, uint8_t value);
// False when it stopped at storage it could not reach. Checks for a
// terminating signal between pieces.
bool buf_fill(BufferStore& b, uint32_t address, uint32_t count, uint8_t value);
bool buf_fill_all(BufferStore& b, uint8_t value);

bool buf_span(BufferStore& b, uint32_t address, uint32_t wanted, BufSpan& out);  // false on failure
// The first address of the storage piece holding an address: 0 in the
// conventional block, else the start of its window. A span never reaches
// below it.
uint32_t buf_piece_start(const BufferStore& b, uint32_t address);

}  // namespace zek
