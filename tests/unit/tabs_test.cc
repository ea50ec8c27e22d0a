/*
 * Tests the tab logic against a fake shell: opening and closing tabs, choosing user agents and
 * titles, admitting new-window requests, filtering navigations, following a tab's address through
 * the engine's load stages, and spotting a finished login. Most tests share the app and shell of
 * AppFixture. TabsFixture::open wraps create_tab, and TabLoads adds a tab opened in SetUp plus a
 * helper that sets the view's shown address before it feeds a load stage. Tasks queued by
 * on_tab_new_window wait in spawned until a test runs them, so a test can check the state both
 * before and after that hop.
 */
#include "shell_logic/tabs.h"

#include <gtest/gtest.h>

#include "shell_logic/layout.h"
#include "store/store.h"
#include "support/app_fixture.h"
#include "support/log_capture.h"

namespace pallimo {
namespace {

using testing::FakeShell;

struct TabsFixture : testing::AppFixture {
  // Returns the id create_tab hands back and names the URL in the failure message, so a case that
  // is refused is easy to find.
  uint32_t open(const std::string& url, TabMode mode = TabMode::Mobile) {
    auto r = create_tab(app, url, mode);
    EXPECT_TRUE(r.ok()) << url;
    return r.value();
  }
};

// A null want means user_agent_for returns nothing and the view keeps the engine's own agent.
// Hosts within the portal's domain get that in both modes, an upper-case host included: under
// https the parser lowercases it, and under foo: it stays as written, so the domain test ignores
// case. Other hosts, and input that is no URL at all, get the agent of the tab's mode.
TEST(TabHelpers, UserAgentByModeAndSite) {
  struct Case {
    TabMode mode;
    const char* url;
    const char* want;
  } cases[] = {
      {TabMode::Mobile, "https://naver.com/", nullptr},
      {TabMode::Pc, "https://M.NAVER.COM/x", nullptr},
      {TabMode::Pc, "https://cafe.naver.com/a", nullptr},
      {TabMode::Pc, "foo://CAFE.NAVER.COM/a", nullptr},  // a host the parser keeps as written
      {TabMode::Mobile, "https://notnaver.com/", kMobileUa},
      {TabMode::Pc, "https://notnaver.com/", kDesktopUa},
      {TabMode::Mobile, "about:blank", kMobileUa},
      {TabMode::Pc, "not a url", kDesktopUa},
  };
  for (const Case& c : cases) {
    auto ua = user_agent_for(c.mode, c.url);
    if (c.want)
      EXPECT_EQ(ua, c.want) << c.url;
    else
      EXPECT_FALSE(ua) << c.url;
  }
  // Pins the lengths of both agent strings, so any edit of either constant shows up here.
  EXPECT_EQ(std::string(kDesktopUa).size(), 111u);
  EXPECT_EQ(std::string(kMobileUa).size(), 118u);
}

// The host comes back lowercased, without its port or path, and an IDN host in its punycode form.
// When there is no host, as for about:blank, unparsable text or a file URL with an empty host, the
// whole input is returned unchanged.
TEST(TabHelpers, HostOrUrl) {
  EXPECT_EQ(host_or_url("https://WWW.Example.COM:8080/path?q"), "www.example.com");
  EXPECT_EQ(host_or_url("about:blank"), "about:blank");
  EXPECT_EQ(host_or_url("word"), "word");
  EXPECT_EQ(host_or_url("https://한글.kr/"), "xn--bj0bj06e.kr");
  EXPECT_EQ(host_or_url("file:///tmp/x"), "file:///tmp/x") << "an empty host is none";
}

// A label must be the content- prefix followed by digits only. Anything else maps to 0, which is
// never a tab id because ids start at 1.
TEST(TabHelpers, LabelsToIds) {
  EXPECT_EQ(tab_id_of_label("content-12"), 12u);
  EXPECT_EQ(tab_id_of_label("content-"), 0u);
  EXPECT_EQ(tab_id_of_label("content-1x"), 0u);
  EXPECT_EQ(tab_id_of_label("watch"), 0u);
}

TEST_F(TabsFixture, CreateTabRecordsAndShowsIt) {
  // The address is checked before an id is taken, so last_tab_id is still 0 afterwards.
  EXPECT_EQ(create_tab(app, "word", TabMode::Mobile).error().message(),
            "주소가 올바르지 않습니다: word");
  EXPECT_EQ(app.state.last_tab_id(), 0u) << "a bad address uses no id";
  // Ids count up from 1, and each new tab becomes the active one, so b (2) is active here.
  uint32_t a = open("https://Example.com");
  uint32_t b = open("https://example.org/x", TabMode::Pc);
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 2u);
  EXPECT_EQ(app.state.get_active(), 2u);
  EXPECT_EQ(app.state.get_overlay(), Overlay::None);
  const Tab first = app.state.tab_list()[0];
  EXPECT_EQ(first.label, "content-1");
  // The stored url keeps the caller's spelling, while the title is host_or_url's lowercased host.
  EXPECT_EQ(first.url, "https://Example.com") << "the address as given";
  EXPECT_EQ(first.title, "example.com");
  const auto& view = shell.webviews.at("content-2");
  // A Pc tab on a host outside the portal's domain gets the desktop agent.
  EXPECT_EQ(view.spec.user_agent, kDesktopUa);
  EXPECT_NE(view.spec.init_script.find("__TL_META__"), std::string::npos);
  EXPECT_EQ(view.spec.url, "https://example.org/x");
  EXPECT_TRUE(view.spec.hardware_acceleration) << "laid out at once: see create_tab";
  EXPECT_TRUE(view.spec.scrollbars);
  // This equals the 1180 width of the main window the fixture works with.
  EXPECT_EQ(view.width, 1180) << "a Pc tab spans the window";
  // Tab 1 is no longer active, so its view is parked at kParkedX.
  EXPECT_EQ(shell.webviews.at("content-1").x, kParkedX);
  ASSERT_FALSE(shell.emitted.empty());
  EXPECT_EQ(shell.emitted.back().event, "tl://state");

  // When the shell refuses the web view, id 3 is spent but no tab is recorded and tab 2 stays
  // active.
  shell.fail_add_webview = true;
  auto refused = create_tab(app, "https://x.y/", TabMode::Mobile);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "the engine made no web view \"content-3\"")
      << "the shell's reason is passed on";
  EXPECT_EQ(app.state.last_tab_id(), 3u) << "the id stays used";
  EXPECT_EQ(app.state.tab_list().size(), 2u);
  EXPECT_EQ(app.state.get_active(), 2u);
}

// Each row is {count, active, close, want}. For example, {4,2,2,3}: closing the active tab 2 of
// four activates tab 3, which now sits at its place. {4,4,4,3}: closing the last tab falls back to
// the one before it. {4,3,2,3}: closing a tab that is not active leaves the active tab alone.
TEST_F(TabsFixture, CloseTabPicksTheSuccessor) {
  // With three tabs the neighbour of the middle one is also the last one;
  // four tell "the tab now at its place" from "the last tab".
  struct Case {
    int count;
    uint32_t active, close, want;
  } cases[] = {{3, 2, 2, 3}, {3, 3, 3, 2}, {3, 2, 1, 2}, {4, 2, 2, 3},
               {4, 3, 3, 4}, {4, 1, 1, 2}, {4, 4, 4, 3}, {4, 3, 2, 3}};
  for (const Case& c : cases) {
    // Every case gets its own shell and app, so tab ids start again at 1.
    FakeShell shell;
    App app(shell);
    ASSERT_TRUE(shell.create_window({kMainWindow, "팔리모", 1180, 770}).ok());
    for (int i = 0; i < c.count; ++i)
      ASSERT_TRUE(create_tab(app, "https://a.b/", TabMode::Mobile).ok());
    app.state.set_active(c.active);
    close_tab(app, c.close);
    EXPECT_EQ(app.state.get_active(), c.want) << c.count << " tabs, closing " << c.close;
    EXPECT_FALSE(shell.has_webview(tab_label(c.close)));
    EXPECT_EQ(app.state.get_overlay(), Overlay::None);
  }
  // From here on the test uses the fixture's own app, which has no tabs yet.
  uint32_t only = open("https://a.b/");
  shell.emitted.clear();
  // An unknown id emits no state event at all.
  close_tab(app, 99);
  EXPECT_TRUE(shell.emitted.empty()) << "an unknown id does nothing";
  // Closing the only tab leaves no active tab (0) and brings up the launcher overlay.
  close_tab(app, only);
  EXPECT_EQ(app.state.get_active(), 0u);
  EXPECT_EQ(app.state.get_overlay(), Overlay::Launcher);
  EXPECT_EQ(open("https://a.b/"), only + 1) << "ids are never reused";
}

TEST_F(TabsFixture, NewWindowOpensATabInTheSourceMode) {
  uint32_t pc = open("https://a.b/", TabMode::Pc);
  testing::capture_log_out();
  // The gesture 1 is the first this source tab has seen, so the request is accepted, but it only
  // queues a task. The tab is made when spawned[0] runs.
  on_tab_new_window(app, pc, {"https://c.d/e", 1});
  EXPECT_EQ(app.state.tab_list().size(), 1u) << "refused first, made after";
  ASSERT_EQ(spawned.size(), 1u);
  spawned[0]();
  EXPECT_EQ(testing::captured_log_out(), "[새창] https://c.d/e → 탭 #2\n");
  // The new tab takes the Pc mode of the tab that asked for it.
  EXPECT_EQ(app.state.tab_list().back().mode, TabMode::Pc);
  EXPECT_EQ(app.state.get_active(), 2u);
  testing::capture_log_err();
  // An unknown source id still gets a queued task, because its gesture count is fresh. The bad
  // address then fails inside the task and is logged to the error stream.
  on_tab_new_window(app, 77, {"bad", 1});
  spawned[1]();
  EXPECT_EQ(testing::captured_log_err(), "[새창] 탭 생성 실패: 주소가 올바르지 않습니다: bad\n");
}

TEST_F(TabsFixture, HangulAddressesOpenAndStayCurrent) {
  uint32_t from = open("https://a.b/");
  testing::capture_log_out();
  // The log keeps the Hangul as given, but the view's spec gets the percent-encoded path.
  on_tab_new_window(app, from, {"https://namu.wiki/w/나무", 1});
  spawned.at(0)();
  EXPECT_EQ(testing::captured_log_out(), "[새창] https://namu.wiki/w/나무 → 탭 #2\n");
  EXPECT_EQ(shell.webviews.at("content-2").spec.url, "https://namu.wiki/w/%EB%82%98%EB%AC%B4");
  // The page then moves on to a cafe; the tab follows it.
  shell.webviews.at("content-2").url = "https://cafe.naver.com/dokchi?q=한";
  // on_tab_page_load reads the view's current URL and stores it in normalised form, so the Hangul
  // query becomes %ED%95%9C.
  on_tab_page_load(app, 2);
  EXPECT_EQ(app.state.tab_list()[1].url, "https://cafe.naver.com/dokchi?q=%ED%95%9C");
}

// A request opens a tab only when its gesture is nonzero and greater than the last one accepted
// for that source tab. For example, 5 opens, 5 again and then 4 are refused, and 6 opens.
TEST_F(TabsFixture, NewWindowsNeedTheUsersInputOneTabEach) {
  uint32_t source = open("https://a.b/");
  struct Case {
    std::string url;
    uint64_t gesture;
    bool opens;
    const char* why;
  } cases[] = {
      {"https://c.d/1", 0, false, "no input of the user's"},
      {"https://c.d/2", 5, true, "a click"},
      {"https://c.d/3", 5, false, "the same click again (a window.open loop)"},
      {"https://c.d/4", 4, false, "an older input"},
      {"https://c.d/5", 6, true, "the next click"},
  };
  for (const Case& c : cases) {
    spawned.clear();
    on_tab_new_window(app, source, {c.url, c.gesture});
    EXPECT_EQ(spawned.size(), c.opens ? 1u : 0u) << c.why;
  }
  // Every other tab keeps its own count.
  uint32_t other = open("https://e.f/");
  spawned.clear();
  // Gesture 6 was already used by source, yet it opens here because each tab keeps its own last
  // gesture.
  on_tab_new_window(app, other, {"https://c.d/6", 6});
  EXPECT_EQ(spawned.size(), 1u);
}

TEST_F(TabsFixture, OnlyWebAddressesBecomeTabs) {
  uint32_t source = open("https://a.b/");
  const size_t before = app.state.tab_list().size();
  for (const char* url :
       {"file:///etc/passwd", "pallimo://app/index.html", "smb://host/share", "ftp://host/x",
        "javascript:alert(1)", "data:text/html,x", "about:blank"}) {
    testing::capture_log_err();
    // Among the schemes tried, each non-https address is refused with the same logged message and
    // leaves the tab list unchanged.
    new_window_tab_task(app, url, TabMode::Mobile);
    EXPECT_EQ(testing::captured_log_err(),
              std::string("[새창] 탭 생성 실패: 주소가 올바르지 않습니다: ") + url + "\n");
  }
  EXPECT_EQ(app.state.tab_list().size(), before);
  testing::capture_log_out();
  new_window_tab_task(app, "HTTPS://c.d/", TabMode::Mobile);
  // Ends the capture of standard output and throws the text away.
  testing::captured_log_out();
  EXPECT_EQ(app.state.tab_list().size(), before + 1) << "the scheme in capitals is still https";
  (void)source;
}

// A site can send its tab, or a frame in it, to our own pages by a link, a
// location change or a redirect: each is asked of the filter first.
TEST_F(TabsFixture, NoNavigationOfATabReachesOurOwnPages) {
  // filter_tab_navigation returns whether the navigation may go on.
  uint32_t tab = open("https://a.b/");
  struct Case {
    const char* url;
    bool goes_on;
  } cases[] = {
      {"pallimo://app/index.html", false},
      {"PALLIMO://app/index.html", false},
      {"pallimo://other/x", false},
      {"pallimo:index.html", false},
      {"tl-cmd://meta?t=x", false},
      {"https://a.b/next", true},
      {"https://pallimo.app/index.html", true},
      {"http://127.0.0.1/?u=pallimo://app/index.html", true},
      {"about:blank", true},
  };
  // The app's own scheme is blocked in any case and in any form, with or without slashes, and so
  // is tl-cmd. The same text inside a query, or a look-alike web host, passes.
  for (const Case& c : cases) EXPECT_EQ(filter_tab_navigation(app, tab, c.url), c.goes_on) << c.url;
  // The title is unchanged, so the tl-cmd URL sent from a tab was not carried out as a command.
  EXPECT_EQ(find_tab(app.state, tab)->title, "a.b") << "a command URL from the page does nothing";
}

TEST_F(TabsFixture, PageLoadKeepsTheAddressAndDetectsALogin) {
  uint32_t tab = open("https://nid.naver.com/nidlogin.login?mode=form");
  // Points the view at url, runs the page-load handler, and returns whatever was logged to
  // standard output.
  auto load = [&](const std::string& url) {
    shell.webviews.at(tab_label(tab)).url = url;
    testing::capture_log_out();
    on_tab_page_load(app, tab);
    return testing::captured_log_out();
  };
  // Loading the login page logs nothing but records this tab as app.login_tab.
  EXPECT_EQ(load("https://nid.naver.com/nidlogin.login?mode=form"), "");
  EXPECT_EQ(app.login_tab, tab);
  EXPECT_EQ(load("HTTPS://M.NAVER.COM"),
            "[로그인] 자동 감지 — 성공 리다이렉트: https://m.naver.com/\n");
  EXPECT_TRUE(is_onboarded(app.store));
  EXPECT_TRUE(app.state.tab_list().empty()) << "the login tab is closed";
  EXPECT_EQ(app.state.get_overlay(), Overlay::Feed);
  EXPECT_EQ(app.login_tab, 0u);
  EXPECT_TRUE(app.watch.scan_now);
  EXPECT_EQ(shell.emitted.back().event, "tl://login-done");
  EXPECT_EQ(shell.emitted.back().payload, "true");
}

TEST_F(TabsFixture, LoginNeedsTheSameTabAndThePortal) {
  uint32_t a = open("https://nid.naver.com/login");
  uint32_t b = open("https://m.naver.com/");
  // Marks tab a as the login tab.
  login_autodetect(app, a, "https://nid.naver.com/login");
  testing::capture_log_out();
  // Nothing is detected here: b is not the login tab, and tab a moves to an address outside the
  // portal.
  login_autodetect(app, b, "https://m.naver.com/");
  login_autodetect(app, a, "https://example.com/");
  EXPECT_EQ(testing::captured_log_out(), "");
  EXPECT_FALSE(is_onboarded(app.store));
  // Once the store is onboarded, loading the portal page only updates the tab's url and closes
  // nothing.
  set_onboarded(app.store, true);
  shell.webviews.at("content-1").url = "https://m.naver.com/x";
  on_tab_page_load(app, a);
  EXPECT_EQ(app.state.tab_list()[0].url, "https://m.naver.com/x");
  EXPECT_EQ(app.state.tab_list().size(), 2u) << "once onboarded, loads only update the address";
}

// The engine's stages of one load of a tab, with what the view shows.
struct TabLoads : TabsFixture {
  uint32_t tab = 0;
  std::string label;
  void SetUp() override {
    TabsFixture::SetUp();
    tab = open("https://down.example/page");
    label = tab_label(tab);
  }
  // Sets the address the view shows, then feeds stage s. The tried address defaults to the shown
  // one, the status is 0, and only Failed carries an error text.
  void stage(LoadStage s, const std::string& shown, const std::string& tried = "") {
    shell.webviews.at(label).url = shown;
    shell.load_stage(label, s, tried.empty() ? shown : tried, 0,
                     s == LoadStage::Failed ? "Could not connect" : "");
  }
  // Assumes the tab still exists; find_tab's result is dereferenced without a check.
  std::string url() { return find_tab(app.state, tab)->url; }
};

TEST_F(TabLoads, AFailedLoadKeepsTheAddressItTriedAndAReloadLoadsItAgain) {
  shell.set_load_handler([this](const std::string& l, const LoadEvent& e) {
    on_tab_load(app, tab_id_of_label(l), e);
  });
  stage(LoadStage::Started, "https://down.example/page");
  stage(LoadStage::Failed, "about:blank", "https://down.example/page");
  stage(LoadStage::Finished, "about:blank");
  // After a failure the view sits on about:blank, but the tab keeps the address it tried, and the
  // emitted state carries that address too.
  EXPECT_EQ(url(), "https://down.example/page") << "not the blank page the view stands on";
  EXPECT_NE(shell.emitted.back().payload.find("\"url\":\"https://down.example/page\""),
            std::string::npos);
  // The engine's error page, shown at the address that failed.
  stage(LoadStage::Committed, "https://down.example/page");
  stage(LoadStage::Finished, "https://down.example/page");

  shell.calls.clear();
  // While the load counts as failed, a reload navigates to the stored address again instead of
  // stepping through the view's history.
  EXPECT_TRUE(step_tab_history(app, tab, HistoryStep::Reload));
  EXPECT_EQ(shell.calls,
            std::vector<std::string>{"navigate " + label + " https://down.example/page"})
      << "a reload of the error page would ask the server nothing";

  // The site answers now: a real page commits, and reloads are reloads again.
  stage(LoadStage::Committed, "https://down.example/page?ok");
  EXPECT_EQ(url(), "https://down.example/page?ok");
  shell.calls.clear();
  step_tab_history(app, tab, HistoryStep::Reload);
  EXPECT_EQ(shell.calls, std::vector<std::string>{"history " + label + " 2"});
}

// A login started while the site can't be reached: the load fails, the
// engine shows its error page at that address, and the user tries again.
// Whatever brings the page back (our reload, the engine's own retry, the
// address typed again), its commit ends the failure and the login is seen.
TEST_F(TabLoads, ALoginPageThatFailedThenLoadsIsDetected) {
  const std::string login = "https://nid.naver.com/nidlogin.login";
  struct Step {
    LoadStage stage;
    std::string shown;
    int status;
    bool ours;  // a navigation the program asked for
  };
  // After the failed load, the engine's error page is a load that was not ours: its navigation
  // number is 0 and its commit has status 0. That is why it neither ends the failure nor counts as
  // a login page.
  const std::vector<Step> failure = {
      {LoadStage::Started, login, 0, true},
      {LoadStage::Failed, "about:blank", 0, true},
      {LoadStage::Finished, "about:blank", 0, true},
      // the error page: a load nobody asked for, at the address that failed
      {LoadStage::Started, login, 0, false},
      {LoadStage::Committed, login, 0, false},
      {LoadStage::Finished, login, 0, false},
  };
  struct Case {
    const char* name;
    bool ours;   // the retry is our navigation
    int status;  // what its commit carries
  } cases[] = {
      {"our reload", true, 200},
      {"the engine's own retry", false, 200},
      {"a page served without HTTP (no status) that we asked for", true, 0},
  };
  shell.set_load_handler([this](const std::string& l, const LoadEvent& e) {
    on_tab_load(app, tab_id_of_label(l), e);
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the store and login_tab, so onboarding from the previous case does not carry over.
    lock_store(app.store).db() = Db{};
    app.login_tab = 0;
    // The previous case's tab was closed by the login detection, so each case opens a new one.
    tab = open(login);
    label = tab_label(tab);
    auto run = [&](const Step& s) {
      shell.webviews.at(label).url = s.shown;
      // A load we asked for bumps the view's last_navigation and passes the new number; any other
      // load passes 0.
      const uint64_t nav = s.ours ? ++shell.webviews.at(label).last_navigation : 0;
      shell.load_stage(label, s.stage, s.stage == LoadStage::Failed ? login : s.shown, s.status,
                       s.stage == LoadStage::Failed ? "Could not connect" : "", nav);
    };
    for (const Step& s : failure) run(s);
    EXPECT_TRUE(find_tab(app.state, tab)->load_failed);
    EXPECT_EQ(app.login_tab, 0u) << "the error page is no login page";

    // Each retry case has either our navigation number or a nonzero status, and either one is
    // enough for its commit to end the failure.
    run({LoadStage::Started, login, 0, c.ours});
    run({LoadStage::Committed, login, c.status, c.ours});
    EXPECT_FALSE(find_tab(app.state, tab)->load_failed) << "the failure ends with the new document";
    EXPECT_EQ(app.login_tab, tab) << "the login page is seen on its commit";
    run({LoadStage::Finished, login, 0, c.ours});

    testing::capture_log_out();
    // A redirect from the login tab to the portal's front page is what completes the login.
    run({LoadStage::Started, "https://m.naver.com/", 0, false});
    run({LoadStage::Committed, "https://m.naver.com/", 200, false});
    EXPECT_EQ(testing::captured_log_out(),
              "[로그인] 자동 감지 — 성공 리다이렉트: https://m.naver.com/\n");
    EXPECT_FALSE(find_tab(app.state, tab)) << "the login tab closes";
    EXPECT_TRUE(is_onboarded(app.store));
    EXPECT_EQ(shell.emitted.back().event, "tl://login-done");
  }
}

// The tab's first load still runs (a server that is down or slow) when the
// reload comes: the engine has no page yet to reload, so the address the
// tab was opened on is loaded again. Once a page has arrived a reload is
// the engine's, a later slow load included.
TEST_F(TabLoads, AReloadDuringTheFirstLoadLoadsTheAddressAgain) {
  shell.set_load_handler([this](const std::string& l, const LoadEvent& e) {
    on_tab_load(app, tab_id_of_label(l), e);
  });
  // The view commits the blank page it was made on before the tab's own.
  stage(LoadStage::Committed, "about:blank");
  stage(LoadStage::Started, "https://down.example/page");
  shell.calls.clear();
  // Before the first real commit, a reload navigates to the address the tab was opened on.
  EXPECT_TRUE(step_tab_history(app, tab, HistoryStep::Reload));
  EXPECT_EQ(shell.calls,
            std::vector<std::string>{"navigate " + label + " https://down.example/page"});
  EXPECT_EQ(url(), "https://down.example/page");

  // A redirect of that first load doesn't change what it was asked for.
  stage(LoadStage::Redirected, "https://down.example/elsewhere");
  shell.calls.clear();
  step_tab_history(app, tab, HistoryStep::Reload);
  EXPECT_EQ(shell.calls,
            std::vector<std::string>{"navigate " + label + " https://down.example/page"});

  stage(LoadStage::Committed, "https://down.example/page");
  shell.calls.clear();
  step_tab_history(app, tab, HistoryStep::Reload);
  EXPECT_EQ(shell.calls, std::vector<std::string>{"history " + label + " 2"});
  // After a page has committed, a later Started load does not bring back the first-load rule, so
  // the reload goes to history.
  stage(LoadStage::Started, "https://slow.example/");
  shell.calls.clear();
  step_tab_history(app, tab, HistoryStep::Reload);
  EXPECT_EQ(shell.calls, std::vector<std::string>{"history " + label + " 2"})
      << "the page shown is there to reload";
}

TEST_F(TabLoads, TheAddressFollowsTheCommitAndTheBlankPageOnlyWhenAsked) {
  stage(LoadStage::Started, "https://slow.example/");
  // Started changes nothing, because no part of the new page has arrived yet.
  on_tab_load(app, tab, {LoadStage::Started, 0, "https://slow.example/"});
  EXPECT_EQ(url(), "https://down.example/page") << "nothing of the new page has arrived";
  shell.webviews.at(label).url = "https://slow.example/";
  // On Committed the tab takes the view's current address.
  on_tab_load(app, tab, {LoadStage::Committed, 0, "https://slow.example/"});
  EXPECT_EQ(url(), "https://slow.example/") << "the page is arriving: the address is its own";

  shell.webviews.at(label).url = "about:blank";
  // A Finished load on about:blank is ignored for a tab that was opened on another address.
  on_tab_load(app, tab, {LoadStage::Finished, 0, "about:blank"});
  EXPECT_EQ(url(), "https://slow.example/");
  const uint32_t blank = open("about:blank");
  // A tab the user opened on about:blank keeps about:blank as its address.
  on_tab_load(app, blank, {LoadStage::Finished, 0, "about:blank"});
  EXPECT_EQ(find_tab(app.state, blank)->url, "about:blank") << "opened on it by the user";
}

}  // namespace
}  // namespace pallimo
