// Read-side views of the feed store for the UI (room list, saved and
// deleted collections) and the one writer that flags a single post. Views
// are built fresh on every call and hold copies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/records.h"
#include "store/room_ids.h"
#include "store/store.h"

namespace pallimo {

// One row of the room list.
struct RoomSummary {
  std::string cid;
  std::string name;     // the room's name, or its cid when it has none
  std::string preview;  // title of the newest post that is not deleted
  std::string kind;     // display label of that post's kind
  std::string img;
  std::string src;  // room_source of the cid
  std::int64_t ts = 0;
  std::uint64_t unread = 0;  // neither read nor deleted
  std::uint64_t total = 0;   // deleted posts included

  bool operator==(const RoomSummary&) const = default;
};

// One row of a collection: a post with the room it belongs to.
struct ItemRow {
  std::string cid;
  std::string room;
  Item item;
  std::string src;

  bool operator==(const ItemRow&) const = default;
};

// "mine", "blog", "sub" or "cafe", from the room id alone.
// The room still waits for its display name.
bool room_needs_name(const Room& room);

// The rows of the rooms whose hidden flag is `hidden`, in the map's order.
// A visible room needs a post that is not deleted; a hidden one always has
// a row. The caller holds the store lock.
std::vector<RoomSummary> room_summaries(const Db& db, bool hidden);
// "__mine__" first, then newest first; equal rows keep their order.
void sort_room_summaries(std::vector<RoomSummary>& rows);
std::string write_room_summaries(const std::vector<RoomSummary>& rows);

// Saved posts that are not deleted / every deleted post, oldest first.
std::vector<ItemRow> feed_saved(Store& store);
std::vector<ItemRow> feed_trash(Store& store);
// Stable, ascending by the post's ts.
void sort_item_rows(std::vector<ItemRow>& rows);
std::string write_item_rows(const std::vector<ItemRow>& rows);

// Sets the saved and/or deleted flag of the first post `id` of room `cid`;
// nullopt leaves a flag as it is. Deleting also marks the post read.
void set_item_flags(Store& store, const std::string& cid, std::string_view id,
                    std::optional<bool> saved, std::optional<bool> deleted);

// Posts neither read nor deleted, over all rooms (hidden ones included).
std::uint64_t unread_count(Store& store);

}  // namespace pallimo
