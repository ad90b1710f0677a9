// The built program on a real machine, as far as no hardware is needed:
// the usage text lists what Linux knows of the ports, whatever this PC has.
#include <gtest/gtest.h>

#include <string>

#include "support/pty_session.h"
#include "support/temp_dir.h"

namespace zek::test {
namespace {

TEST(RealPortEndToEnd, UsageUnderParportListsWhatLinuxKnows) {
  TempCwd dir;
  int code = -1;
  std::string out = run_piped(dir.path(), {"/?"}, "", &code, {"ZEK_MACHINE=parport", "ZEK_CONSOLE=utf-8"});
  EXPECT_EQ(code, 1);
  // After the environment lines, the list of ports or the advice when there is none.
  size_t environment = out.find("  ZEK_TRACE=PATH");
  size_t list = out.find("\r\n\r\n  ZEK_MACHINE=parport: ");
  ASSERT_NE(environment, std::string::npos) << out;
  ASSERT_NE(list, std::string::npos) << out;
  EXPECT_LT(environment, list) << out;

  // The simulated PC adds nothing to the usage text.
  std::string sim = run_piped(dir.path(), {"/?"}, "", &code, {"ZEK_MACHINE=sim", "ZEK_CONSOLE=utf-8"});
  EXPECT_EQ(sim.find("ZEK_MACHINE=parport: "), std::string::npos) << sim;
}

}  // namespace
}  // namespace zek::test
