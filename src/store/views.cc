/*
 * Builds the UI's views of the feed store and the one change to a single post. Room rows come from
 * room_summaries, which the caller runs under the store lock; sort_room_summaries orders them and
 * write_room_summaries turns them into a JSON array. Saved and deleted collections go through
 * collect, which copies matching posts inside read_store and sorts them by ts; write_item_rows
 * then writes them out. The readers and set_item_flags go through read_store and change_store, so
 * a store that is not loaded or is poisoned gives empty results and takes no change.
 */
#include "store/views.h"

#include <algorithm>
#include <charconv>

#include "store/record_writer.h"
#include "util/json_writer.h"

namespace pallimo {

// An empty name and a name equal to the cid both count as still needing one.
bool room_needs_name(const Room& room) { return room.name.empty() || room.name == room.cid; }

namespace {

const std::string& display_name(const Room& room) {
  return room.name.empty() ? room.cid : room.name;
}

// The last post in stored order that is not deleted; posts are kept in
// ascending ts, so it is the newest.
const Item* newest_visible_post(const Room& room) {
  // Walks from the back, so the first post found that is not deleted is the result; a room with no
  // posts, or only deleted ones, gives nullptr.
  for (auto post = room.items.rbegin(); post != room.items.rend(); ++post) {
    if (!post->deleted) return &*post;
  }
  return nullptr;
}

RoomSummary summarise(const Room& room, const Item* newest) {
  RoomSummary row;
  row.cid = room.cid;
  row.name = display_name(room);
  // Without a visible post, preview, kind and img stay empty and ts stays 0.
  if (newest) {
    row.preview = newest->title;
    row.kind = kind_label(newest->kind);
    row.img = newest->img;
    row.ts = newest->ts;
  }
  row.src = room_source(room.cid);
  for (const Item& post : room.items) {
    if (!post.read && !post.deleted) ++row.unread;
  }
  // Deleted posts are counted here but never in unread, so unread never exceeds total.
  row.total = room.items.size();
  return row;
}

// Writes "key":value with no comma; the caller places separators. The key goes in unescaped, so it
// must need no JSON escaping.
void append_text_member(std::string& out, std::string_view key, std::string_view value) {
  out.push_back('"');
  out.append(key);
  out.append("\":");
  append_json_string(out, value);
}

template <class Take>
std::vector<ItemRow> collect(Store& store, Take take) {
  // The copies are made under the lock; the guard is released when read_store returns, so sorting
  // runs unlocked.
  std::vector<ItemRow> rows = read_store(store, std::vector<ItemRow>(), [&take](const Db& db) {
    std::vector<ItemRow> found;
    for (const auto& [key, room] : db.rooms) {
      for (const Item& post : room.items) {
        if (take(post))
          found.push_back(
              {room.cid, display_name(room), clone_item(post), std::string(room_source(room.cid))});
      }
    }
    return found;
  });
  sort_item_rows(rows);
  return rows;
}

}  // namespace

std::vector<RoomSummary> room_summaries(const Db& db, bool hidden) {
  std::vector<RoomSummary> rows;
  for (const auto& [key, room] : db.rooms) {
    if (room.hidden != hidden) continue;
    const Item* newest = newest_visible_post(room);
    // A hidden room keeps its row even with no posts at all.
    if (!hidden && !newest) continue;
    rows.push_back(summarise(room, newest));
  }
  return rows;
}

void sort_room_summaries(std::vector<RoomSummary>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const RoomSummary& a, const RoomSummary& b) {
    const bool a_mine = a.cid == kMineRoom;
    const bool b_mine = b.cid == kMineRoom;
    // The mine room goes first whatever its ts; e.g. mine at ts 5, blog at ts 9 and cafe at ts 7
    // sort as mine, blog, cafe.
    if (a_mine != b_mine) return a_mine;
    return a.ts > b.ts;
  });
}

std::string write_room_summaries(const std::vector<RoomSummary>& rows) {
  JsonWriter w;
  w.begin_array();
  for (const RoomSummary& row : rows) {
    w.begin_object().key("cid").string(row.cid).key("name").string(row.name);
    w.key("preview").string(row.preview).key("kind").string(row.kind).key("img").string(row.img);
    w.key("src").string(row.src).key("ts").number(row.ts).key("unread").number(row.unread);
    w.key("total").number(row.total).end_object();
  }
  return w.end_array().take();
}

std::vector<ItemRow> feed_saved(Store& store) {
  return collect(store, [](const Item& post) { return post.saved && !post.deleted; });
}

std::vector<ItemRow> feed_trash(Store& store) {
  return collect(store, [](const Item& post) { return post.deleted; });
}

void sort_item_rows(std::vector<ItemRow>& rows) {
  std::stable_sort(rows.begin(), rows.end(),
                   [](const ItemRow& a, const ItemRow& b) { return a.item.ts < b.item.ts; });
}

std::string write_item_rows(const std::vector<ItemRow>& rows) {
  std::string out;
  // An estimate: 64 bytes for the brackets, plus per row 200 for keys, punctuation and numbers and
  // the raw text lengths. Escaping can go past it, which only makes the string grow.
  std::size_t size = 64;
  for (const ItemRow& row : rows) {
    size += 200 + row.cid.size() + row.room.size() + row.item.url.size() + row.item.title.size() +
            row.item.body.size() + row.item.img.size() + row.item.meta.size() + row.item.id.size();
  }
  out.reserve(size);
  out.push_back('[');
  bool first = true;
  for (const ItemRow& row : rows) {
    if (!first) out.push_back(',');
    first = false;
    out.push_back('{');
    append_text_member(out, "cid", row.cid);
    out.push_back(',');
    append_text_member(out, "room", row.room);
    out.push_back(',');
    append_text_member(out, "src", row.src);
    out.push_back(',');
    // Appends the post's own members after cid, room and src, inside the same object.
    write_item_members(out, row.item);
    out.push_back('}');
  }
  out.push_back(']');
  return out;
}

void set_item_flags(Store& store, const std::string& cid, std::string_view id,
                    std::optional<bool> saved, std::optional<bool> deleted) {
  change_store(store, [&](Db& db) {
    auto room = db.rooms.find(cid);
    if (room == db.rooms.end()) return false;
    // A missing room or post returns false, so the change flag stays as it was.
    Item* post = room->second.items.find(id);
    if (!post) return false;
    if (saved) post->saved = *saved;
    if (deleted) {
      post->deleted = *deleted;
      if (*deleted) post->read = true;  // restoring leaves it read
    }
    return true;  // whenever the post was found, changed or not
  });
}

std::uint64_t unread_count(Store& store) {
  // Gives 0 when the store is not loaded or is poisoned.
  return read_store(store, std::uint64_t{0}, [](const Db& db) {
    std::uint64_t unread = 0;
    for (const auto& [key, room] : db.rooms) {
      for (const Item& post : room.items) {
        if (!post.read && !post.deleted) ++unread;
      }
    }
    return unread;
  });
}

}  // namespace pallimo
