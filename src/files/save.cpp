// Saving a buffer range to a data file: the extension chooses the format (and
// for S-records the record type). The text formats write the buffer
// addresses themselves; the load offset plays no part.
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
constexpr uint32_t record_max = 32;  // data bytes of a text record; records never cross a multiple of it

constexpr char hex_digits[] = "0123456789ABCDEF";

uint32_t range_start(const Zek& z) { return static_cast<uint32_t>(z.shell.arg_values[0]); }
uint32_t range_end(const Zek& z) { return static_cast<uint32_t>(z.shell.arg_values[1]); }

// The bytes of the next record at address: up to the next multiple of 32.
uint32_t record_length(uint32_t address, uint32_t remaining) {
  return std::min(remaining, record_max - address % record_max);
}

void put_line_end(DataFile& f) {
  file_put(f, '\r');
  file_put(f, '\n');
}

// What the stream still holds goes out now, so that a failure to write the
// closing record is reported like any other.
int finish_text(Zek& z, uint32_t address) {
  DataFile& f = z.files.data_file;
  if (!file_flush(f) || f.failed) {
    print_error_at(z, error_file_write, address);
    return -1;
  }
  return 0;
}

}  // namespace

void put_hex_byte(FileState& f, uint8_t value) {
  f.record_sum = static_cast<uint8_t>(f.record_sum + value);
  file_put(f.data_file, hex_digits[value >> 4]);
  file_put(f.data_file, hex_digits[value & 0x0F]);
}

void put_hex_16(FileState& f, uint32_t value) {
  put_hex_byte(f, static_cast<uint8_t>(value >> 8));
  put_hex_byte(f, static_cast<uint8_t>(value));
}

void put_hex_24(FileState& f, uint32_t value) {
  put_hex_byte(f, static_cast<uint8_t>(value >> 16));
  put_hex_16(f, value);
}

void put_hex_32(FileState& f, uint32_t value) {
  put_hex_byte(f, static_cast<uint8_t>(value >> 24));
  put_hex_24(f, value);
}

int save_binary(Zek& z) {
  DataFile& f = z.files.data_file;
  uint32_t address = range_start(z);
  uint32_t remaining = range_end(z) - address + 1;
  while (remaining > 0) {
    BufSpan span{};
    if (!buf_span(z.buf, address, remaining, span) || span.count == 0) return -1;
    uint32_t piece = std::min(span.count, piece_max);
    if (file_write_block(f, span.data, piece) != static_cast<int32_t>(piece)) {
      print_error_at(z, error_file_write, address);
      return -1;
    }
    address += piece;
    remaining -= piece;
  }
  return 0;
}

int save_intel_hex(Zek& z) {
  FileState& f = z.files;
  const uint32_t end = range_end(z);
  // Extended segment addresses reach 1 MB and no further.
  if (end > 0xFFFFF) {
    print_error_at(z, error_hex_address, end);
    return -1;
  }
  const bool segments = end > 0xFFFF;
  constexpr uint32_t no_segment = 0xFFFFFFFF;
  uint32_t last_segment = no_segment;
  uint32_t address = range_start(z);
  uint32_t remaining = end - address + 1;
  while (remaining > 0) {
    if (f.data_file.failed) {
      print_error_at(z, error_file_write, address);
      return -1;
    }
    uint32_t block = address & 0xFFFF0000;
    if (segments && block != last_segment) {
      last_segment = block;
      file_put(f.data_file, ':');
      f.record_sum = 0;
      put_hex_byte(f, 2);
      put_hex_16(f, 0);
      put_hex_byte(f, 0x02);
      put_hex_16(f, block >> 4);
      put_hex_byte(f, static_cast<uint8_t>(0x100 - f.record_sum));
      put_line_end(f.data_file);
    }
    uint32_t length = record_length(address, remaining);
    file_put(f.data_file, ':');
    f.record_sum = 0;
    put_hex_byte(f, static_cast<uint8_t>(length));
    put_hex_16(f, address);
    put_hex_byte(f, 0x00);
    for (uint32_t i = 0; i < length; ++i) put_hex_byte(f, buf_get(z.buf, address + i));
    put_hex_byte(f, static_cast<uint8_t>(0x100 - f.record_sum));
    put_line_end(f.data_file);
    address += length;
    remaining -= length;
  }
  constexpr char end_record[] = ":00000001FF\r\n";
  file_put_text(f.data_file, end_record, sizeof end_record - 1);
  return finish_text(z, address);
}

int save_srecord(Zek& z) {
  FileState& f = z.files;
  const uint32_t end = range_end(z);
  if (f.srec_type == 0) {
    f.srec_type = end <= 0xFFFF ? 1 : end <= 0xFFFFFF ? 2 : 3;
  } else if ((f.srec_type == 1 && end > 0xFFFF) || (f.srec_type == 2 && end > 0xFFFFFF)) {
    // The forced record type's address field cannot hold the range.
    print_error_at(z, error_hex_address, end);
    return -1;
  }
  const uint16_t type = f.srec_type;
  auto put_address = [&f, type](uint32_t value) {
    switch (type) {
      case 1: put_hex_16(f, value); break;
      case 2: put_hex_24(f, value); break;
      default: put_hex_32(f, value); break;
    }
  };
  uint32_t address = range_start(z);
  uint32_t remaining = end - address + 1;
  while (remaining > 0) {
    if (f.data_file.failed) {
      print_error_at(z, error_file_write, address);
      return -1;
    }
    uint32_t length = record_length(address, remaining);
    file_put(f.data_file, 'S');
    file_put(f.data_file, static_cast<char>('0' + type));
    f.record_sum = 0;
    put_hex_byte(f, static_cast<uint8_t>(length + type + 2));
    put_address(address);
    for (uint32_t i = 0; i < length; ++i) put_hex_byte(f, buf_get(z.buf, address + i));
    put_hex_byte(f, static_cast<uint8_t>(0xFF - f.record_sum));
    put_line_end(f.data_file);
    address += length;
    remaining -= length;
  }
  // S9 closes S1 records, S8 S2 and S7 S3.
  file_put(f.data_file, 'S');
  file_put(f.data_file, static_cast<char>('0' + 10 - type));
  f.record_sum = 0;
  put_hex_byte(f, static_cast<uint8_t>(type + 2));
  put_address(0);
  put_hex_byte(f, static_cast<uint8_t>(0xFF - f.record_sum));
  put_line_end(f.data_file);
  return finish_text(z, address);
}

CommandResult put_file(Zek& z, uint16_t mode, uint16_t index) {
  int16_t printed = print_title(z, mode, index);
  if (mode == mode_describe) return static_cast<CommandResult>(printed);
  if (input_line(z.con) <= 0) return result_none;
  if (parse_put_args(z, z.con.line_buffer, z.buf.buffer_size) < 0) return result_bad;
  FileState& f = z.files;
  const std::string& name = z.shell.file_name;
  const ExtensionRow& row = find_extension(name);
  f.file_format = row.format;
  f.srec_type = row.srec_type;
  const uint32_t start = range_start(z);
  const uint32_t end = range_end(z);
  // The name goes out whole: it may be longer than the formatting buffer.
  put_text(z.con, "Save : ");
  put_text(z.con, name.c_str());
  print_fmt(z.con, " (%s)  %06lX-%06lX (%ld bytes)\n", format_names[static_cast<uint16_t>(f.file_format)],
            static_cast<unsigned long>(start), static_cast<unsigned long>(end), static_cast<long>(end - start) + 1);

  auto local = name_to_locale(name);
  if (!local || !file_create(f.data_file, *local)) {
    print_fmt(z.con, "Err:%s\n", file_error_texts[error_file_write]);
    return result_none;
  }
  int result = -1;
  switch (f.file_format) {
    case FileFormat::binary: result = save_binary(z); break;
    case FileFormat::intel_hex: result = save_intel_hex(z); break;
    case FileFormat::srecord: result = save_srecord(z); break;
  }
  if (!file_close(f.data_file) && result == 0) {
    print_fmt(z.con, "Err:%s\n", file_error_texts[error_file_write]);
    result = -1;
  }
  return result == 0 ? result_ok : result_ng;
}

}  // namespace zek
