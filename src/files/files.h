// Data files: loading binary, Intel HEX and S-record files into the buffer
// and saving buffer ranges in the same formats. The file name's extension
// alone chooses the format. What a load or a save does goes to the caller's
// FileReport.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "buffer/held.h"
#include "buffer/store.h"
#include "files/data_file.h"

namespace zek {

enum class FileFormat : uint16_t { binary = 0, intel_hex = 1, srecord = 2 };

struct ExtensionRow {
  const char* extension;  // with its dot; compared without regard to case
  FileFormat format;
  uint16_t srec_type;  // S-record type for saving; 0 chooses it from the end address
};

// Searched in order; the first equal row wins. The last row, with an empty
// extension, ends the search: binary.
inline constexpr std::array extension_table = {
    ExtensionRow{.extension = ".HEX", .format = FileFormat::intel_hex, .srec_type = 0},
    ExtensionRow{.extension = ".S", .format = FileFormat::srecord, .srec_type = 0},
    ExtensionRow{.extension = ".SR", .format = FileFormat::srecord, .srec_type = 0},
    ExtensionRow{.extension = ".S68", .format = FileFormat::srecord, .srec_type = 0},
    ExtensionRow{.extension = ".S19", .format = FileFormat::srecord, .srec_type = 1},
    ExtensionRow{.extension = ".S28", .format = FileFormat::srecord, .srec_type = 2},
    ExtensionRow{.extension = ".S37", .format = FileFormat::srecord, .srec_type = 3},
    ExtensionRow{.extension = ".MOT", .format = FileFormat::srecord, .srec_type = 0},
    ExtensionRow{.extension = "", .format = FileFormat::binary, .srec_type = 0},
};
static_assert(extension_table.back().extension[0] == '\0' && extension_table.back().format == FileFormat::binary);

// Indexed by FileFormat.
inline constexpr std::array<const char*, 3> format_names = {"Binary data", "HEX data", "S record data"};

// What a load or a save stopped at, as its error line names it.
enum class FileError : uint8_t {
  no_file = 0,
  no_data = 1,
  hex_data = 2,
  sum_check = 3,
  file_read = 4,
  file_write = 5,
  buffer_over = 6,
  hex_address = 7,
};

// Indexed by FileError.
inline constexpr std::array<const char*, 8> file_error_texts = {
    "No file.",      "No data.",        "Hex data err.",     "Sum check err.",
    "File read err.", "File write err.", "Buffer area over.", "HEX address area.",
};
static_assert(file_error_texts.size() == static_cast<size_t>(FileError::hex_address) + 1);

constexpr const char* file_error_text(FileError error) { return file_error_texts[static_cast<size_t>(error)]; }

// The extension of a file name (from the last dot of its last component,
// the dot included), empty when it has none.
std::string_view file_extension(std::string_view name);
// The extension_table row for a file name.
const ExtensionRow& find_extension(std::string_view name);

// Where a load or a save tells its caller what it does, one call an event.
class FileReport {
 public:
  virtual ~FileReport() = default;
  // A load of the named file (CP932) in the format begins.
  virtual void reading(const std::string& name, FileFormat format) = 0;
  // The load ended well: the data range it set and the data bytes stored.
  virtual void loaded(uint32_t first, uint32_t last, uint32_t count) = 0;
  // A save of first..last to the named file (CP932) in the format begins.
  virtual void saving(const std::string& name, FileFormat format, uint32_t first, uint32_t last) = 0;
  // The load or the save stopped at the error, at that address.
  virtual void failed_at(FileError error, uint32_t address) = 0;
  // The file could not be opened, created or put in place: the error, and
  // the reason the system gave (nullptr when it gave none).
  virtual void failed(FileError error, const char* why) = 0;
};

enum class LoadOutcome : uint8_t {
  no_file,  // the name names no regular file that could be opened; nothing was read
  loaded,
  failed,  // the reader stopped at an error it reported, or at storage the buffer could not reach
};

// What a load did. The data range is the lowest and highest buffer address
// that the file's data reached; a load that fails part-way still reports the
// range it had reached.
struct LoadResult {
  LoadOutcome outcome = LoadOutcome::no_file;
  bool range_set = false;  // first..last hold the data range
  uint32_t first = 0;
  uint32_t last = 0;
  uint32_t count = 0;     // data bytes stored
  uint32_t io_calls = 0;  // read calls made on the file
  bool buffer_failed = false;  // the load stopped at storage the buffer could not reach
};

// One load of one file: the reader's state from its open to its close.
struct FileReader {
  FileReader(BufferStore& b, FileReport& to, uint32_t load_offset)
      : buf(b), report(to), offset(load_offset), buffer_mark(buf_command_start(b)) {}
  BufferStore& buf;
  FileReport& report;
  uint32_t offset;          // added to every address taken from the file
  BufFailureMark buffer_mark;  // a buffer access that fails after it ends the load
  DataFile file;            // open for reading
  uint8_t record_sum = 0;   // running checksum of the record read
  bool hex_error = false;   // a character that had to be a hex digit was not
  HeldBytes* held = nullptr;  // when given, every address a byte is stored at
  LoadResult result;
};

// The readers, on an open file: loaded or failed; each reports its own
// errors.
LoadOutcome load_binary(FileReader& r);
LoadOutcome load_intel_hex(FileReader& r);
LoadOutcome load_srecord(FileReader& r);
uint8_t read_hex_digit(FileReader& r);
uint8_t read_hex_byte(FileReader& r);

// Loads the named file (CP932) at the offset with the reader the extension
// chooses: reading, then failed or failed_at, or loaded for a load that
// succeeded.
LoadResult load_file(BufferStore& b, FileReport& report, const std::string& name, uint32_t offset);

// A load from a descriptor open for reading on a regular file (a path opened
// as given, or standard input held in memory), in the format given, the
// addresses stored at added to held when given: loaded or failed, as
// load_file. The load closes the descriptor.
LoadResult load_descriptor(BufferStore& b, FileReport& report, int fd, FileFormat format, uint32_t offset,
                           HeldBytes* held);

// One save of a buffer range to one file.
struct FileWriter {
  FileWriter(BufferStore& b, FileReport& to, uint32_t first, uint32_t last)
      : buf(b), report(to), start(first), end(last), buffer_mark(buf_command_start(b)) {}
  BufferStore& buf;
  FileReport& report;
  uint32_t start;  // the range saved, inclusive
  uint32_t end;
  BufFailureMark buffer_mark;  // a buffer access that fails after it ends the save
  DataFile file;            // open for writing
  uint8_t record_sum = 0;   // running checksum of the record written
  uint16_t srec_type = 0;   // S-record type of the records: 0 (chosen from the end address), 1, 2, 3
};

enum class SaveOutcome : uint8_t {
  not_created,  // the name cannot be saved to; nothing was written
  saved,
  failed,  // a record, a buffer access or the close failed; any file of the name is as it was
};

// The writers, on an open file: saved when every record was written, failed
// otherwise (with the error reported, or a buffer access that failed among
// them, which the store has reported).
SaveOutcome save_binary(FileWriter& w);
SaveOutcome save_intel_hex(FileWriter& w);
SaveOutcome save_srecord(FileWriter& w);
void put_hex_byte(FileWriter& w, uint8_t value);
void put_hex_16(FileWriter& w, uint32_t value);
void put_hex_24(FileWriter& w, uint32_t value);
void put_hex_32(FileWriter& w, uint32_t value);

struct SaveResult {
  SaveOutcome outcome = SaveOutcome::not_created;
  uint16_t srec_type = 0;  // of the S-records written
  uint32_t io_calls = 0;   // write calls made on the file
};
// Saves first..last of the buffer to the named file (CP932) with the writer
// the extension chooses: saving, then the error of a failure.
// The file is written as a replacement (files/replacement.h): a save that
// fails leaves the file of that name as it was, or no file where none was.
SaveResult save_file(BufferStore& b, FileReport& report, const std::string& name, uint32_t first, uint32_t last);
// The same for a path as the system takes it (no conversion) and a format
// given, srec_type choosing the S-records' type (0 from the end address).
SaveResult save_path(BufferStore& b, FileReport& report, const std::string& local_path, FileFormat format,
                     uint16_t srec_type, uint32_t first, uint32_t last);
// The same written straight to a descriptor open for writing (standard
// output), which the save closes; no replacement, as a pipe has no name.
SaveResult save_descriptor(BufferStore& b, FileReport& report, int fd, FileFormat format, uint16_t srec_type,
                           uint32_t first, uint32_t last);

}  // namespace zek
