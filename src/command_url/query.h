// Reading the command URLs that page scripts send: the address's parts, its
// form-encoded query, and the small mappings of the reports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/records.h"

namespace pallimo {

// A navigation's address as the filter needs it. `valid` is false when the
// text is no absolute address.
struct CommandUrl {
  bool valid = false;
  std::string scheme;  // lower-cased
  std::optional<std::string> host;
  std::vector<std::pair<std::string, std::string>> query;  // decoded, in order
};

CommandUrl parse_command_url(std::string_view url);

// application/x-www-form-urlencoded: "+" is a blank, %XX escapes decoded,
// malformed UTF-8 replaced by U+FFFD, empty pieces skipped.
std::vector<std::pair<std::string, std::string>> decode_form(std::string_view query);

// Who sent a command URL: the page, by navigating to it (from any frame),
// or our own script, through the channel of its script world.
enum class Sender { Page, OwnScript };

// Whether an address that didn't parse still begins with our scheme (in
// any letter case): such a navigation is cancelled all the same.
bool is_command_scheme(std::string_view url);

// A "log" line is cut to this many bytes.
inline constexpr size_t kLongestLogLine = 500;
// The text of a "log" report as printed: one line, cut between characters,
// with line breaks and control characters escaped.
std::string log_line(std::string_view text);

std::string query_letter(const CommandUrl& url, char letter);
std::string query_value(const CommandUrl& url, std::string_view key);
int64_t query_int(const CommandUrl& url, std::string_view key);
// An optional sign and one or more digits within the signed 64-bit range;
// anything else is 0.
int64_t parse_report_int(std::string_view text);

Kind kind_from_label(std::string_view label);
// The text after the last ".{portal domain}/" of an address, or none.
std::optional<std::string> portal_path(std::string_view address);

}  // namespace pallimo
