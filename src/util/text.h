// Small text helpers shared by the core.
#pragma once

#include <string>
#include <string_view>

namespace pallimo {

// Removes white space in the Unicode sense (not only ASCII) from both ends
// of a UTF-8 text.
std::string trim_unicode_space(std::string_view text);

}  // namespace pallimo
