#include "watch/watch_loop.h"

#include <gtest/gtest.h>

#include "store/store.h"
#include "support/fake_clock.h"
#include "support/fake_shell.h"
#include "watch/popup.h"

namespace pallimo {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::FakeClock;
using testing::FakeShell;

struct WatchFixture : ::testing::Test {
  FakeShell shell;
  FakeClock clock;
  App app{shell, clock};
  uint32_t counter = 0;

  void SetUp() override {
    lock_store(app.store).db() = Db{};
    app.spawn = [](std::function<void()>) {};
    shell.create_window({"main", "팔리모", 1180, 770});
    shell.add_webview("main", {"watch", "", "https://section.cafe.naver.com/ca-fe/home/feed"});
  }
  Db& db() { return *lock_store(app.store).db(); }
  // Runs one cycle; gives the "[감시]" lines it printed.
  std::string cycle() {
    ::testing::internal::CaptureStdout();
    watch_cycle(app, counter);
    return ::testing::internal::GetCapturedStdout();
  }
  std::vector<std::string> loaded() {
    std::vector<std::string> urls;
    for (const auto& s : shell.webviews.at("watch").evals)
      if (s.rfind("location.replace('", 0) == 0) urls.push_back(s.substr(18, s.size() - 21));
    return urls;
  }
};

constexpr const char* kCafe = "https://section.cafe.naver.com/ca-fe/home/feed";
constexpr const char* kBlog =
    "https://section.blog.naver.com/BlogHome.naver?directoryNo=0&currentPage=1&groupId=0";
constexpr const char* kActivity = "https://section.cafe.naver.com/ca-fe/home/my-news/cafe-activity";

TEST_F(WatchFixture, NothingChosenAlternatesCafeAndBlog) {
  EXPECT_EQ(cycle(), std::string("[감시] 1판 시작 · ") + kCafe + "\n");
  EXPECT_EQ(cycle(), std::string("[감시] 2판 시작 · ") + kBlog + "\n");
  cycle();
  EXPECT_EQ(loaded(), (std::vector<std::string>{kCafe, kBlog, kCafe}));
  const auto& evals = shell.webviews.at("watch").evals;
  ASSERT_EQ(evals.size(), 9u) << "load, scroll, report per cycle";
}

TEST_F(WatchFixture, ACycleKeepsItsTimings) {
  cycle();
  std::vector<milliseconds> want = {seconds(8), seconds(5), seconds(6)};
  for (int i = 0; i < WAIT_ROUNDS; ++i) want.push_back(seconds(1));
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
      {{"cafe"}, {{"b1", "x", "ftp://g/1"}, {"b2", "x", ""}, {"b3", "x", "http://h/"}},
       {"cafe", "sub:b3"}},
  };
  for (const Case& c : cases) {
    db().channels = c.channels;
    db().subs = c.subs;
    std::vector<std::string> names;
    for (const auto& s : watch_sources(app)) names.push_back(s.name);
    EXPECT_EQ(names, c.names);
  }
}

TEST_F(WatchFixture, NoSourceWaitsAndStillCounts) {
  db().channels = {"other"};
  EXPECT_EQ(cycle(), "[감시] 감시할 채널·게시판이 없다 — 대기\n");
  EXPECT_EQ(counter, 1u);
  EXPECT_TRUE(loaded().empty());
}

TEST_F(WatchFixture, QueuedSourceRunsFirstAndTheRotationMovesOn) {
  db().subs = {{"b1", "dcinside", "https://g/1"}};
  db().channels = {"cafe", "blog"};
  counter = 4;
  app.watch.priority_source = "sub:b1";
  EXPECT_EQ(cycle(), "[감시] 5판 시작 · https://g/1 (우선)\n");
  EXPECT_EQ(cycle(), "[감시] 6판 시작 · https://g/1\n") << "index 5 mod 3 is the board";
  app.watch.priority_source = "sub:gone";
  EXPECT_EQ(cycle(), std::string("[감시] 7판 시작 · ") + kCafe + " (우선)\n");
  EXPECT_FALSE(app.watch.priority_source);
}

TEST_F(WatchFixture, OwnActivityEveryEighthCycleWhenCafeIsWatched) {
  for (int i = 0; i < 8; ++i) cycle();
  auto urls = loaded();
  EXPECT_EQ(std::count(urls.begin(), urls.end(), kActivity), 1);
  EXPECT_EQ(urls.back(), kActivity);

  db().channels = {"blog"};
  shell.webviews.at("watch").evals.clear();
  for (int i = 0; i < 8; ++i) cycle();
  urls = loaded();
  EXPECT_EQ(std::count(urls.begin(), urls.end(), kActivity), 0);
}

TEST_F(WatchFixture, OneBlogNameLookUpPerCycle) {
  Item item;
  item.id = "1";
  db().rooms["blog:aaa"] = {"blog:aaa", "", false, {item}};
  db().rooms["blog:bbb"] = {"blog:bbb", "blog:bbb", false, {item}};
  db().rooms["blog:empty"] = {"blog:empty", "", false, {}};
  db().rooms["blog:named"] = {"blog:named", "이름", false, {item}};
  std::string out = cycle();
  EXPECT_NE(out.find("[감시] 블로그 이름 확인: "), std::string::npos);
  auto urls = loaded();
  ASSERT_EQ(urls.size(), 2u);
  EXPECT_TRUE(urls[1] == "https://m.blog.naver.com/aaa" || urls[1] == "https://m.blog.naver.com/bbb")
      << urls[1];
  EXPECT_NE(shell.webviews.at("watch").evals.back().find("blog:"), std::string::npos);
}

TEST_F(WatchFixture, ScanNowEndsTheWaitAtItsFirstRound) {
  app.watch.scan_now = true;
  ::testing::internal::CaptureStdout();
  wait_for_next_scan(app);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[감시] 지금 확인\n");
  EXPECT_TRUE(clock.sleeps.empty());
  EXPECT_FALSE(app.watch.scan_now);
  clock.on_sleep = [this] {
    if (clock.sleeps.size() == 10) app.watch.scan_now = true;
  };
  ::testing::internal::CaptureStdout();
  wait_for_next_scan(app);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(clock.sleeps.size(), 10u);
}

TEST_F(WatchFixture, EachStepSavesAndTellsTheUi) {
  shell.add_webview("main", {"chrome", "index.html"});
  cycle();
  ASSERT_EQ(shell.emitted.size(), 1u);
  EXPECT_EQ(shell.emitted[0].event, "tl://feed");
}

TEST(WatchAddresses, LoadsAreEscapedForTheirStringLiteral) {
  EXPECT_EQ(single_quoted_escape("https://a/b?x='1'\\"), "https://a/b?x=\\'1\\'\\\\");
  EXPECT_EQ(single_quoted_escape("a\nb"), "a\\nb");
}

TEST(WatchStart, MakesTheToastThenTheParkedWatchView) {
  FakeShell shell;
  FakeClock clock;
  App app(shell, clock);
  int loops = 0;
  app.spawn = [&](std::function<void()>) { ++loops; };
  ::testing::internal::CaptureStdout();
  start_watcher(app);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[알림창] 준비됨\n")
      << "the popup comes first; without window main nothing more";
  shell.create_window({"main", "팔리모", 1180, 770});
  ::testing::internal::CaptureStdout();
  start_watcher(app);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "[감시] 시작 · 소스 2개(카페·블로그) 번갈아 · 75초 간격\n");
  const auto& watch = shell.webviews.at("watch");
  EXPECT_EQ(watch.x, -30000);
  EXPECT_EQ(watch.width, 1280);
  EXPECT_EQ(watch.height, 900);
  EXPECT_EQ(watch.url, kCafe);
  EXPECT_FALSE(watch.spec.hardware_acceleration) << "never looked at: no GPU compositor";
  EXPECT_FALSE(watch.spec.scrollbars) << "no scrollbar fades to redraw";
  EXPECT_FALSE(shell.webviews.at("toast").spec.hardware_acceleration);
  EXPECT_EQ(loops, 1);
  EXPECT_FALSE(shell.windows.at("toast").visible);
}

TEST(WatchStart, DelayedStartWaitsFiveSecondsThenPosts) {
  FakeShell shell;
  FakeClock clock;
  App app(shell, clock);
  app.spawn = [](std::function<void()>) {};
  shell.loop_thread = false;
  shell.create_window({"main", "팔리모", 1180, 770});
  watcher_start_thread(app);
  EXPECT_EQ(clock.sleeps, std::vector<milliseconds>{seconds(5)});
  EXPECT_FALSE(shell.has_webview("watch"));
  ::testing::internal::CaptureStdout();
  shell.run_queued();
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(shell.has_webview("watch"));
}

}  // namespace
}  // namespace pallimo
