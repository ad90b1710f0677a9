/*
 * Brings a buffer store up against an emulated DOS and checks the sizes it settles on, how
 * addresses reach the conventional block or a remapped EMS window, and what a failed access
 * returns and prints. Tests that need a filled store start from a rig, which has already run the
 * bring-up and the 0xFF fill and thrown away their screen output; the window tests then count
 * mapping calls to see which window is in place. Reading the screen also empties it, so each
 * screen check covers just what was printed since the last one. The last tests drive the emulated
 * DOS directly: its settings parser, device handles and EMS calls.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "buffer/store.h"
#include "buffer/store_rig.h"

namespace zek {
namespace {

using test::conv_448k;
using test::StoreParts;
using test::StoreRig;

// The whole screen is compared with this text, so a message printed twice fails a check just as a
// missing one does.
constexpr const char* oom = "\r\nErr:Out of memory.\r\n";

TEST(BufferStore, ConventionalBlockFromLargestFree) {
  struct Case {
    uint16_t largest;
    uint32_t main_size;
  };
  // Sizes are in paragraphs of 16 bytes. 0x1000 of them (64 KB) stay with DOS and the rest is cut
  // down to whole 64 KB units: 0x8FFF leaves 0x7FFF, which holds seven units, so 0x70000 bytes,
  // the same as for 0x8000.
  const Case cases[] = {
      {.largest = conv_paragraphs_max, .main_size = 0xE0000},  // the most DOS can give: 896 KB
      {.largest = 0x8000, .main_size = 0x70000},
      {.largest = 0x8FFF, .main_size = 0x70000},
      {.largest = 0x2000, .main_size = 0x10000},
  };
  for (const Case& c : cases) {
    StoreRig t(DosConfig{.conv_paragraphs = c.largest});
    EXPECT_EQ(t.buf.main_size(), c.main_size) << c.largest;
    EXPECT_EQ(t.buf.buffer_size(), c.main_size) << c.largest;
    // At least 64 KB stays free for DOS.
    uint16_t segment = 0;
    uint16_t largest = 0;
    // A request for 0xFFFF paragraphs is bound to fail, and the failure is what reports the
    // largest block still free.
    EXPECT_EQ(dos_alloc_memory(t.dos, 0xFFFF, segment, largest), DosError::no_memory);
    // The + 1 admits a free block of 0xFFF paragraphs, one short of a full 64 KB.
    EXPECT_GE(largest + 1u, 0x1000u) << c.largest;
  }
}

// The caller says so and ends the program (tests/shell/buffer_start_test.cpp).
TEST(BufferStore, TooLittleConventionalMemoryLeavesNoBuffer) {
  struct Case {
    DosConfig config;
    MainOutcome outcome;
  };
  const Case cases[] = {
      {.config = {.conv_paragraphs = 0x1000}, .outcome = MainOutcome::too_little},
      {.config = {.conv_paragraphs = 0x100}, .outcome = MainOutcome::too_little},
      // Above 64 KB but below two units: the block would hold no byte.
      {.config = {.conv_paragraphs = 0x1FFF}, .outcome = MainOutcome::too_little},
      {.config = {.conv_paragraphs = 0x1001}, .outcome = MainOutcome::too_little},
      {.config = {.conv_refuse = true}, .outcome = MainOutcome::refused},
  };
  for (const Case& c : cases) {
    // The bare parts are used here because the rig's constructor would fill the store and throw
    // away the output, and the check for an empty screen would then prove nothing.
    StoreParts t(c.config);
    // One unit of EMS is asked for, so the not_wanted below comes from the missing main block and
    // not from a request of zero.
    BringUpResult up = t.buf.bring_up(1, t.exits);
    EXPECT_EQ(up.main, c.outcome);
    EXPECT_EQ(up.ems, EmsOutcome::not_wanted);  // nothing to put EMS after
    EXPECT_EQ(t.buf.buffer_size(), 0u);
    EXPECT_EQ(dos_pointer(t.dos, ems_frame_segment), nullptr);  // the driver was never looked for
    EXPECT_EQ(t.screen(), "");
  }
}

// A run of failures starts with the first failed access, which prints the message, and lasts until
// a byte access succeeds. Failures inside the run still return 0xFF or false, but print nothing.
TEST(BufferStore, OutOfMemoryOncePerRunOfFailures) {
  StoreRig t(DosConfig{.conv_paragraphs = conv_448k});
  BufferStore& b = t.buf;
  ASSERT_EQ(b.buffer_size(), 0x70000u);
  buf_put(b, 0x6FFFF, 0x5A);
  EXPECT_EQ(buf_get(b, 0x6FFFF), 0x5A);
  EXPECT_EQ(t.screen(), "");

  // First address past the block. 0xFF is also what the rig filled the buffer with, so the value
  // alone can't show a failure; the screen check does.
  EXPECT_EQ(buf_get(b, 0x70000), 0xFF);
  EXPECT_EQ(t.screen(), oom);
  buf_put(b, 0x70001, 0);                // dropped, and quietly: the same run
  EXPECT_EQ(buf_get(b, 0xFFFFFFFF), 0xFF);
  BufSpan span{};
  EXPECT_FALSE(buf_span(b, 0x70000, 1, span));
  EXPECT_EQ(t.screen(), "");

  EXPECT_EQ(buf_get(b, 0), 0xFF);  // a success ends the run
  buf_put(b, 0x70000, 0);
  EXPECT_EQ(t.screen(), oom);
  EXPECT_TRUE(buf_span(b, 0, 1, span));  // a span does not end it
  // The run begun by the put at 0x70000 is still open, since the successful span did not close it,
  // so this failing fill stays quiet.
  buf_fill(b, 0x70000, 4, 0);
  EXPECT_EQ(t.screen(), "");
}

TEST(BufferStore, EmsSetUp) {
  struct Case {
    const char* name;
    DosConfig config;
    uint16_t units;
    EmsOutcome result;
    uint32_t ems_size;
  };
  constexpr EmsOutcome in_buffer = EmsOutcome::in_buffer;
  constexpr EmsOutcome unavailable = EmsOutcome::unavailable;
  // A unit is one 64 KB window, which takes four EMS pages of 16 KB. Six free pages therefore give
  // one window and leave two pages unused. In the last case 16385 units need 65540 pages, which 16
  // bits would hold as 4, a count that looks easy to satisfy, so the request has to be refused
  // before it is narrowed.
  const Case cases[] = {
      {.name = "two windows", .config = {.ems_pages = 8}, .units = 2, .result = in_buffer, .ems_size = 131072},
      {.name = "free pages to whole windows", .config = {.ems_pages = 6}, .units = 2, .result = in_buffer, .ems_size = 65536},
      {.name = "fewer than four free", .config = {.ems_pages = 3}, .units = 2, .result = unavailable, .ems_size = 0},
      {.name = "more mappable pages", .config = {.ems_frames = 12}, .units = 1, .result = in_buffer, .ems_size = 65536},
      {.name = "no driver", .config = {.ems_pages = 0}, .units = 1, .result = unavailable, .ems_size = 0},
      {.name = "not a device", .config = {.ems_is_device = false}, .units = 1, .result = unavailable, .ems_size = 0},
      {.name = "driver status", .config = {.ems_status = 0x80}, .units = 1, .result = unavailable, .ems_size = 0},
      {.name = "version 3.2", .config = {.ems_version = 0x32}, .units = 1, .result = unavailable, .ems_size = 0},
      {.name = "three mappable pages", .config = {.ems_frames = 3}, .units = 1, .result = unavailable, .ems_size = 0},
      {.name = "frames not consecutive",
       .config = {.ems_frames_consecutive = false},
       .units = 1,
       .result = unavailable,
       .ems_size = 0},
      {.name = "allocation refused", .config = {.ems_alloc_refuse = true}, .units = 1, .result = unavailable, .ems_size = 0},
      // 16384 units are 65536 pages, which a 16-bit count holds as 0.
      {.name = "page count wraps to 0", .config = {}, .units = 16384, .result = unavailable, .ems_size = 0},
      {.name = "page count would wrap to 4", .config = {}, .units = 16385, .result = unavailable, .ems_size = 0},
  };
  for (const Case& c : cases) {
    StoreRig t(c.config, c.units);
    EXPECT_EQ(t.ems, c.result) << c.name;
    EXPECT_EQ(t.buf.ems_size(), c.ems_size) << c.name;
    // A failed EMS set-up costs nothing else: the conventional 0xE0000 bytes remain usable in
    // every case.
    EXPECT_EQ(t.buf.buffer_size(), 0xE0000 + c.ems_size) << c.name;
    if (c.result == in_buffer) {
      uint16_t free_pages = 0;
      uint16_t total = 0;
      ems_unallocated_pages(t.dos, free_pages, total);
      // For two windows, 131072 / 16384 is 8 pages taken, which leaves 0 of the 8 free.
      EXPECT_EQ(free_pages, total - c.ems_size / ems_page_bytes) << c.name;
      t.exits.run();  // the exit path gives the pages back
      ems_unallocated_pages(t.dos, free_pages, total);
      EXPECT_EQ(free_pages, total) << c.name;
    }
  }
}

TEST(BufferStore, NoEmsWantedAsksNothingOfTheDriver) {
  // A driver that would refuse the buffer: it is never asked.
  StoreRig t(DosConfig{.ems_frames = 3, .ems_status = 0x80}, 0);
  // Either setting makes a driver that is asked come out as unavailable, as the set-up cases show,
  // so not_wanted tells the two paths apart.
  EXPECT_EQ(t.ems, EmsOutcome::not_wanted);
  EXPECT_EQ(t.buf.ems_size(), 0u);
  EXPECT_EQ(t.buf.buffer_size(), t.buf.main_size());
  EXPECT_EQ(dos_pointer(t.dos, ems_frame_segment), nullptr);  // the driver was never looked for
}

TEST(BufferStore, OverMemoryTheCallerKeeps) {
  ScriptDevice dev;
  Console con(dev);
  DialogueBufferReport report(con);
  // The size is not a multiple of 64 KB, which shows that the store takes the caller's memory as
  // it is, without rounding. The fill of 0x11 differs from the 0xFF of a failed read.
  std::vector<uint8_t> memory(0x1234, 0x11);
  BufferStore b(report, memory);
  EXPECT_EQ(b.main_size(), 0x1234u);
  EXPECT_EQ(b.buffer_size(), 0x1234u);
  EXPECT_EQ(b.ems_size(), 0u);
  buf_put(b, 0x1233, 0x5A);
  EXPECT_EQ(memory[0x1233], 0x5A);
  EXPECT_EQ(buf_get(b, 0), 0x11);
  BufSpan span{};
  ASSERT_TRUE(buf_span(b, 0x1200, 0x100, span));
  EXPECT_EQ(span.data, memory.data() + 0x1200);
  // The span is cut at the end of the memory: 0x1234 - 0x1200 is 0x34, less than the 0x100 asked
  // for.
  EXPECT_EQ(span.count, 0x34u);
  EXPECT_EQ(dev.take_output(), "");
  EXPECT_EQ(buf_get(b, 0x1234), 0xFF);
  EXPECT_EQ(dev.take_output(), oom);
}

// The window mapped now, as the store's accesses show it: an access to a
// window already mapped makes no mapping call.
bool is_mapped(StoreRig& t, uint32_t window_address) {
  // The probe is a real read, so if the window was not mapped it is afterwards, and the call count
  // has gone up. Take any count to compare with after probing, or allow for that call.
  const uint32_t before = t.dos.map_calls;
  buf_get(t.buf, window_address);
  return t.dos.map_calls == before;
}

TEST(BufferStore, WindowsRemapOnDemand) {
  StoreRig t(DosConfig{.conv_paragraphs = conv_448k, .ems_pages = 8}, 2);
  BufferStore& b = t.buf;
  ASSERT_EQ(b.buffer_size(), 0x90000u);
  const uint32_t w0 = 0x70000;
  const uint32_t w1 = 0x80000;
  // The fill runs upwards, so it ends with window 1 in place.
  EXPECT_TRUE(is_mapped(t, w1));  // the fill at start-up went through both windows
  const uint32_t calls = t.dos.map_calls;
  buf_put(b, w0 - 1, 0x11);
  EXPECT_EQ(t.dos.map_calls, calls);  // the conventional block needs no mapping
  buf_put(b, w0, 0x22);
  EXPECT_TRUE(is_mapped(t, w0 + 0x8000));
  buf_put(b, w0 + 0xFFFF, 0x33);
  // One call brought in window 0 at w0; the probe at its middle and the put at its last byte added
  // none, so a mapping covers all 64 KB.
  EXPECT_EQ(t.dos.map_calls, calls + 1);  // within the window, no call
  buf_put(b, w1, 0x44);
  EXPECT_TRUE(is_mapped(t, w1 + 0xFFFF));
  uint32_t before = t.dos.map_calls;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(buf_get(b, w0), 0x22);
    EXPECT_EQ(buf_get(b, w1), 0x44);
  }
  // Window 1 is mapped when the loop starts, so each of the six reads finds the other window in
  // place and has to remap.
  EXPECT_EQ(t.dos.map_calls - before, 6u);
  EXPECT_EQ(buf_get(b, w0 - 1), 0x11);
  EXPECT_EQ(buf_get(b, w0 + 0xFFFF), 0x33);
  EXPECT_EQ(buf_get(b, w1 + 0xFFFF), 0xFF);
  // w1 + 0x10000 is 0x90000, the first address past the buffer. It reads 0xFF like the filled byte
  // before it, and only the message below tells them apart.
  EXPECT_EQ(buf_get(b, w1 + 0x10000), 0xFF);
  EXPECT_EQ(t.screen(), oom);
}

TEST(BufferStore, FailedMappingIsOutOfMemory) {
  StoreRig t(DosConfig{.conv_paragraphs = conv_448k, .ems_pages = 8}, 2);
  BufferStore& b = t.buf;
  // This put maps window 0, which lets the next read succeed even with mapping made to fail.
  buf_put(b, 0x70000, 0x22);
  t.dos.config.ems_map_fail = true;
  EXPECT_EQ(buf_get(b, 0x70001), 0xFF);  // window 0 is still mapped
  EXPECT_EQ(buf_get(b, 0x80000), 0xFF);
  EXPECT_EQ(t.screen(), oom);
  BufSpan span{};
  // Window 0 was in place before the failure, yet the span is refused: the failed call made the
  // store forget it, so it must map again and cannot.
  EXPECT_FALSE(buf_span(b, 0x70000, 16, span));
  t.dos.config.ems_map_fail = false;
  // After the failure no window counts as mapped, not even the one asked for.
  uint32_t before = t.dos.map_calls;
  // The 0xFF here is the real filled byte; the extra mapping call shows that the read went
  // through.
  EXPECT_EQ(buf_get(b, 0x80000), 0xFF);
  EXPECT_EQ(t.dos.map_calls, before + 1);
  EXPECT_EQ(buf_get(b, 0x70000), 0x22);
  EXPECT_TRUE(is_mapped(t, 0x70001));
}

// The pieces a block operation is cut into, as buf_fill takes them.
std::vector<uint32_t> pieces(BufferStore& b, uint32_t address, uint32_t count) {
  std::vector<uint32_t> out;
  while (count != 0) {
    BufSpan span{};
    // A refused span leaves the count as it was, so without this exit the loop would never end.
    // The pieces found so far are returned.
    if (!buf_span(b, address, count, span)) break;
    out.push_back(span.count);
    address += span.count;
    count -= span.count;
  }
  return out;
}

TEST(BufferStore, FillsInPiecesThatCrossNoEnd) {
  struct Case {
    uint32_t address;
    uint32_t count;
    std::vector<uint32_t> pieces;
  };
  const uint32_t ems = 0x70000;
  // In the second case the start is 0x7C000, so 0x4000 bytes reach the end of window 0 at 0x80000;
  // then come a full 0x8000 and the 0x4000 left over. The third case shows that the conventional
  // block is cut into pieces of 0x8000 as well.
  const Case cases[] = {
      {.address = ems - 16, .count = 32, .pieces = {16, 16}},
      {.address = ems + 0xC000, .count = 0x10000, .pieces = {0x4000, 0x8000, 0x4000}},
      {.address = 0, .count = 0x18000, .pieces = {0x8000, 0x8000, 0x8000}},
      {.address = ems - 0x100, .count = 0x20100, .pieces = {0x100, 0x8000, 0x8000, 0x8000, 0x8000}},
  };
  for (const Case& c : cases) {
    StoreRig t(DosConfig{.conv_paragraphs = conv_448k, .ems_pages = 8}, 2);
    BufferStore& b = t.buf;
    EXPECT_EQ(pieces(b, c.address, c.count), c.pieces) << std::hex << c.address;
    buf_fill(b, c.address, c.count, 0x5A);
    // For address 0 this wraps to 0xFFFFFFFF, and in the last case the byte after the area is
    // 0x90000. Both lie outside the buffer and read as 0xFF, so the check holds there too.
    EXPECT_EQ(buf_get(b, c.address - 1), 0xFF);
    EXPECT_EQ(buf_get(b, c.address), 0x5A);
    EXPECT_EQ(buf_get(b, c.address + c.count - 1), 0x5A);
    EXPECT_EQ(buf_get(b, c.address + c.count), 0xFF);
    uint32_t filled = 0;
    // Adds 1 for each matching byte, so a gap inside the area would show even when both its ends
    // are right.
    for (uint32_t a = c.address; a < c.address + c.count; ++a) filled += buf_get(b, a) == 0x5A;
    EXPECT_EQ(filled, c.count);
  }
}

TEST(BufferStore, SpanReachesTheWholeWindow) {
  StoreRig t(DosConfig{.conv_paragraphs = conv_448k, .ems_pages = 8}, 2);
  BufferStore& b = t.buf;
  BufSpan span{};
  ASSERT_TRUE(buf_span(b, 0x78000, 0x8000, span));
  ASSERT_EQ(span.count, 0x8000u);
  // Writes straight through the pointer, with no store call a byte. The pointer stands for these
  // addresses only while window 0 stays mapped.
  for (uint32_t i = 0; i < span.count; ++i) span.data[i] = static_cast<uint8_t>(i * 7);
  ASSERT_TRUE(buf_span(b, 0x80000, 1, span));  // window 1 in place of window 0
  // The first read maps window 0 back, so the bytes must have stayed in its pages while window 1
  // was in place. The odd step makes neighbouring samples expect different values.
  for (uint32_t i = 0; i < 0x8000; i += 0x1FF) EXPECT_EQ(buf_get(b, 0x78000 + i), static_cast<uint8_t>(i * 7));
  // Counts are cut at the buffer's end too.
  ASSERT_TRUE(buf_span(b, 0x8FFF0, 0x100, span));
  EXPECT_EQ(span.count, 0x10u);
}

TEST(BufferStore, MemorySizeLine) {
  StoreRig t(DosConfig{.ems_pages = 8}, 2);
  show_memory_size(t.con, t.buf);
  // 896k is 0xE0000 bytes and 128k is 0x20000, together 0x100000. The range shows the last address
  // of the conventional block, then the last address of the whole buffer.
  EXPECT_EQ(t.screen(), "  Memory size : main:896k EMS:128k total:1024k  (0-DFFFF-FFFFF)\r\n");
}

TEST(DosSettings, EachKeySetsItsField) {
  DosConfig c;
  std::string error;
  ASSERT_TRUE(dos_config_parse(
      "conv=512,conv-alloc=refuse,ems=100,ems-version=3.2,ems-frames=6,ems-frame-layout=gap,ems-device=file,"
      "ems-status=8A,ems-alloc=refuse,ems-map=fail",
      c, error))
      << error;
  // The setting is in KB and the field in paragraphs: 512 * 1024 / 16 is 0x8000.
  EXPECT_EQ(c.conv_paragraphs, 0x8000);
  EXPECT_TRUE(c.conv_refuse);
  EXPECT_EQ(c.ems_pages, 100);
  // The major version goes in the high four bits and the minor in the low four.
  EXPECT_EQ(c.ems_version, 0x32);
  EXPECT_EQ(c.ems_frames, 6);
  EXPECT_FALSE(c.ems_frames_consecutive);
  EXPECT_FALSE(c.ems_is_device);
  EXPECT_EQ(c.ems_status, 0x8A);
  EXPECT_TRUE(c.ems_alloc_refuse);
  EXPECT_TRUE(c.ems_map_fail);
  ASSERT_TRUE(dos_config_parse("conv=2000", c, error));
  // 2000 KB would be 128000 paragraphs, too many for 16 bits, so the value is held at the maximum.
  EXPECT_EQ(c.conv_paragraphs, conv_paragraphs_max);
  // A refused list changes nothing, not even the settings before the bad one.
  DosConfig before = c;
  EXPECT_FALSE(dos_config_parse("ems=5,bad", c, error));
  // The 5 was valid and came before the bad entry, yet the 100 set earlier must still be there.
  EXPECT_EQ(c.ems_pages, before.ems_pages);
}

TEST(DosEms, DriverChecksItsCalls) {
  Dos dos(DosConfig{.ems_pages = 8});
  uint16_t handle = 0;
  ASSERT_EQ(ems_allocate_pages(dos, 4, handle), EmsStatus::ok);
  // Eight pages exist but four are taken, which is a different status from asking for nine, more
  // than the driver has at all. The calls further down still use the handle, so a failed
  // allocation must leave it usable.
  EXPECT_EQ(ems_allocate_pages(dos, 8, handle), EmsStatus::too_few_free);  // only 4 left
  EXPECT_EQ(ems_allocate_pages(dos, 9, handle), EmsStatus::too_few_total);
  EXPECT_EQ(ems_allocate_pages(dos, 0, handle), EmsStatus::zero_pages);
  // Four pages were allocated, numbered 0 to 3, so 4 is the first one past the end. Physical pages
  // are numbered from 0 in the same way.
  EmsPagePair beyond[] = {{.logical = 4, .physical = 0}};
  EXPECT_EQ(ems_map_multiple(dos, handle, 1, beyond), EmsStatus::bad_logical);
  EmsPagePair no_frame[] = {{.logical = 0, .physical = 4}};
  EXPECT_EQ(ems_map_multiple(dos, handle, 1, no_frame), EmsStatus::bad_physical);
  // The pair has a bad logical page as well, so this also fixes the order of the checks: the
  // handle comes first.
  EXPECT_EQ(ems_map_multiple(dos, handle + 1, 1, beyond), EmsStatus::bad_handle);
  EXPECT_EQ(ems_deallocate_pages(dos, handle), EmsStatus::ok);
  EXPECT_EQ(ems_deallocate_pages(dos, handle), EmsStatus::bad_handle);
}

TEST(DosDevices, OnlyTheEmsDriverOpensAndHandlesAreChecked) {
  Dos dos;
  uint16_t handle = 0;
  // Access mode 3 is refused even though the device exists; the modes for reading, writing and
  // both are 0, 1 and 2.
  EXPECT_EQ(dos_open(dos, "EMMXXXX0", 3, handle), DosError::invalid_access);
  EXPECT_EQ(dos_open(dos, "ZEK.CFG", 0, handle), DosError::file_not_found);
  // Device names match in either case.
  ASSERT_EQ(dos_open(dos, "emmxxxx0", 0, handle), DosError::none);
  uint16_t info = 0;
  EXPECT_EQ(dos_device_info(dos, handle, info), DosError::none);
  // Bit 7 of the information word marks a character device, which is how the driver is told from a
  // file of the same name.
  EXPECT_NE(info & 0x80, 0);
  EXPECT_EQ(dos_close(dos, handle), DosError::none);
  EXPECT_EQ(dos_device_info(dos, handle, info), DosError::bad_handle);
  EXPECT_EQ(dos_close(dos, handle), DosError::bad_handle);
  // No driver installed: the device is not there.
  Dos none(DosConfig{.ems_pages = 0});
  EXPECT_EQ(dos_open(none, "EMMXXXX0", 0, handle), DosError::file_not_found);
}

TEST(DosEms, PageFrameStaysInUpperMemory) {
  // Twelve frames after a 16 KB hole would run past segment FFFFh.
  Dos dos(DosConfig{.ems_frames = 12, .ems_frames_consecutive = false});
  uint16_t count = 0;
  ASSERT_EQ(ems_mappable_count(dos, count), EmsStatus::ok);
  EXPECT_EQ(count, 11);
  // The next call is given a bare pointer and no length, so the array must first be sized from the
  // count.
  std::vector<EmsPagePair> pairs(count);
  ASSERT_EQ(ems_mappable_array(dos, pairs.data()), EmsStatus::ok);
  for (const EmsPagePair& p : pairs) {
    EXPECT_GE(p.logical, 0xC000) << std::hex << p.logical;
    // In this array the logical field holds a frame's segment. A frame is 0x400 paragraphs, so
    // 0xFC00 is the last start that fits: 0xFC00 + 0x400 is 0x10000.
    EXPECT_LE(p.logical, 0xFC00) << std::hex << p.logical;
  }
}

}  // namespace
}  // namespace zek
