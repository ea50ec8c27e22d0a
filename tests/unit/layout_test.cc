/*
 * Tests the window layout logic against a fake shell. The logic places the chrome view and the tab
 * content views, saves the window geometry to window.json, and keeps the window on a monitor.
 * LayoutFixture adds tabs to the app state with matching web views and sets the window's physical
 * size and scale. The tests then call layout_webviews and read back each view's place, or the
 * fake's log of shell calls. GeometryFixture points the data directory at a temp folder so the
 * saved JSON can be read back. Delayed writes are queued through app.spawn and run later by
 * run_spawned or by a hand-made clock. The monitor tests build their own shell and App for each
 * case.
 */
#include "shell_logic/layout.h"

#include <gtest/gtest.h>

#include "support/app_fixture.h"
#include "support/temp_dir.h"
#include "util/atomic_file.h"

namespace pallimo {
namespace {

using testing::FakeShell;
using testing::TempDir;

// Starts from the fake main window, which the tests read as 1180 by 770 logical pixels at scale 1
// until inner is called.
struct LayoutFixture : testing::AppFixture {
  // Registers the tab in the app state and creates its content view under the label tab_label
  // gives, first placed at 0,52 with size 1180 by 718. A failed ASSERT here returns only from this
  // helper, not from the calling test.
  void add_tab(uint32_t id, TabMode mode) {
    Tab t;
    t.id = id;
    t.label = tab_label(id);
    t.mode = mode;
    app.state.add_tab(t);
    ASSERT_TRUE(
        shell.add_webview(kMainWindow, {t.label, "", "https://example.com/", 0, 52, 1180, 718})
            .ok());
  }
  // Sets the inner size in physical pixels; layout divides it by scale, so 1770 by 1155 at 1.5
  // reads as 1180 by 770.
  void inner(uint32_t w, uint32_t h, double scale = 1.0) {
    shell.windows[kMainWindow].inner = {w, h};
    shell.windows[kMainWindow].scale = scale;
  }
  const testing::FakeWebView& v(const std::string& label) { return shell.webviews.at(label); }
};

// With no tab at all, the chrome view alone fills the whole 1180 by 770 window.
TEST_F(LayoutFixture, NoTabCoversWholeWindowWhateverTheOverlay) {
  app.state.set_overlay(Overlay::None);
  layout_webviews(app);
  EXPECT_EQ(v("chrome").width, 1180);
  EXPECT_EQ(v("chrome").height, 770);
}

// Over every overlay the chrome keeps full height, and each content view moves to kParkedX at y 0
// without being resized.
TEST_F(LayoutFixture, AnyOverlayButNoneParksEveryTab) {
  add_tab(1, TabMode::Mobile);
  add_tab(2, TabMode::Pc);
  app.state.set_active(1);
  for (Overlay o : {Overlay::Feed, Overlay::Tabs, Overlay::Menu, Overlay::Launcher}) {
    app.state.set_overlay(o);
    layout_webviews(app);
    EXPECT_EQ(v("chrome").height, 770);
    for (const char* label : {"content-1", "content-2"}) {
      EXPECT_EQ(v(label).x, kParkedX);
      EXPECT_EQ(v(label).y, 0);
      EXPECT_EQ(v(label).width, 1180) << "a parked tab keeps its size";
    }
  }
}

// Mobile mode centres a 520-wide view in a wider window: (1180 - 520) / 2 = 330. At 520 or less it
// starts at 0 and takes the whole width, as Pc mode does in every case here.
TEST_F(LayoutFixture, ActiveTabPlacedUnderTheBarByMode) {
  struct Case {
    uint32_t window_width;
    TabMode mode;
    double x, width;
  } cases[] = {
      {1180, TabMode::Mobile, 330, 520}, {520, TabMode::Mobile, 0, 520},
      {400, TabMode::Mobile, 0, 400},    {500, TabMode::Mobile, 0, 500},
      {1180, TabMode::Pc, 0, 1180},      {400, TabMode::Pc, 0, 400},
  };
  add_tab(1, TabMode::Mobile);
  app.state.set_active(1);
  app.state.set_overlay(Overlay::None);
  for (const Case& c : cases) {
    // Switches only the tab's mode and leaves the three other fields as they are; the case's
    // TabMode is converted to TabModeChange by value.
    update_tab(app.state, 1, std::nullopt, std::nullopt, std::nullopt,
               static_cast<TabModeChange>(c.mode));
    inner(c.window_width, 770);
    layout_webviews(app);
    EXPECT_EQ(v("chrome").width, c.window_width);
    EXPECT_EQ(v("chrome").height, kTopBarHeight);
    EXPECT_EQ(v("content-1").x, c.x) << c.window_width;
    EXPECT_EQ(v("content-1").y, kTopBarHeight);
    EXPECT_EQ(v("content-1").width, c.width) << c.window_width;
    // Content height is the window height less the bar, 770 - 52 = 718, as the call log in the
    // next test shows.
    EXPECT_EQ(v("content-1").height, 770 - kTopBarHeight);
  }
}

// The log fixes the order: chrome first, then the active tab, each one moved before it is resized.
TEST_F(LayoutFixture, PositionIsSetBeforeSize) {
  add_tab(1, TabMode::Mobile);
  app.state.set_active(1);
  app.state.set_overlay(Overlay::None);
  shell.calls.clear();
  layout_webviews(app);
  std::vector<std::string> expected = {
      "set_webview_position chrome 0 0", "set_webview_size chrome 1180 52",
      "set_webview_position content-1 330 52", "set_webview_size content-1 520 718"};
  EXPECT_EQ(shell.calls, expected);
}

// An active id that matches no tab still shrinks the chrome to the bar, but no content view takes
// the space below it.
TEST_F(LayoutFixture, ActiveIdOfNoTabParksAllUnderAThinBar) {
  add_tab(1, TabMode::Mobile);
  app.state.set_active(7);
  app.state.set_overlay(Overlay::None);
  layout_webviews(app);
  EXPECT_EQ(v("chrome").height, kTopBarHeight);
  EXPECT_EQ(v("content-1").x, kParkedX);
}

// Every extent is kept at least 1. Under an overlay the chrome gets 1 by 1, and below the bar the
// content gets 1 by 1 instead of 0 - 52. Only the bar keeps its fixed height.
TEST_F(LayoutFixture, ZeroSizedWindowGivesOnePixelExtents) {
  add_tab(1, TabMode::Mobile);
  app.state.set_active(1);
  inner(0, 0);
  app.state.set_overlay(Overlay::Feed);
  layout_webviews(app);
  EXPECT_EQ(v("chrome").width, 1);
  EXPECT_EQ(v("chrome").height, 1);
  app.state.set_overlay(Overlay::None);
  layout_webviews(app);
  EXPECT_EQ(v("chrome").height, kTopBarHeight);
  EXPECT_EQ(v("content-1").width, 1);
  EXPECT_EQ(v("content-1").height, 1);
}

// 1770 / 1.5 = 1180 and 1155 / 1.5 = 770.
TEST_F(LayoutFixture, ScaleFactorDividesPhysicalPixels) {
  inner(1770, 1155, 1.5);
  layout_webviews(app);
  EXPECT_DOUBLE_EQ(v("chrome").width, 1180);
  EXPECT_DOUBLE_EQ(v("chrome").height, 770);
}

// When the shell's getters fail, layout stops before making any move or resize call.
TEST_F(LayoutFixture, FailedGetterMovesNothingAndMissingViewsAreSkipped) {
  shell.fail_getters = true;
  shell.calls.clear();
  layout_webviews(app);
  EXPECT_TRUE(shell.calls.empty());
  shell.fail_getters = false;
  Tab ghost;
  ghost.id = 3;
  ghost.label = "content-3";
  app.state.add_tab(ghost);
  app.state.set_active(3);
  app.state.set_overlay(Overlay::None);
  layout_webviews(app);  // no web view for the tab: nothing to do, no crash
  // The chrome is still cut down to the bar, as if a tab with a view were active.
  EXPECT_EQ(v("chrome").height, kTopBarHeight);
}

// The delayed writes are the work handed to other threads, run by
// run_spawned when a test says they are due.
struct GeometryFixture : LayoutFixture {
  TempDir dir;
  void SetUp() override {
    LayoutFixture::SetUp();
    // A fresh temp folder per test, so every test starts with no window.json.
    shell.data_dir = dir.path() / "kr.velmora.pallimo";
  }
  // None while window.json is absent, which is how the tests tell that nothing was written.
  std::optional<std::string> saved() { return read_whole_file(*shell.data_dir / "window.json"); }
};

// Position and size are divided by the scale and written with one decimal each: 300 / 1.5 = 200
// and 150 / 1.5 = 100. A negative position is kept, and a 0 by 0 window at scale 1 is saved as 1
// by 1.
TEST_F(GeometryFixture, SavesLogicalGeometryAsCompactJson) {
  shell.windows[kMainWindow].position = {-7, -7};
  save_window_geometry(app);
  EXPECT_EQ(saved(), R"({"x":-7.0,"y":-7.0,"w":1180.0,"h":770.0})");
  shell.windows[kMainWindow].position = {300, 150};
  inner(1770, 1155, 1.5);
  save_window_geometry(app);
  EXPECT_EQ(saved(), R"({"x":200.0,"y":100.0,"w":1180.0,"h":770.0})");
  inner(0, 0);
  save_window_geometry(app);
  EXPECT_EQ(saved(), R"({"x":300.0,"y":150.0,"w":1.0,"h":1.0})");
}

// A minimised window or a scale of 0 leaves no file at all, not a file with bad numbers.
TEST_F(GeometryFixture, MinimisedOrBadScaleSavesNothing) {
  shell.windows[kMainWindow].minimized = true;
  save_window_geometry(app);
  EXPECT_FALSE(saved());
  shell.windows[kMainWindow].minimized = false;
  shell.windows[kMainWindow].scale = 0;
  save_window_geometry(app);
  EXPECT_FALSE(saved());
}

TEST_F(GeometryFixture, WindowEvents) {
  shell.tray = TraySpec{};  // shown by a tray: a close hides
  shell.on_window_event(kMainWindow, [this](WindowEvent& e) { on_main_window_event(app, e); });
  // The close is turned into a hide, and the geometry is written at once rather than through a
  // delayed write.
  WindowEvent close = shell.send_window_event(kMainWindow, WindowEventKind::CloseRequested);
  EXPECT_TRUE(close.prevent_close);
  EXPECT_FALSE(shell.windows[kMainWindow].visible);
  EXPECT_TRUE(saved());

  std::filesystem::remove(*shell.data_dir / "window.json");
  // While minimised, a close still hides the window, but neither the close nor the moves and
  // resizes that follow write anything.
  shell.windows[kMainWindow].minimized = true;
  close = shell.send_window_event(kMainWindow, WindowEventKind::CloseRequested);
  EXPECT_TRUE(close.prevent_close) << "a close while minimised still only hides";
  shell.send_window_event(kMainWindow, WindowEventKind::Moved);
  shell.send_window_event(kMainWindow, WindowEventKind::Resized);
  EXPECT_FALSE(saved());

  shell.windows[kMainWindow].minimized = false;
  inner(900, 600);
  // Once restored, a resize lays the views out at once, but its write waits until run_spawned.
  shell.send_window_event(kMainWindow, WindowEventKind::Resized);
  EXPECT_EQ(v("chrome").width, 900) << "a resize lays the views out again";
  EXPECT_FALSE(saved()) << "written a moment later";
  run_spawned();
  EXPECT_EQ(saved(), R"({"x":0.0,"y":0.0,"w":900.0,"h":600.0})");
  shell.calls.clear();
  // An event of any other kind neither lays out nor writes.
  shell.send_window_event(kMainWindow, WindowEventKind::Other);
  EXPECT_TRUE(shell.calls.empty());
}

// A drag sends dozens of moves a second. Fifty moves within one second, the
// delayed write running when it is due: one write per 300 ms, each with
// the geometry of the last move before it, the last move's geometry last.
TEST_F(GeometryFixture, MovesInABurstAreWrittenOnceAWhileTheLastOneWinning) {
  shell.on_window_event(kMainWindow, [this](WindowEvent& e) { on_main_window_event(app, e); });
  struct Due {
    int at;
    std::function<void()> write;
  };
  std::vector<Due> due;
  int now = 0, writes = 0;
  // Instead of running on another thread, each spawned write is queued as due 300 ms after the
  // current time.
  app.spawn = [&](std::function<void()> f) { due.push_back({now + 300, std::move(f)}); };
  std::string last;
  // Runs and drops every queued write whose time has come. Each run must write the geometry
  // current when it runs, not the geometry from when it was queued.
  auto run_due = [&] {
    for (auto it = due.begin(); it != due.end();) {
      if (it->at > now) {
        ++it;
        continue;
      }
      it->write();
      ++writes;
      EXPECT_EQ(saved(), last) << "at " << now << " ms: the geometry of the last move";
      it = due.erase(it);
    }
  };
  // Moves arrive every 20 ms from 0 to 980 ms. The first one queues a write due at 300, and later
  // moves queue nothing while a write waits. At 300 the write runs before that tick's move, so it
  // writes the move from 280 ms, and then that tick's move queues the write due at 600.
  for (int i = 0; i < 50; ++i) {
    now = i * 20;
    run_due();
    shell.windows[kMainWindow].position = {100 + i, 50 + 2 * i};
    last = R"({"x":)" + std::to_string(100 + i) + R"(.0,"y":)" + std::to_string(50 + 2 * i) +
           R"(.0,"w":1180.0,"h":770.0})";
    shell.send_window_event(kMainWindow, WindowEventKind::Moved);
  }
  // Moves stop at 980, so the write queued at 900 runs at 1200 and carries the last move.
  for (now = 1000; !due.empty(); now += 20) run_due();
  EXPECT_EQ(writes, 4) << "at 300, 600, 900 and 1200 ms";
  EXPECT_EQ(saved(), last);
  // Each of the four writes waited kGeometryWriteDelay on the fake clock before writing.
  EXPECT_EQ(clock.sleeps, std::vector<std::chrono::milliseconds>(4, kGeometryWriteDelay));
}

// A close request writes at once, with the newest geometry, and a delayed
// write still waiting then writes nothing older over it.
TEST_F(GeometryFixture, ACloseWritesAtOnceAndNothingOlderFollows) {
  // The move queues a delayed write; the close then writes 20,20 at once.
  shell.on_window_event(kMainWindow, [this](WindowEvent& e) { on_main_window_event(app, e); });
  shell.windows[kMainWindow].position = {10, 10};
  shell.send_window_event(kMainWindow, WindowEventKind::Moved);
  shell.windows[kMainWindow].position = {20, 20};
  shell.send_window_event(kMainWindow, WindowEventKind::CloseRequested);
  EXPECT_EQ(saved(), R"({"x":20.0,"y":20.0,"w":1180.0,"h":770.0})");
  std::filesystem::remove(*shell.data_dir / "window.json");
  // The queued write then has nothing newer to write, so the file stays absent.
  run_spawned();
  EXPECT_FALSE(saved()) << "the waiting write had been done by the close";
}

// No data directory gives no path. So does a directory that cannot be created because a regular
// file sits where a folder must go.
TEST_F(GeometryFixture, UnresolvableOrUncreatableFolderGivesNoPath) {
  shell.data_dir.reset();
  EXPECT_FALSE(window_json_path(app));
  ASSERT_TRUE(write_file_atomic(dir.path() / "file", "x").ok());
  shell.data_dir = dir.path() / "file" / "sub";
  EXPECT_FALSE(window_json_path(app));
}

// Physical bounds are divided by the monitor's scale: -2880 / 1.5 = -1920, 2880 / 1.5 = 1920 and
// 1620 / 1.5 = 1080. A scale of 0, or no monitor at all, gives none.
TEST(MonitorBounds, DividesByTheMonitorsScale) {
  FakeShell shell;
  App app(shell);
  shell.monitors = {FakeShell::monitor(-2880, 0, 2880, 1620, 1.5)};
  ASSERT_TRUE(shell.create_window({kMainWindow, "", 1180, 770}).ok());
  auto b = monitor_bounds(app);
  ASSERT_TRUE(b);
  EXPECT_DOUBLE_EQ(b->x, -1920);
  EXPECT_DOUBLE_EQ(b->w, 1920);
  EXPECT_DOUBLE_EQ(b->h, 1080);
  shell.monitors[0].scale_factor = 0;
  EXPECT_FALSE(monitor_bounds(app));
  shell.monitors.clear();
  EXPECT_FALSE(monitor_bounds(app));
}

// The cases show the 1180 by 770 window kept 8 pixels from a 1920 by 1080 monitor's right edge and
// 48 from its bottom: 1920 - 1180 - 8 = 732 and 1080 - 770 - 48 = 262. Left and top clamp to the
// edge with no margin, and the offset monitor gives -1920 + 732 = -1188.
TEST(KeepOnMonitor, ClampsIntoTheMonitorWithMargins) {
  struct Case {
    int monitor_x;
    int x, y;
    double want_x, want_y;
  } cases[] = {
      {0, 1500, 900, 732, 262},
      {0, -300, -50, 0, 0},
      {0, 100, 100, 100, 100},
      {-1920, -100, 500, -1188, 262},  // a monitor left of the primary
  };
  // Each case gets a fresh shell, so no monitor or window carries over from the case before it.
  for (const Case& c : cases) {
    FakeShell shell;
    App app(shell);
    shell.monitors = {FakeShell::monitor(c.monitor_x, 0, 1920, 1080)};
    ASSERT_TRUE(shell.create_window({kMainWindow, "", 1180, 770}).ok());
    shell.windows[kMainWindow].position = {c.x, c.y};
    keep_on_monitor(app);
    EXPECT_EQ(shell.windows[kMainWindow].position.x, c.want_x) << c.x;
    EXPECT_EQ(shell.windows[kMainWindow].position.y, c.want_y) << c.y;
  }
}

// A window wider than its monitor is moved to the monitor's top-left corner, 0,0; only the
// position changes.
TEST(KeepOnMonitor, WindowLargerThanMonitorGoesToItsCorner) {
  FakeShell shell;
  App app(shell);
  shell.monitors = {FakeShell::monitor(0, 0, 800, 600)};
  ASSERT_TRUE(shell.create_window({kMainWindow, "", 1180, 770}).ok());
  shell.windows[kMainWindow].position = {50, 40};
  keep_on_monitor(app);
  EXPECT_EQ(shell.windows[kMainWindow].position.x, 0);
  EXPECT_EQ(shell.windows[kMainWindow].position.y, 0);
  EXPECT_EQ(shell.windows[kMainWindow].inner.width, 1180u) << "the size never changes";
}

}  // namespace
}  // namespace pallimo
