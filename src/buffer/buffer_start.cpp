/*
 * Sets up the buffer at start: settings are parsed first, then main memory and optional EMS are
 * taken and their sizes added and shown.
 */
#include "buffer/buffer_start.h"

#include <cstdlib>
#include <string>

#include "buffer/store.h"
#include "platform/console/text.h"
#include "shell/zek.h"

namespace zek {

void buf_start_up(Zek& z) {
  // Settings that ZEK_DOS does not name keep what the program object holds.
  if (const char* settings = std::getenv("ZEK_DOS"); settings != nullptr && *settings != '\0') {
    std::string error;
    if (!dos_config_parse(settings, z.dos.config, error)) {
      print_line(z.con, ("Err:" + error).c_str());
      program_exit(1);
    }
  }
  buf_alloc_main(z.buf);
  // A failed EMS set-up only prints a warning; start-up goes on.
  if (z.shell.ems_units != 0 && buf_init_ems(z.buf, z.shell.ems_units, z.exits) != 0)
    print_line(z.con, sj("Err:EMSﾒﾓﾘが使えません｡"));
  z.buf.buffer_size = z.buf.main_size + z.buf.ems_size;
  buf_print_size(z.buf);
}

}  // namespace zek
