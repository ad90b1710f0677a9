// The DAT files that list known ROM images by name, size and checksums,
// read in one pass without holding them: the XML datafile (`datafile`, with
// `game` or `machine` elements holding `rom` elements), the XML software
// list (`softwarelist`, `software`, `part`, `dataarea`, `rom`), both through
// libxml2's streaming reader, and the text format of `game ( name ... rom (
// name ... size ... crc ... sha1 ... ) )` blocks. Each ROM with a size and a
// CRC32 goes to the caller's sink as it is read; a ROM without them (one
// nobody has dumped) is passed over.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "files/checksums.h"

namespace zek {

enum class DatFormat : uint8_t { datafile, software_list, text };

// A ROM as a DAT lists it; the views last until the sink returns.
struct DatRom {
  std::string_view set;  // the game, machine or software
  std::string_view rom;  // the ROM's own name
  uint64_t size = 0;
  uint32_t crc32 = 0;
  std::optional<Sha1> sha1{};
};

class DatSink {
 public:
  // The DAT's format once known, and its name when it gives one (the
  // header's name, the software list's name).
  virtual void dat_format(DatFormat format) = 0;
  virtual void dat_name(std::string_view name) = 0;
  virtual void rom(const DatRom& rom) = 0;

 protected:
  ~DatSink() = default;
};

// Why a DAT could not be used: the file, the line (0 when the file could
// not be read at all) and what was wrong there.
struct DatError {
  std::string file;
  unsigned long line = 0;
  std::string what;

  bool operator==(const DatError&) const = default;
};

// The DAT at path, its format told by its first character ('<' for XML).
// False with the error at the first fault; what went to the sink before it
// is the caller's to drop.
bool read_dat_file(const std::string& path, DatSink& sink, DatError& error);
// The same over a DAT held in memory, named `name` in the error.
bool read_dat_text(std::string_view text, const std::string& name, DatSink& sink, DatError& error);

}  // namespace zek
