/*
 * Runs the dialogue at the prompt. command_loop repeats command_step, which reads a key, looks up
 * its row in z.menu and hands it to run_command for the title, the parameter line and the handler.
 * Handlers see a narrow context built from the Zek object, not the object itself. Hints gather in
 * z.shell.hints during a step and are printed and cleared at its end. The loop is left by an
 * exception, and command_loop's catch settles a script's exit status on the way out.
 */
#include "shell/menu.h"

#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <string>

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
#include "platform/console/wrap.h"
#include "platform/lang/language.h"
#include "platform/dos/exit.h"
#include "platform/machine/machine.h"
#include "shell/zek.h"

namespace zek {

namespace {

constexpr uint16_t key_ctrl_c = 0x03;
constexpr uint16_t key_ctrl_d = 0x04;
// With SIGINT as 2 this is 130, inside the range that main turns back into a raised signal.
constexpr int exit_interrupted = 128 + SIGINT;  // as the interrupt signal ends it

// The switch is read at the time of the call, but lines refers to the one list in z.shell, so
// hints given through different contexts land together in order.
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
  // The type is looked up each time a context is built, so a W after an X works on the newly
  // chosen type.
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
// The overload for prompts, which take no input. Neither overload needs a body, as they are named
// only inside decltype to deduce Context from a function's signature.
template <typename Context>
Context context_type(void (*)(Context&));

// A handler as a row of the table calls it: on the program, which it
// narrows to the context the command works on.
template <auto handler>
CommandResult narrowed(Zek& z, const CommandInput& input) {
  // The context is a local that ends with the call, so a handler must not keep a reference to it.
  // A handler whose context type has no context_of specialization above would not link.
  auto context = context_of<decltype(context_type(handler))>(z);
  return handler(context, input);
}

// A row's prompt, likewise.
template <auto prompt>
void narrowed_prompt(Zek& z) {
  auto context = context_of<decltype(context_type(prompt))>(z);
  prompt(context);
}

// A usage text is a printf format that command_step fills with one unsigned long, the last buffer
// offset, so it may hold a single %lX and no other conversion. The conversions in a title go with
// its TitleFields: two for a range, one for set_address. The compiler checks neither, since the
// formats reach the printing code as variables.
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

// The code point of a character as typed in UTF-8, or -1 for bytes that are
// no character.
long code_point_of(const char* typed) {
  // For the bytes C3 A9 the length is 2, the mask 0x7F >> 2 is 0x1F and leaves 3, and 3 << 6 |
  // 0x29 gives 0xE9. The unsigned view keeps bytes above 0x7F from turning negative.
  const auto* b = reinterpret_cast<const unsigned char*>(typed);
  const size_t length = utf8_length(b[0]);
  // What utf8_length counts as one byte gives -1, so this function is of use for multi-byte
  // characters alone.
  if (length == 1) return -1;
  long cp = b[0] & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    // A continuation byte has the form 10xxxxxx. The terminating zero fails this test too, so a
    // character cut short is not read past its end.
    if ((b[i] & 0xC0) != 0x80) return -1;
    cp = cp << 6 | (b[i] & 0x3F);
  }
  // Bytes left over after the first character also make the text no single character.
  return b[length] == 0 ? cp : -1;
}

// Why a line lost a character: the editor refused it, as the console's
// character set has no form for it.
void hint_refused_character(Zek& z) {
  // An empty key means nothing was refused; command_step empties it before each command, so an old
  // refusal is not reported again.
  if (z.con.refused_key[0] == '\0') return;
  const long cp = code_point_of(z.con.refused_key);
  if (cp < 0)
    hint_after(hints_of(z), "the line was refused: a byte typed is no UTF-8 character");
  else
    hint_after(hints_of(z), "U+%04lX has no form in the console's character set (CP932): no name or line can hold it",
               cp);
}

// The traps a command line can spring that its result line does not show.
void hint_traps(Zek& z, const MenuCommand& row, const CommandInput& input) {
  // This runs after the handler, so the range is seen as the command left it. With no argument
  // typed, both ends at 0 and no range loaded, the command covered offset 0 alone, because the end
  // is inclusive.
  const bool range_command = row.key == 'Y' || row.key == 'V' || row.key == 'W';
  if (range_command && input.status == ArgsStatus::none && z.shell.data_start == 0 && z.shell.data_end == 0 &&
      !z.shell.range_loaded)
    hint_after(hints_of(z), "000000,000000 is one byte: Y0, V0 and W0 cover the whole chip");
  if (row.key == 'P' && input.text.find('/') != std::string_view::npos) {
    // A suffix after the name (a path's slashes are part of the name).
    const size_t name_start = input.text.find_first_not_of(" ,");
    // For "a/b.bin /1" the name ends at index 7 and the slash at 8 brings the hint; for "a/b.bin"
    // no separator follows the name, so its own slash brings none. A line of separators alone is
    // searched from 0.
    const size_t name_end = input.text.find_first_of(" ,", name_start == std::string_view::npos ? 0 : name_start);
    if (name_end != std::string_view::npos && input.text.find('/', name_end) != std::string_view::npos)
      hint_after(hints_of(z), "P saves the whole range; the suffix is read by Y, V and W");
  }
}

// The closing line for a result, or null where the command ends without one, as after a cancelled
// line.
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
  // The index is not checked: it must lie inside z.menu, which command_step ensures by deriving it
  // from a row it found there.
  const MenuCommand& row = z.menu[index];
  print_command_title(z.con, row, TitleMode::run, title_values(z));
  if (row.prompt != nullptr) row.prompt(z);
  CommandInput input;
  switch (row.parameters) {
    case Parameters::none:
      break;
    case Parameters::values:
      input.status = prompt_values(z.con, input.values);
      // Added before any return below, so that the message about a stopped script can quote the
      // whole line even when it was malformed.
      z.shell.command_typed += z.con.line_buffer;
      // A cancelled line ends the command before its handler runs and prints no closing message.
      if (input.status == ArgsStatus::cancel) return CommandResult::none;
      hint_refused_character(z);
      if (input.status == ArgsStatus::malformed) {
        // A refused character has already been explained, and a second hint about number syntax
        // would mislead. The result is bad either way.
        if (!z.shell.hints.empty()) return CommandResult::bad;
        hint_after(hints_of(z), "\"%s\" is not hexadecimal numbers (# before a decimal one), separated by commas",
                   z.con.line_buffer);
        return CommandResult::bad;
      }
      break;
    case Parameters::text:
    case Parameters::text_or_empty: {
      EditedLine line = input_line(z.con);
      z.shell.command_typed += z.con.line_buffer;
      hint_refused_character(z);
      // A refused line counts as bad and can stop a script, while a cancelled one ends quietly.
      // Neither reaches the handler.
      if (line.end == LineEnd::refused) return CommandResult::bad;
      if (line.end == LineEnd::cancelled) return CommandResult::none;
      // An empty line backs out of a text command; a text_or_empty row goes on, and its handler
      // receives empty text.
      if (line.length == 0 && row.parameters == Parameters::text) return CommandResult::none;
      // This is a view into the console's line buffer, not a copy, so it holds only as long as the
      // buffer keeps this line.
      input.text = std::string_view(z.con.line_buffer, static_cast<size_t>(line.length));
      break;
    }
  }
  const CommandResult result = row.handler(z, input);
  // Called last so that these general hints follow the ones the handler gave.
  hint_traps(z, row, input);
  return result;
}

CommandResult command_step(Zek& z) {
  print_fmt(z.con, "%s (%sv)=", z.rom.current().title, z.rom.current_vpp_text());
  if (z.board.machine != nullptr) z.board.machine->command_wait();
  z.shell.command_line = 1 + z.con.line_ends_read;
  // The typed text, the Ctrl-C flag and the refused key belong to one command. They are reset
  // before the first read, because the code below looks at them once the command is over.
  z.shell.command_typed.clear();
  z.con.ctrl_c_in_line = false;
  z.con.refused_key[0] = '\0';
  uint16_t code = read_key(z.con);
  CommandResult result = CommandResult::none;
  // In the terminal's raw mode neither reaches the program as a signal: at
  // the prompt Ctrl-D ends it as the end of the input does, Ctrl-C as an
  // interrupt does, both through the exit path.
  if (code == key_ctrl_d) {
    put_text(z.con, "\n");
    // In a script this 0 is not final: command_loop replaces it when an earlier command failed.
    program_exit(exit_done);
  }
  if (code == key_ctrl_c) {
    put_text(z.con, "\n");
    program_exit(exit_interrupted);
  }
  if (code >= 0x21 && code <= 0x7E) {
    // Keys in the table are upper case, so 'w' (0x77) becomes 'W' (0x57) before the look-up, the
    // echo and the recorded text.
    if (code >= 'a' && code <= 'z') code = static_cast<uint16_t>(code - 'a' + 'A');
    put_char(z.con, code);
    z.shell.command_typed += static_cast<char>(code);
    if (const MenuCommand* row = find_row(z.menu, code)) {
      // The row lies within z.menu, so the pointer difference is its index.
      result = run_command(z, static_cast<uint16_t>(row - z.menu.data()));
      // The general usage line is a fallback for when nothing more exact was said. Its number is
      // the highest valid offset: a buffer of 0x10000 bytes shows FFFF.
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
    // Words stand in for the key here, as a bare space would be invisible in the message that says
    // where the script stopped.
    z.shell.command_typed = "a space";
    hint_after(hints_of(z), "in a script a space selects no type: X or the type argument does");
  } else if (code == 0x20) {
    // The remainder wraps from the last type back to the first. The result stays none, so no
    // closing message follows.
    z.rom.current_rom_type = static_cast<uint16_t>((z.rom.current_rom_type + 1) % rom_type_count);
    put_text(z.con, "\n");
  } else {
    // Other codes, such as a bare Enter or a control key, only end the line. The result stays
    // none, so a blank line in a script is no failure.
    put_text(z.con, "\n");
  }
  if (const char* message = result_message(result)) put_text(z.con, message);
  // Ignored in a parameter line, as the system defines it; said once the line has ended.
  if (z.con.ctrl_c_in_line) hint_after(hints_of(z), "ESC cancels the line; Ctrl-C at the prompt ends zek");
  // Each hint goes through "%s" because it is finished text: a percent sign in it, perhaps from a
  // typed name, must not be read as a conversion.
  for (const std::string& line : z.shell.hints) print_hint(z.con, "%s", line.c_str());
  // The next command must start with an empty list, since run_command and the usage hint above
  // take a non-empty one to mean that the reason was already given.
  z.shell.hints.clear();
  return result;
}

namespace {

// The command under way, as the script typed it, in the locale's encoding.
std::string typed_command(const Zek& z) {
  // Text the locale cannot express is shown unconverted, so the message still appears.
  return name_to_locale(z.shell.command_typed).value_or(z.shell.command_typed);
}

// A script's log ends at the lines of the command that stopped it: one line
// on standard error says where and why the rest did not run.
void say_on_standard_error(Zek& z, const std::string& line) {
  // Flushed first so that the console output already written comes before this line when both
  // streams go to the same place.
  z.con.dev.flush();
  std::fputs(wrapped_for(STDERR_FILENO, line).c_str(), stderr);
}

void say_where_the_script_stopped(Zek& z) {
  say_on_standard_error(z, "zek: stopped at line " + std::to_string(z.shell.command_line) + ", " + typed_command(z) +
                               ", its first failure; the lines after it were not run (-k runs on)");
}

void say_the_line_was_cut_off(Zek& z) {
  // run_command records the line only after the read returns. When the input ends inside it, that
  // step is skipped, so the partial text is added here.
  z.shell.command_typed += z.con.line_buffer;  // what the line held when the input ended
  say_on_standard_error(z, "zek: the input ended inside line " + std::to_string(z.shell.command_line) + ", " +
                               typed_command(z) + ": that line was not run");
}

}  // namespace

void command_loop(Zek& z) {
  bool failed = false;
  // A script stops at its first failure: the keys after it were written for
  // a chip that the failed command did not leave as they expect.
  const bool stop_at_failure = z.con.dev.scripted() && !z.shell.keep_going;
  try {
    for (;;) {
      const uint32_t errors = z.con.error_lines;
      // The step must run before the counter is compared, and || keeps that order. The comparison
      // catches a command that showed an error line yet returned a result that is no failure.
      const bool this_failed = is_failure(command_step(z)) || z.con.error_lines != errors;
      failed = failed || this_failed;
      if (this_failed && stop_at_failure) {
        say_where_the_script_stopped(z);
        // This exit passes through the catch below as well; its code is not 0, so it is thrown on
        // unchanged.
        program_exit(exit_commands_failed);
      }
    }
  } catch (const ProgramExit& e) {
    if (z.con.line_cut_off && z.con.dev.scripted()) say_the_line_was_cut_off(z);
    // A script learns from the exit status whether every command went well.
    if (e.code == 0 && failed && z.con.dev.scripted()) program_exit(exit_commands_failed);
    throw;
  }
}

}  // namespace zek
