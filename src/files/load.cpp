// Loading a data file into the buffer: the extension chooses the reader; the
// load offset is added to every address taken from the file; the load sets
// the current data range to the lowest and highest address it wrote.
#include <algorithm>
#include <cstdint>

#include "buffer/store.h"
#include "files/files.h"
#include "platform/console/text.h"
#include "shell/args.h"
#include "shell/title.h"
#include "shell/zek.h"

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

// The phases of a text reader's steps.
enum class Phase { seek, header, data, segment, checksum };

// What a text reader keeps for one load.
struct TextLoad {
  Phase phase = Phase::seek;
  bool data_seen = false;     // a data record with a non-zero count was met
  uint32_t segment_base = 0;  // Intel HEX: from the last type 02 record
  uint32_t current = 0;       // the current address
  uint32_t count = 0;         // data bytes of the record
  uint32_t record_address = 0;
};

// The tests made before every step of a text reader. True when the load is
// over, with its result in result.
bool load_over(Zek& z, const TextLoad& t, int& result) {
  FileState& f = z.files;
  result = -1;
  if (f.data_file.at_end) {
    if (f.hex_error)
      // The file ended inside a record: its missing digits are not data.
      print_error_at(z, error_hex_data, t.current);
    else if (t.data_seen)
      result = 0;
    else
      print_error_at(z, error_no_data, t.current);
    return true;
  }
  if (f.data_file.failed) {
    print_error_at(z, error_file_read, t.current);
    return true;
  }
  if (f.hex_error) {
    print_error_at(z, error_hex_data, t.current);
    return true;
  }
  return false;
}

// The data step of both text readers, for a record whose first buffer
// address is first. False after error 6.
bool load_record_data(Zek& z, TextLoad& t, uint32_t first) {
  FileState& f = z.files;
  ShellState& s = z.shell;
  t.phase = Phase::checksum;
  if (t.count == 0) return true;
  uint32_t last = first + (t.count - 1);
  t.current = first;
  if (!t.data_seen) {
    s.data_start = first;
    s.data_end = last;
    t.data_seen = true;
  } else {
    s.data_start = std::min(s.data_start, first);
    s.data_end = std::max(s.data_end, last);
  }
  // A record that wraps past the top of the address space ends beyond the
  // buffer as well.
  if (first >= z.buf.buffer_size || last >= z.buf.buffer_size || last < first) {
    print_error_at(z, error_buffer_over, first);
    return false;
  }
  uint32_t stored = 0;
  for (; stored < t.count; ++stored) {
    uint8_t value = read_hex_byte(f);
    // Bytes past the end of the file are not data; the next step reports
    // the record cut short.
    if (f.data_file.at_end) break;
    buf_put(z.buf, t.current, value);
    ++t.current;
  }
  f.load_count += stored;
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

void print_error_at(Zek& z, uint16_t error, uint32_t address) {
  print_fmt(z.con, "Err:%s (%06lX)\n", file_error_texts[error], static_cast<unsigned long>(address));
}

uint8_t read_hex_digit(FileState& f) {
  int ch = file_get(f.data_file);
  if (ch >= '0' && ch <= '9') return static_cast<uint8_t>(ch - '0');
  if (ch >= 'A' && ch <= 'F') return static_cast<uint8_t>(ch - 'A' + 10);
  f.hex_error = true;
  return 0;
}

uint8_t read_hex_byte(FileState& f) {
  uint8_t high = read_hex_digit(f);
  uint8_t value = static_cast<uint8_t>(high << 4 | read_hex_digit(f));
  f.record_sum = static_cast<uint8_t>(f.record_sum + value);
  return value;
}

int load_file(Zek& z) {
  FileState& f = z.files;
  const std::string& name = z.shell.file_name;
  f.load_count = 0;
  f.hex_error = false;
  const ExtensionRow& row = find_extension(name);
  f.file_format = row.format;
  // The name goes out whole: it may be longer than the formatting buffer.
  put_text(z.con, "Read : ");
  put_text(z.con, name.c_str());
  print_fmt(z.con, " (%s)\n", format_names[static_cast<uint16_t>(f.file_format)]);

  // A name with no counterpart in the locale's encoding names no file here.
  auto local = name_to_locale(name);
  if (!local || !file_open_read(f.data_file, *local)) {
    print_fmt(z.con, "Err:%s\n", file_error_texts[error_no_file]);
    return -1;
  }
  int result = -1;
  switch (f.file_format) {
    case FileFormat::binary: result = load_binary(z); break;
    case FileFormat::intel_hex: result = load_intel_hex(z); break;
    case FileFormat::srecord: result = load_srecord(z); break;
  }
  file_close(f.data_file);
  if (result == 0)
    print_fmt(z.con, "%06lX-%06lX (%ld bytes)\n", static_cast<unsigned long>(z.shell.data_start),
              static_cast<unsigned long>(z.shell.data_end), static_cast<long>(f.load_count));
  return result;
}

int load_binary(Zek& z) {
  FileState& f = z.files;
  ShellState& s = z.shell;
  const uint32_t offset = static_cast<uint32_t>(s.load_offset);
  const int64_t length = file_length(f.data_file);
  if (length < 0) {
    print_error_at(z, error_file_read, offset);
    return -1;
  }
  if (length == 0) {
    print_error_at(z, error_no_data, offset);
    return -1;
  }
  const uint32_t size = z.buf.buffer_size;
  if (offset >= size || static_cast<uint64_t>(offset) + static_cast<uint64_t>(length) > size) {
    print_error_at(z, error_buffer_over, offset);
    return -1;
  }
  s.data_start = offset;
  s.data_end = offset;
  uint32_t address = offset;
  uint32_t remaining = static_cast<uint32_t>(length);
  while (remaining > 0) {
    BufSpan span{};
    if (!buf_span(z.buf, address, remaining, span) || span.count == 0) return -1;
    uint32_t piece = std::min(span.count, piece_max);
    if (file_read_block(f.data_file, span.data, piece) != static_cast<int32_t>(piece)) {
      print_error_at(z, error_file_read, address);
      return -1;
    }
    address += piece;
    remaining -= piece;
    f.load_count += piece;
  }
  s.data_end = offset + static_cast<uint32_t>(length) - 1;
  return 0;
}

int load_intel_hex(Zek& z) {
  FileState& f = z.files;
  TextLoad t;
  int result = 0;
  while (!load_over(z, t, result)) {
    switch (t.phase) {
      case Phase::seek:
        if (file_get(f.data_file) == ':') {
          f.record_sum = 0;
          t.phase = Phase::header;
        }
        break;
      case Phase::header: {
        t.count = read_hex_byte(f);
        uint8_t high = read_hex_byte(f);
        uint8_t low = read_hex_byte(f);
        t.record_address = static_cast<uint32_t>(high << 8 | low);
        uint8_t type = read_hex_byte(f);
        // Other types (the end record among them) are skipped as text.
        t.phase = type == 0x00 ? Phase::data : type == 0x02 ? Phase::segment : Phase::seek;
        break;
      }
      case Phase::data:
        if (!load_record_data(z, t, t.segment_base + t.record_address + static_cast<uint32_t>(z.shell.load_offset)))
          return -1;
        break;
      case Phase::segment: {
        if (t.count != 2) {
          print_error_at(z, error_hex_data, t.current);
          return -1;
        }
        uint8_t high = read_hex_byte(f);
        uint8_t low = read_hex_byte(f);
        t.segment_base = static_cast<uint32_t>(high << 8 | low) * 16u;
        t.phase = Phase::checksum;
        break;
      }
      case Phase::checksum:
        read_hex_byte(f);
        // A checksum cut off by the end of the file is the record cut short,
        // which the next step's tests report.
        if (!f.data_file.at_end && f.record_sum != 0) {
          print_error_at(z, error_sum_check, t.current);
          return -1;
        }
        t.phase = Phase::seek;
        break;
    }
  }
  return result;
}

int load_srecord(Zek& z) {
  FileState& f = z.files;
  TextLoad t;
  int result = 0;
  while (!load_over(z, t, result)) {
    switch (t.phase) {
      case Phase::seek:
        if (file_get(f.data_file) == 'S') t.phase = Phase::header;
        break;
      case Phase::header: {
        uint8_t type = read_hex_digit(f);
        if (type < 1 || type > 3) {
          // S0 headers, S5 counts and the closing records carry no data.
          t.phase = Phase::seek;
          break;
        }
        f.record_sum = 0;
        uint8_t count = read_hex_byte(f);
        // The count covers the address, the data and the checksum; one that
        // is shorter than the address and checksum describes no record.
        if (count < type + 2) {
          print_error_at(z, error_hex_data, t.current);
          return -1;
        }
        t.count = static_cast<uint32_t>(count - type - 2);
        t.record_address = 0;
        for (int i = 0; i <= type; ++i) t.record_address = t.record_address << 8 | read_hex_byte(f);
        t.phase = Phase::data;
        break;
      }
      case Phase::data:
        if (!load_record_data(z, t, t.record_address + static_cast<uint32_t>(z.shell.load_offset))) return -1;
        break;
      case Phase::segment:  // no segments in S-records
        t.phase = Phase::seek;
        break;
      case Phase::checksum:
        read_hex_byte(f);
        if (!f.data_file.at_end && f.record_sum != 0xFF) {
          print_error_at(z, error_sum_check, t.current);
          return -1;
        }
        t.phase = Phase::seek;
        break;
    }
  }
  return result;
}

CommandResult read_file(Zek& z, uint16_t mode, uint16_t index) {
  int16_t printed = print_title(z, mode, index);
  if (mode == mode_describe) return static_cast<CommandResult>(printed);
  if (input_line(z.con) <= 0) return result_none;
  if (parse_read_args(z, z.con.line_buffer) < 0) return result_bad;
  load_file(z);
  return result_none;
}

}  // namespace zek
