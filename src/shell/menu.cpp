#include "shell/menu.h"

#include <array>

#include "shell/commands/files.h"
#include "shell/commands/memory.h"
#include "shell/commands/quit.h"
#include "shell/commands/rom.h"
#include "shell/commands/settings.h"
#include "shell/commands/test_mode.h"
#include "platform/console/text.h"
#include "platform/dos/exit.h"
#include "platform/machine/machine.h"
#include "shell/zek.h"

namespace zek {

namespace {

constexpr std::array menu_rows = {
    MenuCommand{.text = "Quit (ret to MS-DOS)", .description = "MS-DOSに戻る", .title = TitleFields::none,
                .parameters = Parameters::none, .handler = quit_program},
    MenuCommand{.text = "Byte swap", .description = "ﾒﾓﾘｰ H/L ﾊﾞｲﾄ交換", .title = TitleFields::none,
                .parameters = Parameters::values, .handler = byte_swap},
    MenuCommand{.text = "Check memory", .description = "ﾒﾓﾘｰﾁｪｯｸ  a1～a2  a3 (Sum)", .title = TitleFields::none,
                .parameters = Parameters::values, .handler = check_memory},
    MenuCommand{.text = "Dump memory :%06lX,%06lX", .description = "ﾒﾓﾘｰﾀﾞﾝﾌﾟ a1～a2", .title = TitleFields::dump_range,
                .parameters = Parameters::values, .handler = dump_memory},
    MenuCommand{.text = "Fill memory", .description = "ﾃﾞｰﾀｰﾌｨﾙ  a1～a2←d", .title = TitleFields::none,
                .parameters = Parameters::values, .handler = fill_memory},
    MenuCommand{.text = "Move memory", .description = "ﾒﾓﾘｰ移動  a1～a2→a3", .title = TitleFields::none,
                .parameters = Parameters::values, .handler = move_memory},
    MenuCommand{.text = "Set memory :%06lX", .description = "ﾃﾞｰﾀｰｾｯﾄ (｢.｣で終わる)", .title = TitleFields::set_address,
                .parameters = Parameters::values, .handler = set_memory},
    MenuCommand{.text = "Put file  (name.typ start,end)", .description = "ﾌｧｲﾙ書き込み (ﾊﾞｲﾅﾘｰﾌｧｲﾙのみ)",
                .title = TitleFields::none, .parameters = Parameters::text, .handler = put_file},
    MenuCommand{.text = "Read file (name.typ bias,ROM)", .description = "ﾌｧｲﾙ読み込み (ﾊﾞｲﾅﾘｰ,HEX,SR)",
                .title = TitleFields::none, .parameters = Parameters::text, .handler = read_file},
    MenuCommand{.text = "Y-copy ROM :%06lX,%06lX", .description = "ROMﾃﾞｰﾀ読み出し (/0 偶数ｱﾄﾞﾚｽ)",
                .title = TitleFields::data_range, .parameters = Parameters::values, .handler = copy_rom},
    MenuCommand{.text = "Write ROM :%06lX,%06lX", .description = "ROMﾃﾞｰﾀ書き込み (/1 奇数ｱﾄﾞﾚｽ)",
                .title = TitleFields::data_range, .parameters = Parameters::values, .handler = write_rom},
    MenuCommand{.text = "Verify ROM :%06lX,%06lX", .description = "ROMﾍﾞﾘﾌｧｲ", .title = TitleFields::data_range,
                .parameters = Parameters::values, .handler = verify_rom},
    MenuCommand{.text = "Z-check ROM", .description = "ROM消去ﾁｪｯｸ", .title = TitleFields::none,
                .parameters = Parameters::none, .handler = check_rom},
    MenuCommand{.text = "X-change ROM type (32...801)", .description = "ROMﾀｲﾌﾟ変更 (ｽﾍﾟｰｽｷｰでも可能)",
                .title = TitleFields::none, .parameters = Parameters::none, .handler = change_rom_type},
    MenuCommand{.text = "T-PGM pulse width", .description = "ﾗｲﾄﾊﾟﾙｽ幅(μS) (ROMﾀｲﾌﾟごと)", .title = TitleFields::none,
                .parameters = Parameters::none, .handler = set_pulse_width},
    MenuCommand{.text = "A-PGM add pulse", .description = "追加書き込みﾊﾟﾙｽ倍数", .title = TitleFields::none,
                .parameters = Parameters::none, .handler = set_add_pulse},
    MenuCommand{.text = "!-execute ｢command｣", .description = "MS-DOS ｢COMMAND.COM｣の実行", .title = TitleFields::none,
                .parameters = Parameters::none, .handler = execute_command},
    MenuCommand{.text = "*-hardware test", .description = "基板のﾃｽﾄ,調整", .title = TitleFields::none,
                .parameters = Parameters::none, .handler = hardware_test},
    MenuCommand{.text = "?-Help", .description = "この表示", .title = TitleFields::none, .parameters = Parameters::none,
                .handler = show_help},
};

const char* result_message(CommandResult r) {
  switch (r) {
    case result_ok: return "# OK.\a\n";
    case result_ng: return "# NG. ????\a\n";
    case result_break: return "--- break.\n";
    case result_bad: return "????\n";
    default: return nullptr;
  }
}

}  // namespace

std::span<const MenuCommand> menu_table() { return menu_rows; }

int16_t print_command_title(Zek& z, uint16_t mode, uint16_t index) {
  const MenuCommand& row = z.menu[index];
  // The key is ASCII, so the title from its second character starts one byte on.
  const char* text = sj(row.text);
  const char* format = mode == mode_describe ? text : text + 1;
  auto address = [](uint32_t a) { return static_cast<unsigned long>(a); };
  switch (row.title) {
    case TitleFields::none:
      return print_fmt(z.con, "%s", format);
    case TitleFields::dump_range:
      return print_fmt(z.con, format, address(z.memory.dump_start), address(z.memory.dump_end));
    case TitleFields::set_address:
      return print_fmt(z.con, format, address(z.memory.set_address));
    case TitleFields::data_range:
      return print_fmt(z.con, format, address(z.shell.data_start), address(z.shell.data_end));
  }
  return 0;
}

CommandResult run_command(Zek& z, uint16_t index) {
  const MenuCommand& row = z.menu[index];
  print_command_title(z, mode_run, index);
  int16_t line = 0;
  switch (row.parameters) {
    case Parameters::none:
      break;
    case Parameters::values:
      line = prompt_values(z.con, z.shell);
      if (line == args_cancel) return result_none;
      if (line == args_malformed) return result_bad;
      break;
    case Parameters::text:
      line = input_line(z.con);
      if (line <= 0) return result_none;
      break;
  }
  return row.handler(z, line);
}

CommandResult command_step(Zek& z) {
  print_fmt(z.con, "%s (%sv)=", z.rom.current().title, z.rom.current_vpp_text());
  if (z.board.machine != nullptr) z.board.machine->command_wait();
  int16_t code = static_cast<int16_t>(read_key(z.con));
  CommandResult result = result_none;
  if (code >= 0x21 && code <= 0x7E) {
    if (code >= 'a' && code <= 'z') code = static_cast<int16_t>(code - 'a' + 'A');
    put_char(z.con, static_cast<uint16_t>(code));
    result = result_bad;
    bool found = false;
    for (uint16_t i = 0; i < z.menu.size() && !found; ++i) {
      if (static_cast<unsigned char>(z.menu[i].text[0]) == code) {
        result = run_command(z, i);
        found = true;
      }
    }
    if (!found) put_text(z.con, "\n");
  } else if (code == 0x20) {
    z.rom.current_rom_type = static_cast<uint16_t>((z.rom.current_rom_type + 1) % rom_type_count);
    put_text(z.con, "\n");
  } else {
    put_text(z.con, "\n");
  }
  if (const char* message = result_message(result)) put_text(z.con, message);
  return result;
}

void command_loop(Zek& z) {
  bool failed = false;
  try {
    for (;;) {
      CommandResult r = command_step(z);
      failed = failed || r == result_ng || r == result_break || r == result_bad;
    }
  } catch (const ProgramExit& e) {
    // A script learns from the exit status whether every command went well.
    if (e.code == 0 && failed && z.con.dev.scripted()) program_exit(exit_commands_failed);
    throw;
  }
}

}  // namespace zek
