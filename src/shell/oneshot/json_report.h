// The one-shot commands' --json report: one object whose field names are the
// same in every language, for scripts. Every field is added in json_report.
#pragma once

#include <string>

#include "shell/oneshot/shot_result.h"

namespace zek {

// The object, as one line of text (UTF-8; a path's bytes that are not UTF-8
// shown as U+FFFD, with the exact bytes beside it in hexadecimal).
std::string json_report(const ShotResult& result);

}  // namespace zek
