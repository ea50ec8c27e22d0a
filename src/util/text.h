// Small text helpers shared by the core: trimming, letter case, prefixes.
#pragma once

#include <string>
#include <string_view>

namespace pallimo {

// Removes white space in the Unicode sense (not only ASCII) from both ends
// of a UTF-8 text.
std::string trim_unicode_space(std::string_view text);
// Removes every byte that is one of `bytes` from both ends (" \t" trims
// ASCII blanks and tabs and nothing else).
std::string trim_bytes(std::string_view text, std::string_view bytes);

// ASCII letters only, whatever the locale.
char ascii_lower(char c);
std::string ascii_lower(std::string_view text);
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);
bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix);

// The full Unicode lower-case mapping of the root locale (no language's
// own rule, such as a dotless i); a character may map to more than one.
std::string unicode_lower(std::string_view text);

// The text after every leading copy of `prefix` ("sub:sub:x" gives "x").
std::string strip_prefix_repeatedly(std::string_view text, std::string_view prefix);

}  // namespace pallimo
