#include "util/url.h"

#include <boost/url/parse.hpp>

namespace pallimo {

namespace {

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

std::optional<ParsedUrl> parse_url(std::string_view text) {
  auto parsed = boost::urls::parse_uri(text);
  if (!parsed) return std::nullopt;
  const auto& u = *parsed;
  ParsedUrl out;
  out.scheme = ascii_lower(u.scheme());
  const bool special = out.scheme == "http" || out.scheme == "https";
  if (u.has_authority() && !u.encoded_host().empty()) out.host = ascii_lower(u.encoded_host());
  if (special && !out.host) return std::nullopt;
  // Written out part by part: the parser's own setters re-encode paths.
  std::string href = out.scheme + ":";
  if (u.has_authority()) {
    href += "//";
    if (u.has_userinfo()) href += std::string(u.encoded_userinfo()) + "@";
    href += out.host.value_or("");
    if (u.has_port()) href += ":" + std::string(u.port());
  }
  std::string path(u.encoded_path());
  href += special && path.empty() ? "/" : path;
  if (u.has_query()) href += "?" + std::string(u.encoded_query());
  if (u.has_fragment()) href += "#" + std::string(u.encoded_fragment());
  out.href = href;
  return out;
}

}  // namespace pallimo
