// The XML software list reader on arbitrary contents of its root element.
#include "fuzz_dat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zek::fuzz::run_dat_reader("<softwarelist name=\"fuzz\">", data, size);
  return 0;
}
