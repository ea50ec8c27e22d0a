#include "store/add_post.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <utility>

#include "store/room_ids.h"
#include "store/views.h"

namespace pallimo {

void drop_items_before(ItemList& items, std::int64_t cutoff) {
  auto too_old = [cutoff](const Item& item) { return item.ts < cutoff; };
  const ItemList& sorted = items;
  if (sorted.known_in_ts_order()) {
    // The old posts are a run at the front, found without reading the rest,
    // and they leave without moving it.
    const auto old_run = std::partition_point(sorted.begin(), sorted.end(), too_old);
    items.erase_oldest_unsaved(static_cast<std::size_t>(
        std::count_if(sorted.begin(), old_run, [](const Item& item) { return !item.saved; })));
    return;
  }
  items.erase(std::remove_if(items.begin(), items.end(),
                             [&](const Item& item) { return too_old(item) && !item.saved; }),
              items.end());
}

void keep_newest(ItemList& items) {
  if (items.size() <= kMaxItemsPerRoom) return;
  const std::size_t unsaved = items.size() - items.saved_count();
  if (unsaved > kMaxItemsPerRoom) items.erase_oldest_unsaved(unsaved - kMaxItemsPerRoom);
}

namespace {

// Board-subscription rooms always pass; other rooms only when the user chose
// their channel (or chose none at all).
bool channel_allows(const Db& db, std::string_view cid) {
  if (is_sub_room(cid) || db.channels.empty()) return true;
  const std::string_view channel = is_blog_room(cid) ? "blog" : "cafe";
  return std::find(db.channels.begin(), db.channels.end(), channel) != db.channels.end();
}

// A room without a name of its own takes the one a report carries.
bool fill_room_name(Room& room, const std::string& room_name) {
  if (room_name.empty() || !room_needs_name(room)) return false;
  room.name = room_name;
  return true;
}

// A post seen again may bring the excerpt or picture it lacked; nothing else
// of it changes. True when something was taken.
bool fill_known_post(Item& known, Item& report) {
  bool changed = false;
  if (known.body.empty() && !report.body.empty()) {
    known.body = std::move(report.body);
    changed = true;
  }
  if (known.img.empty() && !report.img.empty()) {
    known.img = std::move(report.img);
    changed = true;
  }
  return changed;
}

// Whether the post was filed as new; `changed` is raised by what else the
// post fills in (a room's name, a known post's missing body).
template <class Clock>
bool file_into(Db& db, const std::string& cid, const std::string& room_name, Item& item, Clock now,
               bool& changed) {
  if (!channel_allows(db, cid)) return false;

  auto [place, created] = db.rooms.try_emplace(cid);
  Room& room = place->second;
  if (created) {
    room.cid = cid;
    room.name = room_name;
  }

  if (room.hidden) {
    changed = fill_room_name(room, room_name);
    return false;
  }
  changed = fill_room_name(room, room_name);

  if (Item* known = room.items.find(item.id)) {
    changed = fill_known_post(*known, item) || changed;
    return false;
  }

  room.items.insert_in_ts_order(std::move(item));
  drop_items_before(room.items, now() - kItemMaxAgeSecs);
  keep_newest(room.items);
  changed = true;
  return true;
}

template <class Clock>
bool file_post(Store& store, const std::string& cid, const std::string& room_name, Item item,
               Clock now) {
  bool filed = false;
  change_store(store, [&](Db& db) {
    bool changed = false;
    filed = file_into(db, cid, room_name, item, now, changed);
    return changed;
  });
  return filed;
}

}  // namespace

bool add_post(Store& store, const std::string& cid, const std::string& room_name, Item item) {
  return file_post(store, cid, room_name, std::move(item), unix_now);
}

bool add_post(Store& store, const std::string& cid, const std::string& room_name, Item item,
              std::int64_t now) {
  return file_post(store, cid, room_name, std::move(item), [now] { return now; });
}

}  // namespace pallimo
