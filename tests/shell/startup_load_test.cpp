// The file named on the command line: loaded at start-up after the buffer is
// filled, so a save of its range gives the file back.
#include <gtest/gtest.h>

#include <string>

#include "files/files_fixture.h"
#include "support/pty_session.h"

namespace zek::test {
namespace {

TEST(StartUpLoad, TheNamedFileIsLoadedIntoTheFilledBuffer) {
  TempCwd dir;
  const std::string hex = ihex(0x10, 0, {1, 2, 3, 4}) + ":00000001FF\r\n";
  write_file("T.HEX", hex);
  // The range saved starts before the file's data: the bytes there read 0xFF.
  int code = -1;
  std::string screen = run_piped(dir.path(), {"T.HEX", "0"}, "PBACK.HEX 8 13\rQ\r", &code);
  ASSERT_EQ(code, 0) << screen;
  std::erase(screen, '\r');
  size_t memory = screen.find("  Memory size :");
  size_t read = screen.find("Read : T.HEX (HEX data)\n000010-000013 (4 bytes)\n");
  ASSERT_NE(read, std::string::npos) << screen;
  EXPECT_LT(memory, read);
  EXPECT_EQ(read_file("BACK.HEX"), ihex(0x08, 0, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4}) +
                                       ":00000001FF\r\n");
}

}  // namespace
}  // namespace zek::test
