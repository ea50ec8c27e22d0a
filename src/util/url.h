// Addresses as the web engine reads them: the URL Standard's basic URL
// parser for absolute addresses (no base), and its serialiser.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pallimo {

struct ParsedUrl {
  std::string scheme;                   // lower case, without ":"
  std::string username, password;       // percent-encoded
  std::optional<std::string> host;      // serialised; "" for "file:///x" and "foo://"
  std::optional<uint16_t> port;         // none when absent or the scheme's default
  std::string path;                     // serialised: "/a/b", or an opaque path ("blank")
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"
  std::string href;                     // the whole written form

  // A host that is not empty: the address names a machine.
  bool has_host() const { return host && !host->empty(); }
  // The URL Standard's `host`: the host and, when there is one, ":" and the port.
  std::string host_and_port() const;
};

// The address parsed as the URL Standard parses it without a base, or none
// when the Standard gives failure (no scheme, a bad host or port, ...).
std::optional<ParsedUrl> parse_url(std::string_view text);

// The address with its host replaced (the rest kept) and written again, or
// none when the host parser refuses the new host or the address has no host.
// The new host is one host, without port or path.
std::optional<ParsedUrl> with_host(const ParsedUrl& url, std::string_view host);

// Whether a host is the (lower-case) domain itself or any subdomain of it,
// its ASCII letters compared without case. A host that merely ends in the
// domain's letters, with no dot before them, is neither.
bool is_domain_or_subdomain(std::string_view host, std::string_view domain);

}  // namespace pallimo
