// Addresses as the engine writes them: the few rules of the URL Standard
// that the program relies on, on top of an RFC 3986 parser.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pallimo {

struct ParsedUrl {
  std::string scheme;  // lower case
  std::optional<std::string> host;  // lower case
  std::string href;    // the written form
};

// Parses an absolute address. http and https need a host; their empty path
// is written "/".
std::optional<ParsedUrl> parse_url(std::string_view text);

}  // namespace pallimo
