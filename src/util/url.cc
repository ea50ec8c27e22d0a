#include "util/url.h"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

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
  boost::urls::url u(*parsed);
  ParsedUrl out;
  out.scheme = ascii_lower(u.scheme());
  const bool special = out.scheme == "http" || out.scheme == "https";
  if (u.has_authority() && !u.encoded_host().empty()) {
    out.host = ascii_lower(u.encoded_host());
    u.set_encoded_host(*out.host);
  }
  if (special && !out.host) return std::nullopt;
  u.set_scheme(out.scheme);
  if (special && u.encoded_path().empty()) u.set_encoded_path("/");
  out.href = std::string(u.buffer());
  return out;
}

}  // namespace pallimo
