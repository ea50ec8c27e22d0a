// The wall clock as the feed store counts time: signed Unix seconds.
#pragma once

#include <cstdint>

namespace pallimo {

std::int64_t unix_now();

}  // namespace pallimo
