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

// Removes every item with ts < cutoff, keeping the order of the rest.
void drop_items_before(ItemList& items, std::int64_t cutoff);

// Files `item` in the room `cid`, creating the room (named `room_name`) when
// needed. True only when the item was appended as a new post.
bool add_post(Store& store, const std::string& cid, const std::string& room_name, Item item);
// The same with the clock reading of the age cut given, for tests.
bool add_post(Store& store, const std::string& cid, const std::string& room_name, Item item,
              std::int64_t now);

}  // namespace pallimo
