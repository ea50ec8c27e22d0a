/*
 * Turns a "new" or "mine" feed report into a stored item of its room and, for a source already
 * read once, announces it. intake_post picks the room and item id by report kind: the fixed mine
 * room, a subscribed board whose filter the post must pass, or a feed room. When add_post accepts
 * the item and the source's key is marked seen, the shared scan_new_count decides between a full
 * notice and note_further_post. The seen set itself lives in app.watch; mark_source_seen and
 * source_seen only reach it.
 */
#include "watch/intake.h"

#include "app/events.h"
#include "command_url/query.h"
#include "store/add_post.h"
#include "store/room_ids.h"
#include "store/views.h"
#include "util/log.h"
#include "util/text.h"
#include "util/utf8.h"
#include "watch/popup.h"

namespace pallimo {

// A sub room keeps its whole id, so each subscription is a source of its own; any other room id
// maps to room_source(cid), and rooms giving the same value share one seen mark.
std::string source_key(const std::string& cid) {
  if (is_sub_room(cid)) return cid;
  return std::string(room_source(cid));
}

void mark_source_seen(App& app, const std::string& key) { app.watch.mark_seen(key); }

bool source_seen(App& app, const std::string& key) { return app.watch.seen(key); }

namespace {

// Case-insensitive by lowering both sides; an empty needle would match everything, which is why
// the author and keyword checks test for empty first.
bool contains_lowered(const std::string& haystack, const std::string& needle) {
  return unicode_lower(haystack).find(unicode_lower(needle)) != std::string::npos;
}

// The popular mode needs all three counts at or above their minimums; a mode not named here lets
// every post through.
bool passes_board_filter(const Sub& sub, const FeedReport& r) {
  if (sub.mode == "author") return !sub.author.empty() && contains_lowered(r.author, sub.author);
  if (sub.mode == "keyword") return !sub.keyword.empty() && contains_lowered(r.title, sub.keyword);
  if (sub.mode == "popular")
    return r.comments >= sub.min_comments && r.likes >= sub.min_likes && r.views >= sub.min_views;
  return true;
}

}  // namespace

void intake_post(App& app, const FeedReport& r) {
  const bool mine = r.kind == "mine";
  const std::string cid = mine ? kMineRoom : r.room;
  Item item;
  std::string room_name;
  if (mine) {
    // Own posts are keyed by the first 40 characters of their title, so two that open alike share
    // an id.
    item.id = "mine/" + first_chars(r.title, 40);
    item.kind = Kind::Mine;
    room_name = kMineRoomName;
  } else if (is_sub_room(cid)) {
    // A subscription that is gone, or a post that fails its filter, stops the report before
    // anything is stored.
    auto sub = find_sub(list_subs(app.store), sub_id_of(cid));
    if (!sub || !passes_board_filter(*sub, r)) return;
    item.id = r.url;
    item.kind = Kind::Etc;
    if (r.comments > 0 || r.views > 0)
      item.meta = "💬" + std::to_string(r.comments) + " · 👁" + std::to_string(r.views);
    room_name = sub->name;
  } else {
    item.id = portal_path(r.url).value_or(r.url);
    item.kind = kind_from_label(r.label);
    room_name = r.name;
  }
  item.url = r.url;
  item.title = r.title;
  item.body = r.body;
  item.img = r.image;
  item.ts = unix_now();

  const std::string display = room_name.empty() ? cid : room_name;
  const std::string label(kind_label(item.kind));
  // Copied before item is moved into add_post, since the notice still needs them.
  const std::string title = item.title, url = item.url;
  if (!add_post(app.store, cid, room_name, std::move(item))) return;
  // Until a source is marked seen its posts are filed silently, so the first read of a source
  // announces nothing.
  if (!source_seen(app, source_key(cid))) return;
  // fetch_add gives the count before this post: with kNoticesPerReport 3, posts 0, 1 and 2 of a
  // scan get notices and the rest only add to the card's count; handle_feed sets the count back to
  // 0 on a "count" or "empty" report.
  const uint64_t before = app.watch.scan_new_count.fetch_add(1);
  if (before < kNoticesPerReport) {
    log_info(LogTag::Watch) << "새 글: [" << label << "] " << display << " · " << title;
    notify_new_post(app, display, label, title, r.body, r.image, url);
  } else {
    note_further_post(app);
  }
}

}  // namespace pallimo
