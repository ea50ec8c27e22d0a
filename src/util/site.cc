#include "util/site.h"

#include <libpsl.h>

#include <algorithm>

#include "util/url.h"

namespace pallimo {

namespace {

// The newest list on the machine (the publicsuffix package's, when
// installed), else the one built into the library.
const psl_ctx_t* suffix_list() {
  static const psl_ctx_t* list = [] {
    const psl_ctx_t* latest = psl_latest(nullptr);
    return latest ? latest : psl_builtin();
  }();
  return list;
}

// A serialised IPv6 host is bracketed; an IPv4 one is the only host whose
// last label is a number (the parser refuses any other such name).
bool is_ip_address(std::string_view host) {
  if (host.starts_with('[')) return true;
  const size_t dot = host.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
  return !last.empty() &&
         std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string registrable_domain(std::string_view host) {
  std::string name(host);
  if (name.empty() || is_ip_address(name)) return name;
  const psl_ctx_t* list = suffix_list();
  const char* domain = list ? psl_registrable_domain(list, name.c_str()) : nullptr;
  return domain ? std::string(domain) : name;
}

std::optional<std::string> site_of(std::string_view url) {
  auto parsed = parse_url(url);
  if (!parsed || !parsed->has_host()) return std::nullopt;
  return registrable_domain(*parsed->host);
}

bool same_site(std::string_view a, std::string_view b) {
  auto site_a = site_of(a);
  return site_a && site_a == site_of(b);
}

}  // namespace pallimo
