/*
 * Tests the browser-shell commands against a fake shell that records web views, windows and every
 * call made to them. url_or_search turns typed text into an address or a portal search, and
 * rewrite_host_for_mode swaps mobile and desktop hosts. The tab tasks create, navigate, activate
 * and switch tabs. Tests check both the tab's stored URL and the address the fake web view
 * received, since the two differ wherever the engine normalises an address.
 */
#include <gtest/gtest.h>

#include "shell_logic/layout.h"
#include "shell_logic/tab_tasks.h"
#include "shell_logic/tabs.h"
#include "store/store.h"
#include "support/app_fixture.h"
#include "support/log_capture.h"

namespace pallimo {
namespace {

using testing::FakeShell;
using testing::FakeWebView;

TEST(UrlOrSearch, AddressesAndSearches) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"https://a.b/c", "https://a.b/c"},
      {"  http://a.b ", "http://a.b"},
      {"HTTPS://a.b", "HTTPS://a.b"},
      {"HTTP://x", "HTTP://x"},
      {"hTtP://x.y/z", "hTtP://x.y/z"},
      {"HTTPS:/a.b", "https://HTTPS:/a.b"},
      {"naver.com", "https://naver.com"},
      {"m.cafe.naver.com/x?y", "https://m.cafe.naver.com/x?y"},
      {".hidden", "https://m.search.naver.com/search.naver?query=.hidden"},
      {"맛집 추천",
       "https://m.search.naver.com/search.naver?query=%EB%A7%9B%EC%A7%91+%EC%B6%94%EC%B2%9C"},
      {"a.b c", "https://m.search.naver.com/search.naver?query=a.b+c"},
      {"a\u00a0b.c", "https://a\u00a0b.c"},  // only U+0020 counts as a blank
      {"x&y=1~_-", "https://m.search.naver.com/search.naver?query=x%26y%3D1~_-"},
      {"", "https://m.search.naver.com/search.naver?query="},
      {" 한글.kr ", "https://한글.kr"},
      {"namu.wiki/w/나무", "https://namu.wiki/w/나무"},
      {"https://e.com/a b", "https://e.com/a b"},
  };
  for (const Case& c : cases) EXPECT_EQ(url_or_search(c.in), c.want) << c.in;
}

TEST(ToggleDesktop, HostRewrites) {
  struct Case {
    const char* url;
    TabMode to;
    std::optional<std::string> want;
  } cases[] = {
      {"https://www.naver.com/", TabMode::Mobile, "https://m.naver.com/"},
      {"https://cafe.naver.com/x?y#z", TabMode::Mobile, "https://m.cafe.naver.com/x?y#z"},
      {"https://m.naver.com/", TabMode::Mobile, std::nullopt},
      {"https://example.com/", TabMode::Mobile, std::nullopt},
      {"https://notnaver.com/", TabMode::Mobile, std::nullopt},
      {"https://m.example.com:8080/p", TabMode::Pc, "https://example.com:8080/p"},
      {"https://M.NAVER.COM/", TabMode::Pc, "https://naver.com/"},
      {"https://www.example.com/", TabMode::Pc, std::nullopt},
      {"about:blank", TabMode::Pc, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(rewrite_host_for_mode(c.url, c.to), c.want) << c.url;
}

struct TabCommandsFixture : testing::AppFixture {
  // These values are set before the base SetUp so the app starts with them, which makes the resize
  // in the Pc test predictable.
  void SetUp() override {
    shell.monitors = {FakeShell::monitor(0, 0, 1920, 1080)};
    main_window.width = 900;
    main_window.height = 700;
    AppFixture::SetUp();
  }
};

// Addresses that the engine loads as they are: Hangul in the path, an
// internationalised host, a blank, "|"; the web view gets the engine's form.
constexpr struct {
  const char* typed;
  const char* loaded;
} kEngineAddresses[] = {
    {"https://namu.wiki/w/나무", "https://namu.wiki/w/%EB%82%98%EB%AC%B4"},
    {"https://ko.wikipedia.org/wiki/한국", "https://ko.wikipedia.org/wiki/%ED%95%9C%EA%B5%AD"},
    {"https://한글.kr/", "https://xn--bj0bj06e.kr/"},
    {"한글.kr", "https://xn--bj0bj06e.kr/"},
    {"https://e.com/a b", "https://e.com/a%20b"},
    {"https://e.com/?a=b|c", "https://e.com/?a=b|c"},
};

TEST_F(TabCommandsFixture, TabNewOpensWhatTheEngineOpens) {
  testing::capture_log_err();
  for (const auto& c : kEngineAddresses) {
    EXPECT_TRUE(tab_new_task(app, c.typed).ok()) << c.typed;
    // Tab ids start at 1 and each new tab is appended, so back() is the one just opened.
    const Tab tab = app.state.tab_list().back();
    EXPECT_EQ(tab.url, url_or_search(c.typed)) << "the tab keeps the text it was given";
    EXPECT_EQ(shell.webviews.at(tab.label).spec.url, c.loaded);
  }
  EXPECT_EQ(testing::captured_log_err(), "");
  EXPECT_EQ(app.state.tab_list().size(), std::size(kEngineAddresses));
}

TEST_F(TabCommandsFixture, NavigateLoadsWhatTheEngineLoads) {
  ASSERT_TRUE(tab_new_task(app, "https://example.com/").ok());
  for (const auto& c : kEngineAddresses) {
    EXPECT_TRUE(navigate_task(app, c.typed).ok()) << c.typed;
    // Navigation reuses the one tab's view, content-1, and no tab is added.
    EXPECT_EQ(shell.webviews.at("content-1").url, c.loaded);
  }
  EXPECT_EQ(app.state.tab_list().size(), 1u);
  EXPECT_EQ(navigate_task(app, "https://exa mple.com/").error().message(),
            "주소가 올바르지 않습니다")
      << "a blank in the host is refused by the engine too";
}

TEST_F(TabCommandsFixture, HistoryStepsWithNothingToGoToDoNothing) {
  ASSERT_TRUE(tab_new_task(app, "https://e.com/a").ok());
  const FakeWebView& view = shell.webviews.at("content-1");
  testing::capture_log_err();
  // At either end of the history a step succeeds silently and the URL stays where it was.
  EXPECT_TRUE(nav_task(app, HistoryStep::Back).ok());
  EXPECT_TRUE(nav_task(app, HistoryStep::Forward).ok());
  EXPECT_EQ(view.url, "https://e.com/a");
  ASSERT_TRUE(navigate_task(app, "https://e.com/b").ok());
  EXPECT_TRUE(nav_task(app, HistoryStep::Back).ok());
  EXPECT_EQ(view.url, "https://e.com/a");
  EXPECT_TRUE(nav_task(app, HistoryStep::Back).ok()) << "the start of the history";
  EXPECT_TRUE(nav_task(app, HistoryStep::Forward).ok());
  EXPECT_EQ(view.url, "https://e.com/b");
  EXPECT_TRUE(nav_task(app, HistoryStep::Forward).ok()) << "the end of the history";
  EXPECT_EQ(testing::captured_log_err(), "");
}

TEST_F(TabCommandsFixture, TabNewReusesACommunitysOpenTab) {
  EXPECT_TRUE(tab_new_task(app, "https://theqoo.net/hot").ok());
  EXPECT_TRUE(tab_new_task(app, "https://example.com/").ok());
  // The typed text resolves to the same site as the first tab, so that tab is activated (id 1) and
  // left on its page instead of opening a third.
  EXPECT_TRUE(tab_new_task(app, "theqoo.net").ok());
  EXPECT_EQ(app.state.tab_list().size(), 2u) << "the open theqoo tab is shown instead";
  EXPECT_EQ(app.state.get_active(), 1u);
  EXPECT_EQ(app.state.tab_list()[0].url, "https://theqoo.net/hot") << "and not navigated";
}

TEST_F(TabCommandsFixture, ActivatingAPcTabWidensANarrowWindow) {
  ASSERT_TRUE(tab_new_task(app, "https://example.com/").ok());
  // Only the mode changes here; the three nullopt arguments leave the other fields as they were.
  update_tab(app.state, 1, std::nullopt, std::nullopt, std::nullopt, TabModeChange::Pc);
  EXPECT_EQ(activate_tab(app, 5).error().message(), "없는 탭입니다");
  EXPECT_TRUE(activate_tab(app, 1).ok());
  // With a 1920x1080 monitor the 1240x880 window is centred: (1920 - 1240) / 2 = 340 and (1080 -
  // 880) / 2 = 100.
  EXPECT_EQ(shell.windows[kMainWindow].inner.width, 1240u);
  EXPECT_EQ(shell.windows[kMainWindow].inner.height, 880u);
  EXPECT_EQ(shell.windows[kMainWindow].position.x, 340);
  EXPECT_EQ(shell.windows[kMainWindow].position.y, 100);
  shell.calls.clear();
  // The window is already wide, so activating the same tab again must not resize it.
  EXPECT_TRUE(activate_tab(app, 1).ok());
  for (const auto& call : shell.calls)
    EXPECT_EQ(call.rfind("set_inner_size", 0), std::string::npos);
}

TEST_F(TabCommandsFixture, OverlayNoneWithoutTabsShowsTheFeed) {
  // "none" with no tab falls back to the feed, and "tabs" is kept even with no tab. Once a tab is
  // open, an unknown name gives no overlay at all.
  EXPECT_TRUE(set_overlay_task(app, "none").ok());
  EXPECT_EQ(app.state.get_overlay(), Overlay::Feed);
  EXPECT_TRUE(set_overlay_task(app, "tabs").ok());
  EXPECT_EQ(app.state.get_overlay(), Overlay::Tabs) << "a known overlay even with no tab";
  ASSERT_TRUE(tab_new_task(app, "https://example.com/").ok());
  EXPECT_TRUE(set_overlay_task(app, "bogus").ok());
  EXPECT_EQ(app.state.get_overlay(), Overlay::None);
}

TEST_F(TabCommandsFixture, ToggleDesktopSwitchesModeAndUserAgent) {
  EXPECT_EQ(toggle_desktop_task(app).error().message(), "열린 탭이 없습니다");
  ASSERT_TRUE(tab_new_task(app, "https://example.com/").ok());
  set_tab_committed(app.state, 1);  // its page has arrived: the engine can reload it
  // A committed page with no host rewrite reloads in place under the desktop user agent.
  EXPECT_TRUE(toggle_desktop_task(app).ok());
  EXPECT_EQ(app.state.tab_list()[0].mode, TabMode::Pc);
  EXPECT_EQ(shell.webviews.at("content-1").spec.user_agent, kDesktopUa);
  EXPECT_EQ(shell.webviews.at("content-1").evals.back(), "location.reload()");
  ASSERT_TRUE(tab_new_task(app, "https://www.naver.com/").ok());
  set_tab_committed(app.state, 2);
  EXPECT_TRUE(toggle_desktop_task(app).ok());  // to Pc: nothing to rewrite, a reload
  shell.calls.clear();
  EXPECT_TRUE(toggle_desktop_task(app).ok());  // back to Mobile
  // Switching back to Mobile navigates to the mobile host instead of reloading.
  EXPECT_EQ(shell.calls.front(), "navigate content-2 https://m.naver.com/")
      << "the portal keeps its own user agent and gets its mobile host";
  EXPECT_EQ(app.state.tab_list()[1].mode, TabMode::Mobile);
}

// After a failed load the view shows the engine's error page; reloading it
// would ask the server nothing, so the switch loads the address again with
// the new user agent.
TEST_F(TabCommandsFixture, ToggleDesktopAfterAFailureLoadsTheAddressAgain) {
  ASSERT_TRUE(tab_new_task(app, "https://example.com/board").ok());
  // With the load marked failed, a reload would only reload the error page.
  set_tab_load_failed(app.state, 1, true);
  shell.calls.clear();
  EXPECT_TRUE(toggle_desktop_task(app).ok());
  ASSERT_GE(shell.calls.size(), 2u);
  EXPECT_EQ(shell.calls[0], std::string("set_user_agent content-1 ") + kDesktopUa)
      << "the user agent is set before the navigation";
  EXPECT_EQ(shell.calls[1], "navigate content-1 https://example.com/board");
  EXPECT_TRUE(shell.webviews.at("content-1").evals.empty())
      << "no location.reload() in the error page";
  // A host that the switch rewrites is navigated to as before.
  ASSERT_TRUE(tab_new_task(app, "https://m.example.org/p").ok());
  set_tab_load_failed(app.state, 2, true);
  shell.calls.clear();
  EXPECT_TRUE(toggle_desktop_task(app).ok());
  // Index 1 follows the user-agent call, and the address is the rewritten host rather than the one
  // typed.
  EXPECT_EQ(shell.calls.at(1), "navigate content-2 https://example.org/p");
}

TEST_F(TabCommandsFixture, FrontReadyOpensTheStartAddressOnce) {
  // With no pending address, ready opens nothing.
  EXPECT_TRUE(front_ready_task(app).ok());
  EXPECT_TRUE(app.state.tab_list().empty());
  app.state.set_pending_url("https://cafe.naver.com/x");
  testing::capture_log_out();
  EXPECT_TRUE(front_ready_task(app).ok());
  EXPECT_EQ(testing::captured_log_out(), "[시작] 탭 생성 https://cafe.naver.com/x\n");
  ASSERT_EQ(app.state.tab_list().size(), 1u);
  EXPECT_EQ(app.state.tab_list()[0].mode, TabMode::Mobile);
  // The pending address is consumed by the first ready, so a second call adds no tab.
  EXPECT_TRUE(front_ready_task(app).ok());
  EXPECT_EQ(app.state.tab_list().size(), 1u);
  // A desktop shortcut to a Hangul address opens it too.
  app.state.set_pending_url("https://namu.wiki/w/나무");
  testing::capture_log_out();
  testing::capture_log_err();
  EXPECT_TRUE(front_ready_task(app).ok());
  EXPECT_EQ(testing::captured_log_err(), "");
  EXPECT_EQ(testing::captured_log_out(), "[시작] 탭 생성 https://namu.wiki/w/나무\n");
  ASSERT_EQ(app.state.tab_list().size(), 2u);
  // The log shows the address as given, while the view loads the engine's encoded form.
  EXPECT_EQ(shell.webviews.at("content-2").spec.url, "https://namu.wiki/w/%EB%82%98%EB%AC%B4");
}

}  // namespace
}  // namespace pallimo
