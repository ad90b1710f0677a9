// What a one-shot command did, gathered as it runs: the summary line and the
// JSON report are both made from it, so that they always say the same.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/checksums.h"
#include "files/dat/identify.h"
#include "rom/catalogue.h"
#include "rom/doctor.h"
#include "rom/operations.h"
#include "rom/passes.h"
#include "rom/range.h"
#include "rom/shape.h"
#include "shell/oneshot/request.h"

namespace zek {

struct AddressRange {
  uint32_t first = 0;
  uint32_t last = 0;
};

// Why an operation ended NG, in the words the JSON report gives it.
enum class ShotFailure : uint8_t {
  none,
  differ,          // verify: bytes differ
  not_blank,       // blank: bytes are programmed
  needs_erase,     // write: a byte wants a 1 over a programmed 0; no pulse given
  not_programmed,  // write: a byte did not take its value
  verify_after,    // write: the verify after it found bytes differing
  no_board,        // the board did not answer at start-up
  board_lost,      // the board stopped answering
  file_write,      // read: the file could not be written
  damaged,         // the simulated chip was damaged: the socket is off
  unstable,        // read in passes: bytes read differently
  not_identified,  // identify: an image no DAT lists
  unreadable,      // identify: a file or a DAT could not be read
};

struct ShotResult {
  const WordRow* row = nullptr;
  const RomType* type = nullptr;
  std::string file;  // the path as given
  SplitMode split = SplitMode::every_byte;
  std::optional<AddressRange> file_range;  // the file's addresses, the offset added
  std::optional<AddressRange> rom_range;   // the ROM addresses worked on
  uint32_t bytes = 0;                      // the bytes the file holds in the lane, or the ROM's
  ShotFailure failure = ShotFailure::none;
  std::string outcome;  // the summary's last words: OK, or NG and why (CP932)
  std::optional<uint32_t> failed_at;  // the address the NG names
  int exit_status = 0;
  bool writes = false;       // the command programs: the pulse settings count
  uint16_t pulse_us = 0;
  int16_t add = 0;
  std::optional<int16_t> max_pulses;  // the slowest byte's pulses
  int16_t budget_pulses = 0;          // the pulses of the width the budget holds
  std::optional<RomTally> tally;      // the failing bytes, with samples
  bool blank_tally = false;           // its samples compare with FF
  std::vector<DoctorFinding> findings;
  // The checksums of the ROM bytes read (or the file's, for a verify of a
  // file that holds the whole range), in ROM order.
  std::optional<Checksums> checksums;
  unsigned passes = 1;
  std::vector<UnstableByte> unstable;  // read in passes: the bytes that differed
  std::optional<std::vector<ShapeFinding>> shape;  // the image's, after a read of the chip
  std::optional<Identification> identification;   // identify: what the DATs named
  std::vector<std::vector<ShapeFinding>> image_shapes;  // identify: each image's shape
  std::vector<std::string> errors;  // the "Err:" lines and reasons, UTF-8

  bool ok() const { return failure == ShotFailure::none; }
};

}  // namespace zek
