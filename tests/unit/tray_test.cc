/*
 * Tests the tray and the main window's lifecycle against a fake shell: the tray's id, tooltip,
 * menu and icon, icon clicks, menu ids, second launches, closes that hide or minimise, and setup
 * failing when no tray can be built. TrayFixture builds the tray and then clears the overlay and
 * the call log, so each test sees only its own calls. window_calls keeps just the show, hide,
 * minimise, unminimise and focus calls on main.
 */
#include "shell_logic/tray.h"

#include <gtest/gtest.h>

#include "program/setup.h"
#include "shell_logic/layout.h"
#include "store/store.h"
#include "support/app_fixture.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace pallimo {
namespace {

using testing::FakeShell;

// SetUp stops the test if the tray cannot be built.
struct TrayFixture : testing::AppFixture {
  void SetUp() override {
    AppFixture::SetUp();
    ASSERT_TRUE(build_tray(app).ok());
    app.state.set_overlay(Overlay::None);
    shell.calls.clear();
  }
  // Keeps only the calls that change the main window, in order, and drops everything else the
  // shell records.
  std::vector<std::string> window_calls() {
    std::vector<std::string> out;
    for (const auto& c : shell.calls)
      if (c == "show main" || c == "unminimize main" || c == "focus main" || c == "hide main" ||
          c == "minimize main")
        out.push_back(c);
    return out;
  }
};

TEST_F(TrayFixture, TrayHasItsIdTooltipItemsAndIcon) {
  ASSERT_TRUE(shell.tray);
  EXPECT_EQ(shell.tray->id, "main");
  EXPECT_EQ(shell.tray->tooltip, "팔리모");
  ASSERT_EQ(shell.tray->items.size(), 2u);
  EXPECT_EQ(shell.tray->items[0].id, "open");
  EXPECT_EQ(shell.tray->items[0].text, "새 글 보기");
  EXPECT_EQ(shell.tray->items[1].id, "quit");
  EXPECT_EQ(shell.tray->items[1].text, "종료");
  // The icon is 32 by 32 RGBA pixels, four bytes each.
  EXPECT_EQ(shell.tray->icon_rgba.size(), 32u * 32u * 4u);
  // (14*32+4)*4 is the first byte of row 14, column 4, so index 2 from there is that pixel's blue
  // byte. Index 3 of the whole array is the first pixel's alpha.
  const uint8_t* centre_left = &shell.tray->icon_rgba[(14 * 32 + 4) * 4];
  EXPECT_EQ(centre_left[2], 232) << "the bubble is blue";
  EXPECT_EQ(shell.tray->icon_rgba[3], 0) << "the corner is transparent";
}

TEST_F(TrayFixture, OnlyALeftClickShowsTheWindowWithTheFeed) {
  on_tray_icon_event(app, TrayEvent::Other);
  EXPECT_TRUE(window_calls().empty());
  // Only LeftClickUp brings the window back, in the order show, unminimize, focus, and then sets
  // the feed overlay.
  on_tray_icon_event(app, TrayEvent::LeftClickUp);
  EXPECT_EQ(window_calls(),
            (std::vector<std::string>{"show main", "unminimize main", "focus main"}));
  EXPECT_EQ(app.state.get_overlay(), Overlay::Feed);
  ASSERT_FALSE(shell.emitted.empty());
  EXPECT_NE(shell.emitted.back().payload.find("\"overlay\":\"feed\""), std::string::npos);
}

TEST_F(TrayFixture, MenuItemsByIdExactly) {
  // Menu ids must match exactly: a change of case or an extra space matches nothing.
  on_tray_menu_event(app, "Open");
  on_tray_menu_event(app, "quit ");
  EXPECT_TRUE(window_calls().empty());
  EXPECT_TRUE(spawned.empty());
  on_tray_menu_event(app, "open");
  EXPECT_EQ(window_calls().size(), 3u);
  shell.calls.clear();
  on_tray_menu_event(app, "quit");
  // Quit hides the window at once and leaves the exit to a queued task. That task sleeps 800 ms on
  // the fake clock and then exits with code 0.
  EXPECT_EQ(window_calls(), std::vector<std::string>{"hide main"});
  ASSERT_EQ(spawned.size(), 1u);
  EXPECT_FALSE(shell.exit_code);
  spawned[0]();
  EXPECT_EQ(clock.sleeps, std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(800)});
  EXPECT_EQ(shell.exit_code, 0);
}

TEST_F(TrayFixture, SecondInstanceComesForwardAndOpensItsAddress) {
  testing::capture_log_out();
  // The address after --site is trimmed of spaces. Here the window order is unminimize, show,
  // focus.
  on_second_instance(app, {"/usr/bin/Pallimo", "--site", " https://example.com/x "}, "/home");
  testing::captured_log_out();
  EXPECT_EQ(window_calls(),
            (std::vector<std::string>{"unminimize main", "show main", "focus main"}));
  EXPECT_EQ(app.state.get_overlay(), Overlay::None) << "the overlay is left alone";
  ASSERT_EQ(spawned.size(), 1u) << "tab_new hops like the page's own call";
  spawned[0]();
  ASSERT_EQ(app.state.tab_list().size(), 1u);
  EXPECT_EQ(app.state.tab_list()[0].url, "https://example.com/x");
  shell.calls.clear();
  on_second_instance(app, {"/usr/bin/Pallimo"}, "/");
  EXPECT_EQ(spawned.size(), 1u) << "no address, no tab";
  testing::capture_log_out();
  on_second_instance(app, {"/usr/bin/Pallimo", "--site", "https://namu.wiki/w/나무"}, "/");
  testing::captured_log_out();
  spawned.at(1)();
  ASSERT_EQ(app.state.tab_list().size(), 2u) << "a Hangul address opens too";
  EXPECT_EQ(shell.webviews.at("content-2").spec.url, "https://namu.wiki/w/%EB%82%98%EB%AC%B4");
}

// A close hides the window only where a tray shows the icon to bring it
// back by; elsewhere it is minimised. Asked at each close, as a tray may
// take the icon in late, or go away.
TEST_F(TrayFixture, ACloseHidesOnlyWhereATrayShowsTheIcon) {
  // Sends each close request through on_main_window_event, the way the shell would.
  shell.on_window_event(kMainWindow, [this](WindowEvent& e) { on_main_window_event(app, e); });
  struct Case {
    bool tray_host;
    std::string put_away;
  };
  // tray_host goes false, true and then false again, which shows it is read at every close.
  for (const Case& c :
       {Case{false, "minimize main"}, Case{true, "hide main"}, Case{false, "minimize main"}}) {
    shell.tray_host = c.tray_host;
    shell.calls.clear();
    WindowEvent close = shell.send_window_event(kMainWindow, WindowEventKind::CloseRequested);
    EXPECT_TRUE(close.prevent_close) << "a close never ends the program";
    EXPECT_EQ(window_calls(), std::vector<std::string>{c.put_away}) << "tray host " << c.tray_host;
    EXPECT_EQ(shell.windows[kMainWindow].visible, !c.tray_host) << "tray host " << c.tray_host;
    EXPECT_EQ(shell.windows[kMainWindow].minimized, !c.tray_host) << "tray host " << c.tray_host;
    // Brought back either way, as a second launch would.
    on_second_instance(app, {"/usr/bin/Pallimo"}, "/");
    EXPECT_TRUE(shell.windows[kMainWindow].visible);
    EXPECT_FALSE(shell.windows[kMainWindow].minimized);
  }
}

TEST_F(TrayFixture, WithoutATrayIconACloseMinimises) {
  FakeShell bare;
  App bare_app(bare);
  ASSERT_TRUE(bare.create_window({kMainWindow, "팔리모", 1180, 770}).ok());
  // bare_app never built a tray, so putting the window away minimises it and leaves it visible.
  put_away_main_window(bare_app);
  EXPECT_TRUE(bare.windows[kMainWindow].visible);
  EXPECT_TRUE(bare.windows[kMainWindow].minimized);
}

TEST_F(TrayFixture, TrayFailureEndsSetup) {
  FakeShell shell2;
  App app2(shell2);
  // Queued tasks are dropped, so setup runs without ever carrying them out.
  app2.spawn = [](std::function<void()>) {};
  shell2.tray_error = "no tray";
  testing::capture_log_out();
  auto status = setup(app2);
  testing::captured_log_out();
  ASSERT_FALSE(status.ok());
  // The error setup returns includes the shell's own reason for refusing the tray.
  EXPECT_NE(status.error().message().find("no tray"), std::string::npos);
}

}  // namespace
}  // namespace pallimo
