// Loading a data file into the buffer: the extension chooses the reader; the
// load offset is added to every address taken from the file; the load sets
// the current data range to the lowest and highest address it wrote.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "buffer/store.h"
#include "files/files.h"
#include "platform/console/text.h"
#include "platform/hex.h"

namespace zek {

namespace {

constexpr uint32_t piece_max = 0x8000;

char fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equal_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

// The phases of a text reader's steps. Intel HEX type 02 and 04 records both
// carry one 16-bit base in their data: segment and linear are their steps;
// the data of every other type (the end record's, a start address) is read
// over by the skip step, so that its checksum is tested all the same.
enum class Phase { seek, header, data, segment, linear, skip, checksum };

// What a text reader keeps for one load.
struct TextLoad {
  Phase phase = Phase::seek;
  bool data_seen = false;     // a data record with a non-zero count was met
  uint32_t segment_base = 0;  // Intel HEX: from the last type 02 record
  uint32_t linear_base = 0;   // Intel HEX: from the last type 04 record
  uint32_t current = 0;       // the current address
  uint32_t count = 0;         // data bytes of the record
  uint32_t record_address = 0;
};

// The tests made before every step of a text reader. True when the load is
// over, with its outcome in outcome.
bool load_over(FileReader& r, const TextLoad& t, LoadOutcome& outcome) {
  outcome = LoadOutcome::failed;
  if (r.file.at_end) {
    if (!t.data_seen)
      // Also when the file ends inside a header: no data came before the end.
      r.report.failed_at(FileError::no_data, t.current);
    else if (r.hex_error)
      // The file ended inside a record: its missing digits are not data.
      r.report.failed_at(FileError::hex_data, t.current);
    else
      outcome = LoadOutcome::loaded;
    return true;
  }
  if (r.file.failed) {
    r.report.failed_at(FileError::file_read, t.current);
    return true;
  }
  if (r.hex_error) {
    r.report.failed_at(FileError::hex_data, t.current);
    return true;
  }
  return false;
}

// The data step of both text readers, for a record whose first buffer
// address is first. False after error 6.
bool load_record_data(FileReader& r, TextLoad& t, uint32_t first) {
  LoadResult& range = r.result;
  t.phase = Phase::checksum;
  if (t.count == 0) return true;
  uint32_t last = first + (t.count - 1);
  t.current = first;
  if (!t.data_seen) {
    range.first = first;
    range.last = last;
    range.range_set = true;
    t.data_seen = true;
  } else {
    range.first = std::min(range.first, first);
    range.last = std::max(range.last, last);
  }
  // A record that wraps past the top of the address space ends beyond the
  // buffer as well.
  if (first >= r.buf.buffer_size() || last >= r.buf.buffer_size() || last < first) {
    r.report.failed_at(FileError::buffer_over, first);
    return false;
  }
  uint32_t stored = 0;
  for (; stored < t.count; ++stored) {
    uint8_t value = read_hex_byte(r);
    // Bytes past the end of the file are not data; the next step reports
    // the record cut short.
    if (r.file.at_end) break;
    buf_put(r.buf, t.current, value);
    if (r.held != nullptr) r.held->hold(t.current);
    ++t.current;
  }
  range.count += stored;
  // Bytes the store could not reach were not loaded: the store has said so.
  if (buf_failed_since(r.buf, r.buffer_mark)) {
    range.buffer_failed = true;
    return false;
  }
  return true;
}

// The address bytes of an S-record that carries no data: S5 and S9 two, S6
// and S8 three, S7 four; 0 for a type the format does not define.
int srecord_address_bytes(uint8_t type) {
  switch (type) {
    case 5: case 9: return 2;
    case 6: case 8: return 3;
    case 7: return 4;
    default: return 0;
  }
}

// The 16-bit base of an Intel HEX type 02 or 04 record. False after error 2
// for a record whose count is not 2.
bool read_base(FileReader& r, TextLoad& t, uint32_t& base) {
  if (t.count != 2) {
    r.report.failed_at(FileError::hex_data, t.current);
    return false;
  }
  uint8_t high = read_hex_byte(r);
  uint8_t low = read_hex_byte(r);
  base = static_cast<uint32_t>(high << 8 | low);
  t.phase = Phase::checksum;
  return true;
}

}  // namespace

std::string_view file_extension(std::string_view name) {
  size_t slash = name.rfind('/');
  std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  size_t dot = last.rfind('.');
  return dot == std::string_view::npos ? std::string_view{} : last.substr(dot);
}

const ExtensionRow& find_extension(std::string_view name) {
  std::string_view extension = file_extension(name);
  for (const ExtensionRow& row : extension_table) {
    if (row.extension[0] == '\0' || equal_nocase(extension, row.extension)) return row;
  }
  return extension_table.back();
}

uint8_t read_hex_digit(FileReader& r) {
  // Data files carry upper-case digits only.
  std::optional<uint8_t> ch = file_get(r.file);
  if (ch && is_upper_hex_digit(*ch)) return static_cast<uint8_t>(hex_digit_value(*ch));
  r.hex_error = true;
  return 0;
}

uint8_t read_hex_byte(FileReader& r) {
  uint8_t high = read_hex_digit(r);
  uint8_t value = static_cast<uint8_t>(high << 4 | read_hex_digit(r));
  r.record_sum = static_cast<uint8_t>(r.record_sum + value);
  return value;
}

namespace {

// The reader of the format on the reader's open file, which it closes.
LoadResult load_open(FileReader& r, FileFormat format) {
  LoadOutcome outcome = LoadOutcome::failed;
  switch (format) {
    case FileFormat::binary: outcome = load_binary(r); break;
    case FileFormat::intel_hex: outcome = load_intel_hex(r); break;
    case FileFormat::srecord: outcome = load_srecord(r); break;
  }
  r.result.io_calls = r.file.io_calls;
  file_close(r.file);
  r.result.outcome = outcome;
  if (outcome == LoadOutcome::loaded) r.report.loaded(r.result.first, r.result.last, r.result.count);
  return r.result;
}

}  // namespace

LoadResult load_file(BufferStore& b, FileReport& report, const std::string& name, uint32_t offset) {
  const ExtensionRow& row = find_extension(name);
  report.reading(name, row.format);

  FileReader r(b, report, offset);
  // A name with no counterpart in the locale's encoding names no file here,
  // nor does a name of anything but a regular file.
  auto local = name_to_locale(name);
  if (!local || !file_open_read(r.file, *local)) {
    report.failed(FileError::no_file, nullptr);
    return r.result;
  }
  return load_open(r, row.format);
}

LoadResult load_descriptor(BufferStore& b, FileReport& report, int fd, FileFormat format, uint32_t offset,
                           HeldBytes* held) {
  report.reading("", format);
  FileReader r(b, report, offset);
  r.held = held;
  file_attach(r.file, fd, false);
  return load_open(r, format);
}

LoadOutcome load_binary(FileReader& r) {
  const uint32_t offset = r.offset;
  const std::optional<uint64_t> file_bytes = file_length(r.file);
  if (!file_bytes) {
    r.report.failed_at(FileError::file_read, offset);
    return LoadOutcome::failed;
  }
  const uint64_t length = *file_bytes;
  if (length == 0) {
    r.report.failed_at(FileError::no_data, offset);
    return LoadOutcome::failed;
  }
  const uint32_t size = r.buf.buffer_size();
  if (offset >= size || offset + length > size) {
    r.report.failed_at(FileError::buffer_over, offset);
    return LoadOutcome::failed;
  }
  LoadResult& range = r.result;
  range.first = offset;
  range.last = offset;
  range.range_set = true;
  uint32_t address = offset;
  uint32_t remaining = static_cast<uint32_t>(length);
  while (remaining > 0) {
    BufSpan span{};
    if (!buf_span(r.buf, address, remaining, span) || span.count == 0) {
      range.buffer_failed = true;
      return LoadOutcome::failed;
    }
    uint32_t piece = std::min(span.count, piece_max);
    if (file_read_block(r.file, span.data, piece) != piece) {
      r.report.failed_at(FileError::file_read, address);
      return LoadOutcome::failed;
    }
    if (r.held != nullptr)
      for (uint32_t i = 0; i < piece; ++i) r.held->hold(address + i);
    address += piece;
    remaining -= piece;
    range.count += piece;
  }
  range.last = offset + static_cast<uint32_t>(length) - 1;
  return LoadOutcome::loaded;
}

LoadOutcome load_intel_hex(FileReader& r) {
  TextLoad t;
  LoadOutcome outcome = LoadOutcome::failed;
  while (!load_over(r, t, outcome)) {
    switch (t.phase) {
      case Phase::seek:
        if (file_get(r.file) == ':') {
          r.record_sum = 0;
          t.phase = Phase::header;
        }
        break;
      case Phase::header: {
        t.count = read_hex_byte(r);
        uint8_t high = read_hex_byte(r);
        uint8_t low = read_hex_byte(r);
        t.record_address = static_cast<uint32_t>(high << 8 | low);
        uint8_t type = read_hex_byte(r);
        // The checksum covers the type as well: a record of another type
        // (the end record among them) is read to its checksum and tested,
        // so a data record whose type byte was damaged is refused, not
        // passed over.
        t.phase = type == 0x00   ? Phase::data
                  : type == 0x02 ? Phase::segment
                  : type == 0x04 ? Phase::linear
                                 : Phase::skip;
        break;
      }
      case Phase::data:
        // Address bits 16 to 31 from the linear base, with the segment base
        // added, as readers of the format take them.
        if (!load_record_data(r, t, t.linear_base + t.segment_base + t.record_address + r.offset)) return LoadOutcome::failed;
        break;
      case Phase::segment: {
        uint32_t segment = 0;
        if (!read_base(r, t, segment)) return LoadOutcome::failed;
        t.segment_base = segment * 16u;
        break;
      }
      case Phase::linear: {
        uint32_t upper = 0;
        if (!read_base(r, t, upper)) return LoadOutcome::failed;
        t.linear_base = upper << 16;
        break;
      }
      case Phase::skip:
        for (uint32_t i = 0; i < t.count; ++i) read_hex_byte(r);
        t.phase = Phase::checksum;
        break;
      case Phase::checksum:
        read_hex_byte(r);
        // A checksum cut off by the end of the file is the record cut short,
        // which the next step's tests report.
        if (!r.file.at_end && r.record_sum != 0) {
          r.report.failed_at(FileError::sum_check, t.current);
          return LoadOutcome::failed;
        }
        t.phase = Phase::seek;
        break;
    }
  }
  return outcome;
}

LoadOutcome load_srecord(FileReader& r) {
  TextLoad t;
  LoadOutcome outcome = LoadOutcome::failed;
  while (!load_over(r, t, outcome)) {
    switch (t.phase) {
      case Phase::seek:
        if (file_get(r.file) == 'S') t.phase = Phase::header;
        break;
      case Phase::header: {
        uint8_t type = read_hex_digit(r);
        // The checksum does not cover the type digit, so the type itself is
        // checked: a header (S0) is skipped; a count record (S5, S6) or a
        // closing record (S7 to S9) carries its address and checksum and no
        // data, so a count that says otherwise is a damaged data record; any
        // other type is none the format defines.
        if (type == 0 || type > 3) {
          t.phase = Phase::seek;
          if (type == 0) break;
          const int address_bytes = srecord_address_bytes(type);
          if (address_bytes != 0 && read_hex_byte(r) == address_bytes + 1) break;
          if (r.hex_error) break;  // the next step's tests report the digit
          r.report.failed_at(FileError::hex_data, t.current);
          return LoadOutcome::failed;
        }
        r.record_sum = 0;
        uint8_t count = read_hex_byte(r);
        // The count covers the address, the data and the checksum; one that
        // is shorter than the address and checksum describes no record.
        if (count < type + 2) {
          r.report.failed_at(FileError::hex_data, t.current);
          return LoadOutcome::failed;
        }
        t.count = static_cast<uint32_t>(count - type - 2);
        t.record_address = 0;
        for (int i = 0; i <= type; ++i) t.record_address = t.record_address << 8 | read_hex_byte(r);
        t.phase = Phase::data;
        break;
      }
      case Phase::data:
        if (!load_record_data(r, t, t.record_address + r.offset)) return LoadOutcome::failed;
        break;
      case Phase::segment:  // no segments, linear bases or skipped data in S-records
      case Phase::linear:
      case Phase::skip:
        t.phase = Phase::seek;
        break;
      case Phase::checksum:
        read_hex_byte(r);
        if (!r.file.at_end && r.record_sum != 0xFF) {
          r.report.failed_at(FileError::sum_check, t.current);
          return LoadOutcome::failed;
        }
        t.phase = Phase::seek;
        break;
    }
  }
  return outcome;
}

}  // namespace zek
