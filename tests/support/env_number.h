// The size of a randomised test, from the environment: a soak by hand sets
// it larger than the default CI runs.
#pragma once

#include <cstdlib>

namespace zek::test {

// The number the variable holds, or the fallback when it is unset or empty.
inline int env_number(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::atoi(v) : fallback;
}

}  // namespace zek::test
