// The open data file: a file handle with the stream's own buffering for the
// text formats (one character at a time, through a large buffer) and single
// read and write calls straight between the file and memory for binary data.
// Like a C stream it keeps an end-of-file and an error indicator.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zek {

inline constexpr uint32_t data_file_buffer_size = 65536;

struct DataFile {
  int fd = -1;
  bool writing = false;
  bool at_end = false;  // end-of-file indicator: a read found the end
  bool failed = false;  // error indicator: a read or write call failed
  std::vector<uint8_t> buffer;  // the stream buffer, data_file_buffer_size bytes
  uint32_t pos = 0;   // reading: next byte in buffer
  uint32_t fill = 0;  // bytes held in buffer (read ahead, or waiting to be written)
  uint32_t io_calls = 0;  // read and write calls made on the file since it was opened
};

// Every call that moves bytes, and every retry of a call a signal
// interrupted, first checks for a terminating signal and leaves through the
// program's exit path once one has arrived.

// After a system call failed: true when a signal interrupted it and it is to
// be made again; a terminating signal leaves the program instead.
bool interrupted();

// Opens a regular file for reading. Data files are regular files: a name
// (through its links) of a FIFO, a device or a directory is refused unopened.
bool file_open_read(DataFile& f, const std::string& local_name);
// Creates (or truncates) the file for writing, in place. Saves go through a
// FileReplacement instead, which never destroys the file it replaces.
bool file_create(DataFile& f, const std::string& local_name);
// Takes over an open descriptor; the file owns it from then on.
void file_attach(DataFile& f, int fd, bool writing);
// Writes what the stream holds and closes the file. False when anything
// written since the open, or the close itself, failed.
bool file_close(DataFile& f);
bool file_is_open(const DataFile& f);

// The file's length in bytes; nothing when it cannot be told.
std::optional<uint64_t> file_length(DataFile& f);

// Refills the read buffer; the next byte, or nothing at the end of the file
// or on a read error.
std::optional<uint8_t> file_refill(DataFile& f);

// The next byte of the file, or nothing at the end of the file or on a read
// error (which set the matching indicator).
inline std::optional<uint8_t> file_get(DataFile& f) {
  if (f.pos < f.fill) return f.buffer[f.pos++];
  return file_refill(f);
}

// Writes what the stream holds; false (and the error indicator set) on failure.
bool file_flush(DataFile& f);

inline void file_put(DataFile& f, char c) {
  if (f.fill == data_file_buffer_size) file_flush(f);
  f.buffer[f.fill++] = static_cast<uint8_t>(c);
}

void file_put_text(DataFile& f, const char* text, uint32_t count);

// One read call of count bytes into memory: the bytes read, or nothing on error.
std::optional<uint32_t> file_read_block(DataFile& f, uint8_t* memory, uint32_t count);
// One write call of count bytes from memory: the bytes written, or nothing on error.
std::optional<uint32_t> file_write_block(DataFile& f, const uint8_t* memory, uint32_t count);

}  // namespace zek
