#include "shell/dialogue_report.h"

#include "platform/console/console.h"
#include "platform/console/text.h"
#include "platform/lang/language.h"

namespace zek {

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
