/*
 * Tests how the app handles navigations to its tl-cmd command scheme and the reports its own
 * scripts send. Every command URL a page navigates to is cancelled. A feed command acts only when
 * it comes from the watcher, tab 0, and carries the open scan's token and source, while log, nav
 * and meta act only through on_watch_report or on_tab_report. BridgeFixture provides one content
 * tab and captures log output around each call. ScanFixture opens a scan of sub:b1 and counts a
 * report as dropped when the written Db and the seen flags stay unchanged.
 */
#include <gtest/gtest.h>

#include <set>

#include "program/routing.h"
#include "shell_logic/tabs.h"
#include "store/records.h"
#include "store/store.h"
#include "support/app_fixture.h"
#include "support/log_capture.h"
#include "support/watch_scan.h"
#include "watch/bridge.h"
#include "watch/intake.h"
#include "watch/watch_page.h"

namespace pallimo {
namespace {

// Sets up one content web view labelled content-1 and a tab with id 1 and title a. These tests use
// tab 0 for the watcher, and ids such as 7 and 9 have no tab.
struct BridgeFixture : testing::AppFixture {
  void SetUp() override {
    AppFixture::SetUp();
    ASSERT_TRUE(shell.add_webview("main", {"content-1", "", "https://a/"}).ok());
    Tab t;
    t.id = 1;
    t.label = "content-1";
    t.title = "a";
    app.state.add_tab(t);
  }
  // Runs a navigation as a page makes it and returns whether it was allowed, along with everything
  // logged meanwhile.
  std::pair<bool, std::string> send(uint32_t tab, const std::string& url) {
    testing::capture_log_out();
    bool allowed = handle_navigation(app, tab, url);
    return {allowed, testing::captured_log_out()};
  }
  // What our own script sends from a view through its channel.
  std::string ours(uint32_t tab, const std::string& url) {
    testing::capture_log_out();
    // Id 0 goes to the watcher's handler and any other id to the tab handler.
    if (tab == 0)
      on_watch_report(app, url);
    else
      on_tab_report(app, tab, url);
    return testing::captured_log_out();
  }
  // A report from the watcher's own script, in a scan of its source.
  std::string report(const std::string& query) {
    testing::capture_log_out();
    EXPECT_FALSE(testing::send_watch_report(app, query));
    return testing::captured_log_out();
  }
};

// Plain URLs, the app's own scheme included, are allowed, log nothing and leave shell.calls at
// three.
TEST_F(BridgeFixture, OtherSchemesPassUntouched) {
  for (const char* url :
       {"https://cafe.naver.com/", "about:blank", "data:text/html,x", "pallimo://app/"}) {
    auto [allowed, out] = send(0, url);
    EXPECT_TRUE(allowed) << url;
    EXPECT_EQ(out, "");
  }
  EXPECT_TRUE(shell.calls.size() == 3u) << "nothing touched";
}

// Every tl-cmd URL is cancelled without output. The scheme matches in any case, so TL-CMD still
// ends the cafe scan. The host does not, so Feed is no feed report and x stays unseen.
TEST_F(BridgeFixture, CommandUrlsAreAlwaysCancelled) {
  const std::string token = testing::open_test_scan(app, "cafe");
  for (std::string url :
       {"tl-cmd://other/?x=1", "tl-cmd:feed?k=done", "tl-cmd://feed/?k=sort",
        "tl-cmd://feed/?k=", "TL-CMD://feed/?k=done&n=cafe", "tl-cmd://Feed/?k=done&n=x"}) {
    url += "&tk=" + token;
    auto [allowed, out] = send(0, url);
    EXPECT_FALSE(allowed) << url;
    EXPECT_EQ(out, "") << url;
  }
  EXPECT_TRUE(source_seen(app, "cafe")) << "an upper-case scheme is still ours";
  EXPECT_FALSE(source_seen(app, "x")) << "the host compare is case-sensitive";
}

// A done from content tab 1 marks nothing, even with the token. Of repeated k keys the first is
// used, and a done with no n marks the empty source.
TEST_F(BridgeFixture, FeedReportsOnlyFromWatch) {
  const std::string token = testing::open_test_scan(app, "cafe");
  send(1, "tl-cmd://feed/?k=done&n=cafe&tk=" + token);
  EXPECT_FALSE(source_seen(app, "cafe"));
  report("k=done&k=count&n=cafe");
  EXPECT_TRUE(source_seen(app, "cafe")) << "the first k wins";
  report("k=done");
  EXPECT_TRUE(source_seen(app, "")) << "an empty source is marked as it is";
}

// Log output comes only from the report calls. A page's own log URL is cancelled and prints
// nothing from either tab.
TEST_F(BridgeFixture, LogPrintsOnlyWhatOurScriptsSendOneLineEach) {
  EXPECT_EQ(ours(1, "tl-cmd://log/?m=hello"), "hello\n");
  EXPECT_EQ(ours(0, "tl-cmd://log/"), "\n");
  EXPECT_EQ(ours(1, "tl-cmd://log/?m=[hello]"), "[hello]\n");
  for (uint32_t tab : {0u, 1u}) {
    auto [allowed, out] = send(tab, "tl-cmd://log/?m=%5B%EA%B5%AC%EB%8F%85%5D%20forged");
    EXPECT_FALSE(allowed);
    EXPECT_EQ(out, "") << "a page's own log navigation prints nothing, from tab " << tab;
  }
  // Line feed, carriage return, tab, ESC and DEL are written as escapes, so the whole message
  // stays on one printed line.
  EXPECT_EQ(ours(1, "tl-cmd://log/?m=a%0A%5B%EC%A0%80%EC%9E%A5%EC%86%8C%5D%20x%0Db%09c%1Bd%7F"),
            "a\\n[저장소] x\\rb\\tc\\x1bd\\x7f\n")
      << "a line break can't start a forged line";
  // An ASCII message of 5000 bytes is cut to kLongestLogLine bytes plus an ellipsis, and a Hangul
  // message is cut between its three-byte characters.
  const std::string long_line = ours(1, "tl-cmd://log/?m=" + std::string(5000, 'x'));
  EXPECT_EQ(long_line, std::string(kLongestLogLine, 'x') + "…\n");
  std::string hangul;
  for (int i = 0; i < 300; ++i) hangul += "%ED%95%9C";
  const std::string cut = ours(1, "tl-cmd://log/?m=" + hangul);
  EXPECT_EQ(cut.find("\xEF\xBF\xBD"), std::string::npos) << "no character is cut in two";
}

// back, forward and reload from a report step the sending tab's web view with history 0, 1 and 2.
// Any other value, Back in capitals, the watcher and tab 9 without a view make no call.
TEST_F(BridgeFixture, NavStepsTheSendingTab) {
  struct Case {
    uint32_t tab;
    const char* d;
    const char* call;
  } cases[] = {{1, "back", "history content-1 0"},
               {1, "forward", "history content-1 1"},
               {1, "reload", "history content-1 2"},
               {1, "up", nullptr},
               {1, "Back", nullptr},
               {0, "back", nullptr},
               {9, "back", nullptr}};
  for (const Case& c : cases) {
    shell.calls.clear();
    EXPECT_FALSE(send(c.tab, std::string("tl-cmd://nav/?d=") + c.d).first);
    EXPECT_TRUE(shell.calls.empty()) << "the page's own navigation steps nothing";
    ours(c.tab, std::string("tl-cmd://nav/?d=") + c.d);
    if (c.call)
      EXPECT_EQ(shell.calls, std::vector<std::string>{c.call}) << c.d;
    else
      EXPECT_TRUE(shell.calls.empty()) << c.d << " from " << c.tab;
  }
}

TEST_F(BridgeFixture, MetaSetsTitleAndIconAndPushesState) {
  send(1, "tl-cmd://meta/?t=forged&f=https://evil/f.ico");
  EXPECT_EQ(app.state.tab_list()[0].title, "a") << "a frame's own navigation sets nothing";
  EXPECT_TRUE(shell.emitted.empty());
  ours(1, "tl-cmd://meta/?t=&f=https://a/f.ico");
  EXPECT_EQ(app.state.tab_list()[0].title, "a") << "an empty title leaves it";
  EXPECT_EQ(app.state.tab_list()[0].favicon, "https://a/f.ico");
  ours(1, "tl-cmd://meta/?t=%EC%A0%9C%EB%AA%A9");
  EXPECT_EQ(app.state.tab_list()[0].title, "제목");
  EXPECT_EQ(app.state.tab_list()[0].favicon, "https://a/f.ico");
  ours(7, "tl-cmd://meta/?t=x");
  ASSERT_EQ(shell.emitted.size(), 3u) << "the state is pushed even when nothing changed";
  EXPECT_EQ(shell.emitted[2].event, "tl://state");
  EXPECT_NE(shell.emitted[2].payload.find("\"title\":\"제목\""), std::string::npos);
}

// The name is set only where room_needs_name holds. The line is logged either way, even for a
// missing room, and the store turns dirty only when a name changed.
TEST_F(BridgeFixture, NameReportNamesOnlyUnnamedRooms) {
  db().rooms["blog:cafeA"] = {"blog:cafeA", "blog:cafeA", false, {}};
  db().rooms["blog:cafeB"] = {"blog:cafeB", "제 이름", false, {}};
  EXPECT_EQ(report("k=name&c=blog:cafeA&n=%EC%B9%B4%ED%8E%98"),
            "[감시] 이름 확인: blog:cafeA → 카페\n");
  EXPECT_EQ(db().rooms["blog:cafeA"].name, "카페");
  EXPECT_TRUE(app.store.dirty());
  save_store(app.store, std::nullopt);
  EXPECT_EQ(report("k=name&c=blog:cafeB&n=x"), "[감시] 이름 확인: blog:cafeB → x\n");
  EXPECT_EQ(db().rooms["blog:cafeB"].name, "제 이름");
  EXPECT_FALSE(app.store.dirty());
  EXPECT_EQ(report("k=name&c=blog:nope&n="), "[감시] 이름 확인: blog:nope → \n");
}

// The cid must be sub: followed by the subscription id, so sub:sub:b1 matches none and logs
// nothing. A rename also renames an existing room with that cid, and a report that changes nothing
// logs nothing and leaves the store clean.
TEST_F(BridgeFixture, SubnameRenamesTheSubscriptionAndItsRoom) {
  db().subs = {{"b1", "dcinside", "https://g", "old"}, {"b2", "dcinside", "https://h", "other"}};
  EXPECT_EQ(report("k=subname&c=sub:sub:b1&n="), "");
  EXPECT_EQ(report("k=subname&c=sub:b1&n=new"), "[구독] 이름 갱신: sub:b1 → new\n");
  EXPECT_EQ(db().subs[0].name, "new");
  EXPECT_EQ(db().subs[1].name, "other");
  EXPECT_FALSE(db().rooms.count("sub:b1")) << "no room is made";
  save_store(app.store, std::nullopt);
  EXPECT_EQ(report("k=subname&c=sub:b1&n=new"), "") << "no change, no line";
  EXPECT_FALSE(app.store.dirty());
  db().rooms["sub:b1"] = {"sub:b1", "named", false, {}};
  EXPECT_EQ(report("k=subname&c=sub:b1&n=new"), "[구독] 이름 갱신: sub:b1 → new\n");
  EXPECT_EQ(db().rooms["sub:b1"].name, "new") << "whatever name the room had";
}

TEST_F(BridgeFixture, RoutesByWebViewLabel) {
  const std::string token = testing::open_test_scan(app, "blog");
  testing::capture_log_out();
  EXPECT_FALSE(route_navigation(app, "content-1", "tl-cmd://feed/?k=done&n=blog&tk=" + token));
  EXPECT_FALSE(route_navigation(app, "watch", "tl-cmd://feed/?k=done&n=blog&tk=" + token));
  testing::open_test_scan(app, "cafe");
  EXPECT_FALSE(route_navigation(app, "content-1", "tl-cmd://feed/?k=done&n=cafe&tk=" + token));
  EXPECT_TRUE(route_navigation(app, "content-1", "https://x/"));
  EXPECT_TRUE(route_navigation(app, "chrome", "pallimo://app/index.html"));
  // Our own pages never leave our origin, say for a link dropped on the bar.
  for (const char* url : {"https://x/", "file:///etc/passwd", "about:blank", "pallimo://apps/x",
                          "pallimo://app", "data:text/html,x"}) {
    EXPECT_FALSE(route_navigation(app, "chrome", url)) << url;
    EXPECT_FALSE(route_navigation(app, "toast", url)) << url;
  }
  testing::captured_log_out();
  EXPECT_TRUE(source_seen(app, "blog"));
  EXPECT_FALSE(source_seen(app, "cafe"));
}

}  // namespace
}  // namespace pallimo

namespace pallimo {
namespace {

// The watcher trusts its own scripts only: the page it watches, or a frame
// in it, may send the same command URLs.
struct ScanFixture : BridgeFixture {
  // Token of the open scan, reassigned when a test opens another scan.
  std::string token;
  void SetUp() override {
    BridgeFixture::SetUp();
    // Two subscriptions, so reports about b2 can arrive during a scan of b1.
    db().subs = {{"b1", "dcinside", "https://g/1", "첫 게시판"},
                 {"b2", "dcinside", "https://g/2", "둘째"}};
    token = testing::open_test_scan(app, "sub:b1");
  }
  // A report counts as dropped when a watcher navigation leaves the written Db as it was and
  // changes neither the sub:b1 nor the cafe seen flag.
  bool dropped(const std::string& query) {
    const Db before = db();
    const bool seen_before = source_seen(app, "sub:b1") || source_seen(app, "cafe");
    send(0, "tl-cmd://feed/?" + query);
    return write_db(db()) == write_db(before) &&
           (source_seen(app, "sub:b1") || source_seen(app, "cafe")) == seen_before;
  }
};

// A report acts only with the open scan's token and only for that scan's subscription room, kind
// and end. Every other case is dropped whole.
TEST_F(ScanFixture, ReportsCountOnlyFromTheOpenScanOfTheStepsSource) {
  const std::string tk = "&tk=" + token;
  const std::string post = "k=new&c=sub:b1&u=https://g/1/9&t=forged";
  struct Case {
    std::string query;
    const char* why;
  } cases[] = {
      {post, "no token"},
      {post + "&tk=", "an empty token"},
      {post + "&tk=" + token + "x", "another token"},
      {"k=new&c=sub:b2&u=https://g/2/9&t=x" + tk, "another subscription's room"},
      {"k=new&c=cafeA&n=x&u=https://cafe.naver.com/cafeA/1&t=x" + tk, "a cafe room"},
      {"k=mine&u=https://cafe.naver.com/a/1&t=xxxx" + tk, "own activity during a board scan"},
      {"k=subname&c=sub:b2&n=renamed" + tk, "another subscription's name"},
      {"k=name&c=blog:x&n=renamed" + tk, "a blog name during a board scan"},
      {"k=done&n=cafe" + tk, "another source's end"},
      {"k=done&n=sub:b2" + tk, "another subscription's end"},
  };
  for (const Case& c : cases) EXPECT_TRUE(dropped(c.query)) << c.why;
  // Confirms the b2 rename case left b2's name as it was.
  EXPECT_EQ(db().subs[1].name, "둘째");

  send(0, "tl-cmd://feed/?k=new&c=sub:b1&u=https://g/1/9&t=real" + tk);
  EXPECT_FALSE(db().rooms.count("sub:b1")) << "kept until the scan has said all it has";
  EXPECT_FALSE(dropped("k=done&n=sub:b1" + tk));
  EXPECT_EQ(db().rooms.at("sub:b1").items.size(), 1u) << "the scan's own report";
  EXPECT_TRUE(source_seen(app, "sub:b1"));
  EXPECT_TRUE(dropped("k=new&c=sub:b1&u=https://g/1/10&t=late" + tk)) << "the scan ended with done";
}

// A 2 MiB title keeps 200 a's, and a 500-byte subscription name keeps 39. file_scan_rows files the
// held rows without a done, so the cut can be read at once.
TEST_F(ScanFixture, LongTextsAreCut) {
  const std::string tk = "&tk=" + token;
  const std::string huge(2 << 20, 'a');
  send(0, "tl-cmd://feed/?k=new&c=sub:b1&u=https://g/1/1&t=" + huge + "&au=" + huge + tk);
  send(0, "tl-cmd://feed/?k=subname&c=sub:b1&n=" + std::string(500, 'b') + tk);
  file_scan_rows(app);
  const Item& item = db().rooms.at("sub:b1").items.at(0);
  EXPECT_EQ(item.title, std::string(200, 'a'));
  EXPECT_EQ(db().subs[0].name, std::string(39, 'b'));
  // A title of characters outside the plane: 100 of them fill 200 units.
  std::string wide;
  for (int i = 0; i < 150; ++i) wide += "%F0%9F%98%80";
  send(0, "tl-cmd://feed/?k=new&c=sub:b1&u=https://g/1/2&t=" + wide + tk);
  file_scan_rows(app);
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += "😀";
  EXPECT_EQ(db().rooms.at("sub:b1").items.at(1).title, hundred);
}

// Rows come oldest first: of a list longer than a report may file, the
// newest are filed, and a step that fails files none of them.
TEST_F(ScanFixture, AReportFilesItsNewestRows) {
  const std::string tk = "&tk=" + token;
  auto report_rows = [&](int count) {
    for (int n = 1; n <= count; ++n)
      send(0, "tl-cmd://feed/?k=new&c=sub:b1&u=https://g/1/" + std::to_string(n) + "&t=t" +
                  std::to_string(n) + tk);
  };
  testing::capture_log_out();
  // Sends 600 rows then a done: kMaxReportRows rows are filed, t101 to t600, and none of the
  // oldest hundred.
  report_rows(600);
  send(0, "tl-cmd://feed/?k=done&n=sub:b1" + tk);
  testing::captured_log_out();
  const auto& items = db().rooms.at("sub:b1").items;
  ASSERT_EQ(items.size(), kMaxReportRows);
  std::set<std::string> titles;
  for (const Item& item : items) titles.insert(item.title);
  EXPECT_TRUE(titles.count("t600") && titles.count("t101")) << "the newest 500";
  EXPECT_FALSE(titles.count("t100") || titles.count("t1"));

  // A second scan, of sub:b2, holds three rows. Its page then commits another address, and
  // leave_watch_page ends the step without a done, so nothing is filed.
  db().rooms.clear();
  token = testing::open_test_scan(app, "sub:b2");
  for (int n = 1; n <= 3; ++n)
    send(0,
         "tl-cmd://feed/?k=new&c=sub:b2&u=https://g/2/" + std::to_string(n) + "&t=t&tk=" + token);
  on_watch_load(app, {LoadStage::Committed, 0, "https://elsewhere.example/list", 200});
  leave_watch_page(app);
  EXPECT_FALSE(db().rooms.count("sub:b2")) << "a failed step files nothing";
}

}  // namespace
}  // namespace pallimo
