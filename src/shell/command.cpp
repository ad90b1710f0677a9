/*
 * Prints a menu row's title, using its translated text as the print format and supplying the
 * addresses its fields show.
 */
#include "shell/command.h"

#include "platform/console/console.h"
#include "platform/console/text.h"
#include "platform/lang/language.h"

namespace zek {

int16_t print_command_title(Console& con, const MenuCommand& row, TitleMode mode, const TitleValues& values) {
  // The key is ASCII, so the title from its second character starts one byte on.
  const char* text = sj(tr(row.text));
  const char* format = mode == TitleMode::describe ? text : text + 1;
  auto address = [](uint32_t a) { return static_cast<unsigned long>(a); };
  // The addresses passed must match the fields of the row's format in number and order, in each
  // language.
  switch (row.title) {
    case TitleFields::none:
      // Goes through %s, so a percent sign in a title without fields prints literally.
      return print_fmt(con, "%s", format);
    case TitleFields::dump_range:
      return print_fmt(con, format, address(values.dump_start), address(values.dump_end));
    case TitleFields::set_address:
      return print_fmt(con, format, address(values.set_address));
    case TitleFields::data_range:
      return print_fmt(con, format, address(values.data_start), address(values.data_end));
  }
  return 0;
}

}  // namespace zek
