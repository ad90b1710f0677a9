// The buffer's part of start-up.
#pragma once

namespace zek {

struct Zek;

// The emulated DOS from ZEK_DOS, the conventional block, the EMS part when
// EMS units are wanted, buffer_size and the memory size line. A ZEK_DOS
// setting that is not understood, or too little memory, ends the program.
void buf_start_up(Zek& z);

}  // namespace zek
