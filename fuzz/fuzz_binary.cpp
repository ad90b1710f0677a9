// The binary reader on arbitrary file contents.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zek::fuzz::run_reader(zek::load_binary, data, size);
  return 0;
}
