#include "watch/intake.h"


#include "store/add_post.h"
#include "store/views.h"
#include "app/events.h"
#include "watch/popup.h"
#include "watch/query.h"
#include "store/room_ids.h"
#include "util/log.h"
#include "util/text.h"
#include "util/utf8.h"

namespace pallimo {

std::string source_key(const std::string& cid) {
  if (is_sub_room(cid)) return cid;
  return std::string(room_source(cid));
}

void mark_source_seen(App& app, const std::string& key) { app.watch.mark_seen(key); }

bool source_seen(App& app, const std::string& key) { return app.watch.seen(key); }

namespace {

bool contains_lowered(const std::string& haystack, const std::string& needle) {
  return unicode_lower(haystack).find(unicode_lower(needle)) != std::string::npos;
}

bool passes_board_filter(const Sub& sub, const FeedReport& r) {
  if (sub.mode == "author") return !sub.author.empty() && contains_lowered(r.au, sub.author);
  if (sub.mode == "keyword") return !sub.keyword.empty() && contains_lowered(r.t, sub.keyword);
  if (sub.mode == "popular")
    return r.cc >= sub.min_comments && r.rc >= sub.min_likes && r.vc >= sub.min_views;
  return true;
}

}  // namespace

void intake_post(App& app, const FeedReport& r) {
  const bool mine = r.k == "mine";
  const std::string cid = mine ? kMineRoom : r.c;
  Item item;
  std::string room_name;
  if (mine) {
    item.id = "mine/" + first_chars(r.t, 40);
    item.kind = Kind::Mine;
    room_name = MINE_ROOM_NAME;
  } else if (is_sub_room(cid)) {
    auto sub = find_sub(list_subs(app.store), sub_id_of(cid));
    if (!sub || !passes_board_filter(*sub, r)) return;
    item.id = r.u;
    item.kind = Kind::Etc;
    if (r.cc > 0 || r.vc > 0)
      item.meta = "💬" + std::to_string(r.cc) + " · 👁" + std::to_string(r.vc);
    room_name = sub->name;
  } else {
    item.id = portal_path(r.u).value_or(r.u);
    item.kind = kind_from_label(r.s);
    room_name = r.n;
  }
  item.url = r.u;
  item.title = r.t;
  item.body = r.b;
  item.img = r.i;
  item.ts = unix_now();

  const std::string display = room_name.empty() ? cid : room_name;
  const std::string label(kind_label(item.kind));
  const std::string title = item.title, url = item.url;
  if (!add_post(app.store, cid, room_name, std::move(item))) return;
  if (!source_seen(app, source_key(cid))) return;
  const uint64_t before = app.watch.scan_new_count.fetch_add(1);
  if (before < NOTICES_PER_REPORT) {
    log_info(LogTag::Watch) << "새 글: [" << label << "] " << display << " · " << title;
    notify_new_post(app, display, label, title, r.b, r.i, url);
  } else if (before == NOTICES_PER_REPORT) {
    app.watch.popup_extra.fetch_add(1);
  }
}

}  // namespace pallimo
