// The dialogue's renderer of what the buffer and the file layer report: each
// event as the system's lines, in both languages; and the error lines alone,
// as the one-shot commands keep them.
#include <gtest/gtest.h>

#include <string>

#include "platform/console/console.h"
#include "platform/console/console_device.h"
#include "platform/console/text.h"
#include "platform/lang/language.h"
#include "shell/buffer_zek.h"
#include "shell/dialogue_report.h"

namespace zek {
namespace {

using test::crlf;

// Plays report events into a console on a ScriptDevice and compares the bytes written, turned from
// CP932 to UTF-8, with the expected lines. Each case holds a function instead of a finished text,
// because main_outcome_text is looked up when the events run and so follows the language of that
// pass. The second test uses FileErrorLines, which needs no console and hands its collected text
// over through take().
TEST(DialogueReport, EachEventAsTheSystemsLines) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table can capture nothing; all they need
    // comes through con.
    void (*events)(Console& con);
    std::string screen;             // UTF-8, "\n" for "\r\n"
    const char* english = nullptr;  // when it differs
  };
  // Ranges include both ends: DFFFF - 10 + 1 is DFFF0, 917488 bytes. The save of 0 to FFFFFFFF
  // counts 4294967296, which 32 bits would turn into 0. Addresses are padded to six digits but may
  // grow to eight.
  const Case cases[] = {
      {.name = "read, whole however long the name",
       .events = [](Console& con) { DialogueFileReport(con).reading(std::string(300, 'N') + ".S", FileFormat::srecord); },
       .screen = "Read : " + std::string(300, 'N') + ".S (S record data)\n"},
      {.name = "loaded",
       .events = [](Console& con) { DialogueFileReport(con).loaded(0x10, 0xDFFFF, 0xDFFF0); },
       .screen = "000010-0DFFFF (917488 bytes)\n"},
      {.name = "save of the whole address space, counted without wrapping",
       .events = [](Console& con) { DialogueFileReport(con).saving("OUT.BIN", FileFormat::binary, 0, 0xFFFFFFFF); },
       .screen = "Save : OUT.BIN (Binary data)  000000-FFFFFFFF (4294967296 bytes)\n"},
      {.name = "an error at an address",
       .events = [](Console& con) { DialogueFileReport(con).failed_at(FileError::sum_check, 0x123); },
       .screen = "Err:Sum check err. (000123)\n"},
      {.name = "an error with the system's reason",
       .events = [](Console& con) { DialogueFileReport(con).failed(FileError::file_write, "Permission denied"); },
       .screen = "Err:File write err.\n(Permission denied)\n"},
      {.name = "an error without one",
       .events = [](Console& con) { DialogueFileReport(con).failed(FileError::no_file, nullptr); },
       .screen = "Err:No file.\n"},
      {.name = "out of memory inside a line",
       .events =
           [](Console& con) {
             // Leaves the line open, so the error has to end it first and start on a line of its
             // own.
             put_text(con, "070000 ");
             DialogueBufferReport(con).out_of_memory(0x70000, BufferFault::not_mapped);
           },
       .screen = "070000 \nErr:Out of memory.\n"},
      {.name = "too little conventional memory",
       .events = [](Console& con) { print_line(con, sj(main_outcome_text(MainOutcome::too_little))); },
       .screen = "Err:ﾒﾓﾘｰが足りません｡\n",
       .english = "Err:Not enough memory.\n"},
      {.name = "the block refused",
       .events = [](Console& con) { print_line(con, sj(main_outcome_text(MainOutcome::refused))); },
       .screen = "Err:ﾒﾓﾘｰが確保できません｡\n",
       .english = "Err:The memory cannot be allocated.\n"},
  };
  for (Language language : {Language::japanese, Language::english}) {
    set_language(language);
    for (const Case& c : cases) {
      // A new device and console for each case, so an open line or leftover output cannot reach
      // the next one.
      ScriptDevice dev;
      Console con(dev);
      c.events(con);
      const std::string wanted = language == Language::english && c.english != nullptr ? c.english : c.screen;
      // Output that is not valid CP932 becomes a readable mark and fails the comparison.
      EXPECT_EQ(cp932_to_utf8(dev.take_output()).value_or("<not CP932>"), crlf(wanted)) << c.name;
    }
    EXPECT_STREQ(main_outcome_text(MainOutcome::in_buffer), "") << "a block taken has no line";
  }
  // The language outlives this test; left at English, it would make tests that expect Japanese
  // lines depend on the running order.
  set_language(Language::japanese);
}

// Reading, saving and loaded add nothing, and loaded does not clear earlier errors. The address of
// an error is kept, the system's reason is dropped, and lines end in "\n" alone.
TEST(DialogueReport, ErrorLinesAloneForAnotherFrontEnd) {
  FileErrorLines lines;
  lines.reading("IN.HEX", FileFormat::intel_hex);
  lines.failed_at(FileError::hex_data, 0x10);
  lines.saving("OUT.S", FileFormat::srecord, 0, 0xF);
  lines.failed(FileError::file_write, "Is a directory");
  lines.loaded(0, 0xF, 16);
  EXPECT_EQ(lines.take(), "Err:Hex data err. (000010)\nErr:File write err.\n");
  // take() empties the collection, so errors of one command do not show up again in the next.
  EXPECT_EQ(lines.take(), "");
}

}  // namespace
}  // namespace zek
