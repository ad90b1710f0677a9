// Data files: loading binary, Intel HEX and S-record files into the buffer
// and saving buffer ranges in the same formats. The file name's extension
// alone chooses the format.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "files/data_file.h"
#include "shell/command.h"

namespace zek {

struct Zek;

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

enum FileError : uint16_t {
  error_no_file = 0,
  error_no_data = 1,
  error_hex_data = 2,
  error_sum_check = 3,
  error_file_read = 4,
  error_file_write = 5,
  error_buffer_over = 6,
  error_hex_address = 7,
};

// Indexed by FileError.
inline constexpr std::array<const char*, 8> file_error_texts = {
    "No file.",      "No data.",        "Hex data err.",     "Sum check err.",
    "File read err.", "File write err.", "Buffer area over.", "HEX address area.",
};

struct FileState {
  FileFormat file_format = FileFormat::binary;  // of the last load or save
  uint32_t load_count = 0;  // data bytes stored by the last load
  uint8_t record_sum = 0;   // running checksum of the record read or written
  bool hex_error = false;   // a character that had to be a hex digit was not
  uint16_t srec_type = 0;   // S-record type of the records saved: 0 (choose), 1, 2, 3
  DataFile data_file;       // the open file; one at a time
};

// The extension of a file name (from the last dot of its last component,
// the dot included), empty when it has none.
std::string_view file_extension(std::string_view name);
// The extension_table row for a file name.
const ExtensionRow& find_extension(std::string_view name);

void print_error_at(Zek& z, uint16_t error, uint32_t address);

constexpr bool is_hex_digit(int ch) { return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F'); }
uint8_t read_hex_digit(FileState& f);
uint8_t read_hex_byte(FileState& f);

// Loading: 0 when the file was loaded, -1 otherwise; each prints its own lines.
int load_file(Zek& z);
int load_binary(Zek& z);
int load_intel_hex(Zek& z);
int load_srecord(Zek& z);
CommandResult read_file(Zek& z, uint16_t mode, uint16_t index);

// Saving the range arg_values[0]..arg_values[1] to the open data_file.
int save_binary(Zek& z);
int save_intel_hex(Zek& z);
int save_srecord(Zek& z);
void put_hex_byte(FileState& f, uint8_t value);
void put_hex_16(FileState& f, uint32_t value);
void put_hex_24(FileState& f, uint32_t value);
void put_hex_32(FileState& f, uint32_t value);
CommandResult put_file(Zek& z, uint16_t mode, uint16_t index);

}  // namespace zek
