/*
 * Drives setup() against a FakeShell and checks what it leaves behind: the main window and its
 * chrome web view, the window's size and place on a monitor, the place restored from window.json,
 * the icons, the start address and the errors it passes back. The fixture points the shell's data
 * folder into a temporary directory. It also swaps the app's spawn for a recorder, so delayed work
 * is collected instead of run. Tests that need several starts build their own FakeShell and App
 * per case, so each case starts from an empty shell. Each run captures log output first so the
 * expected lines can be read back.
 */
#include "program/setup.h"

#include <gtest/gtest.h>

#include "commands/desktop_services.h"
#include "shell_logic/layout.h"
#include "shell_logic/tray.h"
#include "support/fake_shell.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "util/atomic_file.h"

namespace pallimo {
namespace {

using testing::FakeShell;
using testing::TempDir;

TEST(SiteArg, PicksTheAddressAfterTheFirstOption) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> want;
  } cases[] = {
      {{"p", "--site", "https://m.naver.com"}, "https://m.naver.com"},
      {{"p", "--site", "  http://a.kr/x \t"}, "http://a.kr/x"},
      {{"p", "--site", "\u3000https://a.kr\u00a0"}, "https://a.kr"},
      {{"p", "--site", "http://"}, "http://"},
      {{"p", "--site", "HTTPS://a.kr"}, std::nullopt},
      {{"p", "--site", "ftp://a.kr", "--site", "https://b.kr"}, std::nullopt},
      {{"p", "--site"}, std::nullopt},
      {{"p", "--site=https://a.kr"}, std::nullopt},
      {{"p", "--SITE", "https://a.kr"}, std::nullopt},
      {{"p"}, std::nullopt},
      {{"p", "x", "--site", "https://a.kr", "--site", "https://b.kr"}, "https://a.kr"},
  };
  for (const Case& c : cases) EXPECT_EQ(site_arg(c.args), c.want) << c.args.back();
}

struct SetupFixture : ::testing::Test {
  FakeShell shell;
  App app{shell};
  TempDir dir;
  // Tasks setup hands to app.spawn, stored and never run, so the test can count them.
  std::vector<std::function<void()>> spawned;
  void SetUp() override {
    // Data goes under the temporary directory, so save_window and setup's own files stay inside
    // it.
    shell.data_dir = dir.path() / "kr.velmora.pallimo";
    app.spawn = [this](std::function<void()> f) { spawned.push_back(std::move(f)); };
  }
  // operator[] would add a default window if setup made none; tests call these only after a
  // successful setup.
  PhysicalPosition pos() { return shell.windows[kMainWindow].position; }
  PhysicalSize size() { return shell.windows[kMainWindow].inner; }
  // Writes window.json before setup runs so the saved-place path is taken; an ASSERT failure here
  // only leaves this helper, not the test.
  void save_window(const std::string& json) {
    std::filesystem::create_directories(*shell.data_dir);
    ASSERT_TRUE(write_file_atomic(*shell.data_dir / "window.json", json).ok());
  }
};

// With one 1920 × 1080 monitor and no saved files, setup logs the store's load line with zero
// counts and creates main with a chrome view covering it. It also opens on the feed overlay,
// creates the data folder without writing the feed store, and registers the window handler and
// navigation filter.
TEST_F(SetupFixture, CreatesMainAndChromeAndPrintsTheLoadLine) {
  shell.monitors = {FakeShell::monitor(0, 0, 1920, 1080)};
  testing::capture_log_out();
  EXPECT_TRUE(setup(app).ok());
  EXPECT_EQ(testing::captured_log_out(), "[저장소] 방 0개 · 글 0건 불러옴\n");
  const auto& main = shell.windows.at(kMainWindow).spec;
  EXPECT_EQ(main.title, "팔리모");
  EXPECT_EQ(main.min_width, 760);
  EXPECT_EQ(main.min_height, 520);
  const auto& chrome = shell.webviews.at("chrome");
  EXPECT_EQ(chrome.spec.app_page, "index.html");
  EXPECT_FALSE(chrome.spec.hardware_acceleration);
  EXPECT_TRUE(chrome.spec.scrollbars) << "a page the user looks at keeps its scrollbars";
  EXPECT_EQ(chrome.window, kMainWindow);
  EXPECT_EQ(chrome.height, 770) << "laid out: no tab, so it covers the window";
  EXPECT_EQ(app.state.get_overlay(), Overlay::Feed);
  EXPECT_FALSE(std::filesystem::exists(*shell.data_dir / "feed_store.json"));
  EXPECT_TRUE(std::filesystem::is_directory(*shell.data_dir));
  EXPECT_TRUE(shell.windows.at(kMainWindow).handler) << "window events are handled";
  EXPECT_EQ(spawned.size(), 1u) << "the watcher's delayed start";
  EXPECT_TRUE(shell.navigation_filter) << "navigations are filtered from the start";
}

// Without a saved place the window gets 1180 × 770, shrunk to the monitor less 48 across and 72
// down but never under 760 × 520, then centred. For 1000 × 700 that is 952 × 628 at (1000 − 952) /
// 2 = 24 and (700 − 628) / 2 = 36. For 800 × 560 the minimum wins: 760 × 520 at 20, 20. A monitor
// at x −1920 moves the centre to −1920 + 370 = −1550.
TEST_F(SetupFixture, FirstSizingCentresOnTheMonitor) {
  struct Case {
    int mx;
    unsigned mw, mh;
    double scale;
    unsigned w, h;
    int x, y;
  } cases[] = {
      {0, 1920, 1080, 1, 1180, 770, 370, 155},    {0, 1000, 700, 1, 952, 628, 24, 36},
      {0, 800, 560, 1, 760, 520, 20, 20},         {-1920, 1920, 1080, 1, 1180, 770, -1550, 155},
      {0, 2880, 1620, 1.5, 1770, 1155, 555, 232},  // physical: 370 × 1.5, 155 × 1.5
  };
  for (const Case& c : cases) {
    FakeShell shell;
    App app(shell);
    app.spawn = [](std::function<void()>) {};
    shell.monitors = {FakeShell::monitor(c.mx, 0, c.mw, c.mh, c.scale)};
    testing::capture_log_out();
    ASSERT_TRUE(setup(app).ok()) << c.mw;
    // Read back only to empty the capture; the log isn't checked here.
    testing::captured_log_out();
    EXPECT_EQ(shell.windows[kMainWindow].inner.width, c.w) << c.mw;
    EXPECT_EQ(shell.windows[kMainWindow].inner.height, c.h) << c.mw;
    EXPECT_EQ(shell.windows[kMainWindow].position.x, c.x) << c.mw;
    EXPECT_EQ(shell.windows[kMainWindow].position.y, c.y) << c.mw;
  }
}

// With no monitor reported the default size still applies, but no set_position call is made at
// all.
TEST_F(SetupFixture, WithoutAMonitorTheWindowKeepsTheShellsPlace) {
  testing::capture_log_out();
  ASSERT_TRUE(setup(app).ok());
  testing::captured_log_out();
  EXPECT_EQ(size().width, 1180u);
  EXPECT_EQ(size().height, 770u);
  for (const auto& call : shell.calls) EXPECT_EQ(call.rfind("set_position", 0), std::string::npos);
}

// Saved w and h count as at least 200. The place is used only if x + w is above 80, x is below
// 1920 − 80, y + h is above 30 and y + 30 is below 1080; otherwise the first-run centre 370, 155
// is used. A restored place is then clamped so the 1180 × 770 window stays within 0…732 across and
// 0…262 down: x 1839 becomes 732 and y −169 becomes 0.
TEST_F(SetupFixture, SavedPositionIsRestoredOnlyWhenItOverlapsAMonitor) {
  struct Case {
    std::string json;
    int x, y;
  } cases[] = {
      {R"({"x":100,"y":100,"w":50,"h":50})", 100, 100},      // counts as 200 × 200
      {R"({"x":1850,"y":100,"w":1180,"h":770})", 370, 155},  // 1850 < 1920 − 80 fails
      {R"({"x":100,"y":-180,"w":400,"h":200})", 370, 155},   // y + 200 = 20 is not above 30
      {R"({"x":100,"y":100,"w":400})", 370, 155},            // no h: whole file ignored
      {R"({"x":1500,"y":900,"w":400,"h":300})", 732, 262},   // restored, then kept on it
      {R"(not json)", 370, 155},
      // Beyond the platform's 32-bit pixels: a window that fits nowhere.
      {R"({"x":-1e299,"y":100,"w":1e300,"h":770})", 370, 155},
      {R"({"x":100,"y":100,"w":50,"h":-3e9})", 370, 155},
      {R"({"x":2147483648,"y":100,"w":50,"h":50})", 370, 155},
      {R"({"x":100,"y":100,"w":2147483647,"h":50})", 100, 100},  // the largest int still counts
      // Each edge just inside and just outside its margin; a window restored
      // past an edge is then kept on the monitor.
      {R"({"x":-120,"y":100,"w":50,"h":50})", 370, 155},  // −120 + 200 = 80 is not above 80
      {R"({"x":-119,"y":100,"w":50,"h":50})", 0, 100},    // 81 across, counted as 200 wide
      {R"({"x":-1100,"y":100,"w":1180,"h":770})", 370, 155},
      {R"({"x":-1099,"y":100,"w":1180,"h":770})", 0, 100},
      {R"({"x":1840,"y":100,"w":1180,"h":770})", 370, 155},  // 1840 < 1920 − 80 fails
      {R"({"x":1839,"y":100,"w":1180,"h":770})", 732, 100},
      {R"({"x":100,"y":1050,"w":400,"h":300})", 370, 155},  // 1050 + 30 < 1080 fails
      {R"({"x":100,"y":1049,"w":400,"h":300})", 100, 262},
      {R"({"x":100,"y":-170,"w":400,"h":50})", 370, 155},  // −170 + 200 = 30 is not above 30
      {R"({"x":100,"y":-169,"w":400,"h":50})", 100, 0},
  };
  for (const Case& c : cases) {
    FakeShell shell;
    App app(shell);
    app.spawn = [](std::function<void()>) {};
    TempDir dir;
    // Each case gets its own folder and shell so one case's file can't leak into the next.
    shell.data_dir = dir.path();
    ASSERT_TRUE(write_file_atomic(dir.path() / "window.json", c.json).ok()) << c.json;
    shell.monitors = {FakeShell::monitor(0, 0, 1920, 1080)};
    testing::capture_log_out();
    ASSERT_TRUE(setup(app).ok()) << c.json;
    testing::captured_log_out();
    EXPECT_EQ(shell.windows[kMainWindow].position.x, c.x) << c.json;
    EXPECT_EQ(shell.windows[kMainWindow].position.y, c.y) << c.json;
    EXPECT_EQ(shell.windows[kMainWindow].inner.width, 1180u) << "the saved size is not applied";
  }
}

// The saved x −1000 lies only on the two monitors at −1920, one of them with a scale of 0. The
// call log must still show the saved place applied unchanged.
TEST_F(SetupFixture, FirstMatchingMonitorInPlatformOrderWins) {
  shell.monitors = {FakeShell::monitor(0, 0, 1920, 1080), FakeShell::monitor(-1920, 0, 1920, 1080),
                    FakeShell::monitor(-1920, 0, 1920, 1080, 0)};
  save_window(R"({"x":-1000,"y":100,"w":1180,"h":770})");
  testing::capture_log_out();
  ASSERT_TRUE(setup(app).ok());
  testing::captured_log_out();
  // Placed at the saved spot; keep_on_monitor then clamps against the
  // monitor holding the window, which the fake reports as the first.
  auto it = std::find(shell.calls.begin(), shell.calls.end(), "set_position main -1000 100");
  EXPECT_NE(it, shell.calls.end());
}

// Shown at once, the window would come up at the screen's corner and
// jump to its place: it is made hidden, and shown after its last sizing
// and placing, the restored place included.
TEST_F(SetupFixture, TheWindowIsShownOnlyOnceSizedAndPlaced) {
  shell.monitors = {FakeShell::monitor(0, 0, 1920, 1080)};
  save_window(R"({"x":1500,"y":900,"w":400,"h":300})");  // restored, then kept on the monitor
  testing::capture_log_out();
  ASSERT_TRUE(setup(app).ok());
  testing::captured_log_out();
  EXPECT_FALSE(shell.windows.at(kMainWindow).spec.visible) << "made hidden";
  EXPECT_TRUE(shell.windows.at(kMainWindow).visible);
  EXPECT_EQ(pos().x, 732);
  const auto& calls = shell.calls;
  const auto shown = std::find(calls.begin(), calls.end(), "show main");
  ASSERT_NE(shown, calls.end());
  // Exactly one show, and no call moves or resizes the window after it.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "show main"), 1);
  for (auto it = shown; it != calls.end(); ++it)
    EXPECT_TRUE(it->rfind("set_position main", 0) != 0 && it->rfind("set_inner_size main", 0) != 0)
        << *it << " after the window was shown";
  // The saved place was set before the show, even though clamping then moves it to 732.
  EXPECT_NE(std::find(calls.begin(), shown, "set_position main 1500 900"), shown);
}

// 1e400 is beyond a double's range; the window falls back to the centre, x 370.
TEST_F(SetupFixture, NonFiniteSavedPositionIsIgnored) {
  shell.monitors = {FakeShell::monitor(0, 0, 1920, 1080)};
  save_window(R"({"x":1e400,"y":100,"w":1180,"h":770})");
  testing::capture_log_out();
  ASSERT_TRUE(setup(app).ok());
  testing::captured_log_out();
  EXPECT_EQ(pos().x, 370);
}

TEST_F(SetupFixture, EveryWindowGetsTheProgramsIconAndTheTrayToo) {
  testing::capture_log_out();
  ASSERT_TRUE(setup(app).ok());
  testing::captured_log_out();
  EXPECT_FALSE(shell.app_icon.empty()) << "the build puts the icon beside the test program";
  EXPECT_EQ(shell.app_icon, program_icon_images());
  auto first_of = [&](const std::string& call) {
    return std::find(shell.calls.begin(), shell.calls.end(), call) - shell.calls.begin();
  };
  // The app icon is set before the main window is created, so the window has it from the start.
  EXPECT_LT(first_of("set_app_icon"), first_of("create_window main"));
  ASSERT_TRUE(shell.tray);
  EXPECT_EQ(shell.tray->icon_images, program_icon_images());
  EXPECT_EQ(shell.tray->icon_rgba, tray_icon_image()) << "the drawn image stays as the fallback";
}

TEST_F(SetupFixture, StartAddressIsKeptAndAnnounced) {
  // The blanks around the address are trimmed before it is logged and kept as pending.
  shell.args = {"/usr/bin/Pallimo", "--site", " https://cafe.naver.com/x "};
  testing::capture_log_out();
  ASSERT_TRUE(setup(app).ok());
  std::string out = testing::captured_log_out();
  EXPECT_NE(out.find("[시작] 바로가기 예약 https://cafe.naver.com/x\n"), std::string::npos);
  EXPECT_EQ(app.state.pending_url(), "https://cafe.naver.com/x");
  EXPECT_TRUE(app.state.tab_list().empty()) << "the start tab waits for the page";
}

// Each failure stops setup and returns the shell's own message.
TEST_F(SetupFixture, FailuresOfMainOrChromeAreReturned) {
  shell.fail_create_window = true;
  testing::capture_log_out();
  auto failed = setup(app);
  testing::captured_log_out();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "the window system refused it");

  // A fresh shell and app, so only the web view step fails.
  FakeShell shell2;
  App app2(shell2);
  app2.spawn = [](std::function<void()>) {};
  shell2.fail_add_webview = true;
  testing::capture_log_out();
  failed = setup(app2);
  testing::captured_log_out();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "the engine made no web view \"chrome\"");
}

}  // namespace
}  // namespace pallimo
