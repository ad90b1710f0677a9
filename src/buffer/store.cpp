#include "buffer/store.h"

#include <cstring>

#include "platform/console/console.h"
#include "platform/console/end_signal.h"
#include "platform/dos/exit.h"
#include "platform/console/text.h"

namespace zek {

namespace {

constexpr uint16_t request_all = 0xFFFF;      // more paragraphs than DOS can have free
constexpr uint16_t kept_free = 0x1000;        // paragraphs left to DOS: 64 KB
constexpr uint16_t unit_paragraphs = 0xF000;  // the block is whole 64 KB units
constexpr uint16_t pages_per_window = 4;
constexpr uint16_t ems_segment_step = 0x400;  // paragraphs of one 16 KB page

}  // namespace

void buf_alloc_main(BufferStore& b) {
  uint16_t segment = 0;
  uint16_t largest = 0;
  dos_alloc_memory(*b.dos, request_all, segment, largest);
  // A block of no whole 64 KB unit above what stays free holds no buffer.
  uint16_t n = largest <= kept_free ? 0 : static_cast<uint16_t>((largest - kept_free) & unit_paragraphs);
  if (n == 0) {
    print_line(*b.con, sj("Err:ﾒﾓﾘｰが足りません｡"));
    program_exit(1);
  }
  uint16_t unused = 0;
  if (dos_alloc_memory(*b.dos, n, segment, unused) != DosError::none) {
    print_line(*b.con, sj("Err:ﾒﾓﾘｰが確保できません｡"));
    program_exit(1);
  }
  b.main_base = dos_pointer(*b.dos, segment);
  b.main_size = static_cast<uint32_t>(n) * 16;
}

int16_t buf_init_ems(BufferStore& b, uint16_t ems_units, ExitHandlers& exits) {
  Dos& dos = *b.dos;
  b.ems_size = 0;
  uint16_t handle = 0;
  if (dos_open(dos, "EMMXXXX0", 0, handle) != DosError::none) return 1;
  uint16_t info = 0;
  bool is_device = dos_device_info(dos, handle, info) == DosError::none && (info & 0x80) != 0;
  dos_close(dos, handle);
  if (!is_device) return 1;

  if (ems_get_status(dos) != EmsStatus::ok) return 1;
  uint8_t version = 0;
  if (ems_get_version(dos, version) != EmsStatus::ok || version < 0x40) return 1;
  uint16_t mappable = 0;
  if (ems_mappable_count(dos, mappable) != EmsStatus::ok || mappable < pages_per_window) return 1;
  b.ems_page_map.assign(mappable, EmsPagePair{.logical = 0, .physical = 0});
  // A failed call leaves the array zero-filled, which the next test refuses.
  ems_mappable_array(dos, b.ems_page_map.data());
  for (uint16_t i = 0; i + 1 < pages_per_window; ++i)
    if (b.ems_page_map[i + 1].logical != static_cast<uint16_t>(b.ems_page_map[i].logical + ems_segment_step))
      return 1;
  b.ems_window_base = dos_pointer(dos, b.ems_page_map[0].logical);

  uint16_t free_pages = 0;
  uint16_t total_pages = 0;
  if (ems_unallocated_pages(dos, free_pages, total_pages) != EmsStatus::ok) return 1;
  // A count of units whose pages a 16-bit count cannot hold asks for more
  // than any driver has: no EMS, rather than the count wrapped to a few pages.
  if (ems_units > ems_units_max) return 1;
  uint16_t pages = static_cast<uint16_t>(ems_units * pages_per_window);
  if (pages > free_pages) {
    pages = static_cast<uint16_t>(free_pages & ~(pages_per_window - 1u));
    if (pages == 0) return 1;
  }
  b.ems_size = static_cast<uint32_t>(pages) * ems_page_bytes;
  if (ems_allocate_pages(dos, pages, handle) != EmsStatus::ok) {
    b.ems_size = 0;
    return 1;
  }
  b.ems_handle = handle;
  exits.add([&b] { ems_release(b); });
  return 0;
}

void ems_release(BufferStore& b) {
  if (b.ems_handle == ems_no_handle) return;
  ems_deallocate_pages(*b.dos, b.ems_handle);
  b.ems_handle = ems_no_handle;
  b.current_window = no_window;
}

void buf_print_size(BufferStore& b) {
  print_fmt(*b.con, "  Memory size : main:%ldk EMS:%ldk total:%ldk  (0-%lX-%lX)\n", static_cast<long>(b.main_size / 1024),
            static_cast<long>(b.ems_size / 1024), static_cast<long>(b.buffer_size / 1024),
            static_cast<unsigned long>(b.main_size - 1), static_cast<unsigned long>(b.buffer_size - 1));
}

EmsStatus ems_map_window(BufferStore& b, uint16_t window) {
  b.current_window = window;
  for (uint16_t i = 0; i < pages_per_window; ++i)
    b.ems_page_map[i].logical = static_cast<uint16_t>(window * pages_per_window + i);
  return ems_map_multiple(*b.dos, b.ems_handle, pages_per_window, b.ems_page_map.data());
}

BufFailureMark buf_command_start(BufferStore& b) {
  b.oom_reported = 0;
  return BufFailureMark{.failures = b.failures};
}

void buf_out_of_memory(BufferStore& b) {
  if (b.oom_reported == 0) put_text(*b.con, "\nErr:Out of memory.\n");
  b.oom_reported = 1;
}

namespace {

// The byte's place in storage, or nullptr (reported) when it cannot be reached.
uint8_t* byte_at(BufferStore& b, uint32_t address) {
  if (address >= b.buffer_size) {
    ++b.failures;
    buf_out_of_memory(b);
    return nullptr;
  }
  if (address < b.main_size) return b.main_base + address;
  uint32_t e = address - b.main_size;
  uint16_t w = static_cast<uint16_t>(e >> 16);
  if (w != b.current_window && ems_map_window(b, w) != EmsStatus::ok) {
    b.current_window = no_window;
    ++b.failures;
    buf_out_of_memory(b);
    return nullptr;
  }
  return b.ems_window_base + (e & 0xFFFF);
}

}  // namespace

uint8_t buf_get(BufferStore& b, uint32_t address) {
  const uint8_t* p = byte_at(b, address);
  if (p == nullptr) return 0xFF;
  b.oom_reported = 0;
  return *p;
}

void buf_put(BufferStore& b, uint32_t address, uint8_t value) {
  uint8_t* p = byte_at(b, address);
  if (p == nullptr) return;
  b.oom_reported = 0;
  *p = value;
}

bool buf_span(BufferStore& b, uint32_t address, uint32_t wanted, BufSpan& out) {
  // Beyond the buffer there is no storage at all, whatever the caller asks.
  uint8_t* p = byte_at(b, address);
  if (p == nullptr) return false;
  uint32_t count = wanted < span_max ? wanted : span_max;
  if (count > b.buffer_size - address) count = b.buffer_size - address;
  // A piece never crosses the end of the conventional block or of a window.
  uint32_t room = address < b.main_size ? b.main_size - address : window_bytes - ((address - b.main_size) & 0xFFFF);
  if (count > room) count = room;
  out = BufSpan{.data = p, .count = count};
  return true;
}

uint32_t buf_piece_start(const BufferStore& b, uint32_t address) {
  if (address < b.main_size) return 0;
  return b.main_size + ((address - b.main_size) & ~(window_bytes - 1));
}

bool buf_fill(BufferStore& b, uint32_t address, uint32_t count, uint8_t value) {
  while (count != 0) {
    leave_if_signalled();
    BufSpan span{};
    if (!buf_span(b, address, count, span)) return false;
    std::memset(span.data, value, span.count);
    address += span.count;
    count -= span.count;
  }
  return true;
}

bool buf_fill_all(BufferStore& b, uint8_t value) { return buf_fill(b, 0, b.buffer_size, value); }

}  // namespace zek
