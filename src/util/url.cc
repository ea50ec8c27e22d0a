/*
 * Parses absolute URLs with the WHATWG basic URL parser and no base URL. The input is cleaned
 * first, then a byte-wise state machine fills a Record whose path is still a list of segments.
 * finish joins the segments, and write_href builds href from the parts. Input without a scheme
 * gives none. with_host swaps the host of a parsed URL and writes href again.
 * is_domain_or_subdomain matches a host against a domain on label boundaries.
 */
#include "util/url.h"

#include <algorithm>
#include <vector>

#include "util/text.h"
#include "util/url_host.h"
#include "util/utf8.h"

namespace pallimo {

namespace {

// at() returns this past either end of the input, so the states can treat the end of input as one
// more character.
constexpr int kEof = -1;

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
char lower(int c) { return ascii_lower(static_cast<char>(c)); }

// A port equal to the scheme's default is dropped when parsing.
std::optional<uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// file has no default port but is still special.
bool is_special(std::string_view scheme) {
  return scheme == "file" || default_port(scheme).has_value();
}

// lower_word must already be lower case, so "%2E" and "%2e" both match "%2e".
bool equals_lower(std::string_view text, std::string_view lower_word) {
  if (text.size() != lower_word.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (lower(static_cast<unsigned char>(text[i])) != lower_word[i]) return false;
  return true;
}

bool is_single_dot(std::string_view s) { return s == "." || equals_lower(s, "%2e"); }

bool is_double_dot(std::string_view s) {
  return s == ".." || equals_lower(s, ".%2e") || equals_lower(s, "%2e.") ||
         equals_lower(s, "%2e%2e");
}

// Accepts "C:" and also "c|"; the bar form is rewritten to ':' once it becomes the first path
// segment.
bool is_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(static_cast<unsigned char>(s[0])) &&
         (s[1] == ':' || s[1] == '|');
}

bool is_normalized_drive_letter(std::string_view s) { return is_drive_letter(s) && s[1] == ':'; }

// Input as the Standard sees it: a string of scalar values (malformed UTF-8
// becomes U+FFFD), with leading and trailing C0 controls and blanks stripped
// and every tab and newline removed.
std::string clean_input(std::string_view text) {
  const std::string valid = sanitize_utf8(text);
  std::string_view s = valid;
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20) s.remove_suffix(1);
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  return out;
}

// The URL record while it is being parsed: the path still as segments.
struct Record {
  std::string scheme, username, password;
  std::optional<std::string> host;
  std::optional<uint16_t> port;
  // When set, opaque holds the whole path and segments stays unused.
  bool opaque_path = false;
  std::string opaque;
  std::vector<std::string> segments;
  std::optional<std::string> query, fragment;

  void shorten_path() {
    if (scheme == "file" && segments.size() == 1 && is_normalized_drive_letter(segments[0])) return;
    if (!segments.empty()) segments.pop_back();
  }
};

// The serialiser, from the parts.
void write_href(ParsedUrl& url) {
  std::string href;
  href.reserve(url.scheme.size() + url.username.size() + url.password.size() +
               url.host.value_or("").size() + url.path.size() + url.query.value_or("").size() +
               url.fragment.value_or("").size() + 16);
  href += url.scheme;
  href += ':';
  // Any host, even the empty host of a file URL, writes "//".
  if (url.host) {
    href += "//";
    if (!url.username.empty() || !url.password.empty()) {
      href += url.username;
      // A password without a username gives "//:pw@host"; a username alone gives no colon.
      if (!url.password.empty()) {
        href += ':';
        href += url.password;
      }
      href += '@';
    }
    href += url.host_and_port();
  } else if (url.path.starts_with("//")) {
    // Without it "sc:/.//p" would be written "sc://p", which names a host.
    href += "/.";
  }
  href += url.path;
  if (url.query) {
    href += '?';
    href += *url.query;
  }
  if (url.fragment) {
    href += '#';
    href += *url.fragment;
  }
  url.href = std::move(href);
}

ParsedUrl finish(Record r) {
  ParsedUrl url;
  // Each segment gets a leading slash, so segments "a" and "" give "/a/" and an empty list gives
  // an empty path.
  if (r.opaque_path) {
    url.path = std::move(r.opaque);
  } else {
    for (const std::string& segment : r.segments) url.path += "/" + segment;
  }
  url.scheme = std::move(r.scheme);
  url.username = std::move(r.username);
  url.password = std::move(r.password);
  url.host = std::move(r.host);
  url.port = r.port;
  url.query = std::move(r.query);
  url.fragment = std::move(r.fragment);
  write_href(url);
  return url;
}

enum class State {
  SchemeStart,
  Scheme,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  PathOrAuthority,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

// The basic URL parser's state machine with base null, read byte by byte:
// every code point that matters to it is ASCII, and the bytes of a
// non-ASCII one are percent-encoded by every set alike.
std::optional<ParsedUrl> run_parser(const std::string& in) {
  Record url;
  State state = State::SchemeStart;
  std::string buffer;
  bool special = false, at_sign_seen = false, inside_brackets = false, password_seen = false;
  bool port_digits = false;
  uint32_t port = 0;
  const auto size = static_cast<std::ptrdiff_t>(in.size());
  // Bytes come back as 0 to 255, so p may step to -1 or to size and still read safely.
  auto at = [&](std::ptrdiff_t i) -> int {
    return i >= 0 && i < size ? static_cast<unsigned char>(in[static_cast<size_t>(i)]) : kEof;
  };
  // A backslash ends a part only for special schemes; in other schemes it is ordinary data.
  auto ends_part = [&](int c) {
    return c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\');
  };
  auto start_query = [&] {
    url.query = "";
    state = State::Query;
  };
  auto start_fragment = [&] {
    url.fragment = "";
    state = State::Fragment;
  };
  // The loop runs one step past the last byte with c == kEof, so each state sees the end. A state
  // that does --p makes the next state read the same byte again.
  for (std::ptrdiff_t p = 0;; ++p) {
    const int c = at(p);
    switch (state) {
      case State::SchemeStart:
        // Without a scheme the address is relative, and there is no base.
        if (!is_alpha(c)) return std::nullopt;
        buffer += lower(c);
        state = State::Scheme;
        break;
      case State::Scheme:
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer += lower(c);
          break;
        }
        if (c != ':') return std::nullopt;
        url.scheme = std::move(buffer);
        buffer.clear();
        special = is_special(url.scheme);
        // "mailto:a@b" has no slash after the colon, so its path is opaque and "a@b" is kept as
        // is.
        if (url.scheme == "file") {
          state = State::File;
        } else if (special) {
          state = State::SpecialAuthoritySlashes;
        } else if (at(p + 1) == '/') {
          state = State::PathOrAuthority;
          // This consumes the first slash, so PathOrAuthority looks at the second one.
          ++p;
        } else {
          url.opaque_path = true;
          state = State::OpaquePath;
        }
        break;
      case State::SpecialAuthoritySlashes:
        state = State::SpecialAuthorityIgnoreSlashes;
        if (c == '/' && at(p + 1) == '/')
          ++p;
        else
          --p;
        break;
      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::Authority;
          --p;
        }
        break;
      case State::PathOrAuthority:
        if (c == '/') {
          state = State::Authority;
        } else {
          state = State::Path;
          --p;
        }
        break;
      case State::Authority:
        if (c == '@') {
          // A second '@' means the earlier one was part of the userinfo, so it is put back as %40
          // ahead of the new text; only the last '@' ends the userinfo.
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (char b : buffer) {
            // Only the first ':' splits username from password; any later colon goes into the
            // password.
            if (b == ':' && !password_seen) {
              password_seen = true;
              continue;
            }
            percent_encode_byte(password_seen ? url.password : url.username,
                                static_cast<unsigned char>(b), EncodeSet::Userinfo);
          }
          buffer.clear();
        } else if (ends_part(c)) {
          if (at_sign_seen && buffer.empty()) return std::nullopt;
          p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::Host;
        } else {
          buffer += static_cast<char>(c);
        }
        break;
      case State::Host:
        // A colon inside brackets belongs to an IPv6 address, not a port.
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return std::nullopt;
          url.host = parse_host(buffer, !special);
          if (!url.host) return std::nullopt;
          buffer.clear();
          state = State::Port;
        } else if (ends_part(c)) {
          --p;
          if (special && buffer.empty()) return std::nullopt;
          url.host = parse_host(buffer, !special);
          if (!url.host) return std::nullopt;
          buffer.clear();
          state = State::PathStart;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer += static_cast<char>(c);
        }
        break;
      case State::Port:
        if (is_digit(c)) {
          // Leading zeros are allowed; a long number stays above the limit.
          port = std::min<uint32_t>(port * 10 + static_cast<uint32_t>(c - '0'), 65536);
          port_digits = true;
        } else if (ends_part(c)) {
          if (port_digits) {
            if (port > 65535) return std::nullopt;
            if (port != default_port(url.scheme)) url.port = static_cast<uint16_t>(port);
          }
          state = State::PathStart;
          --p;
        } else {
          return std::nullopt;
        }
        break;
      case State::File: url.host = ""; [[fallthrough]];
      case State::FileSlash:
        if (c == '/' || c == '\\') {
          state = state == State::File ? State::FileSlash : State::FileHost;
        } else {
          state = State::Path;
          --p;
        }
        break;
      case State::FileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          if (is_drive_letter(buffer)) {
            // "file://C:/x": the drive letter is the path's, kept in buffer.
            state = State::Path;
          } else if (buffer.empty()) {
            url.host = "";
            state = State::PathStart;
          } else {
            url.host = parse_host(buffer, false);
            if (!url.host) return std::nullopt;
            if (*url.host == "localhost") url.host = "";
            buffer.clear();
            state = State::PathStart;
          }
        } else {
          buffer += static_cast<char>(c);
        }
        break;
      case State::PathStart:
        if (special) {
          state = State::Path;
          if (c != '/' && c != '\\') --p;
        } else if (c == '?') {
          start_query();
        } else if (c == '#') {
          start_fragment();
        } else if (c != kEof) {
          state = State::Path;
          if (c != '/') --p;
        }
        break;
      case State::Path:
        if (ends_part(c)) {
          const bool slash = c == '/' || (special && c == '\\');
          if (is_double_dot(buffer)) {
            url.shorten_path();
            if (!slash) url.segments.emplace_back();
          } else if (is_single_dot(buffer)) {
            if (!slash) url.segments.emplace_back();
          } else {
            if (url.scheme == "file" && url.segments.empty() && is_drive_letter(buffer))
              buffer[1] = ':';
            url.segments.push_back(buffer);
          }
          buffer.clear();
          if (c == '?') {
            start_query();
          } else if (c == '#') {
            start_fragment();
          }
        } else {
          // The buffer holds the encoded form, which is why the dot checks also look for "%2e".
          percent_encode_byte(buffer, static_cast<unsigned char>(c), EncodeSet::Path);
        }
        break;
      case State::OpaquePath:
        if (c == '?') {
          start_query();
        } else if (c == '#') {
          start_fragment();
        } else if (c == ' ') {
          // A blank before "?" or "#" is escaped so that writing the address
          // out and reading it again keeps it.
          const int next = at(p + 1);
          url.opaque += next == '?' || next == '#' ? "%20" : " ";
        } else if (c != kEof) {
          percent_encode_byte(url.opaque, static_cast<unsigned char>(c), EncodeSet::C0Control);
        }
        break;
      case State::Query: {
        // The query runs to the first '#' or the end, and is encoded as one
        // run: command reports are mostly query.
        const size_t from = static_cast<size_t>(p);
        // Setting p to the '#' and then starting the fragment lets the loop's ++p step over the
        // '#'. With no '#', p reaches the end and the loop stops.
        const size_t to = std::min(in.find('#', from), in.size());
        const EncodeSet set = special ? EncodeSet::SpecialQuery : EncodeSet::Query;
        url.query->reserve(to - from);
        percent_encode_run(*url.query, std::string_view(in).substr(from, to - from), set);
        p = static_cast<std::ptrdiff_t>(to);
        if (to < in.size()) start_fragment();
        break;
      }
      case State::Fragment:
        // The fragment takes every remaining byte, '#' included, each encoded on its own.
        if (c != kEof)
          percent_encode_byte(*url.fragment, static_cast<unsigned char>(c), EncodeSet::Fragment);
        break;
    }
    if (p >= size) break;
  }
  return finish(std::move(url));
}

}  // namespace

// Gives an empty string when there is no host; the port appears only when parsing kept one, which
// excludes default ports.
std::string ParsedUrl::host_and_port() const {
  std::string out = host.value_or("");
  if (port) out += ":" + std::to_string(*port);
  return out;
}

std::optional<ParsedUrl> parse_url(std::string_view text) { return run_parser(clean_input(text)); }

// Only a URL that already has a host can take a new one, and special schemes refuse an empty one.
// The port, path, query and fragment are kept and href is written again.
std::optional<ParsedUrl> with_host(const ParsedUrl& url, std::string_view host) {
  if (!url.host) return std::nullopt;
  const bool special = is_special(url.scheme);
  if (host.empty() && special) return std::nullopt;
  auto parsed = parse_host(host, !special);
  if (!parsed) return std::nullopt;
  ParsedUrl out = url;
  out.host = std::move(*parsed);
  write_href(out);
  return out;
}

bool is_domain_or_subdomain(std::string_view host, std::string_view domain) {
  if (host.size() == domain.size()) return equals_ignoring_ascii_case(host, domain);
  // The byte before the domain must be '.', so "a.example.com" matches "example.com" but
  // "badexample.com" does not.
  return host.size() > domain.size() && host[host.size() - domain.size() - 1] == '.' &&
         equals_ignoring_ascii_case(host.substr(host.size() - domain.size()), domain);
}

}  // namespace pallimo
