// Records for the store's tests: a post with a given id and ts (and body
// and picture), the ids of a list in order, a board subscription.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "store/record_types.h"

namespace pallimo::testing {

inline Item post(std::string id, std::int64_t ts, std::string body = "", std::string img = "") {
  Item item;
  item.id = std::move(id);
  item.url = "https://cafe.example/" + item.id;
  item.title = "제목 " + item.id;
  item.kind = Kind::Board;
  item.body = std::move(body);
  item.img = std::move(img);
  item.ts = ts;
  return item;
}

inline std::vector<std::string> ids(std::span<const Item> items) {
  std::vector<std::string> out;
  for (const Item& item : items) out.push_back(item.id);
  return out;
}

inline Sub board_sub(std::string id, std::string site, std::string url) {
  Sub sub;
  sub.id = std::move(id);
  sub.site = std::move(site);
  sub.url = std::move(url);
  return sub;
}

}  // namespace pallimo::testing
