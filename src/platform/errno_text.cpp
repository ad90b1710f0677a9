/*
 * Gives the system's description of an error number, never null.
 */
#include "platform/errno_text.h"

#include <cstring>

namespace zek {

const char* errno_text(int error) {
  const char* text = strerrordesc_np(error);
  return text ? text : "unknown error";
}

}  // namespace zek
