/*
 * Writes menu titles and command outcomes to the console.
 */
#include "shell/title.h"

#include "shell/zek.h"

namespace zek {

int16_t print_title(Zek& z, uint16_t mode, uint16_t index) {
  const char* text = z.menu[index].text;
  // Skipping the key needs a non-empty title; "%s" keeps any percent sign in it literal.
  return print_fmt(z.con, "%s", mode == mode_describe ? text : text + 1);
}

void report_ok_error(Zek& z, int result) { put_text(z.con, result == 0 ? " --- OK.\n" : " --- Error.\n"); }

}  // namespace zek
