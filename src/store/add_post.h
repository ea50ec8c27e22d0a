// Filing a post in its room: the store's one way of creating rooms and
// items, keeping each room in time order and within its age and size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "store/records.h"
#include "store/store.h"
#include "util/unix_time.h"

namespace pallimo {

inline constexpr std::int64_t kItemMaxAgeSecs = 2'592'000;  // 30 days
inline constexpr std::size_t kMaxItemsPerRoom = 500;

// The room's cuts. Saved (starred) posts are passed over: they stay until
// the user unstars them, so a room holds more than kMaxItemsPerRoom posts
// only by its saved ones.
// Removes every unsaved item with ts < cutoff, keeping the order of the rest.
void drop_items_before(ItemList& items, std::int64_t cutoff);
// Keeps the newest kMaxItemsPerRoom unsaved items (the oldest others go),
// and every saved one.
void keep_newest(ItemList& items);

// Files `item` in the room `cid`, creating the room (named `room_name`) when
// needed. True only when the item was appended as a new post.
bool add_post(Store& store, const std::string& cid, const std::string& room_name, Item item);
// The same with the clock reading of the age cut given, for tests.
bool add_post(Store& store, const std::string& cid, const std::string& room_name, Item item,
              std::int64_t now);

}  // namespace pallimo
