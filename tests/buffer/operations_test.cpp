// The range operations over pieces of storage: every byte as a byte-by-byte
// walk would leave it, across the end of the conventional block and of the
// windows, in both directions of overlap; and a move or comparison between
// two windows costs a few mappings a piece, not some per byte.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <tuple>
#include <vector>

#include "buffer/range_operations.h"
#include "buffer/store_rig.h"

namespace zek {
namespace {

using test::conv_448k;
using test::StoreRig;

constexpr uint32_t ems = 0x70000;  // 448 KB, then four windows of EMS
constexpr uint32_t size = ems + 4 * 0x10000;

// The buffer filled with random bytes, and a copy of them to reason on.
struct Random : StoreRig {
  Random() : StoreRig(DosConfig{.conv_paragraphs = conv_448k, .ems_pages = 16}, 4), image(size) {
    std::mt19937 gen(7);
    for (uint8_t& x : image) x = static_cast<uint8_t>(gen());
    for (uint32_t a = 0; a < size; ++a) buf_put(buf, a, image[a]);
  }
  std::vector<uint8_t> contents() {
    std::vector<uint8_t> out(size);
    for (uint32_t a = 0; a < size; ++a) out[a] = buf_get(buf, a);
    return out;
  }
  std::vector<uint8_t> image;
};

struct Area {
  uint32_t source;
  uint32_t destination;
  uint32_t count;
};

const Area areas[] = {
    {.source = ems, .destination = ems + 0x10000, .count = 0x10000},                 // window 0 to window 1
    {.source = ems + 0x30000, .destination = ems, .count = 0x10000},                 // window 3 to window 0
    {.source = ems - 0x9001, .destination = ems - 0x9000, .count = 0x30000},         // up by one, across four ends
    {.source = ems - 0x9000, .destination = ems - 0x9001, .count = 0x30000},         // down by one
    {.source = ems - 0x12345, .destination = ems + 0x10003, .count = 0x2ABCD},       // up, overlapping, odd
    {.source = ems + 0x10003, .destination = ems - 0x12345, .count = 0x2ABCD},       // down, overlapping, odd
    {.source = 0x100, .destination = 0x180, .count = 0x200},                         // inside the block
    {.source = 0, .destination = 1, .count = size - 1},                              // nearly the whole buffer
    {.source = ems + 0xFFFF, .destination = ems + 0x1FFFF, .count = 1},
};

TEST(BufferOperations, MoveLeavesWhatAByteWalkWould) {
  for (const Area& a : areas) {
    Random r;
    std::memmove(r.image.data() + a.destination, r.image.data() + a.source, a.count);
    EXPECT_TRUE(buf_move(r.buf, a.source, a.destination, a.count));
    EXPECT_TRUE(r.contents() == r.image) << std::hex << a.source << " " << a.destination << " " << a.count;
  }
}

TEST(BufferOperations, CompareFindsEveryDifferenceInOrder) {
  for (const Area& a : areas) {
    if (a.source < a.destination + a.count && a.destination < a.source + a.count) continue;  // overlapping
    Random r;
    // Equal areas with a few differences planted, some at the ends of pieces.
    std::vector<uint32_t> planted;
    for (uint32_t k : {0u, 1u, 0x7FFFu, 0x8000u, 0xFFFFu, a.count / 2, a.count - 1})
      if (k < a.count && (planted.empty() || k > planted.back())) planted.push_back(k);
    ASSERT_TRUE(buf_move(r.buf, a.source, a.destination, a.count));
    for (uint32_t k : planted) buf_put(r.buf, a.destination + k, static_cast<uint8_t>(~buf_get(r.buf, a.source + k)));
    std::vector<std::tuple<uint32_t, uint8_t, uint8_t>> expected;
    for (uint32_t k : planted) expected.emplace_back(k, buf_get(r.buf, a.source + k), buf_get(r.buf, a.destination + k));
    BufCompare c{.first = a.source, .second = a.destination, .count = a.count};
    std::vector<std::tuple<uint32_t, uint8_t, uint8_t>> found;
    uint32_t k = 0;
    uint8_t x = 0;
    uint8_t y = 0;
    while (buf_compare_next(r.buf, c, k, x, y)) found.emplace_back(k, x, y);
    EXPECT_EQ(found, expected) << std::hex << a.source << " " << a.destination;
  }
  // Every byte different: each one is found.
  Random r;
  buf_fill(r.buf, ems, 0x10000, 0x00);
  buf_fill(r.buf, ems + 0x20000, 0x10000, 0x01);
  BufCompare c{.first = ems, .second = ems + 0x20000, .count = 0x10000};
  uint32_t k = 0;
  uint32_t n = 0;
  uint8_t x = 0;
  uint8_t y = 0;
  while (buf_compare_next(r.buf, c, k, x, y)) EXPECT_EQ(k, n++);
  EXPECT_EQ(n, 0x10000u);
}

TEST(BufferOperations, SwapAndSequenceAcrossPieceEnds) {
  struct Case {
    uint32_t first;
    uint32_t last;
  };
  // Odd starts put a pair across the end of the block and of a window.
  const Case cases[] = {{ems - 0x8001, ems + 0x10101}, {ems - 0x8000, ems + 0x10100}, {size - 5, size + 2}};
  for (const Case& c : cases) {
    Random r;
    for (uint32_t p = c.first; p < c.last && p + 1 < size; p += 2) std::swap(r.image[p], r.image[p + 1]);
    EXPECT_TRUE(buf_swap_bytes(r.buf, c.first, c.last));
    EXPECT_TRUE(r.contents() == r.image) << std::hex << c.first;
  }
  Random r;
  const uint32_t first = ems - 0x8001;
  const uint32_t last = ems + 0x10101;
  for (uint32_t k = 0; k <= last - first; ++k) r.image[first + k] = static_cast<uint8_t>(0x12 + k * 0xFFFFFFFDu);
  EXPECT_TRUE(buf_fill_sequence(r.buf, first, last, 0x12, 0xFFFFFFFD));
  EXPECT_TRUE(r.contents() == r.image);
}

TEST(BufferOperations, WindowToWindowCostsMappingsPerPieceNotPerByte) {
  Random r;
  Dos& dos = r.dos;
  uint32_t before = dos.map_calls;
  ASSERT_TRUE(buf_move(r.buf, ems, ems + 0x10000, 0x10000));
  EXPECT_LE(dos.map_calls - before, 4u);  // two pieces, each mapping both windows
  before = dos.map_calls;
  BufCompare c{.first = ems + 0x20000, .second = ems + 0x30000, .count = 0x10000};
  uint32_t k = 0;
  uint8_t x = 0;
  uint8_t y = 0;
  while (buf_compare_next(r.buf, c, k, x, y)) {
  }
  EXPECT_LE(dos.map_calls - before, 4u);
  uint16_t sum = 0;
  before = dos.map_calls;
  ASSERT_TRUE(buf_sum(r.buf, ems, size - 1, sum));
  EXPECT_LE(dos.map_calls - before, 4u);
}

}  // namespace
}  // namespace zek
