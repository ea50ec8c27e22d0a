#include "watch/watch_loop.h"

#include <boost/url/parse.hpp>

#include <algorithm>
#include <iostream>
#include <utility>

#include "shell_logic/layout.h"
#include "store/store.h"
#include "store/views.h"
#include "watch/endpoints.h"
#include "watch/intake.h"
#include "watch/page_scripts.h"
#include "watch/popup.h"

namespace pallimo {

using std::chrono::seconds;

void watcher_start_thread(App& app) {
  app.clock.sleep_for(seconds(5));
  app.shell.run_on_loop([&app] { start_watcher(app); });
}

void start_watcher(App& app) {
  ensure_toast_window(app);
  if (!app.shell.has_window(MAIN_WINDOW)) return;
  if (auto parsed = boost::urls::parse_uri(endpoints::CAFE_FEED_URL); !parsed) {
    std::cerr << "[감시] 피드 주소 오류: " << parsed.error().message() << std::endl;
    return;
  }
  WebViewSpec spec;
  spec.label = WATCH_VIEW;
  spec.url = endpoints::CAFE_FEED_URL;
  spec.x = -30000;
  spec.y = 0;
  spec.width = 1280;
  spec.height = 900;
  // Read by scripts, never looked at: drawn as cheaply as the engine can.
  spec.hardware_acceleration = false;
  spec.scrollbars = false;
  if (!app.shell.add_webview(MAIN_WINDOW, spec)) {
    std::cerr << "[감시] 웹뷰 생성 실패: web view \"watch\" could not be created" << std::endl;
    return;
  }
  std::cout << "[감시] 시작 · 소스 2개(카페·블로그) 번갈아 · " << WAIT_ROUNDS << "초 간격"
            << std::endl;
  app.spawn([&app] { watch_loop(app); });
}

std::vector<WatchSource> watch_sources(App& app) {
  const std::vector<std::string> channels = channel_list(app.store);
  const std::vector<Sub> subs = list_subs(app.store);
  auto has = [&](const char* c) {
    return std::find(channels.begin(), channels.end(), c) != channels.end();
  };
  const bool cafe = channels.empty() ? subs.empty() : has("cafe");
  const bool blog = channels.empty() ? subs.empty() : has("blog");
  std::vector<WatchSource> sources;
  if (cafe) sources.push_back({"cafe", endpoints::CAFE_FEED_URL, cafe_report_script()});
  if (blog) sources.push_back({"blog", endpoints::BLOG_FEED_URL, blog_report_script()});
  for (const Sub& sub : subs)
    if (sub.url.rfind("http", 0) == 0) sources.push_back({"sub:" + sub.id, sub.url, board_script(sub)});
  return sources;
}

namespace {

void save_and_tell(App& app) {
  save_store(app.store, app.app_folder());
  emit_feed(app);
}

std::optional<std::string> blog_room_needing_name(App& app) {
  auto guard = lock_store(app.store);
  Db* db = guard.usable();
  if (!db) return std::nullopt;
  for (const auto& [cid, room] : db->rooms)
    if (cid.rfind("blog:", 0) == 0 && !room.items.empty() && room_needs_name(room)) return cid;
  return std::nullopt;
}

std::optional<std::string> take_priority(App& app) {
  std::lock_guard lock(app.watch.priority_mutex);
  return std::exchange(app.watch.priority_source, std::nullopt);
}

}  // namespace

void watch_cycle(App& app, uint32_t& counter) {
  const std::vector<WatchSource> sources = watch_sources(app);
  if (sources.empty()) {
    std::cout << "[감시] 감시할 채널·게시판이 없다 — 대기" << std::endl;
    wait_for_next_scan(app);
    ++counter;
    return;
  }
  const std::optional<std::string> queued = take_priority(app);
  const WatchSource* source = &sources[counter % sources.size()];
  if (queued) {
    for (const WatchSource& s : sources)
      if (s.name == *queued) {
        source = &s;
        break;
      }
  }
  ++counter;
  std::cout << "[감시] " << counter << "판 시작 · " << source->url << (queued ? " (우선)" : "")
            << std::endl;
  watch_navigate(app, source->url);
  app.clock.sleep_for(seconds(8));
  watch_eval(app, std::string(scroll_script()));
  app.clock.sleep_for(seconds(5));
  watch_eval(app, source->script);
  app.clock.sleep_for(seconds(6));
  save_and_tell(app);

  if (auto cid = blog_room_needing_name(app)) {
    const std::string blog_id = strip_prefix_repeatedly(*cid, "blog:");
    std::cout << "[감시] 블로그 이름 확인: " << blog_id << std::endl;
    watch_navigate(app, std::string("https://") + endpoints::kBlogMobileHost + "/" + blog_id);
    app.clock.sleep_for(seconds(7));
    watch_eval(app, blog_name_script(*cid));
    app.clock.sleep_for(seconds(2));
    save_and_tell(app);
  }

  const std::vector<std::string> channels = channel_list(app.store);
  if (counter % 8 == 0 &&
      (channels.empty() || std::find(channels.begin(), channels.end(), "cafe") != channels.end())) {
    watch_navigate(app, endpoints::CAFE_ACTIVITY_URL);
    app.clock.sleep_for(seconds(8));
    watch_eval(app, std::string(scroll_script()));
    app.clock.sleep_for(seconds(4));
    watch_eval(app, std::string(own_activity_script()));
    app.clock.sleep_for(seconds(4));
    save_and_tell(app);
  }
  wait_for_next_scan(app);
}

void watch_loop(App& app) {
  app.clock.sleep_for(seconds(20));
  uint32_t counter = 0;
  for (;;) watch_cycle(app, counter);
}

void wait_for_next_scan(App& app) {
  for (int round = 0; round < WAIT_ROUNDS; ++round) {
    if (app.watch.scan_now.exchange(false)) {
      std::cout << "[감시] 지금 확인" << std::endl;
      return;
    }
    app.clock.sleep_for(seconds(1));
  }
}

std::string single_quoted_escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\' || c == '\'') out += '\\';
    // A raw line break would end the string literal early.
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    if (c == '\r') {
      out += "\\r";
      continue;
    }
    out += c;
  }
  return out;
}

void watch_navigate(App& app, const std::string& url) {
  app.shell.run_on_loop([&app, url] { watch_navigate_task(app, url); });
}

void watch_eval(App& app, const std::string& script) {
  app.shell.run_on_loop([&app, script] { watch_eval_task(app, script); });
}

void watch_navigate_task(App& app, const std::string& url) {
  if (!app.shell.has_window(MAIN_WINDOW) || !app.shell.has_webview(WATCH_VIEW)) return;
  app.shell.eval(WATCH_VIEW, "location.replace('" + single_quoted_escape(url) + "');");
}

void watch_eval_task(App& app, const std::string& script) {
  if (!app.shell.has_window(MAIN_WINDOW) || !app.shell.has_webview(WATCH_VIEW)) return;
  app.shell.eval(WATCH_VIEW, script);
}

}  // namespace pallimo
