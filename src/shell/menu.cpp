#include "shell/menu.h"

#include <array>

#include "buffer/memory_commands.h"
#include "platform/console/text.h"
#include "shell/config.h"
#include "shell/zek.h"

namespace zek {

namespace {

constexpr std::array menu_rows = {
    MenuCommand{.text = "Quit (ret to MS-DOS)", .description = "MS-DOSに戻る", .handler = quit_program},
    MenuCommand{.text = "Byte swap", .description = "ﾒﾓﾘｰ H/L ﾊﾞｲﾄ交換", .handler = byte_swap},
    MenuCommand{.text = "Check memory", .description = "ﾒﾓﾘｰﾁｪｯｸ  a1～a2  a3 (Sum)", .handler = check_memory},
    MenuCommand{.text = "Dump memory :%06lX,%06lX", .description = "ﾒﾓﾘｰﾀﾞﾝﾌﾟ a1～a2", .handler = dump_memory},
    MenuCommand{.text = "Fill memory", .description = "ﾃﾞｰﾀｰﾌｨﾙ  a1～a2←d", .handler = fill_memory},
    MenuCommand{.text = "Move memory", .description = "ﾒﾓﾘｰ移動  a1～a2→a3", .handler = move_memory},
    MenuCommand{.text = "Set memory :%06lX", .description = "ﾃﾞｰﾀｰｾｯﾄ (｢.｣で終わる)", .handler = set_memory},
    MenuCommand{.text = "Put file  (name.typ start,end)", .description = "ﾌｧｲﾙ書き込み (ﾊﾞｲﾅﾘｰﾌｧｲﾙのみ)", .handler = put_file},
    MenuCommand{.text = "Read file (name.typ bias,ROM)", .description = "ﾌｧｲﾙ読み込み (ﾊﾞｲﾅﾘｰ,HEX,SR)", .handler = read_file},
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

void command_step(Zek& z) {
  print_fmt(z.con, "%s (%sv)=", z.rom.current().title, z.rom.current_vpp_text());
  int16_t code = static_cast<int16_t>(read_key(z.con));
  CommandResult result = result_none;
  if (code >= 0x21 && code <= 0x7E) {
    if (code >= 'a' && code <= 'z') code = static_cast<int16_t>(code - 'a' + 'A');
    put_char(z.con, static_cast<uint16_t>(code));
    result = result_bad;
    bool found = false;
    for (uint16_t i = 0; i < z.menu.size() && !found; ++i) {
      if (static_cast<unsigned char>(z.menu[i].text[0]) == code) {
        result = z.menu[i].handler(z, mode_run, i);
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
}

void command_loop(Zek& z) {
  for (;;) command_step(z);
}

}  // namespace zek
