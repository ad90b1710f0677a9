/*
 * Puts what the ROM, board, file and buffer layers report into console text, and supplies the
 * error texts other callers use. In a ROM loop, loop_started sets the range and clock, then
 * progress rewrites one line behind a carriage return and notes in shown_ and on_line_ how wide a
 * share-and-time text it left there. Output that follows relies on those two: clear blanks the
 * line for text that starts a new one, wipe blanks only the part behind the address for text that
 * continues it.
 */
#include "shell/dialogue_report.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "board/host.h"
#include "platform/console/console.h"
#include "platform/console/end_signal.h"
#include "platform/console/text.h"
#include "platform/lang/language.h"
#include "platform/machine/machine_failure.h"

namespace zek {

// Must run before a loop's first progress: an old range or start time would give a false share and
// time left, and an old shown_ would blank columns this loop never wrote.
void DialogueRomReport::loop_started(uint32_t first, uint32_t last) {
  first_ = first;
  last_ = last;
  start_ = std::chrono::steady_clock::now();
  shown_ = 0;
  on_line_ = false;
}

void DialogueRomReport::progress(uint32_t address) {
  print_fmt(con_, "\r%06lX", static_cast<unsigned long>(address));
  address_ = address;
  // At or before the first address nothing is done yet, and an empty or one-byte range has no
  // share worth showing. The test also keeps the unsigned differences below from wrapping.
  if (!timed_ || address <= first_ || last_ <= first_) return;
  using namespace std::chrono;
  // The byte at address itself is not counted as done, so within the range the share stays below
  // 1: for 000000-007FFF, address 004000 gives 4000h / 8000h = 0.5.
  const double done = double(address - first_) / double(last_ - first_ + 1);
  const double taken = duration<double>(steady_clock::now() - start_).count();
  // In the first second the time taken is too short to project from, so the address stands alone.
  if (taken < 1.0) return;
  // With 10 s taken at a share of 0.25, 10 / 0.25 * 0.75 = 30 s are left, shown as 25% and 0:30.
  const unsigned long left = seconds_left(taken, done);
  char text[48];
  std::snprintf(text, sizeof text, "  %3u%% %lu:%02lu left", static_cast<unsigned>(done * 100.0), left / 60, left % 60);
  put_text(con_, text);
  // The widest text is kept, not the latest: "9:59 left" is a column shorter than "10:00 left",
  // and blanking by the shorter would leave the end of the longer.
  shown_ = std::max(shown_, std::strlen(text));
  on_line_ = true;
}

// The address is written again after the blanks to bring the cursor back right behind it, where
// the command's message goes on after one space.
void DialogueRomReport::progress_end(uint32_t address) {
  print_fmt(con_, "\r%06lX", static_cast<unsigned long>(address));
  if (shown_ != 0) {
    for (size_t i = 0; i < shown_; ++i) put_char(con_, ' ');
    print_fmt(con_, "\r%06lX", static_cast<unsigned long>(address));
  }
  put_text(con_, " ");
}

void DialogueRomReport::clear() {
  if (!on_line_) return;
  put_char(con_, '\r');
  // Six columns for the address digits, then the share and time. The cursor stays at the end of
  // the blanks, so callers begin their own text with a carriage return.
  for (size_t i = 0; i < 6 + shown_; ++i) put_char(con_, ' ');
  on_line_ = false;
}

// Uses address_ as saved by progress, since the callers have no address to give.
void DialogueRomReport::wipe() {
  if (!on_line_) return;
  print_fmt(con_, "\r%06lX", static_cast<unsigned long>(address_));
  for (size_t i = 0; i < shown_; ++i) put_char(con_, ' ');
  print_fmt(con_, "\r%06lX", static_cast<unsigned long>(address_));
  on_line_ = false;
}

// The line takes the place of the progress address; its line feed leaves it standing, and the next
// progress starts on the line below. The wanted byte comes first, the one read second.
void DialogueRomReport::mismatch(uint32_t address, uint8_t wanted, uint8_t read) {
  clear();
  print_fmt(con_, "\r%06lX:%02X => %02X\n", static_cast<unsigned long>(address), wanted, read);
}

void DialogueRomReport::not_blank(uint32_t rom_address, uint8_t byte) {
  clear();
  print_fmt(con_, "\r%06lX => %02X\n", static_cast<unsigned long>(rom_address), byte);
}

void DialogueRomReport::needs_erase() {
  wipe();
  put_text(con_, "- no erase. ");
}

void DialogueRomReport::written(int16_t max_pulses) { print_fmt(con_, "(max %d pulse) ", max_pulses); }

// After the progress address a loop left standing (its share and time
// wiped), the error begins a line of its own, as the buffer's does in a loop.
void DialogueRomReport::board_lost() {
  wipe();
  if (!con_.at_line_start) put_text(con_, "\n");
  show_board_lost(con_);
}

bool DialogueRomReport::stop_wanted() {
  if (!key_ready(con_)) return false;
  // Taken here so that the key that stopped the loop is not read as input afterwards.
  read_key(con_);
  wipe();  // "--- break." follows the address, as without the share and time
  return true;
}

void DialogueRomReport::signal_point() { leave_if_signalled(); }

const char* port_refusal_text(PortRefusal why) {
  switch (why) {
    case PortRefusal::unknown_host: return tr("Err:使用機種が不明です｡");
    case PortRefusal::bad_lpt: return tr("Err:ﾌﾟﾘﾝﾀ ﾎﾟｰﾄ指定番号(LPT1～3)が間違っています｡");
    case PortRefusal::no_lpt: return tr("Err:ﾌﾟﾘﾝﾀ ﾎﾟｰﾄが使えません｡");
  }
  // Reached only by a value outside the enumeration. With no default label, a compiler can warn
  // when a new enumerator has no case.
  return "";
}

void DialogueBoardReport::port_refused(PortRefusal why) { print_line(con_, sj(port_refusal_text(why))); }

void show_port_line(Console& con, const Board& b) {
  print_fmt(con, "  %s", host_names[host_index(b.host_kind)]);
  // lpt_index counts from 0, so index 0 prints as LPT1.
  if (b.host_kind == HostKind::dosv) print_fmt(con, " LPT%d", b.lpt_index + 1);
  print_fmt(con, "   Port address : data:%04X status:%04X ctrl:%04X\n", b.port_data, b.port_status, b.port_ctrl);
}

void DialogueBoardReport::port_chosen(const Board& b) {
  show_port_line(con_, b);
  if (b.simulated) print_line(con_, sj(tr("  ｼﾐｭﾚｰｼｮﾝ: PCもﾎﾞｰﾄﾞも模擬です (ZEK_MACHINE=sim)")));
}

void DialogueBoardReport::checked(int16_t loops, bool answered) {
  if (!answered) {
    show_not_connected(con_);
    print_hint(con_, "check the cable, the board's supply and the port; "
                     "ZEK_MACHINE=parport zek /? lists the ports Linux knows");
  }
  // Printed in both cases, after the error and the hint when no board answered.
  print_fmt(con_, "STB-BUSY loop = %d\n", loops);
}

// The leading line feed ends a line that may be half written, so the error does not run on behind
// it.
void DialogueBoardReport::timer_given_up() { put_text(con_, sj(tr("\nErr:ﾎﾞｰﾄﾞのﾀｲﾏｰが終わりません｡\n"))); }

void show_board_lost(Console& con) { put_text(con, sj(tr("Err:ﾎﾞｰﾄﾞが応答しません｡\n"))); }

void show_not_connected(Console& con) { print_line(con, sj(tr("Err:回路がつながっていません｡"))); }

void show_machine_failure(Console& con, const MachineFailure& failure) {
  for (const std::string& line : failure.lines) print_wrapped(con, line);
}

namespace {

// The enumerator's value is the index, so format_names must keep the order of FileFormat.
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
  // last is part of the range, hence the 1 added: 000000-0000FF is 256 bytes.
  print_fmt(con_, " (%s)  %06lX-%06lX (%ld bytes)\n", format_name(format), static_cast<unsigned long>(first),
            static_cast<unsigned long>(last), static_cast<long>(last - first) + 1);
}

void DialogueFileReport::failed_at(FileError error, uint32_t address) {
  print_line(con_, file_error_line(error, address).c_str());
}

// The reason goes on a line of its own in brackets; with a null why the error line stands alone.
void DialogueFileReport::failed(FileError error, const char* why) {
  print_line(con_, file_error_line(error, std::nullopt).c_str());
  if (why == nullptr) return;
  put_text(con_, "(");
  put_text(con_, why);
  put_text(con_, ")\n");
}

std::string file_error_line(FileError error, std::optional<uint32_t> address) {
  char text[64];
  // Tests whether there is an address, not its value, so address 0 still prints as (000000).
  if (address)
    std::snprintf(text, sizeof text, "Err:%s (%06lX)", file_error_text(error), static_cast<unsigned long>(*address));
  else
    std::snprintf(text, sizeof text, "Err:%s", file_error_text(error));
  return text;
}

void DialogueBufferReport::out_of_memory(uint32_t, BufferFault) { put_text(con_, "\nErr:Out of memory.\n"); }

const char* main_outcome_text(MainOutcome outcome) {
  switch (outcome) {
    case MainOutcome::in_buffer: return "";
    case MainOutcome::too_little: return tr("Err:ﾒﾓﾘｰが足りません｡");
    case MainOutcome::refused: return tr("Err:ﾒﾓﾘｰが確保できません｡");
  }
  return "";
}

const char* ems_unavailable_text() { return tr("Err:EMSﾒﾓﾘが使えません｡"); }


// The sizes are cut to whole k; the brackets hold last addresses, hence the 1 taken off. 640k main
// and 1024k in total end in (0-9FFFF-FFFFF).
void show_memory_size(Console& con, const BufferStore& b) {
  print_fmt(con, "  Memory size : main:%ldk EMS:%ldk total:%ldk  (0-%lX-%lX)\n", static_cast<long>(b.main_size() / 1024),
            static_cast<long>(b.ems_size() / 1024), static_cast<long>(b.buffer_size() / 1024),
            static_cast<unsigned long>(b.main_size() - 1), static_cast<unsigned long>(b.buffer_size() - 1));
}

}  // namespace zek
