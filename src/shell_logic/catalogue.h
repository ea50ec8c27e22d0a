// The launcher's fixed catalogue of communities, and the site key that
// tells whether two addresses belong to the same community.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pallimo {

struct App;

struct Community {
  std::string name;      // display name, also the name of its shortcut
  std::string url;       // "https://" + host (+ path), no trailing slash
  std::string category;  // one of kCategories; only the cafe home carries "전체"
  uint32_t pc_search = 0;
};

// In launcher order (not sorted by pc_search).
extern const std::array<Community, 19> kCommunities;

inline constexpr std::array<std::string_view, 7> kCategories = {"전체",   "여성", "유머", "쇼핑",
                                                                "자동차", "취미", "생활"};

// Host with its "m." and "www." prefixes dropped; on the two cafe hosts,
// where every cafe is a path, also the cafe's name (first path segment).
struct SiteKey {
  std::string host;
  std::string segment;
  bool operator==(const SiteKey&) const = default;
};

// None when the text doesn't parse as a URL or has no host.
std::optional<SiteKey> site_key(std::string_view url);

// The first catalogue row on the same site as `url`, or null.
const Community* community_by_url(std::string_view url);

// {"communities":[…19 rows…],"categories":[…7 texts…]}, compact.
std::string cmd_get_communities(App& app);

}  // namespace pallimo
