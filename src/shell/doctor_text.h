// The bench doctor's findings and the ROM commands' failure count in words:
// the English hint lines that follow a failed W, V or Z, in the dialogue and
// in the one-shot commands alike.
#pragma once

#include <string>
#include <vector>

#include "rom/catalogue.h"
#include "rom/doctor.h"
#include "rom/operations.h"

namespace zek {

// The hint line of one finding, its pins named in the type's package:
// "D3 (socket pin 17, pin 15 of the 27256) reads 0, the other bits right:
// that data line is stuck low".
std::string finding_line(const DoctorFinding& finding, const RomType& type);

// The hint lines of the doctor's findings for the type, in their order; the
// first of a split set's names the ROM of the set by its suffix.
std::vector<std::string> doctor_hint_lines(const std::vector<DoctorFinding>& findings, const RomType& type);

// The ROM of a split set a mode names: "the /1 ROM (odd bytes)"; null for
// no split.
const char* split_rom_name(SplitMode mode);

// The hint that counts a tally: "4 bytes differ, the first at 000000, the
// last at 000003"; what names the failures ("bytes differ").
std::string tally_line(const RomTally& tally, const char* what);

}  // namespace zek
