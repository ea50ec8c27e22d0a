#include "shell_logic/tabs.h"

#include <gtest/gtest.h>

#include "shell_logic/layout.h"
#include "store/store.h"
#include "support/app_fixture.h"

namespace pallimo {
namespace {

using testing::FakeShell;

struct TabsFixture : testing::AppFixture {
  uint32_t open(const std::string& url, TabMode mode = TabMode::Mobile) {
    auto r = create_tab(app, url, mode);
    EXPECT_TRUE(std::holds_alternative<uint32_t>(r)) << url;
    return std::get<uint32_t>(r);
  }
};

TEST(TabHelpers, UserAgentByModeAndSite) {
  struct Case {
    TabMode mode;
    const char* url;
    const char* want;
  } cases[] = {
      {TabMode::Mobile, "https://naver.com/", nullptr},
      {TabMode::Pc, "https://M.NAVER.COM/x", nullptr},
      {TabMode::Pc, "https://cafe.naver.com/a", nullptr},
      {TabMode::Mobile, "https://notnaver.com/", MOBILE_UA},
      {TabMode::Pc, "https://notnaver.com/", DESKTOP_UA},
      {TabMode::Mobile, "about:blank", MOBILE_UA},
      {TabMode::Pc, "not a url", DESKTOP_UA},
  };
  for (const Case& c : cases) {
    auto ua = user_agent_for(c.mode, c.url);
    if (c.want)
      EXPECT_EQ(ua, c.want) << c.url;
    else
      EXPECT_FALSE(ua) << c.url;
  }
  EXPECT_EQ(std::string(DESKTOP_UA).size(), 111u);
  EXPECT_EQ(std::string(MOBILE_UA).size(), 118u);
}

TEST(TabHelpers, HostOrUrl) {
  EXPECT_EQ(host_or_url("https://WWW.Example.COM:8080/path?q"), "www.example.com");
  EXPECT_EQ(host_or_url("about:blank"), "about:blank");
  EXPECT_EQ(host_or_url("word"), "word");
}

TEST(TabHelpers, LabelsToIds) {
  EXPECT_EQ(tab_id_of_label("content-12"), 12u);
  EXPECT_EQ(tab_id_of_label("content-"), 0u);
  EXPECT_EQ(tab_id_of_label("content-1x"), 0u);
  EXPECT_EQ(tab_id_of_label("watch"), 0u);
}

TEST_F(TabsFixture, CreateTabRecordsAndShowsIt) {
  EXPECT_EQ(std::get<std::string>(create_tab(app, "word", TabMode::Mobile)),
            "주소가 올바르지 않습니다: word");
  EXPECT_EQ(app.state.next_id, 0u) << "a bad address uses no id";
  uint32_t a = open("https://Example.com");
  uint32_t b = open("https://example.org/x", TabMode::Pc);
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 2u);
  EXPECT_EQ(app.state.active, 2u);
  EXPECT_EQ(app.state.overlay, Overlay::None);
  const Tab& first = app.state.tabs[0];
  EXPECT_EQ(first.label, "content-1");
  EXPECT_EQ(first.url, "https://Example.com") << "the address as given";
  EXPECT_EQ(first.title, "example.com");
  const auto& view = shell.webviews.at("content-2");
  EXPECT_EQ(view.spec.user_agent, DESKTOP_UA);
  EXPECT_NE(view.spec.init_script.find("__TL_META__"), std::string::npos);
  EXPECT_EQ(view.spec.url, "https://example.org/x");
  EXPECT_TRUE(view.spec.hardware_acceleration) << "laid out at once: see create_tab";
  EXPECT_EQ(view.width, 1180) << "a Pc tab spans the window";
  EXPECT_EQ(shell.webviews.at("content-1").x, PARKED_X);
  ASSERT_FALSE(shell.emitted.empty());
  EXPECT_EQ(shell.emitted.back().event, "tl://state");

  shell.fail_add_webview = true;
  EXPECT_TRUE(std::holds_alternative<std::string>(create_tab(app, "https://x.y/", TabMode::Mobile)));
  EXPECT_EQ(app.state.next_id, 3u) << "the id stays used";
  EXPECT_EQ(app.state.tabs.size(), 2u);
  EXPECT_EQ(app.state.active, 2u);
}

TEST_F(TabsFixture, CloseTabPicksTheSuccessor) {
  struct Case {
    uint32_t active, close, want;
  } cases[] = {{2, 2, 3}, {3, 3, 2}, {2, 1, 2}};
  for (const Case& c : cases) {
    FakeShell shell;
    App app(shell);
    shell.create_window({MAIN_WINDOW, "팔리모", 1180, 770});
    for (int i = 0; i < 3; ++i) create_tab(app, "https://a.b/", TabMode::Mobile);
    app.state.active = c.active;
    close_tab(app, c.close);
    EXPECT_EQ(app.state.active, c.want);
    EXPECT_FALSE(shell.has_webview("content-" + std::to_string(c.close)));
    EXPECT_EQ(app.state.overlay, Overlay::None);
  }
  uint32_t only = open("https://a.b/");
  shell.emitted.clear();
  close_tab(app, 99);
  EXPECT_TRUE(shell.emitted.empty()) << "an unknown id does nothing";
  close_tab(app, only);
  EXPECT_EQ(app.state.active, 0u);
  EXPECT_EQ(app.state.overlay, Overlay::Launcher);
  EXPECT_EQ(open("https://a.b/"), only + 1) << "ids are never reused";
}

TEST_F(TabsFixture, NewWindowOpensATabInTheSourceMode) {
  uint32_t pc = open("https://a.b/", TabMode::Pc);
  ::testing::internal::CaptureStdout();
  on_tab_new_window(app, pc, "https://c.d/e");
  EXPECT_EQ(app.state.tabs.size(), 1u) << "refused first, made after";
  ASSERT_EQ(spawned.size(), 1u);
  spawned[0]();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[새창] https://c.d/e → 탭 #2\n");
  EXPECT_EQ(app.state.tabs.back().mode, TabMode::Pc);
  EXPECT_EQ(app.state.active, 2u);
  ::testing::internal::CaptureStderr();
  on_tab_new_window(app, 77, "bad");
  spawned[1]();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[새창] 탭 생성 실패: 주소가 올바르지 않습니다: bad\n");
}

TEST_F(TabsFixture, PageLoadKeepsTheAddressAndDetectsALogin) {
  uint32_t tab = open("https://nid.naver.com/nidlogin.login?mode=form");
  auto load = [&](const std::string& url) {
    shell.webviews.at("content-" + std::to_string(tab)).url = url;
    ::testing::internal::CaptureStdout();
    on_tab_page_load(app, tab);
    return ::testing::internal::GetCapturedStdout();
  };
  EXPECT_EQ(load("https://nid.naver.com/nidlogin.login?mode=form"), "");
  EXPECT_EQ(app.login_tab, tab);
  EXPECT_EQ(load("HTTPS://M.NAVER.COM"), "[로그인] 자동 감지 — 성공 리다이렉트: https://m.naver.com/\n");
  EXPECT_TRUE(is_onboarded(app.store));
  EXPECT_TRUE(app.state.tabs.empty()) << "the login tab is closed";
  EXPECT_EQ(app.state.overlay, Overlay::Feed);
  EXPECT_EQ(app.login_tab, 0u);
  EXPECT_TRUE(app.watch.scan_now);
  EXPECT_EQ(shell.emitted.back().event, "tl://login-done");
  EXPECT_EQ(shell.emitted.back().payload, "true");
}

TEST_F(TabsFixture, LoginNeedsTheSameTabAndThePortal) {
  uint32_t a = open("https://nid.naver.com/login");
  uint32_t b = open("https://m.naver.com/");
  login_autodetect(app, a, "https://nid.naver.com/login");
  ::testing::internal::CaptureStdout();
  login_autodetect(app, b, "https://m.naver.com/");
  login_autodetect(app, a, "https://example.com/");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(is_onboarded(app.store));
  set_onboarded(app.store, true);
  shell.webviews.at("content-1").url = "https://m.naver.com/x";
  on_tab_page_load(app, a);
  EXPECT_EQ(app.state.tabs[0].url, "https://m.naver.com/x");
  EXPECT_EQ(app.state.tabs.size(), 2u) << "once onboarded, loads only update the address";
}

}  // namespace
}  // namespace pallimo
