// The line editor and the parameter parser behind it, on arbitrary keys:
// every line the editor gives back fits its buffer and ends where its
// length says, nothing is written past it (the console's next buffer keeps
// its contents), and the line parses the same way every time.
#include <cstring>
#include <string>

#include "platform/console/console.h"
#include "platform/console/console_device.h"
#include "platform/console/values.h"
#include "platform/dos/exit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zek::ScriptDevice device(std::string(reinterpret_cast<const char*>(data), size));
  zek::Console con(device);
  // The editor writes only line_buffer; the buffer after it in the console
  // is a guard a line running over would overwrite (inside one object, so
  // AddressSanitizer alone would not see it).
  std::memset(con.print_buffer, 0x5A, sizeof con.print_buffer);
  try {
    for (;;) {
      zek::ArgValues a;
      a.arg_mask = 0xFFFF;  // the prompt starts a line afresh
      zek::ArgsStatus result = zek::prompt_values(con, a);
      const size_t length = strnlen(con.line_buffer, sizeof con.line_buffer);
      if (length >= sizeof con.line_buffer || length > 159) __builtin_trap();
      for (char c : con.print_buffer)
        if (c != 0x5A) __builtin_trap();
      if (a.arg_mask > 0xFF) __builtin_trap();
      switch (result) {
        case zek::ArgsStatus::cancel:
          if (length != 0) __builtin_trap();
          break;
        case zek::ArgsStatus::none:
        case zek::ArgsStatus::given:
        case zek::ArgsStatus::malformed: {
          if (result == zek::ArgsStatus::given && a.arg_mask == 0) __builtin_trap();
          zek::ArgValues again;
          zek::ArgsStatus second = zek::parse_values(again, con.line_buffer);
          if (length == 0 ? second != zek::ArgsStatus::none : second != result) __builtin_trap();
          if (result == zek::ArgsStatus::given) {
            if (again.arg_mask != a.arg_mask || again.arg_suffix != a.arg_suffix) __builtin_trap();
            for (int i = 0; i < 8; ++i)
              if (((a.arg_mask >> i) & 1) != 0 && again.arg_values[i] != a.arg_values[i]) __builtin_trap();
          }
          break;
        }
        default:
          __builtin_trap();
      }
    }
  } catch (const zek::ProgramExit& e) {
    // The keys end inside the line the editor is taking: the end of the
    // input there ends the program as a line cut off.
    if (e.code != zek::exit_line_cut_off) __builtin_trap();
  }
  return 0;
}
