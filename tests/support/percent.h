// Percent-encoding for building command URLs in tests and benchmarks.
#pragma once

#include <string>
#include <string_view>

namespace pallimo::testing {

// Every byte but the unreserved ASCII letters, digits and "-_.~" as %XX.
std::string percent_encode(std::string_view text);

}  // namespace pallimo::testing
