/*
 * Serves emulated DOS memory and EMS calls from host memory, with the state of one emulated
 * machine held in Dos::Impl. Every EMS call, and an open of the driver's name, first asks
 * driver_present, which reserves the address range for upper memory once and fixes the frame
 * layout. Allocation then gives a handle its own memory file, mapping places pages of that file
 * over a frame, and deallocation blanks the frames before it lets the file go. Conventional blocks
 * are separate heap arrays, found again by their segment number. dos_config_parse fills the
 * settings; those for the frame layout must be in place before the first look for the driver,
 * while the others are read at each call.
 */
#include "platform/dos/dos.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <map>
#include <string_view>

#include "platform/setting_list.h"

namespace zek {

namespace {

// The upper memory segments C000h..FFFFh, where the page frame lies.
constexpr uint16_t upper_segment = 0xC000;
// 0x4000 paragraphs of 16 bytes: 256 KB.
constexpr size_t upper_bytes = 0x4000 * 16;
// 16384 / 16 = 1024, so neighbouring frames lie 0x400 segments apart.
constexpr uint16_t frame_paragraphs = ems_page_bytes / 16;
constexpr uint16_t first_dos_handle = 5;  // 0..4 are the standard handles
// Serves twice: in a Frame it says that nothing is mapped there, in a mapping request it asks for
// the frame to be unmapped.
constexpr uint16_t no_page = 0xFFFF;

}  // namespace

struct Dos::Impl {
  struct Block {
    uint16_t segment;
    // The bytes stay where they are when the vector of blocks grows, so an address from
    // dos_pointer outlives later allocations.
    std::unique_ptr<uint8_t[]> bytes;
  };
  // Has no destructor of its own: whoever removes an entry from the map must close fd first, as
  // ems_deallocate_pages and ~Impl do.
  struct Handle {
    int fd;
    uint16_t pages;
  };
  // Records what the address range shows at this frame. It must change together with the mapping,
  // since ems_map_multiple trusts it to skip work.
  struct Frame {
    uint16_t segment;
    uint16_t handle = 0;
    uint16_t logical = no_page;
  };

  std::vector<Block> blocks;
  uint16_t conv_used = 0;         // paragraphs given out, with their arena headers
  // Segments are labels, not host addresses; each block moves the next one past itself and its
  // header. After a first block of 0x100 paragraphs at 0x0800, the next gets 0x0901.
  uint16_t next_segment = 0x0800;
  std::vector<uint16_t> open_handles;

  bool driver_tried = false;
  // Null after driver_tried is set means that there is no driver for the life of this object.
  uint8_t* upper = nullptr;  // reserved address space for C000h..FFFFh
  std::vector<Frame> frames;
  std::map<uint16_t, Handle> handles;
  // The sum of pages over all handles; allocation and deallocation keep it in step with the map.
  uint16_t pages_allocated = 0;

  // A mapping keeps its file alive without the descriptor, so the files may be closed first. The
  // one munmap covers the whole reservation, with the frames mapped inside it.
  ~Impl() {
    for (auto& [number, h] : handles) close(h.fd);
    if (upper != nullptr) munmap(upper, upper_bytes);
  }

  // Needs upper to be set. For segment D000h the offset is 0x1000 * 16, 64 KB into the
  // reservation.
  uint8_t* frame_address(const Frame& f) const { return upper + static_cast<size_t>(f.segment - upper_segment) * 16; }

  // Shows nothing in the frame: fresh zero memory of its own.
  bool blank(const Frame& f) {
    // MAP_FIXED replaces the old mapping in one step. Unmapping first would open a gap in the
    // reservation that another mapping in the process could take.
    void* p = mmap(frame_address(f), ems_page_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
                   -1, 0);
    return p != MAP_FAILED;
  }

  // The driver loads at the first look for it, with the frame layout then set.
  bool driver_present(const DosConfig& settings) {
    // Set before anything can fail, so a failed attempt is not repeated and later changes to the
    // settings do not bring a driver in.
    if (!driver_tried) {
      driver_tried = true;
      long page = sysconf(_SC_PAGESIZE);
      // Fixed addresses and file offsets must be multiples of the host's page size. With 4 KB
      // pages a 16 KB frame divides evenly; with 64 KB pages it does not, and the driver counts as
      // absent.
      if (settings.ems_pages == 0 || page <= 0 || ems_page_bytes % static_cast<unsigned long>(page) != 0) return false;
      // Reserves addresses without access or memory behind them; the frames are opened one by one
      // below, and touching the space between them faults.
      void* p = mmap(nullptr, upper_bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      if (p == MAP_FAILED) return false;
      upper = static_cast<uint8_t*>(p);
      // The settings can be filled without the parser, so its limit is applied here again.
      uint16_t count = settings.ems_frames < ems_max_frames ? settings.ems_frames : ems_max_frames;
      for (uint16_t i = 0; i < count; ++i) {
        // Consecutive frames lie at D000h, D400h, D800h, DC00h; with the gap the third and fourth
        // move up to DC00h and E000h.
        uint16_t hole = !settings.ems_frames_consecutive && i >= 2 ? frame_paragraphs : 0;
        // Computed in 32 bits so that the test below sees a sum past FFFFh. Twelve consecutive
        // frames just fit (the last is FC00h), with the gap the twelfth would start at 10000h and
        // is dropped.
        uint32_t segment = uint32_t{ems_frame_segment} + uint32_t{i} * frame_paragraphs + hole;
        // The frame ends with upper memory: a page that would pass FFFFh is not there.
        if (segment + frame_paragraphs > 0x10000) break;
        Frame f{.segment = static_cast<uint16_t>(segment)};
        // One frame that cannot be opened undoes the whole set-up, so a driver is never present
        // with part of its layout.
        if (!blank(f)) {
          munmap(upper, upper_bytes);
          upper = nullptr;
          frames.clear();
          return false;
        }
        frames.push_back(f);
      }
    }
    // A layout with no frames still counts as a driver: pages can be allocated but not mapped.
    return upper != nullptr;
  }
};

Dos::Dos(DosConfig c) : config(c), impl(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
Dos::~Dos() = default;

namespace {

// At most nine digits, leading zeros included, so v stays below 10^9 and cannot overflow even a
// 32-bit long. out is written on success alone.
bool parse_decimal(std::string_view text, unsigned long max, unsigned long& out) {
  if (text.empty() || text.size() > 9) return false;
  unsigned long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned long>(c - '0');
  }
  if (v > max) return false;
  out = v;
  return true;
}

// The first word is the one that stores true, whatever it means: "refuse" and "fail" come first
// where the field is a refusal or a failure.
bool parse_choice(std::string_view text, std::string_view yes, std::string_view no, bool& out) {
  if (text == yes) {
    out = true;
    return true;
  }
  if (text == no) {
    out = false;
    return true;
  }
  return false;
}

using SettingParser = bool (*)(std::string_view value, DosConfig& c);

// The parsers capture nothing, so they convert to plain function pointers and the table can be
// constexpr.
struct DosSetting {
  std::string_view key;
  SettingParser parse;
};

constexpr std::array dos_settings = {
    DosSetting{.key = "conv",
               .parse =
                   [](std::string_view v, DosConfig& c) {
                     unsigned long kb = 0;
                     if (!parse_decimal(v, 1000000, kb)) return false;
                     // 1 KB is 64 paragraphs: 640 gives 40960, while 1024 gives 65536 and is cut
                     // to conv_paragraphs_max before the narrowing.
                     unsigned long paragraphs = kb * 64;
                     c.conv_paragraphs = static_cast<uint16_t>(paragraphs > conv_paragraphs_max ? conv_paragraphs_max : paragraphs);
                     return true;
                   }},
    DosSetting{.key = "conv-alloc",
               .parse = [](std::string_view v, DosConfig& c) { return parse_choice(v, "refuse", "ok", c.conv_refuse); }},
    DosSetting{.key = "ems",
               .parse =
                   [](std::string_view v, DosConfig& c) {
                     unsigned long pages = 0;
                     if (!parse_decimal(v, 0xFFFF, pages)) return false;
                     c.ems_pages = static_cast<uint16_t>(pages);
                     return true;
                   }},
    DosSetting{.key = "ems-version",
               .parse =
                   [](std::string_view v, DosConfig& c) {
                     unsigned long major = 0;
                     unsigned long minor = 0;
                     size_t dot = v.find('.');
                     // Each part is limited to 9 to fit its four bits: "3.2" becomes 0x32. A text
                     // without a dot is refused, and so is "4.10".
                     if (dot == std::string_view::npos || !parse_decimal(v.substr(0, dot), 9, major) ||
                         !parse_decimal(v.substr(dot + 1), 9, minor))
                       return false;
                     c.ems_version = static_cast<uint8_t>(major << 4 | minor);
                     return true;
                   }},
    DosSetting{.key = "ems-frames",
               .parse =
                   [](std::string_view v, DosConfig& c) {
                     unsigned long n = 0;
                     if (!parse_decimal(v, ems_max_frames, n)) return false;
                     c.ems_frames = static_cast<uint16_t>(n);
                     return true;
                   }},
    DosSetting{.key = "ems-frame-layout",
               .parse =
                   [](std::string_view v, DosConfig& c) {
                     return parse_choice(v, "consecutive", "gap", c.ems_frames_consecutive);
                   }},
    DosSetting{.key = "ems-device",
               .parse = [](std::string_view v, DosConfig& c) { return parse_choice(v, "device", "file", c.ems_is_device); }},
    DosSetting{.key = "ems-status",
               .parse =
                   [](std::string_view v, DosConfig& c) {
                     // Two digits at most keep the value in a byte: "8a" gives 8 * 16 + 10 = 138.
                     // A 0x prefix is refused.
                     if (v.empty() || v.size() > 2) return false;
                     unsigned s = 0;
                     for (char ch : v) {
                       int d = std::isxdigit(static_cast<unsigned char>(ch))
                                   ? (std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0' : (std::toupper(ch) - 'A' + 10))
                                   : -1;
                       if (d < 0) return false;
                       s = s * 16 + static_cast<unsigned>(d);
                     }
                     c.ems_status = static_cast<uint8_t>(s);
                     return true;
                   }},
    DosSetting{.key = "ems-alloc",
               .parse =
                   [](std::string_view v, DosConfig& c) { return parse_choice(v, "refuse", "ok", c.ems_alloc_refuse); }},
    DosSetting{.key = "ems-map",
               .parse = [](std::string_view v, DosConfig& c) { return parse_choice(v, "fail", "ok", c.ems_map_fail); }},
};

}  // namespace

bool dos_config_parse(const char* text, DosConfig& config, std::string& error) {
  // The settings go into a copy, so an error in a later item leaves the caller's config untouched.
  // A key given twice takes the value applied last.
  DosConfig result = config;
  for (const SettingItem& item : split_setting_list(text, false)) {
    const DosSetting* setting = nullptr;
    for (const DosSetting& s : dos_settings)
      if (s.key == item.key) setting = &s;
    if (setting == nullptr) {
      error = "ZEK_DOS: '" + std::string(item.text) +
              "' is not a setting (conv, conv-alloc, ems, ems-version, ems-frames, ems-frame-layout, ems-device, "
              "ems-status, ems-alloc, ems-map)";
      return false;
    }
    if (!item.has_value || !setting->parse(item.value, result)) {
      error = "ZEK_DOS: '" + std::string(item.text) + "' has a value that is not understood";
      return false;
    }
  }
  config = result;
  return true;
}

// segment is written on success and largest on failure, never both. Blocks live until the Dos
// object goes.
DosError dos_alloc_memory(Dos& dos, uint16_t paragraphs, uint16_t& segment, uint16_t& largest) {
  Dos::Impl& d = *dos.impl;
  // Each block costs one paragraph of arena header besides its own.
  uint16_t total = dos.config.conv_paragraphs < conv_paragraphs_max ? dos.config.conv_paragraphs : conv_paragraphs_max;
  // A block may take all that is free, and its header then carries conv_used one past total; the
  // test keeps the subtraction from wrapping.
  uint16_t free_now = d.conv_used >= total ? 0 : static_cast<uint16_t>(total - d.conv_used);
  if (paragraphs > free_now || dos.config.conv_refuse) {
    largest = free_now;
    return DosError::no_memory;
  }
  // The bytes are left uninitialized.
  Dos::Impl::Block block{.segment = d.next_segment,
                         .bytes = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(paragraphs) * 16)};
  segment = block.segment;
  d.blocks.push_back(std::move(block));
  // A request for 0 paragraphs passes even with nothing free and still costs a header. Holding the
  // sum at 0xFFFF keeps such requests from wrapping it to 0, which would make all memory look
  // free.
  uint32_t used = d.conv_used + paragraphs + 1u;
  d.conv_used = static_cast<uint16_t>(used > 0xFFFF ? 0xFFFF : used);
  d.next_segment = static_cast<uint16_t>(d.next_segment + paragraphs + 1u);
  return DosError::none;
}

// A block is found by its exact first segment; one in the middle of a block does not match it.
// Upper segments give an address once the driver is set up, but memory can be read there just
// where a frame lies.
uint8_t* dos_pointer(Dos& dos, uint16_t segment) {
  Dos::Impl& d = *dos.impl;
  for (auto& b : d.blocks)
    if (b.segment == segment) return b.bytes.get();
  if (d.upper != nullptr && segment >= upper_segment) return d.upper + static_cast<size_t>(segment - upper_segment) * 16;
  return nullptr;
}

DosError dos_open(Dos& dos, const char* name, uint8_t access, uint16_t& handle) {
  Dos::Impl& d = *dos.impl;
  if (access > 2) return DosError::invalid_access;
  std::string upper_name;
  for (const char* p = name; *p; ++p) upper_name += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  // The name is compared first, so opening another name does not load the driver.
  if (upper_name != "EMMXXXX0" || !d.driver_present(dos.config)) return DosError::file_not_found;
  // Takes the lowest free number: with 5 and 6 open and 5 closed again, the next open gives 5.
  uint16_t h = first_dos_handle;
  while (std::find(d.open_handles.begin(), d.open_handles.end(), h) != d.open_handles.end()) ++h;
  d.open_handles.push_back(h);
  handle = h;
  return DosError::none;
}

DosError dos_device_info(Dos& dos, uint16_t handle, uint16_t& info) {
  Dos::Impl& d = *dos.impl;
  if (std::find(d.open_handles.begin(), d.open_handles.end(), handle) == d.open_handles.end())
    return DosError::bad_handle;
  // A character device: bit 7, with bit 6 (end of file not reached) as DOS
  // gives it; a disk file: its drive number only.
  info = dos.config.ems_is_device ? 0x00C0 : 0x0002;
  return DosError::none;
}

// Gives up the file handle alone; EMS handles and their mappings are kept.
DosError dos_close(Dos& dos, uint16_t handle) {
  Dos::Impl& d = *dos.impl;
  auto it = std::find(d.open_handles.begin(), d.open_handles.end(), handle);
  if (it == d.open_handles.end()) return DosError::bad_handle;
  d.open_handles.erase(it);
  return DosError::none;
}

EmsStatus ems_get_status(Dos& dos) {
  if (!dos.impl->driver_present(dos.config)) return EmsStatus::internal_error;
  // The byte may be one that EmsStatus does not name; its fixed underlying type allows that.
  return static_cast<EmsStatus>(dos.config.ems_status);
}

EmsStatus ems_get_version(Dos& dos, uint8_t& version) {
  if (!dos.impl->driver_present(dos.config)) return EmsStatus::internal_error;
  version = dos.config.ems_version;
  return EmsStatus::ok;
}

EmsStatus ems_mappable_count(Dos& dos, uint16_t& count) {
  if (!dos.impl->driver_present(dos.config)) return EmsStatus::internal_error;
  // Can be less than the setting asks for, as when the gap pushes the last frame out.
  count = static_cast<uint16_t>(dos.impl->frames.size());
  return EmsStatus::ok;
}

EmsStatus ems_mappable_array(Dos& dos, EmsPagePair* pairs) {
  Dos::Impl& d = *dos.impl;
  if (!d.driver_present(dos.config)) return EmsStatus::internal_error;
  // The caller's array needs room for ems_mappable_count entries. The index given as physical is
  // the number ems_map_multiple takes.
  for (size_t i = 0; i < d.frames.size(); ++i)
    pairs[i] = EmsPagePair{.logical = d.frames[i].segment, .physical = static_cast<uint16_t>(i)};
  return EmsStatus::ok;
}

EmsStatus ems_unallocated_pages(Dos& dos, uint16_t& free_pages, uint16_t& total_pages) {
  Dos::Impl& d = *dos.impl;
  if (!d.driver_present(dos.config)) return EmsStatus::internal_error;
  total_pages = dos.config.ems_pages;
  free_pages = static_cast<uint16_t>(dos.config.ems_pages - d.pages_allocated);
  return EmsStatus::ok;
}

EmsStatus ems_allocate_pages(Dos& dos, uint16_t pages, uint16_t& handle) {
  Dos::Impl& d = *dos.impl;
  if (!d.driver_present(dos.config)) return EmsStatus::internal_error;
  if (pages == 0) return EmsStatus::zero_pages;
  // The total is tested before the free pages, to tell the two failures apart. With 2048 pages and
  // 2000 given out, 3000 is too_few_total and 100 is too_few_free.
  if (pages > dos.config.ems_pages) return EmsStatus::too_few_total;
  if (pages > dos.config.ems_pages - d.pages_allocated) return EmsStatus::too_few_free;
  if (dos.config.ems_alloc_refuse) return EmsStatus::internal_error;
  uint16_t number = 1;  // handle 0 belongs to the operating system
  while (d.handles.count(number) != 0) ++number;
  if (number > 254) return EmsStatus::no_handles;
  int fd = memfd_create("zek-ems", MFD_CLOEXEC);
  if (fd < 0) return EmsStatus::internal_error;
  // Gives the file its full length, reading as zeros; touching a mapped page beyond a file's end
  // would raise SIGBUS.
  if (ftruncate(fd, static_cast<off_t>(pages) * ems_page_bytes) != 0) {
    close(fd);
    return EmsStatus::internal_error;
  }
  d.handles[number] = Dos::Impl::Handle{.fd = fd, .pages = pages};
  d.pages_allocated = static_cast<uint16_t>(d.pages_allocated + pages);
  handle = number;
  return EmsStatus::ok;
}

EmsStatus ems_deallocate_pages(Dos& dos, uint16_t handle) {
  Dos::Impl& d = *dos.impl;
  if (!d.driver_present(dos.config)) return EmsStatus::internal_error;
  auto it = d.handles.find(handle);
  if (it == d.handles.end()) return EmsStatus::bad_handle;
  // Closing the file does not end its mappings, so the frames must be blanked here. A stale record
  // would also mislead ems_map_multiple once the handle number is given out again.
  for (auto& f : d.frames) {
    if (f.handle == handle && f.logical != no_page) {
      d.blank(f);
      f.handle = 0;
      f.logical = no_page;
    }
  }
  close(it->second.fd);
  d.pages_allocated = static_cast<uint16_t>(d.pages_allocated - it->second.pages);
  d.handles.erase(it);
  return EmsStatus::ok;
}

EmsStatus ems_map_multiple(Dos& dos, uint16_t handle, uint16_t count, const EmsPagePair* pairs) {
  Dos::Impl& d = *dos.impl;
  if (!d.driver_present(dos.config)) return EmsStatus::internal_error;
  auto it = d.handles.find(handle);
  if (it == d.handles.end()) return EmsStatus::bad_handle;
  if (count > d.frames.size()) return EmsStatus::bad_physical;
  // Every pair is checked before the first is applied, so a bad page number changes no mapping.
  for (uint16_t i = 0; i < count; ++i) {
    if (pairs[i].physical >= d.frames.size()) return EmsStatus::bad_physical;
    if (pairs[i].logical != no_page && pairs[i].logical >= it->second.pages) return EmsStatus::bad_logical;
  }
  if (dos.config.ems_map_fail) return EmsStatus::internal_error;
  for (uint16_t i = 0; i < count; ++i) {
    Dos::Impl::Frame& f = d.frames[pairs[i].physical];
    if (pairs[i].logical == no_page) {
      if (!d.blank(f)) return EmsStatus::internal_error;
      f.handle = 0;
      f.logical = no_page;
      continue;
    }
    // The frame shows this page already, so the system call is saved.
    if (f.handle == handle && f.logical == pairs[i].logical) continue;
    // Logical page 3 starts at byte 49152 of the file. MAP_SHARED writes through to it, so
    // contents survive remapping, and two frames showing one page see each other's writes.
    void* p = mmap(d.frame_address(f), ems_page_bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, it->second.fd,
                   static_cast<off_t>(pairs[i].logical) * ems_page_bytes);
    if (p == MAP_FAILED) return EmsStatus::internal_error;
    f.handle = handle;
    f.logical = pairs[i].logical;
  }
  // Reached also when there were no pairs or each page was in place already.
  ++dos.map_calls;
  return EmsStatus::ok;
}

}  // namespace zek
