/*
 * Tests the settings commands against the store-file fixture, whose fake shell records emitted
 * events, shell calls, webviews, windows and desktop notifications. Given no value, a command
 * reads its setting. Given a value, it stores it, saves, and replies with the stored result as
 * JSON text. Helpers turn emitted events into "label event" strings and look up recorded calls.
 * The toast, debug-log and logout tests capture log output to check the exact lines written.
 */
#include "commands/settings_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "store/store.h"
#include "support/app_fixture.h"
#include "support/log_capture.h"
#include "watch/popup.h"

namespace pallimo {
namespace {

using Strings = std::vector<std::string>;

struct SettingsCommands : testing::StoreFileFixture {
  // Clears the emitted list after reading it, so each check sees only the events since the
  // previous one.
  Strings events() {
    Strings out;
    for (const auto& e : shell.emitted) out.push_back(e.label + " " + e.event);
    shell.emitted.clear();
    return out;
  }
  // Looks for an exact string match among all recorded shell calls.
  bool called(const std::string& call) {
    return std::find(shell.calls.begin(), shell.calls.end(), call) != shell.calls.end();
  }
  // Adds a tab showing m.naver.com, makes it active and gives it a webview in the main window
  // under its tab label, so the last tab opened is the active one.
  void open_tab(uint32_t id) {
    const std::string label = tab_label(id);
    app.state.add_tab(Tab{id, label, "https://m.naver.com/", "m.naver.com", "", {}});
    set_tab_committed(app.state, id);  // its page is shown
    app.state.set_active(id);
    ASSERT_TRUE(shell.add_webview("main", {label, "", "https://m.naver.com/"}).ok());
  }
};

// --- the two flags ---------------------------------------------------------------

struct FlagSwitch {
  const char* name;
  // command takes nullopt to read or a value to store, and field points into Db so one loop checks
  // either flag.
  std::string (*command)(App&, std::optional<bool>);
  bool Db::*field;
};

const FlagSwitch kFlagSwitches[] = {
    {"feed_mute", cmd_feed_mute, &Db::mute},
    {"os_toast", cmd_os_toast, &Db::os_toast},
};

TEST_F(SettingsCommands, FlagSwitchesStoreThenReplyTheStoredValue) {
  for (const FlagSwitch& s : kFlagSwitches) {
    SCOPED_TRACE(s.name);
    // A fresh store has both flags false.
    EXPECT_EQ(s.command(app, std::nullopt), "false");
    EXPECT_FALSE(saved()) << "reading writes nothing";

    EXPECT_EQ(s.command(app, true), "true");
    EXPECT_TRUE(db().*s.field);
    EXPECT_TRUE(saved());
    // Storing an unchanged value still saves.
    EXPECT_EQ(s.command(app, true), "true");
    EXPECT_TRUE(saved()) << "the same value is written again";

    // Setting the field directly shows that the read reply comes from the stored Db.
    db().*s.field = true;
    EXPECT_EQ(s.command(app, std::nullopt), "true");
    EXPECT_FALSE(saved());
    EXPECT_EQ(s.command(app, false), "false");
    EXPECT_FALSE(db().*s.field);
    EXPECT_TRUE(saved());
    EXPECT_TRUE(shell.emitted.empty()) << "the page keeps the reply";
  }
}

// Pass 0 empties the store's Db, and pass 1 fills it with non-default values and then poisons it.
// In both passes every command replies its default, saves nothing and leaves the store not dirty.
TEST_F(SettingsCommands, SwitchesOnAnUnusableStoreChangeNothingAndReplyDefaults) {
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 0) {
      lock_store(app.store).db().reset();
    } else {
      // In member order: no rooms; mute, os_toast and onboarded true; notif_size "large"; channels
      // {"cafe"}; no subs.
      lock_store(app.store).db() = Db{{}, true, true, true, "large", {"cafe"}, {}};
      poison();
    }
    SCOPED_TRACE(pass == 0 ? "empty" : "poisoned");
    EXPECT_EQ(cmd_feed_mute(app, true), "false");
    EXPECT_EQ(cmd_os_toast(app, true), "false");
    EXPECT_EQ(cmd_notif_size(app, std::string("large")), R"("simple")");
    EXPECT_EQ(cmd_login_state(app, true), "false");
    EXPECT_EQ(cmd_channels(app, Strings{"blog"}), "[]");
    EXPECT_FALSE(saved());
    EXPECT_FALSE(app.store.dirty());
  }
}

// --- notification size ---------------------------------------------------------

TEST_F(SettingsCommands, NotifSizeStoresLargeOnlyForTheExactText) {
  // Only the exact text "large" stores "large". Any other text stores "simple", including a
  // different case, a trailing space or empty text.
  const std::pair<std::string, std::string> cases[] = {
      {"large", "large"},  {"Large", "simple"}, {"LARGE", "simple"},  {"medium", "simple"},
      {"small", "simple"}, {"", "simple"},      {"large ", "simple"}, {"simple", "simple"},
  };
  for (const auto& [given, stored] : cases) {
    SCOPED_TRACE(given);
    db().notif_size = "unset";
    // The reply is the stored value as a JSON string.
    EXPECT_EQ(cmd_notif_size(app, given), "\"" + stored + "\"");
    EXPECT_EQ(db().notif_size, stored);
    EXPECT_TRUE(saved());
  }
}

TEST_F(SettingsCommands, NotifSizeWithoutValueRepliesWhatIsStored) {
  // A read maps the stored text the same way but leaves it as it was: stored "Large" replies
  // "simple" and stays "Large".
  const std::pair<std::string, std::string> cases[] = {
      {"", "simple"}, {"large", "large"}, {"Large", "simple"}, {"simple", "simple"}};
  for (const auto& [stored, reply] : cases) {
    db().notif_size = stored;
    EXPECT_EQ(cmd_notif_size(app, std::nullopt), "\"" + reply + "\"") << stored;
    EXPECT_EQ(db().notif_size, stored);
  }
  EXPECT_FALSE(saved());
}

// --- login flag and channels -----------------------------------------------------

TEST_F(SettingsCommands, LoginStateSetsTheOnboardedFlag) {
  // The reply is the onboarded flag, and nothing is emitted to the page.
  EXPECT_EQ(cmd_login_state(app, std::nullopt), "false");
  EXPECT_FALSE(saved());
  EXPECT_EQ(cmd_login_state(app, true), "true");
  EXPECT_TRUE(db().onboarded);
  EXPECT_TRUE(saved());
  EXPECT_EQ(cmd_login_state(app, std::nullopt), "true");
  EXPECT_EQ(cmd_login_state(app, false), "false");
  EXPECT_TRUE(saved());
  EXPECT_TRUE(shell.emitted.empty());
}

TEST_F(SettingsCommands, ChannelsStoreTheListAsGivenAndTellTheFeed) {
  // Entries are stored unchecked in the given order with duplicates kept, and the reply escapes
  // the quote.
  const Strings given = {"blog", "x\"y", "blog", "cafe"};
  EXPECT_EQ(cmd_channels(app, given), R"(["blog","x\"y","blog","cafe"])");
  EXPECT_EQ(db().channels, given) << "no check of entries, doubles kept";
  EXPECT_TRUE(saved());
  // Storing emits the feed event to the chrome webview, while a read emits nothing.
  EXPECT_EQ(events(), Strings{"chrome tl://feed"});

  EXPECT_EQ(cmd_channels(app, std::nullopt), R"(["blog","x\"y","blog","cafe"])");
  EXPECT_FALSE(saved());
  EXPECT_TRUE(events().empty());

  // An empty list still stores, saves and emits.
  EXPECT_EQ(cmd_channels(app, Strings{}), "[]");
  EXPECT_TRUE(db().channels.empty());
  EXPECT_TRUE(saved());
  EXPECT_EQ(events(), Strings{"chrome tl://feed"});
}

// --- preview and popup -------------------------------------------------------------

TEST_F(SettingsCommands, ToastTestShowsTheOwnPopupEvenWhenMuted) {
  // Muting does not stop the preview popup.
  db().mute = true;
  testing::capture_log_out();
  EXPECT_EQ(cmd_toast_test(app), "null");
  EXPECT_EQ(testing::captured_log_out(), "[알림창] 준비됨\n");
  ASSERT_TRUE(shell.webviews.count(kToastWindow));
  const auto& evals = shell.webviews.at(kToastWindow).evals;
  ASSERT_EQ(evals.size(), 1u);
  // The single script run in the toast window contains the popup payload for the preview text,
  // with 0 and false as its last two arguments.
  EXPECT_NE(
      evals[0].find(popup_payload({"팔리모", "미리보기", "이렇게 새 글을 알려드립니다",
                                   "구독한 카페·블로그에 새 글이 올라오면 이 창이 뜹니다.", "", ""},
                                  0, false)),
      std::string::npos)
      << evals[0];
  EXPECT_TRUE(called("show toast"));
  EXPECT_EQ(spawned.size(), 1u) << "the card hides itself like any popup";
  EXPECT_TRUE(shell.notifications.empty());
  EXPECT_FALSE(saved());
}

// With desktop notifications on, the preview goes to the shell as a desktop notification. If that
// notification fails, the failure is logged and the command still replies null.
TEST_F(SettingsCommands, ToastTestWithDesktopNotificationsNeverTouchesThePopup) {
  db().os_toast = true;
  EXPECT_EQ(cmd_toast_test(app), "null");
  ASSERT_EQ(shell.notifications.size(), 1u);
  EXPECT_EQ(shell.notifications[0].first, "팔리모 · 알림 미리보기");
  EXPECT_EQ(shell.notifications[0].second, "이렇게 새 글을 알려드립니다");

  shell.notification_error = "no server";
  testing::capture_log_err();
  EXPECT_EQ(cmd_toast_test(app), "null");
  EXPECT_EQ(testing::captured_log_err(), "[알림] 미리보기 실패: no server\n");

  // Neither call creates the toast window, bumps popup_gen or spawns a task.
  EXPECT_FALSE(shell.windows.count(kToastWindow));
  EXPECT_EQ(app.watch.popup_gen.load(), 0u);
  EXPECT_TRUE(spawned.empty());
}

TEST_F(SettingsCommands, ToastCloseHidesThePopupWindowWhenThereIsOne) {
  // With no toast window yet, close makes no hide call.
  EXPECT_EQ(cmd_toast_close(app), "null");
  EXPECT_FALSE(called("hide toast"));
  testing::capture_log_out();
  // Creating the window logs a line, which the next call captures and drops.
  ensure_toast_window(app);
  testing::captured_log_out();
  EXPECT_EQ(cmd_toast_close(app), "null");
  EXPECT_TRUE(called("hide toast"));
}

TEST_F(SettingsCommands, DebugLogPrintsThePageLine) {
  testing::capture_log_out();
  // Each text becomes one log line after the "[front] " prefix, empty text included.
  EXPECT_EQ(cmd_debug_log(app, "render 12ms · 방"), "null");
  EXPECT_EQ(cmd_debug_log(app, ""), "null");
  EXPECT_EQ(testing::captured_log_out(), "[front] render 12ms · 방\n[front] \n");
}

// --- logout ----------------------------------------------------------------------------

TEST_F(SettingsCommands, LogoutDeletesCookiesClearsOnboardedAndReloadsTheActiveTab) {
  // Only the active tab's view gets the history call, and tab 1, opened first, is not active.
  db().onboarded = true;
  open_tab(1);
  open_tab(2);
  EXPECT_TRUE(naver_logout_task(app).ok());
  EXPECT_TRUE(called("clear_cookies"));
  EXPECT_FALSE(db().onboarded);
  EXPECT_TRUE(saved());
  EXPECT_TRUE(called("history content-2 2"));
  EXPECT_FALSE(called("history content-1 2"));
  // The state event comes before the feed event.
  EXPECT_EQ(events(), (Strings{"chrome tl://state", "chrome tl://feed"}));
}

TEST_F(SettingsCommands, LogoutWithNoTabOrAGoneTabViewReloadsNothing) {
  EXPECT_TRUE(naver_logout_task(app).ok());
  EXPECT_TRUE(called("clear_cookies"));
  EXPECT_TRUE(saved()) << "the flag is written even when it was already false";
  EXPECT_EQ(events(), (Strings{"chrome tl://state", "chrome tl://feed"}));

  // Tab 3's view is removed from the shell, so no history call goes to it, and the task still
  // succeeds.
  open_tab(3);
  shell.webviews.erase("content-3");
  shell.calls.clear();
  EXPECT_TRUE(naver_logout_task(app).ok());
  EXPECT_FALSE(called("history content-3 2"));
}

TEST_F(SettingsCommands, LogoutReportsACookieFailureAndGoesOn) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string line;
    bool clears;
  };
  // A shell error still counts as a clear_cookies call, but a missing chrome webview or main
  // window fails before that call. Each failure writes one error line, and the flag is still
  // cleared, saved and announced.
  const Case cases[] = {
      {"shell error", [this] { shell.cookie_error = "data manager gone"; },
       "[로그인] 쿠키 삭제 실패: data manager gone\n", true},
      {"no chrome", [this] { shell.webviews.erase("chrome"); },
       "[로그인] 쿠키 삭제 실패: 웹뷰를 찾을 수 없습니다\n", false},
      {"no main", [this] { shell.windows.erase("main"); },
       "[로그인] 쿠키 삭제 실패: 창을 찾을 수 없습니다\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The arrangements are not undone between cases.
    c.arrange();
    db().onboarded = true;
    shell.calls.clear();
    testing::capture_log_err();
    EXPECT_TRUE(naver_logout_task(app).ok());
    EXPECT_EQ(testing::captured_log_err(), c.line);
    EXPECT_EQ(called("clear_cookies"), c.clears);
    EXPECT_FALSE(db().onboarded);
    EXPECT_TRUE(saved());
    EXPECT_EQ(events(), (Strings{"chrome tl://state", "chrome tl://feed"}));
  }
}

TEST_F(SettingsCommands, LogoutOnAnEmptyStoreStillDeletesAndTells) {
  // With the Db reset, cookies are still cleared and both events sent, but nothing is saved and
  // nothing is logged.
  lock_store(app.store).db().reset();
  testing::capture_log_err();
  EXPECT_TRUE(naver_logout_task(app).ok());
  EXPECT_EQ(testing::captured_log_err(), "");
  EXPECT_TRUE(called("clear_cookies"));
  EXPECT_FALSE(saved());
  EXPECT_EQ(events(), (Strings{"chrome tl://state", "chrome tl://feed"}));
}

}  // namespace
}  // namespace pallimo
