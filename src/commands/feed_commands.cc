/*
 * Implements the feed and subscription commands on the shared store. Reads go through read_store,
 * given an empty list alongside each reader, and changes go through change_store, whose callback
 * returns whether anything changed. Every changing command then saves the store to the app folder
 * and emits the feed, in that order, after the change callback has returned. Scan requests only
 * set the watcher's flags and return at once.
 */
#include "commands/feed_commands.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "app/events.h"
#include "store/room_ids.h"
#include "store/store.h"
#include "store/views.h"
#include "watch/intake.h"

namespace pallimo {

namespace {

// The JSON literal null, the reply of commands that have nothing to return.
constexpr const char* kNullReply = "null";

// Every changing command ends alike, whether or not anything changed, so
// the UI always reloads what it shows. The store lock is already released.
std::string save_and_emit(App& app) {
  // Saving happens even when the change callback reported nothing changed.
  save_store(app.store, app.app_folder());
  emit_feed(app);
  return kNullReply;
}

// Marks every unread post of the room read; whether one changed.
bool mark_room_read(Room& room) {
  bool changed = false;
  for (Item& item : room.items) {
    if (!item.read) {
      item.read = true;
      changed = true;
    }
  }
  // Stays false for a room already fully read or holding no posts.
  return changed;
}

}  // namespace

std::string cmd_subs(App& app, std::optional<std::vector<Sub>> set) {
  if (set) {
    change_store(app.store, [&set](Db& db) {
      db.subs = std::move(*set);
      return true;
    });
    save_store(app.store, app.app_folder());
    emit_feed(app);
  }
  std::string out;
  // The reply is read back from the store, so it shows what was stored rather than the argument.
  write_sub_list(out, list_subs(app.store));
  return out;
}

std::string cmd_scan_sub(App& app, const std::string& id) {
  // The board is queued under its sub_room key before scan_now is raised.
  app.watch.queue_priority(sub_room(id));
  app.watch.scan_now.store(true);
  return kNullReply;
}

std::string cmd_feed_scan_now(App& app) {
  app.watch.scan_now.store(true);
  return kNullReply;
}

std::string cmd_feed_rooms(App& app, std::optional<bool> hidden) {
  std::vector<RoomSummary> rows =
      read_store(app.store, std::vector<RoomSummary>(),
                 [&](const Db& db) { return room_summaries(db, hidden.value_or(false)); });
  sort_room_summaries(rows);
  return write_room_summaries(rows);
}

std::string cmd_feed_items(App& app, const std::string& cid) {
  std::vector<Item> items = read_store(app.store, std::vector<Item>(), [&cid](const Db& db) {
    std::vector<Item> shown;
    // An unknown room id yields an empty list, not an error.
    auto room = db.rooms.find(cid);
    if (room != db.rooms.end()) {
      for (const Item& item : room->second.items)
        if (!item.deleted) shown.push_back(item);
    }
    return shown;
  });
  std::string out;
  write_item_list(out, items);
  return out;
}

std::string cmd_feed_saved(App& app) { return write_item_rows(feed_saved(app.store)); }

std::string cmd_feed_trash(App& app) { return write_item_rows(feed_trash(app.store)); }

std::string cmd_feed_read(App& app, const std::string& cid) {
  change_store(app.store, [&cid](Db& db) {
    auto room = db.rooms.find(cid);
    // A missing room reports no change, and mark_room_read is then never called.
    return room != db.rooms.end() && mark_room_read(room->second);
  });
  return save_and_emit(app);
}

std::string cmd_feed_read_all(App& app) {
  change_store(app.store, [](Db& db) {
    bool changed = false;
    for (auto& [cid, room] : db.rooms) {
      // Hidden rooms keep their unread posts.
      if (!room.hidden && mark_room_read(room)) changed = true;
    }
    return changed;
  });
  return save_and_emit(app);
}

std::string cmd_feed_hide(App& app, const std::string& cid, bool on) {
  change_store(app.store, [&cid, on](Db& db) {
    auto room = db.rooms.find(cid);
    if (room == db.rooms.end()) return false;
    room->second.hidden = on;
    return true;  // also when the flag was already so
  });
  return save_and_emit(app);
}

std::string cmd_feed_save(App& app, const std::string& cid, const std::string& id, bool on) {
  set_item_flags(app.store, cid, id, on, std::nullopt);
  return save_and_emit(app);
}

std::string cmd_feed_delete(App& app, const std::string& cid, const std::string& id, bool on) {
  set_item_flags(app.store, cid, id, std::nullopt, on);
  return save_and_emit(app);
}

std::string cmd_feed_trash_empty(App& app) {
  change_store(app.store, [](Db& db) {
    bool changed = false;
    for (auto& [cid, room] : db.rooms) {
      // remove_if shifts the kept posts forward in order and returns the start of the leftover
      // tail; a tail starting at end means the room held no deleted post.
      const auto kept = std::remove_if(room.items.begin(), room.items.end(),
                                       [](const Item& item) { return item.deleted; });
      if (kept != room.items.end()) {
        room.items.erase(kept, room.items.end());
        changed = true;
      }
    }
    return changed;
  });
  return save_and_emit(app);
}

}  // namespace pallimo
