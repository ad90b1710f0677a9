// The text of a system error number in plain English, whatever the locale,
// for the lines that say why a file or a port could not be used.
#pragma once

namespace zek {

const char* errno_text(int error);

}  // namespace zek
