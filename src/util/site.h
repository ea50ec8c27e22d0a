// Sites: what a page may move between and still be the same place. A
// board's phone and desktop hosts, or a portal's own hosts, are one site;
// another registrable domain is another site.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pallimo {

// The registrable domain of a host as the Public Suffix List has it
// ("naver.com" for "m.cafe.naver.com", "ppomppu.co.kr" for
// "m.ppomppu.co.kr"), or the host itself where it has none: an IP address,
// a public suffix, a name without a known suffix ("localhost"). The host is
// as the URL parser serialises it (lower case, ASCII).
std::string registrable_domain(std::string_view host);

// The site of an address: its registrable domain; none when the address
// has no host.
std::optional<std::string> site_of(std::string_view url);

// Whether two addresses are on one site; an address without a host is on
// no site, not even its own.
bool same_site(std::string_view a, std::string_view b);

}  // namespace pallimo
