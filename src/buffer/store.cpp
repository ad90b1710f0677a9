/*
 * Presents a conventional DOS block and EMS pages as one flat address range. bring_up takes the
 * main block, then the EMS pages, and only then fixes the total size that accesses are checked
 * against. Every access goes through byte_at, which maps the needed 64 KB window when it is not
 * the current one and counts failures. A pointer or span into EMS therefore lasts only until an
 * access to another window.
 */
#include "buffer/store.h"

#include <cstring>

#include "platform/console/end_signal.h"
#include "platform/dos/exit.h"

namespace zek {

namespace {

constexpr uint16_t request_all = 0xFFFF;      // more paragraphs than DOS can have free
constexpr uint16_t kept_free = 0x1000;        // paragraphs left to DOS: 64 KB
// Clears the low 12 bits of a paragraph count, since 0x1000 paragraphs of 16 bytes make 64 KB.
constexpr uint16_t unit_paragraphs = 0xF000;  // the block is whole 64 KB units
constexpr uint16_t pages_per_window = 4;
constexpr uint16_t ems_segment_step = 0x400;  // paragraphs of one 16 KB page

}  // namespace

BufferStore::BufferStore(BufferReport& report, std::span<uint8_t> memory)
    : report_(&report), main_base_(memory.data()), main_size_(static_cast<uint32_t>(memory.size())) {
  // ems_size_ stays 0 and dos_ null here: each address inside the buffer is in the main block, so
  // map_window, which needs dos_, is not reached.
  fix_size();
}

BringUpResult BufferStore::bring_up(uint16_t ems_units, ExitHandlers& exits) {
  BringUpResult result{.main = allocate_main()};
  // buffer_size_ is still 0, so any later access fails as past_end.
  if (result.main != MainOutcome::in_buffer) return result;
  // Missing EMS does not fail the bring-up: add_ems sets ems_size_ only on success, and fix_size
  // then counts the main block alone.
  if (ems_units != 0) result.ems = add_ems(ems_units, exits) ? EmsOutcome::in_buffer : EmsOutcome::unavailable;
  fix_size();
  return result;
}

MainOutcome BufferStore::allocate_main() {
  uint16_t segment = 0;
  uint16_t largest = 0;
  // Meant to be refused: the refusal reports the largest free block. With largest at 0x9234,
  // taking off 0x1000 leaves 0x8234, cut to 0x8000 paragraphs, or 512 KB.
  dos_alloc_memory(*dos_, request_all, segment, largest);
  // A block of no whole 64 KB unit above what stays free holds no buffer.
  uint16_t n = largest <= kept_free ? 0 : static_cast<uint16_t>((largest - kept_free) & unit_paragraphs);
  if (n == 0) return MainOutcome::too_little;
  uint16_t unused = 0;
  if (dos_alloc_memory(*dos_, n, segment, unused) != DosError::none) return MainOutcome::refused;
  main_base_ = dos_pointer(*dos_, segment);
  main_size_ = static_cast<uint32_t>(n) * 16;
  return MainOutcome::in_buffer;
}

bool BufferStore::add_ems(uint16_t ems_units, ExitHandlers& exits) {
  Dos& dos = *dos_;
  ems_size_ = 0;
  uint16_t handle = 0;
  if (dos_open(dos, "EMMXXXX0", 0, handle) != DosError::none) return false;
  uint16_t info = 0;
  // An ordinary file of this name would open too; bit 7 of the device information is set only for
  // a character device.
  bool is_device = dos_device_info(dos, handle, info) == DosError::none && (info & 0x80) != 0;
  dos_close(dos, handle);
  if (!is_device) return false;

  if (ems_get_status(dos) != EmsStatus::ok) return false;
  uint8_t version = 0;
  if (ems_get_version(dos, version) != EmsStatus::ok || version < 0x40) return false;
  uint16_t mappable = 0;
  if (ems_mappable_count(dos, mappable) != EmsStatus::ok || mappable < pages_per_window) return false;
  ems_page_map_.assign(mappable, EmsPagePair{.logical = 0, .physical = 0});
  // A failed call leaves the array zero-filled, which the next test refuses.
  ems_mappable_array(dos, ems_page_map_.data());
  // The window is addressed as one flat 64 KB, so its four pages must adjoin, as at segments
  // 0xE000, 0xE400, 0xE800 and 0xEC00. At this point logical holds a segment.
  for (uint16_t i = 0; i + 1 < pages_per_window; ++i)
    if (ems_page_map_[i + 1].logical != static_cast<uint16_t>(ems_page_map_[i].logical + ems_segment_step))
      return false;
  // Has to be read before the first map_window, which overwrites logical with page numbers.
  ems_window_base_ = dos_pointer(dos, ems_page_map_[0].logical);

  uint16_t free_pages = 0;
  uint16_t total_pages = 0;
  if (ems_unallocated_pages(dos, free_pages, total_pages) != EmsStatus::ok) return false;
  // A count of units whose pages a 16-bit count cannot hold asks for more
  // than any driver has: no EMS, rather than the count wrapped to a few pages.
  if (ems_units > ems_units_max) return false;
  uint16_t pages = static_cast<uint16_t>(ems_units * pages_per_window);
  // With fewer pages free than asked for, the count is cut to whole windows: 10 free pages give 8,
  // two windows.
  if (pages > free_pages) {
    pages = static_cast<uint16_t>(free_pages & ~(pages_per_window - 1u));
    if (pages == 0) return false;
  }
  if (ems_allocate_pages(dos, pages, handle) != EmsStatus::ok) return false;
  ems_size_ = static_cast<uint32_t>(pages) * ems_page_bytes;
  ems_handle_ = handle;
  // The exit list keeps this pointer, so the store must still exist when the list runs.
  exits.add([this] { release_ems(); });
  return true;
}

void BufferStore::release_ems() {
  // Makes a second release do nothing.
  if (ems_handle_ == no_handle) return;
  ems_deallocate_pages(*dos_, ems_handle_);
  ems_handle_ = no_handle;
  current_window_ = no_window;
}

bool BufferStore::map_window(uint16_t window) {
  // Set before the driver has agreed; byte_at puts it back to no_window on failure, or the next
  // access would trust a mapping that was never made.
  current_window_ = window;
  // Window 2 takes logical pages 8 to 11. The physical half of each pair stays as the driver
  // listed it.
  for (uint16_t i = 0; i < pages_per_window; ++i)
    ems_page_map_[i].logical = static_cast<uint16_t>(window * pages_per_window + i);
  return ems_map_multiple(*dos_, ems_handle_, pages_per_window, ems_page_map_.data()) == EmsStatus::ok;
}

BufFailureMark buf_command_start(BufferStore& b) {
  b.oom_reported_ = false;
  return buf_failure_mark(b);
}

void BufferStore::out_of_memory(uint32_t address, BufferFault fault) {
  // Counted even when the report is suppressed, because buf_failed_since relies on every failure
  // showing.
  ++failures_;
  if (!oom_reported_) report_->out_of_memory(address, fault);
  oom_reported_ = true;
}

uint8_t* BufferStore::byte_at(uint32_t address) {
  if (address >= buffer_size_) {
    out_of_memory(address, BufferFault::past_end);
    return nullptr;
  }
  if (address < main_size_) return main_base_ + address;
  // With main_size_ 0x80000, address 0x9A123 gives e = 0x1A123: window 1, offset 0xA123. Real
  // windows stay below ems_units_max, so none equals no_window.
  uint32_t e = address - main_size_;
  uint16_t w = static_cast<uint16_t>(e >> 16);
  if (w != current_window_ && !map_window(w)) {
    current_window_ = no_window;
    out_of_memory(address, BufferFault::not_mapped);
    return nullptr;
  }
  return ems_window_base_ + (e & 0xFFFF);
}

uint8_t buf_get(BufferStore& b, uint32_t address) {
  const uint8_t* p = b.byte_at(address);
  if (p == nullptr) return 0xFF;
  // A good byte access ends a run of failures, so the next failure is reported again; buf_span
  // leaves the flag as it is.
  b.oom_reported_ = false;
  return *p;
}

void buf_put(BufferStore& b, uint32_t address, uint8_t value) {
  uint8_t* p = b.byte_at(address);
  if (p == nullptr) return;
  b.oom_reported_ = false;
  *p = value;
}

bool buf_span(BufferStore& b, uint32_t address, uint32_t wanted, BufSpan& out) {
  // Beyond the buffer there is no storage at all, whatever the caller asks.
  uint8_t* p = b.byte_at(address);
  if (p == nullptr) return false;
  const uint32_t size = b.buffer_size();
  const uint32_t main = b.main_size();
  uint32_t count = wanted < span_max ? wanted : span_max;
  // Cannot wrap, as byte_at has already refused an address at or past size.
  if (count > size - address) count = size - address;
  // A piece never crosses the end of the conventional block or of a window.
  uint32_t room = address < main ? main - address : window_bytes - ((address - main) & 0xFFFF);
  // At offset 0xFFF0 of a window, a request for 0x100 bytes gets 0x10; the caller asks again for
  // the rest.
  if (count > room) count = room;
  out = BufSpan{.data = p, .count = count};
  return true;
}

uint32_t buf_piece_start(const BufferStore& b, uint32_t address) {
  if (address < b.main_size()) return 0;
  // The offset past the main block is rounded, not the address: main_size 0x20000 and address
  // 0x3ABCD give 0x20000 + 0x10000 = 0x30000.
  return b.main_size() + ((address - b.main_size()) & ~(window_bytes - 1));
}

bool buf_fill(BufferStore& b, uint32_t address, uint32_t count, uint8_t value) {
  while (count != 0) {
    leave_if_signalled();
    BufSpan span{};
    // On failure the pieces already filled stay filled.
    if (!buf_span(b, address, count, span)) return false;
    std::memset(span.data, value, span.count);
    address += span.count;
    count -= span.count;
  }
  return true;
}

bool buf_fill_all(BufferStore& b, uint8_t value) { return buf_fill(b, 0, b.buffer_size(), value); }

}  // namespace zek
