/*
 * Feeds bytes to a CRC32, a SHA-1 and a 16-bit sum side by side, and turns the first two into text
 * and back. A ChecksumRun takes its bytes in order through add, and result can be asked for at any
 * point without ending the run.
 */
#include "files/checksums.h"

#include <zlib.h>

#include <cstdio>

#include "platform/hex.h"

namespace zek {

// This call with Z_NULL is zlib's way of giving the starting value.
ChecksumRun::ChecksumRun() : crc_(static_cast<uint32_t>(crc32(0, Z_NULL, 0))) { sha1_init(&sha_); }

void ChecksumRun::add(std::span<const uint8_t> bytes) {
  // zlib takes a length of its own width: a long span goes in pieces.
  constexpr size_t piece = 1u << 30;
  // An empty span never enters the loop; crc32 given a null pointer would return its starting
  // value and lose the CRC so far.
  for (size_t at = 0; at < bytes.size(); at += piece) {
    const size_t n = bytes.size() - at < piece ? bytes.size() - at : piece;
    crc_ = static_cast<uint32_t>(crc32(crc_, bytes.data() + at, static_cast<uInt>(n)));
    sha1_update(&sha_, n, bytes.data() + at);
  }
  for (uint8_t b : bytes) sum_ = static_cast<uint16_t>(sum_ + b);
}

Checksums ChecksumRun::result() const {
  Checksums c{.crc32 = crc_, .sum = sum_};
  sha1_ctx copy = sha_;  // the digest resets its context; the run goes on
  sha1_digest(&copy, c.sha1.size(), c.sha1.data());
  return c;
}

Checksums checksums_of(std::span<const uint8_t> bytes) {
  ChecksumRun run;
  run.add(bytes);
  return run.result();
}

std::string crc32_text(uint32_t crc) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(crc));
  return text;
}

std::string sha1_text(const Sha1& sha1) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : sha1) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

bool parse_crc32(std::string_view text, uint32_t& crc) {
  if (text.size() != 8) return false;
  uint32_t value = 0;
  for (char c : text) {
    const int d = hex_digit_value(c);
    if (d < 0) return false;
    value = value << 4 | static_cast<uint32_t>(d);
  }
  // Stored only once all eight digits have passed, so a failure leaves the caller's value alone.
  crc = value;
  return true;
}

bool parse_sha1(std::string_view text, Sha1& sha1) {
  if (text.size() != 40) return false;
  Sha1 value{};
  for (size_t i = 0; i < 40; ++i) {
    const int d = hex_digit_value(text[i]);
    if (d < 0) return false;
    // Two digits make a byte, high one first: "a9" gives 0x0A, then 0xA9.
    value[i / 2] = static_cast<uint8_t>(value[i / 2] << 4 | d);
  }
  sha1 = value;
  return true;
}

}  // namespace zek
