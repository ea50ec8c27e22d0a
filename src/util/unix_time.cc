/*
 * Reads the system clock and truncates it to whole seconds since the Unix epoch.
 */
#include "util/unix_time.h"

#include <chrono>

namespace pallimo {

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace pallimo
