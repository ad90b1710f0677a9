#include <gtest/gtest.h>

#include <string>

#include "shell/buffer_zek.h"
#include "shell/menu.h"
#include "support/temp_dir.h"

namespace zek {
namespace {

using test::BufferZek;
using test::conv_448k;
using test::crlf;
using test::TempCwd;
using test::write_file;

TEST(ReadFile, TextFileThatEndsBeforeAnyDataHasNoData) {
  struct Case {
    const char* name;
    const char* contents;
    const char* format;
  };
  const Case cases[] = {
      {"hdr.hex", ":020000", "HEX data"},  // ends inside the first header
      {"x.hex", ":", "HEX data"},
      {"x.s", "S", "S record data"},
  };
  for (const Case& c : cases) {
    TempCwd dir;
    write_file(c.name, c.contents);
    BufferZek t(DosConfig{.conv_paragraphs = conv_448k});
    t.dev.add_keys(std::string("R") + c.name + "\r");
    command_step(t.z);
    EXPECT_EQ(t.screen(), crlf(std::string("27256 (12.5v)=Read file (name.typ bias,ROM)=") + c.name + "\nRead : " +
                               c.name + " (" + c.format + ")\nErr:No data. (000000)\n"))
        << c.name;
  }
}

}  // namespace
}  // namespace zek
