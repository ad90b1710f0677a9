// The DOS services the buffer store relies on, emulated: conventional memory
// allocation (interrupt 21h function 48h) against a largest free block, the
// device calls that find the EMS driver (3Dh, 4400h, 3Eh), and a LIM 4.0 EMS
// driver (interrupt 67h) with its page frame.
//
// How the EMS pages are kept: every handle's logical pages live in one
// memory file (memfd), and the page frame is a reserved stretch of address
// space standing for the upper memory segments C000h..FFFFh. Mapping a
// logical page onto a physical page maps 16 KB of the handle's file at the
// frame's address, so a mapping moves no bytes and a pointer into the frame
// sees the page itself; four consecutive frames are one contiguous 64 KB.
//
// ZEK_DOS=key=value,... configures the emulation (see dos_config_parse).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zek {

inline constexpr uint16_t conv_paragraphs_max = 0xFFFE;

struct DosConfig {
  // Largest free conventional block, in 16-byte paragraphs. DOS reports it in
  // 16 bits and holds at least one arena header itself, so 0xFFFE is the
  // most it can have free (larger settings count as 0xFFFE).
  uint16_t conv_paragraphs = conv_paragraphs_max;
  bool conv_refuse = false;            // 48h refuses even a block it reported free
  uint16_t ems_pages = 2048;           // free 16 KB EMS pages; 0: no driver installed
  uint8_t ems_version = 0x40;          // packed decimal, 0x40 = 4.0
  uint16_t ems_frames = 4;             // mappable physical pages (at most 12)
  bool ems_frames_consecutive = true;  // false: a 16 KB hole after the second frame
  bool ems_is_device = true;           // IOCTL 4400h bit 7 for EMMXXXX0
  uint8_t ems_status = 0;              // status of function 40h
  bool ems_alloc_refuse = false;       // 43h fails with status 80h
  bool ems_map_fail = false;           // 5000h fails with status 80h
};

// Reads "key=value,key=value". Keys: conv=KB, conv-alloc=ok|refuse, ems=PAGES,
// ems-version=X.Y, ems-frames=N, ems-frame-layout=consecutive|gap,
// ems-device=device|file, ems-status=HEX, ems-alloc=ok|refuse, ems-map=ok|fail.
// Keys not named keep their values. Returns false with an error text naming
// the setting it does not understand.
bool dos_config_parse(const char* text, DosConfig& config, std::string& error);

// One {logical page, physical page} pair of the mapping calls. Function 5800h
// fills the first member with the frame's segment instead.
struct EmsPagePair {
  uint16_t logical;
  uint16_t physical;
};

// The error codes the emulated interrupt 21h gives, DOS's own numbers.
enum class DosError : uint16_t {
  none = 0,
  file_not_found = 2,
  bad_handle = 6,
  no_memory = 8,
  invalid_access = 12,
};

// The status bytes the emulated EMS driver gives, LIM 4.0's own numbers.
// The status call (40h) gives whatever byte the settings hold (ems-status).
enum class EmsStatus : uint8_t {
  ok = 0x00,
  internal_error = 0x80,
  bad_handle = 0x83,
  no_handles = 0x85,
  too_few_total = 0x87,
  too_few_free = 0x88,
  zero_pages = 0x89,
  bad_logical = 0x8A,
  bad_physical = 0x8B,
};

inline constexpr uint16_t ems_frame_segment = 0xD000;
inline constexpr uint16_t ems_max_frames = 12;
inline constexpr uint32_t ems_page_bytes = 16384;

class Dos {
 public:
  explicit Dos(DosConfig c = {});
  ~Dos();
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  // Takes effect for the calls that follow; set before the first call.
  DosConfig config;
  // Count of successful 5000h calls, for those who watch the window discipline.
  uint32_t map_calls = 0;

  struct Impl;
  std::unique_ptr<Impl> impl;
};

// Interrupt 21h.
// 48h: allocate paragraphs; on failure largest holds the largest free block.
DosError dos_alloc_memory(Dos& dos, uint16_t paragraphs, uint16_t& segment, uint16_t& largest);
// The byte at segment:0, for a segment that 48h returned or one of the page frame.
uint8_t* dos_pointer(Dos& dos, uint16_t segment);
DosError dos_open(Dos& dos, const char* name, uint8_t access, uint16_t& handle);
DosError dos_device_info(Dos& dos, uint16_t handle, uint16_t& info);  // 4400h
DosError dos_close(Dos& dos, uint16_t handle);

// Interrupt 67h.
EmsStatus ems_get_status(Dos& dos);                                       // 40h
EmsStatus ems_get_version(Dos& dos, uint8_t& version);                    // 46h
EmsStatus ems_mappable_count(Dos& dos, uint16_t& count);                  // 5801h
EmsStatus ems_mappable_array(Dos& dos, EmsPagePair* pairs);               // 5800h: {segment, physical}
EmsStatus ems_unallocated_pages(Dos& dos, uint16_t& free_pages, uint16_t& total_pages);  // 42h
EmsStatus ems_allocate_pages(Dos& dos, uint16_t pages, uint16_t& handle);  // 43h
EmsStatus ems_deallocate_pages(Dos& dos, uint16_t handle);                 // 45h
EmsStatus ems_map_multiple(Dos& dos, uint16_t handle, uint16_t count, const EmsPagePair* pairs);  // 5000h

}  // namespace zek
