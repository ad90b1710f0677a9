// Saving without ever destroying the file saved over: the new contents go to
// a new file beside the target, which takes the target's place only when
// every byte, the flush to disk and the close succeeded. Until then, and
// after any failure, the target is exactly as it was, and a new file that
// failed is removed. Data files and the configuration file are saved so.
//
// Through a symbolic link the file the link leads to is replaced and the link
// stays. A replaced file keeps its permissions, and its owner and group where
// the system lets the program set them.
#pragma once

#include <string>

#include "files/data_file.h"

namespace zek {

struct FileReplacement {
  FileReplacement() = default;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  // An unfinished new file is closed and removed, also when the program
  // leaves in the middle of a save.
  ~FileReplacement();

  DataFile* file = nullptr;  // the stream open on the new file
  std::string target;        // the file replaced: the name, or where its links lead
  std::string temp;          // the new file, until it takes the target's place
  const char* why = nullptr;  // after a create or a commit that failed: the reason, in English
};

// Opens the stream on a new file for the local name. False, with nothing
// created, when the name cannot be saved to: it or the file its links lead to
// is not a regular file (a FIFO, a device, a directory), it is read-only (a
// file without write permission bits counts as read-only for every user,
// root included, as a read-only file did on DOS), or no file can be made
// beside it.
bool replacement_create(FileReplacement& r, DataFile& f, const std::string& local_name);

// Writes what the stream holds, forces the new file to disk, closes it and
// renames it over the target. False when any write, the flush, the close or
// the rename failed: the new file is then removed and the target untouched.
bool replacement_commit(FileReplacement& r);

// Closes and removes the new file; the target stays as it was.
void replacement_discard(FileReplacement& r);

}  // namespace zek
