#include "watch/bridge.h"

#include <gtest/gtest.h>

#include "store/store.h"
#include "support/fake_shell.h"
#include "watch/intake.h"

namespace pallimo {
namespace {

using testing::FakeShell;

struct BridgeFixture : ::testing::Test {
  FakeShell shell;
  App app{shell};
  void SetUp() override {
    lock_store(app.store).db() = Db{};
    shell.create_window({"main", "팔리모", 1180, 770});
    shell.add_webview("main", {"chrome", "index.html"});
    shell.add_webview("main", {"content-1", "", "https://a/"});
    Tab t;
    t.id = 1;
    t.label = "content-1";
    t.title = "a";
    app.state.tabs.push_back(t);
  }
  Db& db() { return *lock_store(app.store).db(); }
  std::pair<bool, std::string> send(uint32_t tab, const std::string& url) {
    ::testing::internal::CaptureStdout();
    bool allowed = handle_navigation(app, tab, url);
    return {allowed, ::testing::internal::GetCapturedStdout()};
  }
};

TEST_F(BridgeFixture, OtherSchemesPassUntouched) {
  for (const char* url : {"https://cafe.naver.com/", "about:blank", "data:text/html,x", "pallimo://app/"}) {
    auto [allowed, out] = send(0, url);
    EXPECT_TRUE(allowed) << url;
    EXPECT_EQ(out, "");
  }
  EXPECT_TRUE(shell.calls.size() == 3u) << "nothing touched";
}

TEST_F(BridgeFixture, CommandUrlsAreAlwaysCancelled) {
  for (const char* url : {"tl-cmd://other/?x=1", "tl-cmd:feed?k=done", "tl-cmd://feed/?k=sort",
                          "tl-cmd://feed/?k=", "TL-CMD://feed/?k=done&n=cafe", "tl-cmd://Feed/?k=done&n=x"}) {
    auto [allowed, out] = send(0, url);
    EXPECT_FALSE(allowed) << url;
    EXPECT_EQ(out, "") << url;
  }
  EXPECT_TRUE(source_seen(app, "cafe")) << "an upper-case scheme is still ours";
  EXPECT_FALSE(source_seen(app, "x")) << "the host compare is case-sensitive";
}

TEST_F(BridgeFixture, FeedReportsOnlyFromWatch) {
  send(1, "tl-cmd://feed/?k=done&n=cafe");
  EXPECT_FALSE(source_seen(app, "cafe"));
  send(0, "tl-cmd://feed/?k=done&k=count&n=cafe");
  EXPECT_TRUE(source_seen(app, "cafe")) << "the first k wins";
  send(0, "tl-cmd://feed/?k=done");
  EXPECT_TRUE(source_seen(app, "")) << "an empty source is marked as it is";
}

TEST_F(BridgeFixture, LogPrintsFromAnyPage) {
  EXPECT_EQ(send(1, "tl-cmd://log/?m=hello").second, "hello\n");
  EXPECT_EQ(send(0, "tl-cmd://log/").second, "\n");
  EXPECT_EQ(send(1, "tl-cmd://log/?m=[hello]").second, "[hello]\n");
}

TEST_F(BridgeFixture, NavStepsTheSendingTab) {
  struct Case {
    uint32_t tab;
    const char* d;
    const char* call;
  } cases[] = {{1, "back", "history content-1 0"}, {1, "forward", "history content-1 1"},
               {1, "reload", "history content-1 2"}, {1, "up", nullptr}, {1, "Back", nullptr},
               {0, "back", nullptr}, {9, "back", nullptr}};
  for (const Case& c : cases) {
    shell.calls.clear();
    EXPECT_FALSE(send(c.tab, std::string("tl-cmd://nav/?d=") + c.d).first);
    if (c.call)
      EXPECT_EQ(shell.calls, std::vector<std::string>{c.call}) << c.d;
    else
      EXPECT_TRUE(shell.calls.empty()) << c.d << " from " << c.tab;
  }
}

TEST_F(BridgeFixture, MetaSetsTitleAndIconAndPushesState) {
  send(1, "tl-cmd://meta/?t=&f=https://a/f.ico");
  EXPECT_EQ(app.state.tabs[0].title, "a") << "an empty title leaves it";
  EXPECT_EQ(app.state.tabs[0].favicon, "https://a/f.ico");
  send(1, "tl-cmd://meta/?t=%EC%A0%9C%EB%AA%A9");
  EXPECT_EQ(app.state.tabs[0].title, "제목");
  EXPECT_EQ(app.state.tabs[0].favicon, "https://a/f.ico");
  send(7, "tl-cmd://meta/?t=x");
  ASSERT_EQ(shell.emitted.size(), 3u) << "the state is pushed even when nothing changed";
  EXPECT_EQ(shell.emitted[2].event, "tl://state");
  EXPECT_NE(shell.emitted[2].payload.find("\"title\":\"제목\""), std::string::npos);
}

TEST_F(BridgeFixture, NameReportNamesOnlyUnnamedRooms) {
  db().rooms["cafeA"] = {"cafeA", "cafeA", false, {}};
  db().rooms["cafeB"] = {"cafeB", "제 이름", false, {}};
  EXPECT_EQ(send(0, "tl-cmd://feed/?k=name&c=cafeA&n=%EC%B9%B4%ED%8E%98").second,
            "[감시] 이름 확인: cafeA → 카페\n");
  EXPECT_EQ(db().rooms["cafeA"].name, "카페");
  EXPECT_TRUE(app.store.dirty());
  save_store(app.store, std::nullopt);
  EXPECT_EQ(send(0, "tl-cmd://feed/?k=name&c=cafeB&n=x").second, "[감시] 이름 확인: cafeB → x\n");
  EXPECT_EQ(db().rooms["cafeB"].name, "제 이름");
  EXPECT_FALSE(app.store.dirty());
  EXPECT_EQ(send(0, "tl-cmd://feed/?k=name&c=nope&n=").second, "[감시] 이름 확인: nope → \n");
}

TEST_F(BridgeFixture, SubnameRenamesTheSubscriptionAndItsRoom) {
  db().subs = {{"b1", "dcinside", "https://g", "old"}, {"b2", "dcinside", "https://h", "other"}};
  EXPECT_EQ(send(0, "tl-cmd://feed/?k=subname&c=sub:sub:b1&n=").second, "");
  EXPECT_EQ(send(0, "tl-cmd://feed/?k=subname&c=sub:b1&n=new").second,
            "[구독] 이름 갱신: sub:b1 → new\n");
  EXPECT_EQ(db().subs[0].name, "new");
  EXPECT_EQ(db().subs[1].name, "other");
  EXPECT_FALSE(db().rooms.count("sub:b1")) << "no room is made";
  save_store(app.store, std::nullopt);
  EXPECT_EQ(send(0, "tl-cmd://feed/?k=subname&c=sub:b1&n=new").second, "") << "no change, no line";
  EXPECT_FALSE(app.store.dirty());
  db().rooms["sub:b1"] = {"sub:b1", "named", false, {}};
  EXPECT_EQ(send(0, "tl-cmd://feed/?k=subname&c=sub:b1&n=new").second,
            "[구독] 이름 갱신: sub:b1 → new\n");
  EXPECT_EQ(db().rooms["sub:b1"].name, "new") << "whatever name the room had";
}

TEST_F(BridgeFixture, RoutesByWebViewLabel) {
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(route_navigation(app, "watch", "tl-cmd://feed/?k=done&n=blog"));
  EXPECT_FALSE(route_navigation(app, "content-1", "tl-cmd://feed/?k=done&n=cafe"));
  EXPECT_TRUE(route_navigation(app, "chrome", "https://x/"));
  EXPECT_TRUE(route_navigation(app, "content-1", "https://x/"));
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(source_seen(app, "blog"));
  EXPECT_FALSE(source_seen(app, "cafe"));
}

}  // namespace
}  // namespace pallimo
