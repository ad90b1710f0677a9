// Saving a buffer range to a data file: the extension chooses the format (and
// for S-records the record type). The text formats write the buffer
// addresses themselves; the load offset plays no part.
#include <algorithm>
#include <cstdint>

#include "buffer/store.h"
#include "files/files.h"
#include "files/replacement.h"
#include "platform/console/text.h"
#include "platform/hex.h"

namespace zek {

namespace {

constexpr uint32_t piece_max = 0x8000;
constexpr uint32_t record_max = 32;  // data bytes of a text record; records never cross a multiple of it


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
SaveOutcome finish_text(FileWriter& w, uint32_t address) {
  DataFile& f = w.file;
  if (!file_flush(f) || f.failed) {
    w.report.failed_at(FileError::file_write, address);
    return SaveOutcome::failed;
  }
  return SaveOutcome::saved;
}

}  // namespace

void put_hex_byte(FileWriter& w, uint8_t value) {
  w.record_sum = static_cast<uint8_t>(w.record_sum + value);
  file_put(w.file, hex_digits[value >> 4]);
  file_put(w.file, hex_digits[value & 0x0F]);
}

void put_hex_16(FileWriter& w, uint32_t value) {
  put_hex_byte(w, static_cast<uint8_t>(value >> 8));
  put_hex_byte(w, static_cast<uint8_t>(value));
}

void put_hex_24(FileWriter& w, uint32_t value) {
  put_hex_byte(w, static_cast<uint8_t>(value >> 16));
  put_hex_16(w, value);
}

void put_hex_32(FileWriter& w, uint32_t value) {
  put_hex_byte(w, static_cast<uint8_t>(value >> 24));
  put_hex_24(w, value);
}

SaveOutcome save_binary(FileWriter& w) {
  DataFile& f = w.file;
  uint32_t address = w.start;
  uint32_t remaining = w.end - address + 1;
  while (remaining > 0) {
    BufSpan span{};
    // The store has reported the storage it could not reach.
    if (!buf_span(w.buf, address, remaining, span) || span.count == 0) return SaveOutcome::failed;
    uint32_t piece = std::min(span.count, piece_max);
    if (file_write_block(f, span.data, piece) != piece) {
      w.report.failed_at(FileError::file_write, address);
      return SaveOutcome::failed;
    }
    address += piece;
    remaining -= piece;
  }
  return SaveOutcome::saved;
}

SaveOutcome save_intel_hex(FileWriter& w) {
  const uint32_t end = w.end;
  // Extended segment addresses reach 1 MB and no further.
  if (end > 0xFFFFF) {
    w.report.failed_at(FileError::hex_address, end);
    return SaveOutcome::failed;
  }
  const bool segments = end > 0xFFFF;
  constexpr uint32_t no_segment = 0xFFFFFFFF;
  uint32_t last_segment = no_segment;
  uint32_t address = w.start;
  uint32_t remaining = end - address + 1;
  while (remaining > 0) {
    if (w.file.failed) {
      w.report.failed_at(FileError::file_write, address);
      return SaveOutcome::failed;
    }
    uint32_t block = address & 0xFFFF0000;
    if (segments && block != last_segment) {
      last_segment = block;
      file_put(w.file, ':');
      w.record_sum = 0;
      put_hex_byte(w, 2);
      put_hex_16(w, 0);
      put_hex_byte(w, 0x02);
      put_hex_16(w, block >> 4);
      put_hex_byte(w, static_cast<uint8_t>(0x100 - w.record_sum));
      put_line_end(w.file);
    }
    uint32_t length = record_length(address, remaining);
    file_put(w.file, ':');
    w.record_sum = 0;
    put_hex_byte(w, static_cast<uint8_t>(length));
    put_hex_16(w, address);
    put_hex_byte(w, 0x00);
    for (uint32_t i = 0; i < length; ++i) put_hex_byte(w, buf_get(w.buf, address + i));
    // Bytes the store could not reach are not the buffer's: the store has said so.
    if (buf_failed_since(w.buf, w.buffer_mark)) return SaveOutcome::failed;
    put_hex_byte(w, static_cast<uint8_t>(0x100 - w.record_sum));
    put_line_end(w.file);
    address += length;
    remaining -= length;
  }
  constexpr char end_record[] = ":00000001FF\r\n";
  file_put_text(w.file, end_record, sizeof end_record - 1);
  return finish_text(w, address);
}

SaveOutcome save_srecord(FileWriter& w) {
  const uint32_t end = w.end;
  if (w.srec_type == 0) {
    w.srec_type = end <= 0xFFFF ? 1 : end <= 0xFFFFFF ? 2 : 3;
  } else if ((w.srec_type == 1 && end > 0xFFFF) || (w.srec_type == 2 && end > 0xFFFFFF)) {
    // The forced record type's address field cannot hold the range.
    w.report.failed_at(FileError::hex_address, end);
    return SaveOutcome::failed;
  }
  const uint16_t type = w.srec_type;
  auto put_address = [&w, type](uint32_t value) {
    switch (type) {
      case 1: put_hex_16(w, value); break;
      case 2: put_hex_24(w, value); break;
      default: put_hex_32(w, value); break;
    }
  };
  uint32_t address = w.start;
  uint32_t remaining = end - address + 1;
  while (remaining > 0) {
    if (w.file.failed) {
      w.report.failed_at(FileError::file_write, address);
      return SaveOutcome::failed;
    }
    uint32_t length = record_length(address, remaining);
    file_put(w.file, 'S');
    file_put(w.file, static_cast<char>('0' + type));
    w.record_sum = 0;
    put_hex_byte(w, static_cast<uint8_t>(length + type + 2));
    put_address(address);
    for (uint32_t i = 0; i < length; ++i) put_hex_byte(w, buf_get(w.buf, address + i));
    // Bytes the store could not reach are not the buffer's: the store has said so.
    if (buf_failed_since(w.buf, w.buffer_mark)) return SaveOutcome::failed;
    put_hex_byte(w, static_cast<uint8_t>(0xFF - w.record_sum));
    put_line_end(w.file);
    address += length;
    remaining -= length;
  }
  // S9 closes S1 records, S8 S2 and S7 S3.
  file_put(w.file, 'S');
  file_put(w.file, static_cast<char>('0' + 10 - type));
  w.record_sum = 0;
  put_hex_byte(w, static_cast<uint8_t>(type + 2));
  put_address(0);
  put_hex_byte(w, static_cast<uint8_t>(0xFF - w.record_sum));
  put_line_end(w.file);
  return finish_text(w, address);
}

namespace {

// The writer of the format on the writer's open file.
SaveOutcome save_open(FileWriter& w, FileFormat format) {
  switch (format) {
    case FileFormat::binary: return save_binary(w);
    case FileFormat::intel_hex: return save_intel_hex(w);
    case FileFormat::srecord: return save_srecord(w);
  }
  return SaveOutcome::failed;
}

// A save as a replacement of the local path's file.
SaveResult save_replacing(FileWriter& w, const std::string& local, FileFormat format) {
  FileReplacement out;
  if (!replacement_create(out, w.file, local)) {
    w.report.failed(FileError::file_write, out.why);
    return SaveResult{};
  }
  SaveOutcome outcome = save_open(w, format);
  if (outcome != SaveOutcome::saved) {
    replacement_discard(out);
  } else if (!replacement_commit(out)) {
    w.report.failed(FileError::file_write, out.why);
    outcome = SaveOutcome::failed;
  }
  return SaveResult{.outcome = outcome, .srec_type = w.srec_type, .io_calls = w.file.io_calls};
}

}  // namespace

SaveResult save_file(BufferStore& b, FileReport& report, const std::string& name, uint32_t first, uint32_t last) {
  const ExtensionRow& row = find_extension(name);
  report.saving(name, row.format, first, last);

  FileWriter w(b, report, first, last);
  w.srec_type = row.srec_type;
  auto local = name_to_locale(name);
  if (!local) {
    report.failed(FileError::file_write, "the name has no form in the locale's encoding");
    return SaveResult{};
  }
  return save_replacing(w, *local, row.format);
}

SaveResult save_path(BufferStore& b, FileReport& report, const std::string& local_path, FileFormat format,
                     uint16_t srec_type, uint32_t first, uint32_t last) {
  report.saving(local_path, format, first, last);
  FileWriter w(b, report, first, last);
  w.srec_type = srec_type;
  return save_replacing(w, local_path, format);
}

SaveResult save_descriptor(BufferStore& b, FileReport& report, int fd, FileFormat format, uint16_t srec_type,
                           uint32_t first, uint32_t last) {
  report.saving("", format, first, last);
  FileWriter w(b, report, first, last);
  w.srec_type = srec_type;
  file_attach(w.file, fd, true);
  SaveOutcome outcome = save_open(w, format);
  if (!file_close(w.file) && outcome == SaveOutcome::saved) {
    report.failed(FileError::file_write, "the output could not be written");
    outcome = SaveOutcome::failed;
  }
  return SaveResult{.outcome = outcome, .srec_type = w.srec_type, .io_calls = w.file.io_calls};
}

}  // namespace zek
