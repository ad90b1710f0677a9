// Text encodings. Every text of the system is a CP932 byte string inside the
// program; the source keeps them readable as UTF-8 literals and sj() turns a
// literal into its CP932 bytes once, at first use.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zek {

// CP932 bytes of a UTF-8 literal. The literal must stay alive for the whole
// run (a string literal or a constant table entry): its address keys the cache.
const char* sj(const char* utf8);

// Whole-text conversions; std::nullopt when some character has no counterpart.
std::optional<std::string> utf8_to_cp932(std::string_view utf8);
std::optional<std::string> cp932_to_utf8(std::string_view cp932);

// The locale's codeset as the program sees it: true when texts that leave the
// program (file names, the terminal by default) are CP932 rather than UTF-8.
bool locale_is_cp932();

// File names: CP932 inside, the locale's encoding outside.
std::optional<std::string> name_to_locale(std::string_view cp932);
std::optional<std::string> name_from_locale(std::string_view local);

// Text in the locale's own bytes (UTF-8) as the console can show it: CP932,
// each character without a CP932 form, and each byte that begins none, "?".
std::string shown_form(std::string_view local);

// A file name given in the locale's own bytes that has no CP932 form as a
// whole (a start-up argument such as données.bin): its shown form from now
// on stands for it, and name_to_locale gives back the bytes as given, so the
// file opens as named.
std::string keep_given_name(std::string_view local);

// The bytes of the UTF-8 sequence a byte begins: 2 to 4 for a lead byte, 1
// for any other (ASCII, or a byte that begins no sequence).
constexpr size_t utf8_length(unsigned char lead) { return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1; }

// True for the first byte of a double-byte CP932 character.
constexpr bool is_lead_byte(unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

}  // namespace zek
