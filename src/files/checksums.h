// The checksums a ROM image is known by: CRC32 (the polynomial of zip and
// zlib), SHA-1, and the 16-bit sum of its bytes. CRC32 comes from zlib and
// SHA-1 from nettle, so the figures are those every other tool gives.
#pragma once

#include <nettle/sha1.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zek {

using Sha1 = std::array<uint8_t, 20>;

struct Checksums {
  uint32_t crc32 = 0;
  Sha1 sha1{};
  uint16_t sum = 0;  // the bytes added, modulo 65536

  bool operator==(const Checksums&) const = default;
};

// The checksums of bytes given in pieces, in order.
class ChecksumRun {
 public:
  ChecksumRun();
  void add(std::span<const uint8_t> bytes);
  Checksums result() const;

 private:
  uint32_t crc_;
  uint16_t sum_ = 0;
  sha1_ctx sha_;
};

Checksums checksums_of(std::span<const uint8_t> bytes);

// The figures as the checksum tools print them: eight and forty lower-case
// hexadecimal digits.
std::string crc32_text(uint32_t crc);
std::string sha1_text(const Sha1& sha1);

// Hexadecimal text (either case, nothing else) into a CRC32 or a SHA-1;
// false for text of another length or with another character.
bool parse_crc32(std::string_view text, uint32_t& crc);
bool parse_sha1(std::string_view text, Sha1& sha1);

}  // namespace zek
