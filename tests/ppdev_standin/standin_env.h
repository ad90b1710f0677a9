// The built zek on ZEK_MACHINE=parport through the kernel stand-in, which the
// build names in ZEK_PPDEV_STANDIN_PRELOAD (what LD_PRELOAD must hold).
#pragma once

#include <string>
#include <vector>

namespace zek::test {

// The environment entries for the parport path through the stand-in;
// `drivers` is its PPDEV_STANDIN setting (the state of the drivers).
inline std::vector<std::string> parport_standin_env(const std::string& drivers = "") {
  return {"ZEK_MACHINE=parport", std::string("LD_PRELOAD=") + ZEK_PPDEV_STANDIN_PRELOAD, "PPDEV_STANDIN=" + drivers};
}

}  // namespace zek::test
