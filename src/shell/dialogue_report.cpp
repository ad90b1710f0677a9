#include "shell/dialogue_report.h"

#include <cstdio>

#include "platform/console/console.h"
#include "platform/console/text.h"
#include "platform/lang/language.h"

namespace zek {

namespace {

const char* format_name(FileFormat format) { return format_names[static_cast<uint16_t>(format)]; }

}  // namespace

// The names go out whole: they may be longer than the formatting buffer.
void DialogueFileReport::reading(const std::string& name, FileFormat format) {
  put_text(con_, "Read : ");
  put_text(con_, name.c_str());
  print_fmt(con_, " (%s)\n", format_name(format));
}

void DialogueFileReport::loaded(uint32_t first, uint32_t last, uint32_t count) {
  print_fmt(con_, "%06lX-%06lX (%ld bytes)\n", static_cast<unsigned long>(first), static_cast<unsigned long>(last),
            static_cast<long>(count));
}

void DialogueFileReport::saving(const std::string& name, FileFormat format, uint32_t first, uint32_t last) {
  put_text(con_, "Save : ");
  put_text(con_, name.c_str());
  print_fmt(con_, " (%s)  %06lX-%06lX (%ld bytes)\n", format_name(format), static_cast<unsigned long>(first),
            static_cast<unsigned long>(last), static_cast<long>(last - first) + 1);
}

void DialogueFileReport::failed_at(FileError error, uint32_t address) {
  print_line(con_, file_error_line(error, address).c_str());
}

void DialogueFileReport::failed(FileError error, const char* why) {
  print_line(con_, file_error_line(error, std::nullopt).c_str());
  if (why == nullptr) return;
  put_text(con_, "(");
  put_text(con_, why);
  put_text(con_, ")\n");
}

std::string file_error_line(FileError error, std::optional<uint32_t> address) {
  char text[64];
  if (address)
    std::snprintf(text, sizeof text, "Err:%s (%06lX)", file_error_text(error), static_cast<unsigned long>(*address));
  else
    std::snprintf(text, sizeof text, "Err:%s", file_error_text(error));
  return text;
}

void DialogueBufferReport::out_of_memory(uint32_t, BufferFault) { put_text(con_, "\nErr:Out of memory.\n"); }

void print_main_outcome(Console& con, MainOutcome outcome) {
  switch (outcome) {
    case MainOutcome::in_buffer: break;
    case MainOutcome::too_little: print_line(con, sj(tr("Err:ﾒﾓﾘｰが足りません｡"))); break;
    case MainOutcome::refused: print_line(con, sj(tr("Err:ﾒﾓﾘｰが確保できません｡"))); break;
  }
}

void print_memory_size(Console& con, const BufferStore& b) {
  print_fmt(con, "  Memory size : main:%ldk EMS:%ldk total:%ldk  (0-%lX-%lX)\n", static_cast<long>(b.main_size() / 1024),
            static_cast<long>(b.ems_size() / 1024), static_cast<long>(b.buffer_size() / 1024),
            static_cast<unsigned long>(b.main_size() - 1), static_cast<unsigned long>(b.buffer_size() - 1));
}

}  // namespace zek
