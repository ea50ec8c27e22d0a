// The rules of the program's own fetch of a download, where it stands in
// for the engine: which redirects it follows, and what each request
// carries. Each hop is asked for as the engine would ask for it, so that a
// site's login goes only where the engine would send it.
#pragma once

#include <string>
#include <vector>

#include "util/error.h"

namespace pallimo {

// The redirects one load may take, as many as the engine follows.
inline constexpr int kDownloadMaxRedirects = 20;

// Where the next hop goes (the address the redirect names, already made
// absolute against the hop it came from; empty when it names none), or
// why it is not followed. `redirects` counts this one.
Result<std::string> next_download_hop(const std::string& target, int redirects);

// The Referer the engine sends by default (strict-origin-when-cross-origin)
// from the page `page` to `target`: the page's address without its
// fragment on the same origin, only its origin elsewhere, nothing from
// https to http or from a page that is no web page (the blank page).
std::string download_referer(const std::string& page, const std::string& target);

struct HopCookie {
  std::string name, value;
  bool same_site_strict = false;
};

// The Cookie header of one hop, from the cookies the cookie store gives for
// that hop's own address. A SameSite=Strict cookie goes only while the page
// and every hop so far are of one site.
std::string download_cookie_header(const std::vector<HopCookie>& cookies, bool same_site);

}  // namespace pallimo
