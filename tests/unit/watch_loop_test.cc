/*
 * Tests for the watcher's cycle, run on a fake clock, shell and web view. WatchFixture's
 * clock.on_sleep hook makes every sleep of the watch thread run the loop's queued work and act as
 * the engine: it answers each new navigation with load stages and feeds each report script's
 * queued reports back through on_watch_report. One watch_cycle call therefore plays a whole step,
 * and the tests then check the pages navigated to, the lines logged to standard output and error,
 * the store's rooms and subscriptions, and which sources count as seen. FailingPages, SiteMoves
 * and HalfArrived add board subscriptions whose pages answer with scripted stage sequences. The
 * parameterised suites list the answers under which a step must file nothing, and those under
 * which it must read the document it ends on.
 */
#include "watch/watch_loop.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "program/routing.h"
#include "store/store.h"
#include "support/app_fixture.h"
#include "support/log_capture.h"
#include "watch/bridge.h"
#include "watch/intake.h"
#include "watch/popup.h"
#include "watch/watch_page.h"

namespace pallimo {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::FakeClock;
using testing::FakeShell;
using testing::FakeWebView;

// How a page answers when the watcher loads it.
enum class Answer { Good, Refused, Slow, Http500 };

// The watch thread runs the cycle; while it sleeps, the event loop runs what
// it posted and the engine loads the pages and runs their scripts.
struct WatchFixture : testing::AppFixture {
  // Cycle counter handed to watch_cycle by reference; it advances even when there is no source,
  // and the printed cycle number is one past the value before the call (4 gives the fifth cycle).
  uint32_t counter = 0;
  std::map<std::string, Answer> answers;  // by address; Good otherwise
  // Pages that answer with events of their own, by address: the engine's
  // events for the step's navigation and whatever the page starts itself.
  std::map<std::string, std::function<void()>> pages;
  std::map<std::string, std::vector<std::string>> reports;  // what a page's scan sends
  std::vector<std::string> tokens;                          // of every script run
  // Standard error captured by the last cycle(), compared whole so that a single extra line fails
  // the test.
  std::string err;
  // Highest navigation number of the watch view already answered; engine() only plays events for
  // navigations above it, so each one is answered exactly once.
  uint64_t loaded_navigation = 0;
  // Index of the next own-world script to inspect; SiteMoves moves it forward to skip scripts from
  // earlier cases.
  size_t scripts_run = 0;

  // Adds the main webview, sends load events of the watch view (and only that view) into
  // on_watch_load, and hooks every sleep to engine().
  void SetUp() override {
    AppFixture::SetUp();
    ASSERT_TRUE(
        shell.add_webview("main", {"watch", "", "https://section.cafe.naver.com/ca-fe/home/feed"})
            .ok());
    shell.set_load_handler([this](const std::string& label, const LoadEvent& e) {
      if (label == kWatchView) on_watch_load(app, e);
    });
    // Without this hook sleeps would pass with no page events, and every step would wait out its
    // bounds and fail.
    clock.on_sleep = [this] { engine(); };
  }

  void engine() {
    // Saves the caller's loop-thread flag and restores it at the end, so engine() behaves as the
    // loop both from cycle() and from inside a sleep on the watch thread.
    const bool was = shell.loop_thread;
    shell.loop_thread = true;
    // Posted work runs first: a navigation the watcher posted only reaches the view, and bumps
    // last_navigation, once the queue has run.
    shell.run_queued();
    FakeWebView& watch = shell.webviews.at(kWatchView);
    // A load may start the next (the step's, once the blank page is in).
    while (watch.last_navigation > loaded_navigation) {
      loaded_navigation = watch.last_navigation;
      const std::string url = watch.url;
      // A scripted page replaces the plain answers entirely for its address; it sends its own
      // stages, including those of loads it starts.
      if (pages.count(url)) {
        pages[url]();
      } else
        switch (answers.count(url) ? answers[url] : Answer::Good) {
          case Answer::Good: shell.finish_load(kWatchView); break;
          // A refused connection reports Started, then Failed with the error text, then Finished,
          // and never commits.
          case Answer::Refused:
            shell.load_stage(kWatchView, LoadStage::Started);
            shell.load_stage(kWatchView, LoadStage::Failed, "", 0,
                             "Could not connect to 127.0.0.1: Connection refused");
            shell.load_stage(kWatchView, LoadStage::Finished);
            break;
          // Slow only starts: the load neither commits nor finishes, so the step waits out its
          // bound.
          case Answer::Slow: shell.load_stage(kWatchView, LoadStage::Started); break;
          case Answer::Http500: shell.finish_load(kWatchView, 500); break;
        }
    }
    // Walks only the scripts added since the last call; scripts without a token (the scroll) are
    // skipped but still counted.
    for (; scripts_run < watch.own_world_evals.size(); ++scripts_run) {
      const std::string& script = watch.own_world_evals[scripts_run];
      const size_t at = script.find("const TOKEN = '");
      if (at == std::string::npos) continue;  // the scroll
      // The marker "const TOKEN = '" is 15 characters, so the token starts at at + 15 and runs to
      // the next quote; at 100 with the quote at 147 gives 147 - 100 - 15 = 32 characters, the
      // token size EveryScanHasATokenOfItsOwn expects.
      const std::string token = script.substr(at + 15, script.find('\'', at + 15) - at - 15);
      tokens.push_back(token);
      // Reports are chosen by the address the view shows when the script runs, not the source's
      // address, so a scan of the wrong document sends that document's posts.
      for (const std::string& q : reports[watch.url])
        on_watch_report(app, "tl-cmd://feed/?" + q + "&tk=" + token);
    }
    shell.loop_thread = was;
  }

  // Runs one cycle on a thread that is not the loop's; gives the "[감시]"
  // lines it printed (standard error's in `err`).
  std::string cycle() {
    testing::capture_log_out();
    testing::capture_log_err();
    // The cycle runs as if off the loop thread, so the watcher has to post its view work rather
    // than call it directly.
    shell.loop_thread = false;
    watch_cycle(app, counter);
    shell.loop_thread = true;
    // One more engine() on the loop runs whatever the cycle's last step posted after its final
    // sleep.
    engine();
    err = testing::captured_log_err();
    return testing::captured_log_out();
  }
  // The pages the steps loaded; `blank` keeps the blank page they leave for.
  std::vector<std::string> loaded(bool blank = false) {
    std::vector<std::string> urls;
    for (const auto& c : shell.calls)
      if (c.rfind("navigate watch ", 0) == 0 && (blank || c != "navigate watch about:blank"))
        urls.push_back(c.substr(15));
    return urls;
  }

  // The engine's events, as the wx shell reports them: `navigation` 0 for a
  // load that the step didn't ask for; by default the step's own.
  void stage(LoadStage s, const std::string& url = "", int status = 0,
             std::optional<uint64_t> navigation = std::nullopt, const std::string& error = "",
             bool by_user = false) {
    // A failed stage leaves the view's address as it was; other stages with an address move the
    // view there first.
    if (!url.empty() && s != LoadStage::Failed) shell.webviews.at(kWatchView).url = url;
    shell.load_stage(kWatchView, s, url, status, error, navigation, by_user);
  }
  // The whole of a load that the page itself starts (a script, a refresh).
  void page_moves_to(const std::string& url, int status = 200) {
    // Navigation 0 on all three stages marks the whole load as one the step did not ask for.
    stage(LoadStage::Started, url, 0, 0);
    stage(LoadStage::Committed, url, status, 0);
    stage(LoadStage::Finished, "", 0, 0);
  }
  // The report scripts run, board scans and feeds alike.
  size_t scans() { return tokens.size(); }
};

// The address the watch view is created with, and the first source when no channel or subscription
// is chosen.
constexpr const char* kCafe = "https://section.cafe.naver.com/ca-fe/home/feed";
constexpr const char* kBlog =
    "https://section.blog.naver.com/BlogHome.naver?directoryNo=0&currentPage=1&groupId=0";
// Loaded as an extra step on the eighth cycle while the cafe channel is watched.
constexpr const char* kActivity = "https://section.cafe.naver.com/ca-fe/home/my-news/cafe-activity";

TEST_F(WatchFixture, NothingChosenAlternatesCafeAndBlog) {
  EXPECT_EQ(cycle(), std::string("[감시] 1판 시작 · ") + kCafe + "\n");
  EXPECT_EQ(cycle(), std::string("[감시] 2판 시작 · ") + kBlog + "\n");
  cycle();
  EXPECT_EQ(loaded(), (std::vector<std::string>{kCafe, kBlog, kCafe}));
  // Each cycle runs two own-world scripts, the scroll and the report, so three cycles give 6.
  EXPECT_EQ(shell.webviews.at("watch").own_world_evals.size(), 6u) << "scroll and report per cycle";
  EXPECT_TRUE(shell.webviews.at("watch").evals.empty()) << "nothing runs in the page's own world";
}

TEST_F(WatchFixture, ACycleKeepsItsTimings) {
  cycle();
  // Per step, sleeps of 8, 5 and 6 seconds, then kWaitRounds rounds of one second each.
  std::vector<milliseconds> want = {seconds(8), seconds(5), seconds(6)};
  for (int i = 0; i < kWaitRounds; ++i) want.push_back(seconds(1));
  EXPECT_EQ(clock.sleeps, want);
}

TEST_F(WatchFixture, SourcesByChannelsAndSubscriptions) {
  struct Case {
    std::vector<std::string> channels;
    std::vector<Sub> subs;
    std::vector<std::string> names;
  } cases[] = {
      {{}, {}, {"cafe", "blog"}},
      {{}, {{"b1", "dcinside", "https://g/1"}}, {"sub:b1"}},
      {{"blog"}, {}, {"blog"}},
      {{"blog", "cafe"}, {}, {"cafe", "blog"}},
      {{"Cafe", "blog "}, {}, {}},
      {{"cafe"},
       {{"b1", "x", "ftp://g/1"}, {"b2", "x", ""}, {"b3", "x", "http://h/"}},
       {"cafe", "sub:b3"}},
  };
  for (const Case& c : cases) {
    db().channels = c.channels;
    db().subs = c.subs;
    std::vector<std::string> names;
    for (const auto& s : watch_sources(app, "t")) names.push_back(s.name);
    EXPECT_EQ(names, c.names);
  }
}

TEST_F(WatchFixture, NoSourceWaitsAndStillCounts) {
  // An unknown channel and no subscriptions leave nothing to watch, yet the counter still moves
  // on.
  db().channels = {"other"};
  EXPECT_EQ(cycle(), "[감시] 감시할 채널·게시판이 없다 — 대기\n");
  EXPECT_EQ(counter, 1u);
  EXPECT_TRUE(loaded().empty());
}

TEST_F(WatchFixture, QueuedSourceRunsFirstAndTheRotationMovesOn) {
  db().subs = {{"b1", "dcinside", "https://g/1"}};
  db().channels = {"cafe", "blog"};
  counter = 4;
  // The queue takes a source name; counter 4 makes this cycle 5, and the queued board runs ahead
  // of the rotation with the queued-run suffix on its line.
  app.watch.queue_priority("sub:b1");
  EXPECT_EQ(cycle(), "[감시] 5판 시작 · https://g/1 (우선)\n");
  EXPECT_EQ(cycle(), "[감시] 6판 시작 · https://g/1\n") << "index 5 mod 3 is the board";
  // A queued name matching no source still gives a cycle marked as queued; it loads the cafe feed
  // and the queue is left empty.
  app.watch.queue_priority("sub:gone");
  EXPECT_EQ(cycle(), std::string("[감시] 7판 시작 · ") + kCafe + " (우선)\n");
  EXPECT_FALSE(app.watch.queued_priority());
}

TEST_F(WatchFixture, OwnActivityEveryEighthCycleWhenCafeIsWatched) {
  // Eight cycles with nothing chosen: the activity page appears once, as the last page of the
  // eighth cycle.
  for (int i = 0; i < 8; ++i) cycle();
  auto urls = loaded();
  EXPECT_EQ(std::count(urls.begin(), urls.end(), kActivity), 1);
  EXPECT_EQ(urls.back(), kActivity);

  // With only the blog channel the activity page never loads, however many cycles run.
  db().channels = {"blog"};
  shell.calls.clear();
  for (int i = 0; i < 8; ++i) cycle();
  urls = loaded();
  EXPECT_EQ(std::count(urls.begin(), urls.end(), kActivity), 0);
}

TEST_F(WatchFixture, OneBlogNameLookUpPerCycle) {
  Item item;
  item.id = "1";
  // Rooms needing a name have posts and a name that is empty or equal to their own id (aaa and
  // bbb); a room without posts (empty) or with a real name (named) is never looked up.
  db().rooms["blog:aaa"] = {"blog:aaa", "", false, {item}};
  db().rooms["blog:bbb"] = {"blog:bbb", "blog:bbb", false, {item}};
  db().rooms["blog:empty"] = {"blog:empty", "", false, {}};
  db().rooms["blog:named"] = {"blog:named", "이름", false, {item}};
  std::string out = cycle();
  EXPECT_NE(out.find("[감시] 블로그 이름 확인: "), std::string::npos);
  auto urls = loaded();
  // The feed's page, then one lookup page per cycle; which of the two candidates comes first is
  // not fixed here.
  ASSERT_EQ(urls.size(), 2u);
  EXPECT_TRUE(urls[1] == "https://m.blog.naver.com/aaa" ||
              urls[1] == "https://m.blog.naver.com/bbb")
      << urls[1];
  // The last script carries the room id it reports a name for.
  EXPECT_NE(shell.webviews.at("watch").own_world_evals.back().find("const CID = 'blog:"),
            std::string::npos);
}

TEST_F(WatchFixture, ScanNowEndsTheWaitAtItsFirstRound) {
  app.watch.scan_now = true;
  testing::capture_log_out();
  // With scan_now already set the wait returns before sleeping and clears the flag.
  wait_for_next_scan(app);
  EXPECT_EQ(testing::captured_log_out(), "[감시] 지금 확인\n");
  EXPECT_TRUE(clock.sleeps.empty());
  EXPECT_FALSE(app.watch.scan_now);
  // Setting scan_now during the tenth round ends the wait after exactly ten sleeps.
  clock.on_sleep = [this] {
    if (clock.sleeps.size() == 10) app.watch.scan_now = true;
  };
  testing::capture_log_out();
  wait_for_next_scan(app);
  testing::captured_log_out();
  EXPECT_EQ(clock.sleeps.size(), 10u);
}

TEST_F(WatchFixture, EachStepSavesAndTellsTheUiFromTheLoop) {
  cycle();
  // One step in the cycle gives exactly one feed event to the interface.
  ASSERT_EQ(shell.emitted.size(), 1u);
  EXPECT_EQ(shell.emitted[0].event, "tl://feed");
}

TEST(WatchStart, MakesTheToastThenTheParkedWatchView) {
  FakeShell shell;
  FakeClock clock;
  App app(shell, clock);
  int loops = 0;
  // Spawn only counts; no thread starts, so the test sees the setup without any cycle running.
  app.spawn = [&](std::function<void()>) { ++loops; };
  testing::capture_log_out();
  // Without a main window only the popup is prepared and logged.
  start_watcher(app);
  EXPECT_EQ(testing::captured_log_out(), "[알림창] 준비됨\n")
      << "the popup comes first; without window main nothing more";
  ASSERT_TRUE(shell.create_window({"main", "팔리모", 1180, 770}).ok());
  testing::capture_log_out();
  start_watcher(app);
  EXPECT_EQ(testing::captured_log_out(),
            "[감시] 시작 · 소스 2개(카페·블로그) 번갈아 · 75초 간격\n");
  const auto& watch = shell.webviews.at("watch");
  // The view sits far off screen at x -30000 with a fixed 1280 by 900 size, and opens on the cafe
  // feed.
  EXPECT_EQ(watch.x, -30000);
  EXPECT_EQ(watch.width, 1280);
  EXPECT_EQ(watch.height, 900);
  EXPECT_EQ(watch.url, kCafe);
  EXPECT_FALSE(watch.spec.hardware_acceleration) << "never looked at: no GPU compositor";
  EXPECT_FALSE(watch.spec.scrollbars) << "no scrollbar fades to redraw";
  EXPECT_FALSE(watch.spec.animations) << "no animation frames to redraw";
  EXPECT_FALSE(watch.spec.script_dialogs) << "a dialog nobody sees would hold the view";
  EXPECT_FALSE(shell.webviews.at("toast").spec.hardware_acceleration);
  EXPECT_EQ(loops, 1);
  EXPECT_FALSE(shell.windows.at("toast").visible);
}

TEST(WatchStart, DelayedStartWaitsFiveSecondsThenPosts) {
  FakeShell shell;
  FakeClock clock;
  App app(shell, clock);
  app.spawn = [](std::function<void()>) {};
  ASSERT_TRUE(shell.create_window({"main", "팔리모", 1180, 770}).ok());
  shell.loop_thread = false;
  // Off the loop the start sleeps 5 seconds and posts the view's creation; the view only exists
  // once the queue runs.
  watcher_start_thread(app);
  EXPECT_EQ(clock.sleeps, std::vector<milliseconds>{seconds(5)});
  EXPECT_FALSE(shell.webviews.count("watch"));
  testing::capture_log_out();
  shell.run_queued();
  testing::captured_log_out();
  shell.loop_thread = true;
  EXPECT_TRUE(shell.has_webview("watch"));
}

// A board's report as its own page's scan sends it.
std::vector<std::string> board_report(const std::string& sub, int first, int last) {
  std::vector<std::string> out = {"k=subname&c=sub:" + sub + "&n=" + sub + "%20갤러리",
                                  "k=count&n=sub:" + sub + "&u=3%EA%B1%B4"};
  for (int n = first; n <= last; ++n)
    out.push_back("k=new&c=sub:" + sub + "&t=post" + std::to_string(n) + "&u=https://" + sub +
                  "/view?no=" + std::to_string(n));
  out.push_back("k=done&n=sub:" + sub);
  return out;
}

// Two boards, fast first, so cycles alternate between them starting with fast; each board's page
// reports posts under its own numbers.
struct FailingPages : WatchFixture {
  void SetUp() override {
    WatchFixture::SetUp();
    db().subs = {{"fast", "dcinside", "https://fast/list", "빠른 곳"},
                 {"other", "dcinside", "https://other/list", "다른 곳"}};
    reports["https://fast/list"] = board_report("fast", 1, 3);
    reports["https://other/list"] = board_report("other", 11, 13);
  }
  size_t posts(const std::string& cid) {
    auto it = db().rooms.find(cid);
    // Zero when the room was never made, so boards that filed nothing compare cleanly.
    return it == db().rooms.end() ? 0 : it->second.items.size();
  }
};

// A step whose page can't be read: how the other board's page answers,
// and the address and reason its line names.
struct FailedLoad {
  const char* name;
  std::function<void(FailingPages&)> answer;
  const char* where;
  const char* why;
};
// Lets gtest print the case by its name instead of raw bytes.
void PrintTo(const FailedLoad& c, std::ostream* os) { *os << c.name; }
struct FailedLoads : FailingPages, ::testing::WithParamInterface<FailedLoad> {};

TEST_P(FailedLoads, AStepWhosePageDidNotLoadReportsNothing) {
  cycle();  // the fast board loads; its document sends on after the step
  ASSERT_EQ(posts("sub:fast"), 3u);
  // The other board now answers with the case's stage sequence instead of a plain load.
  pages["https://other/list"] = [this] { GetParam().answer(*this); };
  // Were the wrong document scanned, these would be filed.
  for (const char* url : {"https://other/list", "https://other/moved", "https://other/list2"})
    reports[url] = board_report("other", 21, 23);
  // The serialised store before the failing cycle; comparing it afterwards catches any filed post
  // or rename.
  const std::string before = write_db(db());
  const size_t scans_before = scans();
  // What the fast board's document still sends, with its old token.
  for (const std::string& q : board_report("fast", 4, 6))
    route_navigation(app, kWatchView, "tl-cmd://feed/?" + q + "&tk=" + tokens.back());
  const std::string out = cycle();
  EXPECT_EQ(scans(), scans_before) << "no script ran on the other board's page";
  EXPECT_EQ(write_db(db()), before) << "nothing filed, nothing renamed";
  EXPECT_FALSE(source_seen(app, "sub:other"));
  EXPECT_EQ(out.find("새 글"), std::string::npos);
  // Exactly one error line, naming the address and the reason for the failure.
  EXPECT_EQ(err, "[감시] sub:other 읽지 못함 (" + std::string(GetParam().where) +
                     "): " + GetParam().why + "\n");
  EXPECT_EQ(app.watch.popup_gen.load(), 0u) << "nothing announced";
}

constexpr const char* kRefused = "Could not connect to 127.0.0.1: Connection refused";
using Stage = LoadStage;

INSTANTIATE_TEST_SUITE_P(
    Answers, FailedLoads,
    ::testing::Values(FailedLoad{"refused",
                                 [](FailingPages& f) {
                                   // Refused: the step's load fails without committing.
                                   f.stage(Stage::Started);
                                   f.stage(Stage::Failed, "https://other/list", 0, std::nullopt,
                                           kRefused);
                                   f.stage(Stage::Finished);
                                 },
                                 "https://other/list", kRefused},
                      FailedLoad{"still_loading", [](FailingPages& f) { f.stage(Stage::Started); },
                                 "https://other/list", "아직 불러오는 중"},
                      FailedLoad{"http_500",
                                 [](FailingPages& f) { f.shell.finish_load(kWatchView, 500); },
                                 "https://other/list", "HTTP 500"},
                      FailedLoad{"finished_with_no_document",
                                 [](FailingPages& f) {
                                   f.stage(Stage::Started);
                                   f.stage(Stage::Finished);
                                 },
                                 "https://other/list", "문서 없음"},
                      FailedLoad{"redirected_to_500",
                                 [](FailingPages& f) {
                                   f.stage(Stage::Started);
                                   f.stage(Stage::Redirected, "https://other/list2");
                                   f.stage(Stage::Committed, "https://other/list2", 500);
                                   f.stage(Stage::Finished);
                                 },
                                 "https://other/list2", "HTTP 500"},
                      FailedLoad{"moved_on_to_a_refused_address",
                                 [](FailingPages& f) {
                                   f.shell.finish_load(kWatchView);
                                   f.stage(Stage::Started, "https://other/moved", 0, 0);
                                   f.stage(Stage::Failed, "https://other/moved", 0, 0, kRefused);
                                   f.stage(Stage::Finished, "", 0, 0);
                                 },
                                 "https://other/moved", kRefused},
                      FailedLoad{"moved_on_and_still_loading",
                                 [](FailingPages& f) {
                                   f.stage(Stage::Started);
                                   f.stage(Stage::Committed, "", 200);
                                   f.stage(Stage::Started, "https://other/moved", 0, 0);
                                 },
                                 "https://other/moved", "아직 불러오는 중"},
                      FailedLoad{"moved_on_to_an_error",
                                 [](FailingPages& f) {
                                   f.shell.finish_load(kWatchView);
                                   f.page_moves_to("https://other/moved", 404);
                                 },
                                 "https://other/moved", "HTTP 404"},
                      FailedLoad{"the_user_took_the_view_elsewhere",
                                 [](FailingPages& f) {
                                   f.shell.finish_load(kWatchView);
                                   f.stage(Stage::Started, "https://other/clicked", 0, 0, "", true);
                                   f.stage(Stage::Committed, "https://other/clicked", 200, 0);
                                 },
                                 "https://other/list", "다른 주소로 이동: https://other/clicked"}),
    [](const ::testing::TestParamInfo<FailedLoad>& info) { return std::string(info.param.name); });

// A step whose page is read: how the other board's page answers, and the
// address whose posts are filed.
struct ReadLoad {
  const char* name;
  std::function<void(FailingPages&)> answer;
  const char* read;
};
void PrintTo(const ReadLoad& c, std::ostream* os) { *os << c.name; }
struct ReadLoads : FailingPages, ::testing::WithParamInterface<ReadLoad> {};

TEST_P(ReadLoads, TheStepReadsTheDocumentItEndsOn) {
  cycle();
  // Only the address the case should read reports posts 11 to 13; the others report 21 to 23, so
  // the filed titles show which document was scanned.
  pages["https://other/list"] = [this] { GetParam().answer(*this); };
  const std::string read = GetParam().read;
  for (const char* url : {"https://other/list", "https://other/moved", "https://other/list2"})
    reports[url] = url == read ? board_report("other", 11, 13) : board_report("other", 21, 23);
  const std::string out = cycle();
  EXPECT_EQ(err, "");
  std::vector<std::string> filed;
  for (const Item& item : db().rooms.at("sub:other").items) filed.push_back(item.title);
  EXPECT_EQ(filed, (std::vector<std::string>{"post11", "post12", "post13"}));
  EXPECT_EQ(db().subs[1].name, "other 갤러리");
  EXPECT_TRUE(source_seen(app, "sub:other"));
  EXPECT_EQ(out.find("새 글"), std::string::npos) << "its first report is silent";
  EXPECT_EQ(posts("sub:fast"), 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ReadLoads,
    ::testing::Values(ReadLoad{"committed_and_never_finished",
                               [](FailingPages& f) {
                                 // A commit is enough to read, even when Finished never comes.
                                 f.stage(Stage::Started);
                                 f.stage(Stage::Committed, "", 200);
                               },
                               "https://other/list"},
                      ReadLoad{"moved_on_by_script_while_loading",
                               [](FailingPages& f) {
                                 // A load started by script after commit moves the step to the new
                                 // address.
                                 f.stage(Stage::Started);
                                 f.stage(Stage::Committed, "", 200);
                                 f.page_moves_to("https://other/moved");
                               },
                               "https://other/moved"},
                      ReadLoad{"refreshed_to_another_address_once_loaded",
                               [](FailingPages& f) {
                                 // The same holds for a move after the step's load has finished.
                                 f.shell.finish_load(kWatchView);
                                 f.page_moves_to("https://other/moved");
                               },
                               "https://other/moved"},
                      ReadLoad{"redirect_chain",
                               [](FailingPages& f) {
                                 // With a chain of redirects, the last committed address is read.
                                 f.stage(Stage::Started);
                                 f.stage(Stage::Redirected, "https://other/list1");
                                 f.stage(Stage::Redirected, "https://other/list2");
                                 f.stage(Stage::Committed, "https://other/list2", 200);
                                 f.stage(Stage::Finished);
                               },
                               "https://other/list2"},
                      ReadLoad{
                          "the_views_blank_page_starts_after_the_steps_navigation",
                          [](FailingPages& f) {
                            // Blank-page stages with navigation 0 between the step's own stages
                            // are not taken as the page moving.
                            f.stage(Stage::Started);
                            f.shell.load_stage(kWatchView, Stage::Started, "about:blank", 0, "", 0);
                            f.stage(Stage::Committed, "", 200);
                            f.shell.load_stage(kWatchView, Stage::Started, "about:blank", 0, "", 0);
                            f.shell.load_stage(kWatchView, Stage::Finished, "about:blank", 0, "",
                                               0);
                          },
                          "https://other/list"},
                      ReadLoad{"the_previous_document_starts_a_load_before_the_steps_begins",
                               [](FailingPages& f) {
                                 // A load from the previous document, started before the step's
                                 // Started and later committing with navigation 0, does not count
                                 // as the step's page.
                                 f.shell.load_stage(kWatchView, Stage::Started,
                                                    "https://fast/list?again", 0, "", 0);
                                 f.shell.load_stage(kWatchView, Stage::Failed,
                                                    "https://fast/list?again", 0, kRefused, 0);
                                 f.stage(Stage::Started);
                                 f.shell.load_stage(kWatchView, Stage::Committed,
                                                    "https://fast/list?again", 200, "", 0);
                                 f.stage(Stage::Committed, "", 200);
                               },
                               "https://other/list"}),
    [](const ::testing::TestParamInfo<ReadLoad>& info) { return std::string(info.param.name); });

TEST_F(WatchFixture, TheNextStepsNavigationWaitsForTheBlankPage) {
  // The engine takes the blank page in but hasn't finished it when the
  // next step begins: the step's page is asked for once it has.
  pages["about:blank"] = [this] {
    shell.load_stage(kWatchView, LoadStage::Started);
    shell.load_stage(kWatchView, LoadStage::Committed);
  };
  cycle();
  shell.calls.clear();
  // The count of the next cycle's first sleep; the check runs at that sleep.
  const size_t first_sleep = clock.sleeps.size() + 1;
  clock.on_sleep = [this, first_sleep] {
    engine();
    if (clock.sleeps.size() == first_sleep) {
      // While the blank page is loading, the step must not have asked for any page.
      EXPECT_TRUE(loaded(true).empty()) << "nothing asked while the blank page loads";
      shell.loop_thread = true;  // the engine's report, on the loop
      shell.load_stage(kWatchView, LoadStage::Finished);
      shell.loop_thread = false;
      engine();
    }
  };
  cycle();
  EXPECT_EQ(loaded(true), (std::vector<std::string>{kBlog, "about:blank"}));
  EXPECT_EQ(shell.webviews.at(kWatchView).own_world_evals.size(), 4u) << "scrolled and read";
  // Adding both counts gives 0 only when no blog room was filed and nothing was logged to standard
  // error.
  EXPECT_EQ(db().rooms.count("blog") + err.size(), 0u) << err;

  // A blank page that never finishes: the last page holds the view (an
  // unload handler that blocks, a script that never returns). At the
  // step's scroll its web process goes and the step's page loads in a
  // fresh one, read unscrolled.
  clock.on_sleep = [this] { engine(); };
  shell.calls.clear();
  cycle();
  EXPECT_EQ(loaded(true), (std::vector<std::string>{kCafe, "about:blank"}));
  const auto restart =
      std::find(shell.calls.begin(), shell.calls.end(), "restart_web_process watch");
  ASSERT_NE(restart, shell.calls.end());
  // The navigation must come right after the restart.
  EXPECT_EQ(*(restart + 1), std::string("navigate watch ") + kCafe) << "then the step's page";
  // Only the report script runs this cycle (4 + 1), because the fresh page is read without
  // scrolling.
  EXPECT_EQ(shell.webviews.at(kWatchView).own_world_evals.size(), 5u) << "read without a scroll";
  EXPECT_EQ(tokens.size(), 3u);
  EXPECT_EQ(err, std::string("[감시] cafe 앞 페이지가 놓아 주지 않음 (") + kBlog +
                     "): 웹 프로세스를 새로 띄움\n");
  // Neither page filed a room: cafe and blog report nothing here.
  EXPECT_EQ(db().rooms.count("blog") + db().rooms.count("cafe"), 0u);
}

TEST_F(WatchFixture, EveryStepLeavesItsPageBeforeTheLoopSleepsOn) {
  Item item;
  item.id = "1";
  db().rooms["blog:aaa"] = {"blog:aaa", "", false, {item}};
  std::vector<std::string> shown_at_sleep;
  clock.on_sleep = [this, &shown_at_sleep] {
    engine();
    shown_at_sleep.push_back(shell.webviews.at(kWatchView).url);
  };
  cycle();
  // Every step ends by loading the blank page, the feed's and the blog name lookup's alike.
  EXPECT_EQ(loaded(true),
            (std::vector<std::string>{kCafe, "about:blank", "https://m.blog.naver.com/aaa",
                                      "about:blank"}));
  // Sleeps: the feed's 8, 5, 6; the blog name's 7, 2; the wait's rounds.
  ASSERT_EQ(clock.sleeps.size(), 5u + kWaitRounds);
  EXPECT_EQ(shown_at_sleep[2], kCafe) << "the report's wait is on the page";
  EXPECT_EQ(shown_at_sleep[3], "https://m.blog.naver.com/aaa");
  EXPECT_EQ(shown_at_sleep[4], "https://m.blog.naver.com/aaa");
  for (size_t i = 5; i < shown_at_sleep.size(); ++i)
    EXPECT_EQ(shown_at_sleep[i], "about:blank") << i;
  // After the cycle no step owns the page: the state is None and the token is empty.
  EXPECT_EQ(app.watch.page.state, PageState::None) << "the blank page is no step's";
  EXPECT_TRUE(app.watch.page.token.empty());
}

// A scan's "done" is its last word: the page is left at once, not at the
// end of the step's wait, and only once. Any other "done" is not the scan's.
TEST_F(WatchFixture, AScansOwnDoneLeavesThePageBeforeTheWaitRunsOut) {
  struct Case {
    std::vector<std::string> reports;
    std::string shown_in_wait;
  };
  // Cases: the source's own done leaves the page during the report's wait; a done naming another
  // source, or no done at all, keeps the page until the wait ends.
  const std::vector<Case> cases = {
      {{"k=empty&n=cafe", "k=done&n=cafe"}, "about:blank"},
      {{"k=empty&n=cafe", "k=done&n=blog"}, kCafe},  // another source's
      {{"k=empty&n=cafe"}, kCafe},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reports.back());
    // Counter 0 makes every case's cycle the cafe one.
    counter = 0;
    reports[kCafe] = c.reports;
    std::vector<std::string> shown_at_sleep;
    clock.sleeps.clear();
    clock.on_sleep = [this, &shown_at_sleep] {
      engine();
      shown_at_sleep.push_back(shell.webviews.at(kWatchView).url);
    };
    shell.calls.clear();
    cycle();
    ASSERT_GE(shown_at_sleep.size(), 3u);
    EXPECT_EQ(shown_at_sleep[1], kCafe) << "read on its page";
    EXPECT_EQ(shown_at_sleep[2], c.shown_in_wait) << "the report's wait";
    EXPECT_EQ(loaded(true), (std::vector<std::string>{kCafe, "about:blank"}));
    EXPECT_EQ(app.watch.page.state, PageState::None);
  }
}

TEST_F(FailingPages, AFailedCycleNeverMakesTheFirstRealReportLoud) {
  answers["https://other/list"] = Answer::Refused;
  // Fast first, then the refused other board, which is therefore not yet seen.
  cycle();
  cycle();  // the other board, refused
  EXPECT_FALSE(source_seen(app, "sub:other"));
  answers.erase("https://other/list");
  cycle();
  // The fourth cycle is the other board's first successful read; its three posts are filed without
  // any announcement.
  std::string out = cycle();  // it answers: its first real report
  EXPECT_EQ(posts("sub:other"), 3u);
  EXPECT_EQ(out.find("새 글"), std::string::npos) << out;
  EXPECT_TRUE(source_seen(app, "sub:other"));
  EXPECT_EQ(db().subs[1].name, "other 갤러리") << "renamed from its own page";
  EXPECT_EQ(db().rooms.at("sub:fast").name, "fast 갤러리");

  // A fourth post; the sixth cycle is the other board's next turn, and post14 is announced there.
  reports["https://other/list"] = board_report("other", 11, 14);
  cycle();
  out = cycle();
  EXPECT_NE(out.find("[감시] 새 글: [새 글] other 갤러리 · post14"), std::string::npos) << out;
}

TEST_F(FailingPages, EachRoomHoldsOnlyItsOwnBoardsPosts) {
  // The other board never commits, so over six cycles only fast's posts, all with fast addresses,
  // are filed, and the other board keeps its stored name.
  answers["https://other/list"] = Answer::Slow;
  for (int i = 0; i < 6; ++i) cycle();
  EXPECT_EQ(posts("sub:fast"), 3u);
  EXPECT_EQ(posts("sub:other"), 0u);
  EXPECT_EQ(db().subs[1].name, "다른 곳");
  for (const Item& item : db().rooms.at("sub:fast").items)
    EXPECT_EQ(item.url.rfind("https://fast/", 0), 0u) << item.url;
}

TEST_F(FailingPages, EveryScanHasATokenOfItsOwn) {
  // Four scans, four distinct 32-character tokens.
  for (int i = 0; i < 4; ++i) cycle();
  ASSERT_EQ(tokens.size(), 4u);
  std::set<std::string> distinct(tokens.begin(), tokens.end());
  EXPECT_EQ(distinct.size(), 4u);
  for (const std::string& t : tokens) EXPECT_EQ(t.size(), 32u) << t;
}

TEST_F(WatchFixture, TheBlogNameAndOwnActivityStepsFollowTheSameRule) {
  Item item;
  item.id = "1";
  db().rooms["blog:aaa"] = {"blog:aaa", "", false, {item}};
  // A refused lookup page files no name even though its report names one; the activity page's 500
  // is logged under the mine source.
  answers["https://m.blog.naver.com/aaa"] = Answer::Refused;
  answers[kActivity] = Answer::Http500;
  reports["https://m.blog.naver.com/aaa"] = {"k=name&c=blog:aaa&n=wrong"};
  for (int i = 0; i < 8; ++i) cycle();
  EXPECT_EQ(db().rooms.at("blog:aaa").name, "");
  EXPECT_NE(err.find("[감시] mine 읽지 못함 (" + std::string(kActivity) + "): HTTP 500"),
            std::string::npos)
      << err;

  answers.clear();
  // The name arrives percent-encoded and is stored decoded; the activity report's post goes into
  // the __mine__ room.
  reports["https://m.blog.naver.com/aaa"] = {"k=name&c=blog:aaa&n=%ED%95%98%EB%8A%98"};
  reports[kActivity] = {"k=mine&u=https://cafe.naver.com/x/1&t=my%20post", "k=done&n=mine"};
  for (int i = 0; i < 8; ++i) cycle();
  EXPECT_EQ(db().rooms.at("blog:aaa").name, "하늘");
  EXPECT_EQ(db().rooms.at("__mine__").items.size(), 1u);
}

}  // namespace
}  // namespace pallimo

namespace pallimo {
namespace {

// A board on a real site, whose phone and desktop hosts are one site.
struct SiteMoves : WatchFixture {
  // List and phone addresses share a site; the third is on another host.
  static constexpr const char* kList = "https://gall.dcinside.com/board/lists/?id=x";
  static constexpr const char* kPhone = "https://m.dcinside.com/board/x";
  static constexpr const char* kElsewhere = "http://127.0.0.2/board/lists/?id=x";
  void SetUp() override {
    WatchFixture::SetUp();
    db().subs = {{"x", "dcinside", kList, "엑스"}};
    // All three addresses report the same four posts, so only the step's choice of document
    // decides what gets filed.
    for (const char* url : {kList, kPhone, kElsewhere}) reports[url] = board_report("x", 1, 4);
  }
};

TEST_F(SiteMoves, APageThatLeavesTheBoardsSiteFilesNothing) {
  struct Case {
    const char* name;
    std::function<void(SiteMoves&)> answer;
  } cases[] = {
      {"an HTTP redirect",
       [](SiteMoves& f) {
         f.stage(Stage::Started);
         f.stage(Stage::Redirected, kElsewhere);
         f.stage(Stage::Committed, kElsewhere, 200);
         f.stage(Stage::Finished);
       }},
      // A script, a refresh and a frame that moves the top page all reach
      // the view as a load it did not ask for.
      {"a move once loaded",
       [](SiteMoves& f) {
         f.shell.finish_load(kWatchView);
         f.page_moves_to(kElsewhere);
       }},
      {"a move while loading",
       [](SiteMoves& f) {
         f.stage(Stage::Started);
         f.stage(Stage::Committed, "", 200);
         f.stage(Stage::Started, kElsewhere, 0, 0);
         f.stage(Stage::Committed, kElsewhere, 200, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with an empty store, the original name, and no scripts counted from earlier
    // cases.
    db().rooms.clear();
    db().subs[0].name = "엑스";
    tokens.clear();
    scripts_run = shell.webviews.at(kWatchView).own_world_evals.size();
    // Captures the case by reference; it outlives the cycle, which is run before the loop moves
    // on.
    pages[kList] = [this, &c] { c.answer(*this); };
    cycle();
    EXPECT_EQ(scans(), 0u) << "no script ran on the other site's page";
    EXPECT_FALSE(db().rooms.count("sub:x"));
    EXPECT_EQ(db().subs[0].name, "엑스") << "not renamed";
    EXPECT_FALSE(source_seen(app, "sub:x"));
    EXPECT_EQ(err, std::string("[감시] sub:x 읽지 못함 (") + kList +
                       "): 다른 주소로 이동: " + kElsewhere + "\n");
  }
  // Within the site the step goes where the board went.
  pages[kList] = [this] {
    stage(Stage::Started);
    stage(Stage::Redirected, kPhone);
    stage(Stage::Committed, kPhone, 200);
  };
  cycle();
  EXPECT_EQ(err, "");
  EXPECT_EQ(db().rooms.at("sub:x").items.size(), 4u);
}

// The scan of a document still arriving waits for it to be parsed; the
// step waits with it. Read at its bound, or on a blank page the board
// moved itself to, its posts are filed silently and the board is not
// taken as read: the next full read announces nothing old.
struct HalfArrived : SiteMoves {
  // One cycle whose scan waits; the rest of its report comes
  // `parsed_after` rounds after the scan, or at the script's own bound.
  std::string read_while_parsing(int parsed_after) {
    // The scan first reports only wait; the rest of the report comes later from the sleep hook.
    reports[kList] = {"k=wait&n=sub:x"};
    size_t scanned_at = 0;
    clock.on_sleep = [this, parsed_after, &scanned_at] {
      engine();
      // Records the sleep at which the first scan appeared; zero means no scan yet, which never
      // clashes with a real count since the first scan comes after several sleeps.
      if (!scanned_at && scans() > 0) scanned_at = clock.sleeps.size();
      const size_t now = clock.sleeps.size();
      const bool parsed = parsed_after && now == scanned_at + parsed_after;
      const bool bound = !parsed_after && now == scanned_at + 30;
      if (scanned_at && (parsed || bound)) {
        std::vector<std::string> rest = board_report("x", 1, 4);
        // At the bound the done carries p=1, which the tests below tie to a read that does not
        // count as the first full one.
        if (bound) rest.back() += "&p=1";
        // Reports arrive on the loop, as the page's reports would.
        shell.loop_thread = true;  // the page's reports, on the loop
        for (const std::string& q : rest)
          on_watch_report(app, "tl-cmd://feed/?" + q + "&tk=" + tokens.back());
        shell.loop_thread = false;
      }
    };
    const std::string out = cycle();
    // Restores the plain hook, because the one above refers to this call's local scanned_at.
    clock.on_sleep = [this] { engine(); };
    return out;
  }
  // After the first read, the whole list: nothing on it is new.
  void next_read_announces_nothing() {
    reports[kList] = board_report("x", 1, 4);
    const std::string out = cycle();
    EXPECT_EQ(out.find("새 글"), std::string::npos) << out;
    EXPECT_TRUE(source_seen(app, "sub:x"));
  }
};

TEST_F(HalfArrived, ParsedWithinTheWaitIsReadWhole) {
  // The scan appears on the step's third sleep and the rest comes 12 rounds later, so sleeps other
  // than the wait's come to 3 + 12.
  const std::string out = read_while_parsing(12);
  EXPECT_EQ(db().rooms.at("sub:x").items.size(), 4u);
  EXPECT_EQ(out.find("새 글"), std::string::npos);
  EXPECT_TRUE(source_seen(app, "sub:x"));
  // The step's 8, 5 and 6 s, then the rounds until the scan said done.
  EXPECT_EQ(clock.sleeps.size() - kWaitRounds, 3u + 12);
  next_read_announces_nothing();
}

TEST_F(HalfArrived, NeverParsedInTimeIsFiledSilentlyAndNotTakenAsRead) {
  // With no parsed report the rest arrives at the 30-round bound, giving 3 + 30 sleeps; the posts
  // are filed but the board is not marked seen.
  const std::string out = read_while_parsing(0);
  EXPECT_EQ(db().rooms.at("sub:x").items.size(), 4u);
  EXPECT_NE(out.find("[감시] sub:x 덜 받은 문서를 읽음 — 처음 읽기로 치지 않음"), std::string::npos)
      << out;
  EXPECT_FALSE(source_seen(app, "sub:x"));
  EXPECT_EQ(clock.sleeps.size() - kWaitRounds, 3u + 30);
  next_read_announces_nothing();
}

TEST_F(HalfArrived, ABlankPageTheBoardMovedToIsNotTheBoard) {
  // An empty scan whose done carries p=1 leaves the board unseen, so the next full read is silent.
  reports[kList] = {"k=empty&n=sub:x", "k=done&n=sub:x&p=1"};
  cycle();
  EXPECT_FALSE(source_seen(app, "sub:x"));
  next_read_announces_nothing();
}

// A busy machine: the step's navigation commits only after its scan time.
// The scan waits for the commit on its way, then reads the page.
TEST_F(SiteMoves, AStepWaitsForItsCommitOnItsWay) {
  // The step's load only starts; the commit is sent from the sleep hook.
  pages[kList] = [this] { stage(Stage::Started); };
  size_t sleeps_at_start = 0;
  clock.on_sleep = [&] {
    engine();
    // After the 8 and 5 second sleeps and 7 rounds the commit arrives; the read then finishes with
    // 3 + 7 sleeps before the wait.
    if (clock.sleeps.size() == sleeps_at_start + 2 + 7) {  // 8, 5, then 7 rounds
      shell.loop_thread = true;
      stage(Stage::Committed, "", 200);
      shell.loop_thread = false;
    }
  };
  const std::string out = cycle();
  EXPECT_EQ(err, "");
  EXPECT_EQ(db().rooms.at("sub:x").items.size(), 4u);
  EXPECT_EQ(clock.sleeps.size(), 3u + 7 + kWaitRounds);

  // One that never commits fails after the bound, saying why.
  clock.sleeps.clear();
  clock.on_sleep = [this] { engine(); };
  db().rooms.clear();
  cycle();
  EXPECT_EQ(err, std::string("[감시] sub:x 읽지 못함 (") + kList + "): 아직 불러오는 중\n");
  EXPECT_EQ(clock.sleeps.size(), 3u + 30 + kWaitRounds);
  EXPECT_FALSE(db().rooms.count("sub:x"));
}

TEST_F(WatchFixture, ABlogWithoutANameWaitsBehindTheOtherUnnamedOnes) {
  Item item;
  item.id = "1";
  db().rooms["blog:aaa"] = {"blog:aaa", "", false, {item}};
  db().rooms["blog:bbb"] = {"blog:bbb", "", false, {item}};
  // Only bbb's page reports a name; aaa stays unnamed and keeps coming back.
  reports["https://m.blog.naver.com/bbb"] = {"k=name&c=blog:bbb&n=%EB%B9%84"};
  std::vector<std::string> looked_up;
  for (int i = 0; i < 5; ++i) {
    shell.calls.clear();
    cycle();
    for (const std::string& url : loaded())
      if (url.rfind("https://m.blog.naver.com/", 0) == 0) looked_up.push_back(url.substr(25));
  }
  ASSERT_EQ(looked_up.size(), 5u);
  // The first two lookups cover both blogs, in either order.
  EXPECT_EQ(std::set<std::string>(looked_up.begin(), looked_up.begin() + 2),
            (std::set<std::string>{"aaa", "bbb"}))
      << "each has its turn";
  // Once bbb is named, aaa is the only candidate left, so it is looked up on every cycle after
  // that.
  EXPECT_EQ(std::vector<std::string>(looked_up.begin() + 2, looked_up.end()),
            (std::vector<std::string>{"aaa", "aaa", "aaa"}));
  EXPECT_EQ(db().rooms.at("blog:bbb").name, "비");
}

}  // namespace
}  // namespace pallimo
