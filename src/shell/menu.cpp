#include "shell/menu.h"

#include <array>
#include <csignal>

#include "shell/commands/file_commands.h"
#include "shell/commands/memory.h"
#include "shell/commands/quit.h"
#include "shell/commands/rom.h"
#include "shell/commands/setting_commands.h"
#include "shell/commands/test_mode_commands.h"
#include "shell/config.h"
#include "shell/hints.h"
#include "shell/startup.h"
#include "platform/console/text.h"
#include "platform/lang/language.h"
#include "platform/dos/exit.h"
#include "platform/machine/machine.h"
#include "shell/zek.h"

namespace zek {

namespace {

constexpr uint16_t key_ctrl_c = 0x03;
constexpr uint16_t key_ctrl_d = 0x04;
constexpr int exit_interrupted = 128 + SIGINT;  // as the interrupt signal ends it

Hints hints_of(Zek& z) { return Hints{.on = z.con.hints, .lines = z.shell.hints}; }

// The context each group of commands works on, from the program's state.
template <typename Context>
Context context_of(Zek& z);

template <>
MemoryContext context_of<MemoryContext>(Zek& z) {
  return MemoryContext{.con = z.con,
                       .buf = z.buf,
                       .state = z.memory,
                       .data_start = z.shell.data_start,
                       .data_end = z.shell.data_end,
                       .hints = hints_of(z)};
}

template <>
RomContext context_of<RomContext>(Zek& z) {
  return RomContext{.board = z.board,
                    .buf = z.buf,
                    .con = z.con,
                    .type = z.rom.current(),
                    .data_start = z.shell.data_start,
                    .data_end = z.shell.data_end,
                    .split_mode = z.shell.split_mode,
                    .state = z.rom_state,
                    .hints = hints_of(z)};
}

template <>
RomTypeContext context_of<RomTypeContext>(Zek& z) {
  return RomTypeContext{.con = z.con, .rom = z.rom, .menu = z.menu, .hints = hints_of(z)};
}

template <>
FileContext context_of<FileContext>(Zek& z) {
  return file_context(z);
}

template <>
ExecuteContext context_of<ExecuteContext>(Zek& z) {
  return ExecuteContext{.con = z.con, .board = z.board, .interpreter = z.shell.interpreter};
}

template <>
HelpContext context_of<HelpContext>(Zek& z) {
  return HelpContext{.con = z.con,
                     .menu = z.menu,
                     .titles = title_values(z),
                     .buf = z.buf,
                     .board = z.board,
                     .type = z.rom.current(),
                     .hints = hints_of(z)};
}

template <>
ConfigContext context_of<ConfigContext>(Zek& z) {
  return config_context(z);
}

template <>
TestContext context_of<TestContext>(Zek& z) {
  return TestContext{.board = z.board, .con = z.con, .state = z.test_mode};
}

// The context a handler or a prompt takes.
template <typename Context>
Context context_type(CommandResult (*)(Context&, const CommandInput&));
template <typename Context>
Context context_type(void (*)(Context&));

// A handler as a row of the table calls it: on the program, which it
// narrows to the context the command works on.
template <auto handler>
CommandResult narrowed(Zek& z, const CommandInput& input) {
  auto context = context_of<decltype(context_type(handler))>(z);
  return handler(context, input);
}

// A row's prompt, likewise.
template <auto prompt>
void narrowed_prompt(Zek& z) {
  auto context = context_of<decltype(context_type(prompt))>(z);
  prompt(context);
}

constexpr std::array menu_rows = {
    MenuCommand{.key = 'Q', .text = "Quit (ret to MS-DOS)", .handler = narrowed<quit_program>,
                .prompt = narrowed_prompt<show_quit_choices>, .description = N_("MS-DOSに戻る"),
                .parameters = Parameters::text_or_empty},
    MenuCommand{.key = 'B', .text = "Byte swap", .handler = narrowed<byte_swap>,
                .description = N_("ﾒﾓﾘｰ H/L ﾊﾞｲﾄ交換"), .parameters = Parameters::values, .usage = "B takes nothing, or a1,a2 with a1 below a2 (in the buffer 0-%lX)"},
    MenuCommand{.key = 'C', .text = "Check memory", .handler = narrowed<check_memory>,
                .description = N_("ﾒﾓﾘｰﾁｪｯｸ  a1～a2  a3 (Sum)"), .parameters = Parameters::values, .usage = "C takes a1,a2 (a sum) or a1,a2,a3 (a compare), a1 not above a2 (in the buffer 0-%lX)"},
    MenuCommand{.key = 'D', .text = "Dump memory :%06lX,%06lX", .handler = narrowed<dump_memory>,
                .description = N_("ﾒﾓﾘｰﾀﾞﾝﾌﾟ a1～a2"), .title = TitleFields::dump_range, .parameters = Parameters::values, .usage = "D takes a1,a2, a1 alone, or nothing (in the buffer 0-%lX)"},
    MenuCommand{.key = 'F', .text = "Fill memory", .handler = narrowed<fill_memory>,
                .description = N_("ﾃﾞｰﾀｰﾌｨﾙ  a1～a2←d"), .parameters = Parameters::values, .usage = "F takes a1,a2,d or a1,a2,d,step, a1 not above a2, or nothing (in the buffer 0-%lX)"},
    MenuCommand{.key = 'M', .text = "Move memory", .handler = narrowed<move_memory>,
                .description = N_("ﾒﾓﾘｰ移動  a1～a2→a3"), .parameters = Parameters::values, .usage = "M takes a1,a2,a3, a1 not above a2 (in the buffer 0-%lX)"},
    MenuCommand{.key = 'S', .text = "Set memory :%06lX", .handler = narrowed<set_memory>,
                .description = N_("ﾃﾞｰﾀｰｾｯﾄ (｢.｣で終わる)"),
                .title = TitleFields::set_address, .parameters = Parameters::values, .usage = "S takes the address to edit from (in the buffer 0-%lX)"},
    MenuCommand{.key = 'P', .text = "Put file  (name.typ start,end)", .handler = narrowed<put_file>,
                .description = N_("ﾌｧｲﾙ書き込み (ﾊﾞｲﾅﾘｰﾌｧｲﾙのみ)"), .parameters = Parameters::text, .usage = "P takes a name, then start,end in order (in the buffer 0-%lX)"},
    MenuCommand{.key = 'R', .text = "Read file (name.typ bias,ROM)", .handler = narrowed<read_file>,
                .description = N_("ﾌｧｲﾙ読み込み (ﾊﾞｲﾅﾘｰ,HEX,SR)"), .parameters = Parameters::text, .usage = "R takes a name, then an offset and a short type name (in the buffer 0-%lX)"},
    MenuCommand{.key = 'Y', .text = "Y-copy ROM :%06lX,%06lX", .handler = narrowed<copy_rom>,
                .description = N_("ROMﾃﾞｰﾀ読み出し (/0 偶数ｱﾄﾞﾚｽ)"),
                .title = TitleFields::data_range, .parameters = Parameters::values},
    MenuCommand{.key = 'W', .text = "Write ROM :%06lX,%06lX", .handler = narrowed<write_rom>,
                .description = N_("ROMﾃﾞｰﾀ書き込み (/1 奇数ｱﾄﾞﾚｽ)"),
                .title = TitleFields::data_range, .parameters = Parameters::values},
    MenuCommand{.key = 'V', .text = "Verify ROM :%06lX,%06lX", .handler = narrowed<verify_rom>,
                .description = N_("ROMﾍﾞﾘﾌｧｲ"), .title = TitleFields::data_range, .parameters = Parameters::values},
    MenuCommand{.key = 'Z', .text = "Z-check ROM", .handler = narrowed<check_rom>, .description = N_("ROM消去ﾁｪｯｸ"),
                .parameters = Parameters::text_or_empty},
    MenuCommand{.key = 'X', .text = "X-change ROM type (32...801)", .handler = narrowed<change_rom_type>,
                .prompt = narrowed_prompt<show_rom_types>, .description = N_("ROMﾀｲﾌﾟ変更 (ｽﾍﾟｰｽｷｰでも可能)"),
                .parameters = Parameters::text},
    MenuCommand{.key = 'T', .text = "T-PGM pulse width", .handler = narrowed<set_pulse_width>,
                .prompt = narrowed_prompt<show_pulse_width>, .description = N_("ﾗｲﾄﾊﾟﾙｽ幅(μS) (ROMﾀｲﾌﾟごと)"),
                .parameters = Parameters::text},
    MenuCommand{.key = 'A', .text = "A-PGM add pulse", .handler = narrowed<set_add_pulse>,
                .prompt = narrowed_prompt<show_add_pulse>, .description = N_("追加書き込みﾊﾟﾙｽ倍数"),
                .parameters = Parameters::text},
    MenuCommand{.key = '!', .text = N_("!-execute ｢command｣"), .handler = narrowed<execute_command>,
                .description = N_("MS-DOS ｢COMMAND.COM｣の実行"), .parameters = Parameters::text_or_empty},
    MenuCommand{.key = '*', .text = "*-hardware test", .handler = narrowed<hardware_test>, .description = N_("基板のﾃｽﾄ,調整")},
    MenuCommand{.key = '?', .text = "?-Help", .handler = narrowed<show_help>, .description = N_("この表示")},
};

static_assert(keys_consistent<MenuCommand>(menu_rows), "every title starts with its key, and each key selects one row");

const char* result_message(CommandResult r) {
  switch (r) {
    case CommandResult::none: return nullptr;
    case CommandResult::ok: return "# OK.\a\n";
    case CommandResult::ng: return "# NG. ????\a\n";
    case CommandResult::stopped: return "--- break.\n";
    case CommandResult::bad: return "????\n";
  }
  return nullptr;
}

}  // namespace

std::span<const MenuCommand> menu_table() { return menu_rows; }

TitleValues title_values(const Zek& z) {
  return TitleValues{.dump_start = z.memory.dump_start,
                     .dump_end = z.memory.dump_end,
                     .set_address = z.memory.set_address,
                     .data_start = z.shell.data_start,
                     .data_end = z.shell.data_end};
}

CommandResult run_command(Zek& z, uint16_t index) {
  const MenuCommand& row = z.menu[index];
  print_command_title(z.con, row, TitleMode::run, title_values(z));
  if (row.prompt != nullptr) row.prompt(z);
  CommandInput input;
  switch (row.parameters) {
    case Parameters::none:
      break;
    case Parameters::values:
      input.status = prompt_values(z.con, input.values);
      if (input.status == ArgsStatus::cancel) return CommandResult::none;
      if (input.status == ArgsStatus::malformed) {
        hint_after(hints_of(z), "\"%s\" is not hexadecimal numbers (# before a decimal one), separated by commas",
                   z.con.line_buffer);
        return CommandResult::bad;
      }
      break;
    case Parameters::text:
    case Parameters::text_or_empty: {
      EditedLine line = input_line(z.con);
      if (line.end == LineEnd::refused) return CommandResult::bad;
      if (line.end == LineEnd::cancelled) return CommandResult::none;
      if (line.length == 0 && row.parameters == Parameters::text) return CommandResult::none;
      input.text = std::string_view(z.con.line_buffer, static_cast<size_t>(line.length));
      break;
    }
  }
  return row.handler(z, input);
}

CommandResult command_step(Zek& z) {
  print_fmt(z.con, "%s (%sv)=", z.rom.current().title, z.rom.current_vpp_text());
  if (z.board.machine != nullptr) z.board.machine->command_wait();
  uint16_t code = read_key(z.con);
  CommandResult result = CommandResult::none;
  // In the terminal's raw mode neither reaches the program as a signal: at
  // the prompt Ctrl-D ends it as the end of the input does, Ctrl-C as an
  // interrupt does, both through the exit path.
  if (code == key_ctrl_d) {
    put_text(z.con, "\n");
    program_exit(exit_done);
  }
  if (code == key_ctrl_c) {
    put_text(z.con, "\n");
    program_exit(exit_interrupted);
  }
  if (code >= 0x21 && code <= 0x7E) {
    if (code >= 'a' && code <= 'z') code = static_cast<uint16_t>(code - 'a' + 'A');
    put_char(z.con, code);
    if (const MenuCommand* row = find_row(z.menu, code)) {
      result = run_command(z, static_cast<uint16_t>(row - z.menu.data()));
      if (result == CommandResult::bad && z.shell.hints.empty() && row->usage != nullptr)
        hint_after(hints_of(z), row->usage, static_cast<unsigned long>(z.buf.buffer_size() - 1));
    } else {
      result = CommandResult::bad;
      put_text(z.con, "\n");
      hint_after(hints_of(z), "%c is no command: ? lists them", static_cast<char>(code));
    }
  } else if (code == 0x20 && z.con.dev.scripted()) {
    // In a script a stray space (an indented line, a typo) would change the
    // type the next W programs: it selects nothing there. Scripts choose a
    // type with X or the type argument.
    put_char(z.con, code);
    put_text(z.con, "\n");
    result = CommandResult::bad;
    hint_after(hints_of(z), "in a script a space selects no type: X or the type argument does");
  } else if (code == 0x20) {
    z.rom.current_rom_type = static_cast<uint16_t>((z.rom.current_rom_type + 1) % rom_type_count);
    put_text(z.con, "\n");
  } else {
    put_text(z.con, "\n");
  }
  if (const char* message = result_message(result)) put_text(z.con, message);
  for (const std::string& line : z.shell.hints) print_hint(z.con, "%s", line.c_str());
  z.shell.hints.clear();
  return result;
}

void command_loop(Zek& z) {
  bool failed = false;
  // A script stops at its first failure: the keys after it were written for
  // a chip that the failed command did not leave as they expect.
  const bool stop_at_failure = z.con.dev.scripted() && !z.shell.keep_going;
  try {
    for (;;) {
      const uint32_t errors = z.con.error_lines;
      const bool this_failed = is_failure(command_step(z)) || z.con.error_lines != errors;
      failed = failed || this_failed;
      if (this_failed && stop_at_failure) program_exit(exit_commands_failed);
    }
  } catch (const ProgramExit& e) {
    // A script learns from the exit status whether every command went well.
    if (e.code == 0 && failed && z.con.dev.scripted()) program_exit(exit_commands_failed);
    throw;
  }
}

}  // namespace zek
