#include "shell_logic/setup.h"

#include <gtest/gtest.h>

#include "shell_logic/layout.h"
#include "store/atomic_file.h"
#include "support/fake_shell.h"
#include "support/temp_dir.h"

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
  std::vector<std::function<void()>> spawned;
  void SetUp() override {
    shell.data_dir = dir.path() / "kr.velmora.pallimo";
    app.spawn = [this](std::function<void()> f) { spawned.push_back(std::move(f)); };
  }
  PhysicalPosition pos() { return shell.windows[MAIN_WINDOW].position; }
  PhysicalSize size() { return shell.windows[MAIN_WINDOW].inner; }
  void save_window(const std::string& json) {
    std::filesystem::create_directories(*shell.data_dir);
    write_file_atomic(*shell.data_dir / "window.json", json, nullptr);
  }
};

TEST_F(SetupFixture, CreatesMainAndChromeAndPrintsTheLoadLine) {
  shell.monitors = {FakeShell::monitor(0, 0, 1920, 1080)};
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(setup(app));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[저장소] 방 0개 · 글 0건 불러옴\n");
  const auto& main = shell.windows.at(MAIN_WINDOW).spec;
  EXPECT_EQ(main.title, "팔리모");
  EXPECT_EQ(main.min_width, 760);
  EXPECT_EQ(main.min_height, 520);
  const auto& chrome = shell.webviews.at("chrome");
  EXPECT_EQ(chrome.spec.app_page, "index.html");
  EXPECT_FALSE(chrome.spec.hardware_acceleration);
  EXPECT_TRUE(chrome.spec.scrollbars) << "a page the user looks at keeps its scrollbars";
  EXPECT_EQ(chrome.window, MAIN_WINDOW);
  EXPECT_EQ(chrome.height, 770) << "laid out: no tab, so it covers the window";
  EXPECT_EQ(app.state.get_overlay(), Overlay::Feed);
  EXPECT_FALSE(std::filesystem::exists(*shell.data_dir / "feed_store.json"));
  EXPECT_TRUE(std::filesystem::is_directory(*shell.data_dir));
  EXPECT_TRUE(shell.windows.at(MAIN_WINDOW).handler) << "window events are handled";
  EXPECT_EQ(spawned.size(), 1u) << "the watcher's delayed start";
  EXPECT_TRUE(shell.navigation_filter) << "navigations are filtered from the start";
}

TEST_F(SetupFixture, FirstSizingCentresOnTheMonitor) {
  struct Case {
    int mx;
    unsigned mw, mh;
    double scale;
    unsigned w, h;
    int x, y;
  } cases[] = {
      {0, 1920, 1080, 1, 1180, 770, 370, 155},
      {0, 1000, 700, 1, 952, 628, 24, 36},
      {0, 800, 560, 1, 760, 520, 20, 20},
      {-1920, 1920, 1080, 1, 1180, 770, -1550, 155},
      {0, 2880, 1620, 1.5, 1770, 1155, 555, 232},  // physical: 370 × 1.5, 155 × 1.5
  };
  for (const Case& c : cases) {
    FakeShell shell;
    App app(shell);
    app.spawn = [](std::function<void()>) {};
    shell.monitors = {FakeShell::monitor(c.mx, 0, c.mw, c.mh, c.scale)};
    ::testing::internal::CaptureStdout();
    setup(app);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(shell.windows[MAIN_WINDOW].inner.width, c.w) << c.mw;
    EXPECT_EQ(shell.windows[MAIN_WINDOW].inner.height, c.h) << c.mw;
    EXPECT_EQ(shell.windows[MAIN_WINDOW].position.x, c.x) << c.mw;
    EXPECT_EQ(shell.windows[MAIN_WINDOW].position.y, c.y) << c.mw;
  }
}

TEST_F(SetupFixture, WithoutAMonitorTheWindowKeepsTheShellsPlace) {
  ::testing::internal::CaptureStdout();
  setup(app);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(size().width, 1180u);
  EXPECT_EQ(size().height, 770u);
  for (const auto& call : shell.calls) EXPECT_EQ(call.rfind("set_position", 0), std::string::npos);
}

TEST_F(SetupFixture, SavedPositionIsRestoredOnlyWhenItOverlapsAMonitor) {
  struct Case {
    std::string json;
    int x, y;
  } cases[] = {
      {R"({"x":100,"y":100,"w":50,"h":50})", 100, 100},       // counts as 200 × 200
      {R"({"x":1850,"y":100,"w":1180,"h":770})", 370, 155},   // 1850 < 1920 − 80 fails
      {R"({"x":100,"y":-180,"w":400,"h":200})", 370, 155},    // y + 200 = 20 is not above 30
      {R"({"x":100,"y":100,"w":400})", 370, 155},             // no h: whole file ignored
      {R"({"x":1500,"y":900,"w":400,"h":300})", 732, 262},    // restored, then kept on it
      {R"(not json)", 370, 155},
  };
  for (const Case& c : cases) {
    FakeShell shell;
    App app(shell);
    app.spawn = [](std::function<void()>) {};
    TempDir dir;
    shell.data_dir = dir.path();
    write_file_atomic(dir.path() / "window.json", c.json, nullptr);
    shell.monitors = {FakeShell::monitor(0, 0, 1920, 1080)};
    ::testing::internal::CaptureStdout();
    setup(app);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(shell.windows[MAIN_WINDOW].position.x, c.x) << c.json;
    EXPECT_EQ(shell.windows[MAIN_WINDOW].position.y, c.y) << c.json;
    EXPECT_EQ(shell.windows[MAIN_WINDOW].inner.width, 1180u) << "the saved size is not applied";
  }
}

TEST_F(SetupFixture, FirstMatchingMonitorInPlatformOrderWins) {
  shell.monitors = {FakeShell::monitor(0, 0, 1920, 1080), FakeShell::monitor(-1920, 0, 1920, 1080),
                    FakeShell::monitor(-1920, 0, 1920, 1080, 0)};
  save_window(R"({"x":-1000,"y":100,"w":1180,"h":770})");
  ::testing::internal::CaptureStdout();
  setup(app);
  ::testing::internal::GetCapturedStdout();
  // Placed at the saved spot; keep_on_monitor then clamps against the
  // monitor holding the window, which the fake reports as the first.
  auto it = std::find(shell.calls.begin(), shell.calls.end(), "set_position main -1000 100");
  EXPECT_NE(it, shell.calls.end());
}

TEST_F(SetupFixture, NonFiniteSavedPositionIsIgnored) {
  shell.monitors = {FakeShell::monitor(0, 0, 1920, 1080)};
  save_window(R"({"x":1e400,"y":100,"w":1180,"h":770})");
  ::testing::internal::CaptureStdout();
  setup(app);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(pos().x, 370);
}

TEST_F(SetupFixture, StartAddressIsKeptAndAnnounced) {
  shell.args = {"/usr/bin/Pallimo", "--site", " https://cafe.naver.com/x "};
  ::testing::internal::CaptureStdout();
  setup(app);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[시작] 바로가기 예약 https://cafe.naver.com/x\n"), std::string::npos);
  EXPECT_EQ(app.state.pending_url, "https://cafe.naver.com/x");
  EXPECT_TRUE(app.state.tabs.empty()) << "the start tab waits for the page";
}

TEST_F(SetupFixture, FailuresOfMainOrChromeAreReturned) {
  shell.fail_create_window = true;
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(setup(app));
  ::testing::internal::GetCapturedStdout();

  FakeShell shell2;
  App app2(shell2);
  app2.spawn = [](std::function<void()>) {};
  shell2.fail_add_webview = true;
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(setup(app2));
  ::testing::internal::GetCapturedStdout();
}

}  // namespace
}  // namespace pallimo
