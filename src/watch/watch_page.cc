#include "watch/watch_page.h"

#include <cstdio>
#include <deque>
#include <random>
#include <utility>

#include "app/app.h"
#include "shell/labels.h"
#include "store/room_ids.h"
#include "util/log.h"
#include "util/site.h"
#include "util/utf8.h"
#include "watch/intake.h"
#include "watch/watch_loop.h"

namespace pallimo {

std::string new_report_token() {
  std::random_device random;
  std::string out;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
    out += part;
  }
  return out;
}

namespace {

void start_navigation(App& app) {
  WatchPage& page = app.watch.page;
  auto navigation = app.shell.navigate_webview(kWatchView, page.url);
  if (!navigation) {
    page.state = PageState::Failed;
    return;
  }
  page.navigation = *navigation;
}

bool waits_for_blank(const WatchPage& page) {
  return page.state == PageState::Asked && page.navigation == 0;
}

// What the watch thread may wait for; see WatchState.
void publish(App& app) {
  const PageState state = app.watch.page.state;
  app.watch.page_on_its_way = state == PageState::Asked || state == PageState::Loading;
}

}  // namespace

void begin_watch_page(App& app, const std::string& source, const std::string& url) {
  WatchPage& page = app.watch.page;
  WatchPage next;
  next.leaving = page.leaving;
  next.left_url = std::move(page.left_url);
  page = std::move(next);
  page.source = source;
  page.url = url;
  page.asked = url;
  if (!app.shell.has_window(kMainWindow) || !app.shell.has_webview(kWatchView)) {
    page.state = PageState::Failed;
  } else {
    page.state = PageState::Asked;
    if (!page.leaving) start_navigation(app);
  }
  publish(app);
}

void start_waiting_watch_page(App& app) {
  WatchPage& page = app.watch.page;
  if (!waits_for_blank(page)) return;
  // The blank page loads in milliseconds: the last page still holds the
  // view (a pagehide or unload handler that blocks, a script that never
  // returns). Its web process goes; the step's page loads in a fresh one.
  log_error(LogTag::Watch) << page.source << " 앞 페이지가 놓아 주지 않음 (" << page.left_url
                           << "): 웹 프로세스를 새로 띄움";
  app.shell.restart_web_process(kWatchView);
  page.leaving = 0;
  start_navigation(app);
  publish(app);
}

namespace {

constexpr std::string_view kBlankPage = "about:blank";

bool shows_step_document(const WatchPage& page) {
  return page.state == PageState::Committed || page.state == PageState::Loaded;
}

// A failed step files nothing: the rows its scan kept are dropped.
void fail_page(App& app, std::string why) {
  WatchPage& page = app.watch.page;
  page.state = PageState::Failed;
  page.why = std::move(why);
  page.rows.clear();
  close_watch_scan(app);
}

// Whether a load the engine reports without our id is the step's: a move
// that the step's own document starts (a script, a refresh) once it is
// shown. Before that, the view's previous document or its own blank page
// may still start loads; none of them is the step's.
bool page_moves_on(const WatchPage& page, const LoadEvent& event) {
  return shows_step_document(page) && !event.by_user;
}

}  // namespace

namespace {

void follow_watch_load(App& app, const LoadEvent& event);

}  // namespace

void on_watch_load(App& app, const LoadEvent& event) {
  follow_watch_load(app, event);
  publish(app);
}

namespace {

void follow_watch_load(App& app, const LoadEvent& event) {
  WatchPage& page = app.watch.page;
  if (page.leaving && event.navigation == page.leaving) {
    if (event.stage == LoadStage::Finished || event.stage == LoadStage::Failed) {
      page.leaving = 0;
      if (waits_for_blank(page)) start_navigation(app);
    }
    return;
  }
  if (page.state == PageState::None || page.state == PageState::Failed) return;
  // The view's own blank document (its first, one the engine commits of its
  // own accord while a load is under way, the one we leave a page for) is
  // never a step's and never ends one.
  if (event.url == kBlankPage) return;
  const bool own = event.navigation != 0 && event.navigation == page.navigation;
  if (event.stage == LoadStage::Started && !own) page.following = page_moves_on(page, event);
  if (!own && !page.following) {
    // A load that is not the step's replaced the step's document.
    if (event.stage == LoadStage::Committed && shows_step_document(page))
      fail_page(app, "다른 주소로 이동: " + event.url);
    return;
  }
  // A redirect or a move of the page's own to another site is no longer
  // the board: another site's posts would fill its room and rename it.
  if (event.stage != LoadStage::Finished && !event.url.empty() &&
      !same_site(event.url, page.asked)) {
    fail_page(app, "다른 주소로 이동: " + event.url);
    return;
  }
  switch (event.stage) {
    case LoadStage::Started:
      page.state = PageState::Loading;
      page.url = event.url;
      break;
    case LoadStage::Redirected: page.url = event.url; break;
    case LoadStage::Committed:
      page.url = event.url;
      if (event.http_status >= 400) {
        fail_page(app, "HTTP " + std::to_string(event.http_status));
      } else {
        page.state = PageState::Committed;
      }
      break;
    case LoadStage::Finished:
      if (page.state == PageState::Committed) {
        page.state = PageState::Loaded;
      } else if (page.state != PageState::Failed) {
        fail_page(app, "문서 없음");
      }
      break;
    case LoadStage::Failed:
      page.url = event.url;
      fail_page(app, event.error.empty() ? "불러오기 실패" : event.error);
      break;
  }
}

}  // namespace

bool watch_page_ready(const App& app) { return shows_step_document(app.watch.page); }

void leave_watch_page(App& app) {
  close_watch_scan(app);
  WatchPage& page = app.watch.page;
  // Left already: its scan said all it had before the step's wait ran out.
  if (page.state == PageState::None) return;
  std::string left = std::move(page.url);
  page = WatchPage{};
  page.left_url = std::move(left);
  if (app.shell.has_window(kMainWindow) && app.shell.has_webview(kWatchView))
    page.leaving = app.shell.navigate_webview(kWatchView, std::string(kBlankPage)).value_or(0);
  publish(app);
}

bool open_watch_scan(App& app, const std::string& source, const std::string& token) {
  WatchPage& page = app.watch.page;
  if (page.source != source || page.navigation == 0) return false;
  if (!watch_page_ready(app)) {
    const std::string why = page.state == PageState::Failed ? page.why : "아직 불러오는 중";
    log_error(LogTag::Watch) << source << " 읽지 못함 (" << page.url << "): " << why;
    return false;
  }
  page.token = token;
  page.rows.clear();
  return true;
}

void close_watch_scan(App& app) {
  app.watch.page.token.clear();
  app.watch.scan_waits_for_parse = false;
  file_scan_rows(app);
}

void file_scan_rows(App& app) {
  std::deque<FeedReport> rows = std::exchange(app.watch.page.rows, {});
  for (const FeedReport& row : rows) intake_post(app, row);
}

namespace {

bool names_the_source(const WatchPage& page, const FeedReport& r) {
  const std::string& source = page.source;
  if (r.kind == "count" || r.kind == "empty" || r.kind == "done" || r.kind == "wait")
    return r.name == source;
  if (r.kind == "new")
    return (source == "cafe" || source == "blog" || is_sub_room(source)) &&
           r.room.size() <= kReportTextUnits && source_key(r.room) == source;
  if (r.kind == "mine") return source == "mine";
  if (r.kind == "name") return is_blog_room(source) && r.room == source;
  if (r.kind == "subname") return is_sub_room(source) && r.room == source;
  return false;
}

}  // namespace

bool admit_watch_report(App& app, FeedReport& r) {
  WatchPage& page = app.watch.page;
  if (page.token.empty() || r.token != page.token || !names_the_source(page, r)) return false;
  for (std::string* text : {&r.title, &r.body, &r.url, &r.image, &r.author})
    text->resize(utf16_cut_length(*text, kReportTextUnits));
  r.name.resize(utf16_cut_length(
      r.name, r.kind == "name" || r.kind == "subname" ? kReportNameUnits : kReportTextUnits));
  if (r.kind == "wait") app.watch.scan_waits_for_parse = true;
  if (r.kind == "done") close_watch_scan(app);
  return true;
}

void keep_scan_row(App& app, FeedReport row) {
  // Rows come oldest first: past the limit, the oldest make way.
  std::deque<FeedReport>& rows = app.watch.page.rows;
  rows.push_back(std::move(row));
  if (rows.size() > kMaxReportRows) rows.pop_front();
}

}  // namespace pallimo
