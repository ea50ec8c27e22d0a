#include "shell_logic/catalogue.h"

#include "config/endpoints.h"
#include "store/records.h"
#include "util/text.h"
#include "util/url.h"

namespace pallimo {

namespace {

std::string https(const char* host, std::string_view path = {}) {
  std::string url = "https://";
  url += host;
  url += path;
  return url;
}

// Returns whether it cut anything, so a loop strips repeats: "m.m.x" becomes "x".
bool drop_prefix(std::string& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.erase(0, prefix.size());
  return true;
}

}  // namespace

using namespace endpoints;

// The size 19 is also in the extern declaration, so adding a row means changing both.
const std::array<Community, 19> kCommunities = {{
    {"보배드림", https(kBobaedreamHost), "자동차", 523500},
    {"다나와", https(kDanawaHost), "쇼핑", 476300},
    {"에펨코리아", https(kFmkoreaHost), "유머", 464500},
    {"더쿠", https(kTheqooHost), "여성", 314800},
    {"뽐뿌", https(kPpomppuHost), "쇼핑", 274500},
    {"인스티즈", https(kInstizHost), "여성", 102900},
    {"82쿡", https(k82cookHost), "여성", 69200},
    {"클리앙", https(kClienHost), "취미", 54300},
    {"디시인사이드", https(kDcinsideHomeHost), "유머", 0},
    {"중고나라", https(kCafeHost, "/joonggonara"), "쇼핑", 312300},
    {"독취사", https(kCafeHost, "/dokchi"), "생활", 22800},
    {"디젤매니아", https(kCafeHost, "/dieselmania"), "취미", 19000},
    {"부동산스터디", https(kCafeHost, "/jaegebal"), "생활", 18800},
    {"맘스홀릭베이비", https(kCafeHost, "/imsanbu"), "여성", 14390},
    {"파우더룸", https(kCafeHost, "/cosmania"), "여성", 4100},
    {"레몬테라스", https(kCafeHost, "/remonterrace"), "여성", 4070},
    {"네이버 카페", https(kCafeHost), "전체", 0},
    {"여성시대", https(kDaumCafeHost, "/subdued20club"), "여성", 3350},
    {"쭉빵카페", https(kDaumCafeHost, "/ok1221"), "여성", 370},
}};

std::optional<SiteKey> site_key(std::string_view url) {
  auto parsed = parse_url(url);
  if (!parsed || !parsed->has_host()) return std::nullopt;
  std::string host = *parsed->host;
  host = ascii_lower(host);
  // "m." first, then "www.": "www.m.x" keeps its "m.".
  while (drop_prefix(host, "m.")) {
  }
  while (drop_prefix(host, "www.")) {
  }
  SiteKey key{std::move(host), {}};
  // Other hosts keep an empty segment, so any path on them maps to the host's single row.
  if (key.host == kCafeHost || key.host == kDaumCafeHost) {
    std::string_view path = parsed->path;
    if (path.starts_with('/')) path.remove_prefix(1);
    // "/Joonggonara/123" gives "Joonggonara", then "joonggonara"; "/x.html" gives "x". An empty
    // path gives an empty segment, matching the cafe home row.
    path = path.substr(0, path.find('/'));
    path = path.substr(0, path.find('.'));
    key.segment = std::string(path);
    key.segment = ascii_lower(key.segment);
  }
  return key;
}

const Community* community_by_url(std::string_view url) {
  auto key = site_key(url);
  if (!key) return nullptr;
  // Each row's key is recomputed on every call; the pointer is into the static table.
  for (const Community& row : kCommunities)
    if (site_key(row.url) == key) return &row;
  return nullptr;
}

std::string cmd_get_communities(App&) {
  JsonWriter w;
  w.begin_object().key("communities").begin_array();
  for (const Community& row : kCommunities) {
    w.begin_object().key("name").string(row.name).key("url").string(row.url);
    w.key("category").string(row.category).key("pc_search").number(row.pc_search).end_object();
  }
  w.end_array().key("categories").begin_array();
  for (std::string_view category : kCategories) w.string(category);
  return w.end_array().end_object().take();
}

}  // namespace pallimo
