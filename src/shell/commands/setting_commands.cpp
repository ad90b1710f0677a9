#include "shell/commands/setting_commands.h"

#include <cstring>
#include <string>
#include <string_view>

#include "board/host.h"
#include "board/protocol.h"
#include "buffer/store.h"
#include "platform/console/console.h"
#include "platform/console/text.h"
#include "platform/console/values.h"
#include "platform/dos/interpreter.h"
#include "platform/lang/language.h"
#include "rom/catalogue.h"
#include "shell/args.h"
#include "shell/dialogue_report.h"

namespace zek {

namespace {

constexpr int16_t help_column = 40;
constexpr int16_t help_indent = 4;

// A decimal setting of the current type, from the typed line: stored in
// field when it lies in min..max, refused otherwise.
template <typename Field>
CommandResult set_type_setting(RomTypeContext& c, std::string_view typed, Field& field, long min, long max,
                               const char* what) {
  long n = *read_decimal(typed, DecimalGrammar::lenient, DecimalOverflow::clamp);
  if (n < min || n > max) {
    hint_after(c.hints, "%s is %ld to %ld (decimal), not %ld", what, min, max, n);
    return CommandResult::bad;
  }
  field = static_cast<Field>(n);
  return CommandResult::none;
}

// X takes a type by its short name: the one whose full title was typed is named.
void hint_unknown_type(RomTypeContext& c, const char* typed) {
  for (const RomType& t : c.rom.rom_types) {
    if (std::strcmp(t.title, typed) == 0) {
      hint_after(c.hints, "X takes the short name: %s for the %s", t.name, t.title);
      return;
    }
  }
  std::string names;
  for (const RomType& t : c.rom.rom_types) names += std::string(names.empty() ? "" : " ") + t.name;
  hint_after(c.hints, "X takes one of the short names %s", names.c_str());
}

}  // namespace

void show_rom_types(RomTypeContext& c) {
  put_text(c.con, "\n");
  int16_t sum = 0;
  for (const RomType& t : c.rom.rom_types) {
    sum = static_cast<int16_t>(sum + print_fmt(c.con, "%8s", t.name));
    if (sum >= 64) {
      put_text(c.con, "\n");
      sum = 0;
    }
  }
  put_text(c.con, "\n");
  // X's title has no fields.
  if (const MenuCommand* row = find_row(c.menu, 'X')) print_command_title(c.con, *row, TitleMode::describe, {});
}

CommandResult change_rom_type(RomTypeContext& c, const CommandInput& input) {
  const std::string typed(input.text);
  std::optional<uint16_t> type = lookup_rom_type(c.rom, typed.c_str());
  if (!type) {
    hint_unknown_type(c, typed.c_str());
    return CommandResult::bad;
  }
  c.rom.current_rom_type = *type;
  return CommandResult::none;
}

void show_pulse_width(RomTypeContext& c) {
  const RomType& t = c.rom.current();
  print_fmt(c.con, sj(tr("\n50～50000uS : %s (%uuS)")), t.title, unsigned{t.tpw});
}

CommandResult set_pulse_width(RomTypeContext& c, const CommandInput& input) {
  return set_type_setting(c, input.text, c.rom.current().tpw, tpw_min, tpw_max, "the pulse width in us");
}

void show_add_pulse(RomTypeContext& c) {
  const RomType& t = c.rom.current();
  print_fmt(c.con, sj(tr("\n+0～+4 : %s (+%d)")), t.title, int{t.add});
}

CommandResult set_add_pulse(RomTypeContext& c, const CommandInput& input) {
  return set_type_setting(c, input.text, c.rom.current().add, add_min, add_max, "the additional-pulse multiple");
}

CommandResult execute_command(ExecuteContext& c, const CommandInput& input) {
  // The line is run as typed (a line the console refused never is); one
  // with no form in the locale's encoding cannot be handed over.
  auto line = name_to_locale(input.text);
  if (!line) return CommandResult::none;
  // The socket is off whenever the prompt is shown; the reset makes sure of
  // it before another program has the machine.
  board_reset_all(c.board);
  c.con.dev.suspend();
  // A script's child gets a group of its own, so that an ending signal
  // passed on reaches all it started; at the keyboard it shares the
  // program's, which has the terminal.
  run_interpreter(c.interpreter, *line, c.con.dev.scripted() ? ChildGroup::own : ChildGroup::shared);
  c.con.dev.resume();
  return CommandResult::none;
}

CommandResult show_help(HelpContext& c, const CommandInput&) {
  put_text(c.con, "\n");
  for (const MenuCommand& row : c.menu) {
    put_text(c.con, "    ");
    int16_t column = static_cast<int16_t>(help_indent + print_command_title(c.con, row, TitleMode::describe, c.titles));
    for (; column < help_column; ++column) put_char(c.con, ' ');
    print_fmt(c.con, "%s\n", sj(tr(row.description)));
  }
  show_memory_size(c.con, c.buf);
  show_port_line(c.con, c.board);
  hint_after(c.hints, "zek types %s draws the %s in the socket, each pin named", c.type.name, c.type.title);
  return CommandResult::none;
}

}  // namespace zek
