#include "shell/commands/settings.h"

#include <cstring>
#include <string>

#include "board/host.h"
#include "board/protocol.h"
#include "buffer/store.h"
#include "platform/console/text.h"
#include "platform/console/values.h"
#include "platform/lang/language.h"
#include "shell/args.h"
#include "shell/menu.h"
#include "shell/dialogue_report.h"
#include "shell/zek.h"

namespace zek {

namespace {

constexpr int16_t help_column = 40;
constexpr int16_t help_indent = 4;

// A decimal setting of the current type, after its prompt: stored in field
// when it lies in min..max, refused otherwise; nothing changes for an empty
// line or ESC.
template <typename Field>
CommandResult set_type_setting(Zek& z, Field& field, long min, long max, const char* what) {
  EditedLine line = input_line(z.con);
  if (line.end == LineEnd::refused) return CommandResult::bad;
  if (!line.entered_text()) return CommandResult::none;
  long n = *read_decimal(z.con.line_buffer, DecimalGrammar::lenient, DecimalOverflow::clamp);
  if (n < min || n > max) {
    hint_after(z, "%s is %ld to %ld (decimal), not %ld", what, min, max, n);
    return CommandResult::bad;
  }
  field = static_cast<Field>(n);
  return CommandResult::none;
}

// X takes a type by its short name: the one whose full title was typed is named.
void hint_unknown_type(Zek& z, const char* typed) {
  for (const RomType& t : z.rom.rom_types) {
    if (std::strcmp(t.title, typed) == 0) {
      hint_after(z, "X takes the short name: %s for the %s", t.name, t.title);
      return;
    }
  }
  std::string names;
  for (const RomType& t : z.rom.rom_types) names += std::string(names.empty() ? "" : " ") + t.name;
  hint_after(z, "X takes one of the short names %s", names.c_str());
}

}  // namespace

CommandResult change_rom_type(Zek& z, const CommandInput&) {
  put_text(z.con, "\n");
  int16_t sum = 0;
  for (const RomType& t : z.rom.rom_types) {
    sum = static_cast<int16_t>(sum + print_fmt(z.con, "%8s", t.name));
    if (sum >= 64) {
      put_text(z.con, "\n");
      sum = 0;
    }
  }
  put_text(z.con, "\n");
  for (uint16_t i = 0; i < z.menu.size(); ++i)
    if (z.menu[i].handler == change_rom_type) print_command_title(z, TitleMode::describe, i);
  EditedLine line = input_line(z.con);
  if (line.end == LineEnd::refused) return CommandResult::bad;
  if (!line.entered_text()) return CommandResult::none;
  std::optional<uint16_t> type = lookup_rom_type(z.rom, z.con.line_buffer);
  if (!type) {
    hint_unknown_type(z, z.con.line_buffer);
    return CommandResult::bad;
  }
  z.rom.current_rom_type = *type;
  return CommandResult::none;
}

CommandResult set_pulse_width(Zek& z, const CommandInput&) {
  RomType& t = z.rom.current();
  print_fmt(z.con, sj(tr("\n50～50000uS : %s (%uuS)")), t.title, unsigned{t.tpw});
  return set_type_setting(z, t.tpw, tpw_min, tpw_max, "the pulse width in us");
}

CommandResult set_add_pulse(Zek& z, const CommandInput&) {
  RomType& t = z.rom.current();
  print_fmt(z.con, sj(tr("\n+0～+4 : %s (+%d)")), t.title, int{t.add});
  return set_type_setting(z, t.add, add_min, add_max, "the additional-pulse multiple");
}

CommandResult execute_command(Zek& z, const CommandInput&) {
  EditedLine typed = input_line(z.con);
  if (typed.end == LineEnd::refused) return CommandResult::bad;  // never a command other than was written
  if (typed.end == LineEnd::cancelled) return CommandResult::none;
  // The line is run as typed; one with no form in the locale's encoding
  // cannot be handed over.
  auto line = name_to_locale(z.con.line_buffer);
  if (!line) return CommandResult::none;
  // The socket is off whenever the prompt is shown; the reset makes sure of
  // it before another program has the machine.
  board_reset_all(z.board);
  z.con.dev.suspend();
  // A script's child gets a group of its own, so that an ending signal
  // passed on reaches all it started; at the keyboard it shares the
  // program's, which has the terminal.
  run_interpreter(z.shell.interpreter, *line, z.con.dev.scripted() ? ChildGroup::own : ChildGroup::shared);
  z.con.dev.resume();
  return CommandResult::none;
}

CommandResult show_help(Zek& z, const CommandInput&) {
  put_text(z.con, "\n");
  for (uint16_t i = 0; i < z.menu.size(); ++i) {
    put_text(z.con, "    ");
    int16_t column = static_cast<int16_t>(help_indent + print_command_title(z, TitleMode::describe, i));
    for (; column < help_column; ++column) put_char(z.con, ' ');
    print_fmt(z.con, "%s\n", sj(tr(z.menu[i].description)));
  }
  show_memory_size(z.con, z.buf);
  show_port_line(z.con, z.board);
  return CommandResult::none;
}

}  // namespace zek
