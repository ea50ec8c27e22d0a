#include "state/app_state.h"

#include <gtest/gtest.h>

#include <thread>

#include "shell/labels.h"

namespace pallimo {
namespace {

Tab tab(uint32_t id, TabMode mode = TabMode::Mobile) {
  Tab t;
  t.id = id;
  t.label = tab_label(id);
  t.url = "https://m.naver.com/";
  t.title = "m.naver.com";
  t.mode = mode;
  return t;
}

TEST(UiState, InitialSnapshot) {
  AppState state;
  EXPECT_EQ(write_ui_state(ui_state_snapshot(state)), R"({"tabs":[],"active":0,"overlay":"feed"})");
}

TEST(UiState, WritesTabsModesAndLargeIds) {
  AppState state;
  state.add_tab(tab(1, TabMode::Pc));
  state.add_tab(tab(4294967295u));
  update_tab(state, 1, std::nullopt, "제목 \"따옴\"\n", std::nullopt, TabModeChange::Keep);
  state.set_active(4294967295u);
  state.set_overlay(Overlay::Launcher);
  EXPECT_EQ(
      write_ui_state(ui_state_snapshot(state)),
      R"({"tabs":[{"id":1,"label":"content-1","url":"https://m.naver.com/","title":"제목 \"따옴\"\n",)"
      R"("favicon":"","mode":"pc"},{"id":4294967295,"label":"content-4294967295",)"
      R"("url":"https://m.naver.com/","title":"m.naver.com","favicon":"","mode":"mobile"}],)"
      R"("active":4294967295,"overlay":"launcher"})");
}

TEST(UiState, OverlayWords) {
  for (auto [o, w] :
       std::vector<std::pair<Overlay, std::string>>{{Overlay::None, "none"},
                                                    {Overlay::Feed, "feed"},
                                                    {Overlay::Tabs, "tabs"},
                                                    {Overlay::Menu, "menu"},
                                                    {Overlay::Launcher, "launcher"}}) {
    EXPECT_EQ(overlay_word(o), w);
    EXPECT_EQ(overlay_from_word(w), o);
  }
  EXPECT_FALSE(overlay_from_word("Feed"));
  EXPECT_FALSE(overlay_from_word(""));
}

TEST(Tabs, ActiveTabNeedsAnExistingId) {
  AppState state;
  state.add_tab(tab(1));
  state.add_tab(tab(2));
  EXPECT_FALSE(active_tab(state)) << "active 0 is none";
  state.set_active(3);
  EXPECT_FALSE(active_tab(state));
  state.set_active(2);
  ASSERT_TRUE(active_tab(state));
  EXPECT_EQ(active_tab(state)->label, "content-2");
}

TEST(Tabs, UpdateTabChangesOnlyWhatIsGiven) {
  AppState state;
  state.add_tab(tab(1));
  state.add_tab(tab(2));
  update_tab(state, 9, "https://x/", "x", "y", TabModeChange::Pc);
  EXPECT_EQ(state.tab_list()[0].url, "https://m.naver.com/");
  update_tab(state, 2, std::nullopt, std::nullopt, std::nullopt, TabModeChange::Pc);
  EXPECT_EQ(state.tab_list()[1].mode, TabMode::Pc);
  EXPECT_EQ(state.tab_list()[1].title, "m.naver.com");
  EXPECT_EQ(state.tab_list()[1].url, "https://m.naver.com/");
  update_tab(state, 2, std::nullopt, "", "https://i/f.ico", TabModeChange::Keep);
  EXPECT_EQ(state.tab_list()[1].title, "") << "an empty title given is stored";
  EXPECT_EQ(state.tab_list()[1].favicon, "https://i/f.ico");
  EXPECT_EQ(state.tab_list()[1].mode, TabMode::Pc);
  EXPECT_EQ(state.tab_list()[0].mode, TabMode::Mobile);
}

// A close takes tabs then active; a snapshot taken meanwhile shows the list
// and the active id from the same side of the close.
TEST(Tabs, SnapshotIsConsistentWithAConcurrentClose) {
  for (int round = 0; round < 200; ++round) {
    AppState state;
    state.add_tab(tab(1));
    state.add_tab(tab(2));
    state.set_active(2);
    std::thread closer([&] { state.remove_tab(2); });
    UiState ui = ui_state_snapshot(state);
    closer.join();
    if (ui.tabs.size() == 2)
      EXPECT_EQ(ui.active, 2u);
    else
      EXPECT_EQ(ui.active, 1u);
  }
}

// Commands change the overlay and the active tab from their own threads
// while the event loop sends the state; a snapshot that skips one of the
// locks reads a torn or stale field, which the thread-sanitizer build of
// these tests reports.
TEST(UiState, SnapshotTakesEachFieldUnderItsLock) {
  AppState state;
  state.add_tab(tab(1));
  state.add_tab(tab(2));
  constexpr int kRounds = 2000;
  std::thread changer([&] {
    for (int i = 0; i < kRounds; ++i) {
      state.set_overlay(i % 2 ? Overlay::None : Overlay::Launcher);
      state.set_active(i % 2 ? 1 : 2);
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    UiState ui = ui_state_snapshot(state);
    EXPECT_TRUE(ui.overlay == Overlay::Feed || ui.overlay == Overlay::None ||
                ui.overlay == Overlay::Launcher);
    EXPECT_TRUE(ui.active <= 2u);
  }
  changer.join();
  EXPECT_EQ(ui_state_snapshot(state).overlay, Overlay::None);
}

}  // namespace
}  // namespace pallimo
