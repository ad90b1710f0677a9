// The XML datafile reader on arbitrary contents of its root element.
#include "fuzz_dat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zek::fuzz::run_dat_reader("<?xml version=\"1.0\"?>\n<datafile>", data, size);
  return 0;
}
