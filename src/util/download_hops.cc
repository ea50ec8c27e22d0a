/*
 * Rules for each hop of the program's own download fetch: whether a redirect target is followed,
 * which Referer it carries, and which cookies go in its Cookie header.
 */
#include "util/download_hops.h"

#include "util/url.h"

namespace pallimo {

namespace {

bool is_web(const ParsedUrl& url) { return url.scheme == "http" || url.scheme == "https"; }

std::string origin_of(const ParsedUrl& url) { return url.scheme + "://" + url.host_and_port(); }

}  // namespace

Result<std::string> next_download_hop(const std::string& target, int redirects) {
  if (target.empty()) return Error("다른 주소로 보냈으나 그 주소가 없습니다");
  // The 20th redirect is still followed; the 21st fails.
  if (redirects > kDownloadMaxRedirects)
    return Error("다른 주소로 너무 여러 번 보냄 (" + std::to_string(kDownloadMaxRedirects) +
                 "번 넘게)");
  auto url = parse_url(target);
  // Only http and https addresses with a host pass, and the parsed href is returned, not the text
  // given.
  if (!url || !is_web(*url) || !url->has_host()) return Error("다른 주소로 보냄: " + target);
  return url->href;
}

std::string download_referer(const std::string& page, const std::string& target) {
  auto from = parse_url(page);
  auto to = parse_url(target);
  if (!from || !to || !is_web(*from) || !from->has_host()) return "";
  // This is tested before the origin, so an https page never sends even its origin to plain http.
  if (from->scheme == "https" && to->scheme != "https") return "";
  if (origin_of(*from) != origin_of(*to)) return origin_of(*from) + "/";
  ParsedUrl plain = *from;
  // Rebuilding from scheme, host, path and query leaves the fragment out.
  std::string href = plain.scheme + "://" + plain.host_and_port() + plain.path;
  if (plain.query) href += "?" + *plain.query;
  return href;
}

std::string download_cookie_header(const std::vector<HopCookie>& cookies, bool same_site) {
  std::string header;
  for (const HopCookie& c : cookies) {
    if (c.same_site_strict && !same_site) continue;
    if (!header.empty()) header += "; ";
    header += c.name + "=" + c.value;
  }
  return header;
}

}  // namespace pallimo
