#include "command_url/query.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "config/endpoints.h"
#include "util/text.h"
#include "util/url.h"
#include "util/url_host.h"
#include "util/utf8.h"

namespace pallimo {

namespace {

// Decoded into one buffer; it is copied again only when the bytes are not
// UTF-8, which no report of our own scripts has.
std::string form_unescape(std::string_view text) {
  std::string out;
  append_percent_decoded(out, text, /*plus_is_blank=*/true);
  if (!is_valid_utf8(out)) return sanitize_utf8(out);
  return out;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> decode_form(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  size_t start = 0;
  while (start <= query.size()) {
    size_t amp = query.find('&', start);
    if (amp == std::string_view::npos) amp = query.size();
    std::string_view piece = query.substr(start, amp - start);
    if (!piece.empty()) {
      size_t eq = piece.find('=');
      std::string_view name = piece.substr(0, eq);
      std::string_view value = eq == std::string_view::npos ? "" : piece.substr(eq + 1);
      pairs.emplace_back(form_unescape(name), form_unescape(value));
    }
    start = amp + 1;
  }
  return pairs;
}

namespace {

constexpr std::string_view kCommandPrefix = "tl-cmd://";

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Every report of our own scripts has one shape: "tl-cmd://", a host of
// letters and digits, then "/", "?" or the end, and a query made by
// encodeURIComponent. For such a text, with no blank or control byte (the
// parser strips or drops them), no "#" and no malformed UTF-8, the full
// parser keeps the scheme and host as written and takes the query from the
// first "?" on; the escapes it writes for the other bytes decode back to
// those bytes, and none can join a "%" before it into an escape. So the
// text is read as it stands, and every other text the full way.
std::optional<CommandUrl> read_own_report_shape(std::string_view text) {
  if (!text.starts_with(kCommandPrefix)) return std::nullopt;
  size_t host_end = kCommandPrefix.size();
  while (host_end < text.size() && is_ascii_alnum(text[host_end])) ++host_end;
  if (host_end == kCommandPrefix.size()) return std::nullopt;
  const std::string_view rest = text.substr(host_end);
  if (!rest.empty() && rest[0] != '/' && rest[0] != '?') return std::nullopt;
  for (char c : rest)
    if (static_cast<unsigned char>(c) <= 0x20 || c == '#') return std::nullopt;
  if (!is_valid_utf8(rest)) return std::nullopt;
  CommandUrl url;
  url.valid = true;
  url.scheme = "tl-cmd";
  url.host.emplace(text.substr(kCommandPrefix.size(), host_end - kCommandPrefix.size()));
  if (const size_t mark = rest.find('?'); mark != std::string_view::npos)
    url.query = decode_form(rest.substr(mark + 1));
  return url;
}

}  // namespace

CommandUrl parse_command_url(std::string_view text) {
  if (auto own = read_own_report_shape(text)) return std::move(*own);
  CommandUrl url;
  auto parsed = parse_url(text);
  if (!parsed) return url;
  url.valid = true;
  url.scheme = parsed->scheme;
  if (parsed->has_host()) url.host = parsed->host;
  if (parsed->query) url.query = decode_form(*parsed->query);
  return url;
}

std::string query_value(const CommandUrl& url, std::string_view key) {
  for (const auto& [name, value] : url.query)
    if (name == key) return value;
  return {};
}

std::string query_letter(const CommandUrl& url, char letter) {
  return query_value(url, std::string_view(&letter, 1));
}

int64_t parse_report_int(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  if (digits.empty()) return 0;
  for (char c : digits)
    if (c < '0' || c > '9') return 0;
  int64_t value = 0;
  // from_chars takes a minus sign but no plus sign.
  std::string_view body = text[0] == '+' ? text.substr(1) : text;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec != std::errc() || end != body.data() + body.size()) return 0;
  return value;
}

int64_t query_int(const CommandUrl& url, std::string_view key) {
  return parse_report_int(query_value(url, key));
}

Kind kind_from_label(std::string_view label) {
  if (label == "게시판") return Kind::Board;
  if (label == "키워드") return Kind::Keyword;
  if (label == "멤버") return Kind::Member;
  if (label == "내활동") return Kind::Mine;
  if (label == "블로그") return Kind::Blog;
  return Kind::Etc;
}

std::optional<std::string> portal_path(std::string_view address) {
  const std::string needle = std::string(".") + endpoints::kPortalDomain + "/";
  size_t at = address.rfind(needle);
  if (at == std::string_view::npos) return std::nullopt;
  return std::string(address.substr(at + needle.size()));
}

bool is_command_scheme(std::string_view url) {
  return starts_with_ignoring_ascii_case(url, "tl-cmd:");
}

std::string log_line(std::string_view text) {
  std::string out;
  const std::string_view cut = cut_utf8_bytes(text, kLongestLogLine);
  for (size_t i = 0; i < cut.size(); ++i) {
    const auto c = static_cast<unsigned char>(cut[i]);
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  if (text.size() > cut.size()) out += "…";
  return out;
}

}  // namespace pallimo
