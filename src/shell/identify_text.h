// The naming of images from DAT files in words: a line for each match,
// "no match" with the checksums for an image no DAT lists, the DATs that
// could not be used with their file and line, and the exit status.
#pragma once

#include <string>
#include <vector>

#include "files/dat/identify.h"

namespace zek {

// "a.bin: Test Boards: board1, prog.u2 (SHA-1 confirmed)"; a look-up at a
// smaller size names it ("read.bin as 8 KB: ..."); an image that no look-up
// found: "stranger.bin: no match (8192 bytes, CRC32 ..., SHA-1 ...)".
std::vector<std::string> identify_lines(const Identification& id);

// "bad.dat:12: the game block is not closed"; "none.dat: no such file or
// directory" for one that could not be read.
std::vector<std::string> dat_error_lines(const Identification& id);

// 1 when a DAT or an image could not be read (after the others were
// used), else 0 when every image was named and 2 when one was not.
int identify_exit_status(const Identification& id, bool image_unreadable);

}  // namespace zek
