// The text DAT reader on arbitrary blocks after its header.
#include "fuzz_dat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zek::fuzz::run_dat_reader("clrmamepro ( name fuzz )\n", data, size);
  return 0;
}
