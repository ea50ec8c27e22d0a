#include "watch/watch_loop.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <utility>

#include "app/events.h"
#include "config/endpoints.h"
#include "shell/labels.h"
#include "store/room_ids.h"
#include "store/store.h"
#include "store/views.h"
#include "util/log.h"
#include "util/url.h"
#include "watch/intake.h"
#include "watch/page_scripts.h"
#include "watch/popup.h"
#include "watch/watch_page.h"

namespace pallimo {

using std::chrono::seconds;

namespace {

// How long a step leaves its page after each of its moves: to settle once
// loaded, to draw what a scroll brought in (a step that doesn't scroll has
// none), and to report once its script runs.
struct StepTimings {
  seconds after_load;
  std::optional<seconds> after_scroll;
  seconds after_script;
};

// The watch loop's pace: its delays, each step's waits and how often the
// own activity is read. The rounds of the wait between cycles are
// kWaitRounds (watch_loop.h), which the start line names too.
constexpr struct {
  seconds start_delay;          // from the program's start to the watcher's
  seconds first_cycle_delay;    // from the watcher's start to its first cycle
  StepTimings source;           // the cycle's own source
  StepTimings blog_name;        // a blog whose room still needs its name
  StepTimings own_activity;     // the user's own activity
  uint32_t own_activity_every;  // cycles
  int wait_rounds;              // between cycles, each a chance to scan now
  seconds wait_round;
  // Only when the page needs them: rounds of wait_round for the step's own
  // navigation to commit before its scan, and for a scan to find its
  // document parsed. The scan itself reads what there is at parse_bound,
  // and a document parsed late after the settle a loaded page gets.
  int commit_wait_rounds;
  int parse_wait_rounds;
  std::chrono::milliseconds parse_bound;
  std::chrono::milliseconds parse_settle;
} kTimings = {
    .start_delay = seconds(5),
    .first_cycle_delay = seconds(20),
    .source = {.after_load = seconds(8), .after_scroll = seconds(5), .after_script = seconds(6)},
    .blog_name = {.after_load = seconds(7),
                  .after_scroll = std::nullopt,
                  .after_script = seconds(2)},
    .own_activity = {.after_load = seconds(8),
                     .after_scroll = seconds(4),
                     .after_script = seconds(4)},
    .own_activity_every = 8,
    .wait_rounds = kWaitRounds,
    .wait_round = seconds(1),
    .commit_wait_rounds = 30,
    .parse_wait_rounds = 44,
    .parse_bound = seconds(30),
    .parse_settle = seconds(8),
};

}  // namespace

void watcher_start_thread(App& app) {
  app.clock.sleep_for(kTimings.start_delay);
  app.shell.run_on_loop([&app] { start_watcher(app); });
}

void start_watcher(App& app) {
  ensure_toast_window(app);
  if (!app.shell.has_window(kMainWindow)) return;
  if (!parse_url(endpoints::kCafeFeedUrl)) {
    log_error(LogTag::Watch) << "피드 주소 오류: not a valid URL: " << endpoints::kCafeFeedUrl;
    return;
  }
  WebViewSpec spec;
  spec.label = kWatchView;
  spec.url = endpoints::kCafeFeedUrl;
  spec.x = -30000;
  spec.y = 0;
  spec.width = 1280;
  spec.height = 900;
  spec.report_channel = true;
  // Read by scripts, never looked at: drawn as cheaply as the engine can.
  spec.hardware_acceleration = false;
  spec.scrollbars = false;
  spec.animations = false;
  spec.script_dialogs = false;
  if (auto made = app.shell.add_webview(kMainWindow, spec); !made.ok()) {
    log_error(LogTag::Watch) << "웹뷰 생성 실패: " << made.error().message();
    return;
  }
  log_info(LogTag::Watch) << "시작 · 소스 2개(카페·블로그) 번갈아 · " << kWaitRounds << "초 간격";
  app.spawn([&app] { watch_loop(app); });
}

std::vector<WatchSource> watch_sources(App& app, std::string_view token) {
  const std::vector<std::string> channels = channel_list(app.store);
  const std::vector<Sub> subs = list_subs(app.store);
  auto has = [&](const char* c) {
    return std::find(channels.begin(), channels.end(), c) != channels.end();
  };
  const bool cafe = channels.empty() ? subs.empty() : has("cafe");
  const bool blog = channels.empty() ? subs.empty() : has("blog");
  std::vector<WatchSource> sources;
  if (cafe) sources.push_back({"cafe", endpoints::kCafeFeedUrl, cafe_report_script(token)});
  if (blog) sources.push_back({"blog", endpoints::kBlogFeedUrl, blog_report_script(token)});
  for (const Sub& sub : subs)
    if (sub.url.rfind("http", 0) == 0)
      sources.push_back({sub_room(sub.id), sub.url, board_script(sub, token)});
  return sources;
}

namespace {

// The blog whose name was looked up longest ago (never, first): a blog
// whose page gives no name waits behind the other unnamed ones.
std::optional<std::string> blog_room_needing_name(App& app, uint32_t cycle) {
  const std::vector<std::string> unnamed =
      read_store(app.store, std::vector<std::string>(), [](const Db& db) {
        std::vector<std::string> cids;
        for (const auto& [cid, room] : db.rooms)
          if (is_blog_room(cid) && !room.items.empty() && room_needs_name(room))
            cids.push_back(cid);
        return cids;
      });
  std::map<std::string, uint32_t>& tries = app.watch.blog_name_tries;
  auto last_try = [&tries](const std::string& cid) {
    auto it = tries.find(cid);
    return it == tries.end() ? 0u : it->second;
  };
  auto next = std::min_element(unnamed.begin(), unnamed.end(), [&](const auto& a, const auto& b) {
    return last_try(a) < last_try(b);
  });
  if (next == unnamed.end()) return std::nullopt;
  tries[*next] = cycle;
  return *next;
}

// One step of a cycle: the page is loaded, left to settle, scrolled (when
// the step scrolls), given its script, and left to report; then what it
// filed is saved and the UI told. Only the sleeps order the steps.
struct Step {
  std::string source;
  std::string url;
  std::string token;
  std::string script;
  StepTimings timings;
};

// Waits, a round at a time, while `pending` holds, at most `rounds` rounds.
void wait_while(App& app, const std::atomic<bool>& pending, int rounds) {
  for (int round = 0; round < rounds && pending.load(); ++round)
    app.clock.sleep_for(kTimings.wait_round);
}

void run_step(App& app, const Step& step) {
  watch_navigate(app, step.source, step.url);
  app.clock.sleep_for(step.timings.after_load);
  if (step.timings.after_scroll) {
    watch_scroll(app);
    app.clock.sleep_for(*step.timings.after_scroll);
  }
  // A busy machine may not have the page committed yet: a load on its way
  // is waited for, not failed at a fixed time.
  app.shell.run_on_loop([&app] { start_waiting_watch_page(app); });
  wait_while(app, app.watch.page_on_its_way, kTimings.commit_wait_rounds);
  watch_scan(app, step.source, step.token, step.script);
  app.clock.sleep_for(step.timings.after_script);
  wait_while(app, app.watch.scan_waits_for_parse, kTimings.parse_wait_rounds);
  watch_step_done(app);
}

}  // namespace

void watch_cycle(App& app, uint32_t& counter) {
  const std::string token = new_report_token();
  const std::vector<WatchSource> sources = watch_sources(app, token);
  if (sources.empty()) {
    log_info(LogTag::Watch) << "감시할 채널·게시판이 없다 — 대기";
    wait_for_next_scan(app);
    ++counter;
    return;
  }
  const std::optional<std::string> queued = app.watch.take_priority();
  const WatchSource* source = &sources[counter % sources.size()];
  if (queued) {
    for (const WatchSource& s : sources)
      if (s.name == *queued) {
        source = &s;
        break;
      }
  }
  ++counter;
  log_info(LogTag::Watch) << counter << "판 시작 · " << source->url << (queued ? " (우선)" : "");
  run_step(app, {source->name, source->url, token, source->script, kTimings.source});

  if (auto cid = blog_room_needing_name(app, counter)) {
    const std::string blog_id = blog_id_of(*cid);
    log_info(LogTag::Watch) << "블로그 이름 확인: " << blog_id;
    const std::string name_token = new_report_token();
    run_step(app, {*cid, std::string("https://") + endpoints::kBlogMobileHost + "/" + blog_id,
                   name_token, blog_name_script(*cid, name_token), kTimings.blog_name});
  }

  // Unlike the cafe feed, which an empty channel list leaves out beside
  // subscriptions, the user's own activity is read unless the channels
  // chosen leave the cafe out: it is the user's own, not a channel.
  const std::vector<std::string> channels = channel_list(app.store);
  if (counter % kTimings.own_activity_every == 0 &&
      (channels.empty() || std::find(channels.begin(), channels.end(), "cafe") != channels.end())) {
    const std::string mine_token = new_report_token();
    run_step(app, {"mine", endpoints::kCafeActivityUrl, mine_token, own_activity_script(mine_token),
                   kTimings.own_activity});
  }
  wait_for_next_scan(app);
}

void watch_loop(App& app) {
  app.clock.sleep_for(kTimings.first_cycle_delay);
  uint32_t counter = 0;
  for (;;) watch_cycle(app, counter);
}

void wait_for_next_scan(App& app) {
  for (int round = 0; round < kTimings.wait_rounds; ++round) {
    if (app.watch.scan_now.exchange(false)) {
      log_info(LogTag::Watch) << "지금 확인";
      return;
    }
    app.clock.sleep_for(kTimings.wait_round);
  }
}

void watch_navigate(App& app, const std::string& source, const std::string& url) {
  app.shell.run_on_loop([&app, source, url] { watch_navigate_task(app, source, url); });
}

void watch_scroll(App& app) {
  app.shell.run_on_loop([&app] {
    start_waiting_watch_page(app);
    // Only the step's own document; scrolling another one is of no use.
    if (watch_page_ready(app)) watch_eval_task(app, std::string(scroll_script()));
  });
}

void watch_scan(App& app, const std::string& source, const std::string& token,
                const std::string& script) {
  app.shell.run_on_loop([&app, source, token, script] {
    start_waiting_watch_page(app);
    if (open_watch_scan(app, source, token) &&
        !watch_eval_task(app, when_parsed_script(script, source, token, kTimings.parse_bound,
                                                 kTimings.parse_settle)))
      close_watch_scan(app);
  });
}

void watch_step_done(App& app) {
  app.shell.run_on_loop([&app] { leave_watch_page(app); });
  save_store(app.store, app.app_folder());
  app.shell.run_on_loop([&app] { emit_feed(app); });
}

void watch_navigate_task(App& app, const std::string& source, const std::string& url) {
  begin_watch_page(app, source, url);
}

bool watch_eval_task(App& app, const std::string& script) {
  if (!app.shell.has_window(kMainWindow) || !app.shell.has_webview(kWatchView)) return false;
  return app.shell.eval_isolated(kWatchView, script);
}

}  // namespace pallimo
