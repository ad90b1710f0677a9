// The board's texts in English through the code that shows them: the English
// line in place of the system's, and every line around it as it was.
#include <gtest/gtest.h>

#include "board/check.h"
#include "board/rig.h"
#include "platform/lang/language.h"

namespace zek {
namespace {

class BoardTexts : public ::testing::Test {
 protected:
  void TearDown() override { set_language(Language::japanese); }
};

TEST_F(BoardTexts, NoBoardInEitherLanguage) {
  const struct {
    Language language;
    const char* error;
  } cases[] = {
      {Language::japanese, "Err:回路がつながっていません｡\r\n"},
      {Language::english, "Err:No board answers on the port.\r\n"},
  };
  for (const auto& c : cases) {
    set_language(c.language);
    test::Rig rig("board=absent");
    board_check(rig.b);
    EXPECT_EQ(rig.screen(), std::string(c.error) + "STB-BUSY loop = 1\r\n");
  }
}

}  // namespace
}  // namespace zek
