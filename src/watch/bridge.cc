#include "watch/bridge.h"

#include <utility>

#include "store/room_ids.h"
#include "store/store.h"
#include "store/views.h"
#include "util/log.h"
#include "watch/intake.h"
#include "watch/watch_page.h"

namespace pallimo {

namespace {

FeedReport read_report(const CommandUrl& url) {
  FeedReport r;
  for (const auto& [key, field] : kFeedTextKeys) r.*field = query_value(url, key);
  for (const auto& [key, field] : kFeedCountKeys) r.*field = query_int(url, key);
  return r;
}

void name_room(App& app, const FeedReport& r) {
  log_info(LogTag::Watch) << "이름 확인: " << r.room << " → " << r.name;
  if (r.name.empty()) return;
  change_store(app.store, [&r](Db& db) {
    auto it = db.rooms.find(r.room);
    if (it == db.rooms.end() || !room_needs_name(it->second)) return false;
    it->second.name = r.name;
    return true;
  });
}

void rename_sub(App& app, const FeedReport& r) {
  if (r.name.empty()) return;
  const std::string id = sub_id_of(r.room);
  change_store(app.store, [&](Db& db) {
    bool changed = false;
    for (Sub& sub : db.subs) {
      if (sub.id == id && sub.name != r.name) {
        sub.name = r.name;
        changed = true;
      }
    }
    auto it = db.rooms.find(r.room);
    if (it != db.rooms.end() && it->second.name != r.name) {
      it->second.name = r.name;
      changed = true;
    }
    if (changed) log_info(LogTag::Sub) << "이름 갱신: " << r.room << " → " << r.name;
    return changed;
  });
}

void handle_feed(App& app, const CommandUrl& url) {
  FeedReport r = read_report(url);
  // Only the current step's own script may report, about its own source.
  if (!admit_watch_report(app, r)) return;
  if (r.kind == "count" || r.kind == "empty") {
    log_info(LogTag::Watch) << r.name << " 스캔 " << (r.kind == "count" ? r.url : "0건");
    app.watch.scan_new_count.store(0);
  } else if (r.kind == "done") {
    // Read before its document was whole, a board can't be taken as read:
    // its posts were filed silently, and what it holds beyond them would
    // be announced as new next time.
    if (r.partial)
      log_info(LogTag::Watch) << r.name << " 덜 받은 문서를 읽음 — 처음 읽기로 치지 않음";
    else
      mark_source_seen(app, r.name);
    // Nothing the page sends after its "done" counts, so it need not run,
    // or be drawn, through the rest of the step's wait.
    leave_watch_page(app);
  } else if (r.kind == "name") {
    name_room(app, r);
  } else if (r.kind == "subname") {
    rename_sub(app, r);
  } else if (r.kind == "new" || r.kind == "mine") {
    keep_scan_row(app, std::move(r));
  }
}

}  // namespace

bool handle_watch_command(App& app, const std::string& text, Sender sender) {
  const CommandUrl url = parse_command_url(text);
  if (url.valid ? url.scheme != "tl-cmd" : !is_command_scheme(text)) return true;
  if (!url.valid || !url.host) return false;
  // The watched page can navigate to any command URL itself, from any of
  // its frames: only reports with the open scan's token, and what our own
  // scripts send through their channel, are acted on.
  if (*url.host == "feed") {
    handle_feed(app, url);
  } else if (*url.host == "log") {
    if (sender == Sender::OwnScript) log_info(LogTag::None) << log_line(query_letter(url, 'm'));
  }
  return false;
}

bool on_watch_navigation(App& app, const std::string& url) {
  return handle_watch_command(app, url, Sender::Page);
}

void on_watch_report(App& app, const std::string& message) {
  handle_watch_command(app, message, Sender::OwnScript);
}

}  // namespace pallimo
