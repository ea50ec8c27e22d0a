/*
 * Exercises the new-post notice against a fake shell. When muted, notify_new_post does nothing.
 * With os_toast set, it hands the post to a desktop notification, falling back to the program's
 * own card if that fails. Otherwise it creates, places, fills and shows the toast window, passing
 * the post as a JSON payload to a page script. note_further_post bumps the extra count of the card
 * that shows, and each notice or bump starts a hide timer; the fixture collects those timers so
 * tests can fire them in the order they choose.
 */
#include "watch/popup.h"

#include <gtest/gtest.h>

#include <sstream>

#include "store/store.h"
#include "support/app_fixture.h"
#include "support/log_capture.h"

namespace pallimo {
namespace {

using testing::FakeShell;

// Sets up one 1920x1080 monitor with a 1040-tall work area, which is the basis of the placement
// numbers below. timers names the fixture's spawned list: the callbacks that would each have run
// on a thread of their own, kept in the order they were started.
struct PopupFixture : testing::AppFixture {
  // Each card hides itself on a thread of its own: the timers, in order.
  std::vector<std::function<void()>>& timers = spawned;

  void SetUp() override {
    AppFixture::SetUp();
    Monitor m = FakeShell::monitor(0, 0, 1920, 1080);
    m.work_size = {1920, 1040};
    shell.monitors = {m};
  }
  // Captures both log streams around a single call, so out and err hold just that notice's lines.
  void notify(const std::string& title = "제목") {
    testing::capture_log_out();
    testing::capture_log_err();
    notify_new_post(app, "카페", "게시판", title, "본문", "https://i/1.png", "https://p/1");
    out = testing::captured_log_out();
    err = testing::captured_log_err();
  }
  const testing::FakeWindow& toast() { return shell.windows.at(kToastWindow); }
  std::string out, err;
};

// With mute on, os_toast makes no difference: there is no card, no desktop notice and not even a
// log line.
TEST_F(PopupFixture, MutedShowsNothingEitherWay) {
  db().mute = true;
  for (bool os : {false, true}) {
    db().os_toast = os;
    notify();
    EXPECT_FALSE(shell.has_window(kToastWindow));
    EXPECT_TRUE(shell.notifications.empty());
    EXPECT_EQ(out + err, "");
  }
}

// The desktop notice's heading joins room and kind with " · ", and its text is the post title.
// Once the shell reports a failure, the failure is logged and the same post goes to the card
// instead.
TEST_F(PopupFixture, DesktopNotificationInsteadOfThePopup) {
  db().os_toast = true;
  notify();
  ASSERT_EQ(shell.notifications.size(), 1u);
  EXPECT_EQ(shell.notifications[0].first, "카페 · 게시판");
  EXPECT_EQ(shell.notifications[0].second, "제목");
  EXPECT_FALSE(shell.has_window(kToastWindow));
  shell.notification_error = "no server";
  notify();
  EXPECT_EQ(err, "[알림] 윈도우 알림 실패: no server\n");
  ASSERT_TRUE(shell.has_window(kToastWindow)) << "the program's own card shows it instead";
  EXPECT_TRUE(toast().visible);
  EXPECT_NE(shell.webviews.at(kToastWindow).evals.back().find("\"title\":\"제목\""),
            std::string::npos);
}

TEST_F(PopupFixture, PopupIsPlacedFilledAndShownWithoutFocus) {
  notify();
  EXPECT_EQ(out, "[알림창] 준비됨\n");
  const auto& w = toast();
  EXPECT_EQ(w.spec.title, "새 글");
  // The card is borderless, stays on top, is fixed in size and is not focusable, so appearing does
  // not take the keyboard focus.
  EXPECT_FALSE(w.spec.decorations);
  EXPECT_TRUE(w.spec.always_on_top);
  EXPECT_FALSE(w.spec.focus);
  EXPECT_FALSE(w.spec.resizable);
  EXPECT_TRUE(w.visible);
  // The card is 344 by 118 and kept 16 from the work area's edge: x = 1920 - 344 - 16 = 1560, y =
  // 1040 - 118 - 16 = 906.
  EXPECT_EQ(w.position.x, 1560);
  EXPECT_EQ(w.position.y, 906);
  EXPECT_EQ(shell.webviews.at(kToastWindow).spec.app_page, "toast.html");
  // The call is guarded with window.__toast &&, so a page whose handler isn't there yet gets no
  // script error. A notice with no further posts carries extra 0.
  EXPECT_EQ(
      shell.webviews.at(kToastWindow).evals.back(),
      "window.__toast && window.__toast({\"room\":\"카페\",\"kind\":\"게시판\",\"title\":\"제목\","
      "\"body\":\"본문\",\"img\":\"https://i/1.png\",\"url\":\"https://p/1\",\"extra\":0,"
      "\"size\":\"simple\"});");
}

TEST_F(PopupFixture, Placement) {
  struct Case {
    Monitor monitor;
    std::string size;
    double x, y, w, h;
  } cases[] = {
      {[] {
         Monitor m = FakeShell::monitor(0, 0, 1920, 1080);
         m.work_size = {1920, 1040};
         return m;
       }(),
       "", 1560, 906, 344, 118},
      {[] {
         // Positions are in logical units: the work area is divided by the 1.5 scale, so x =
         // 1920/1.5 - 344 - 16 = 920. The size "Large" with a capital still gives the simple card.
         Monitor m = FakeShell::monitor(0, 0, 1920, 1080, 1.5);
         m.work_size = {1920, 1040};
         return m;
       }(),
       "Large", 920, 1040 / 1.5 - 118 - 16, 344, 118},
      {[] {
         // With a zero work size, the expected y of 898 equals 1080 - 48 - 118 - 16: the full
         // monitor height less a 48-pixel band, where the full height alone would give 946.
         Monitor m = FakeShell::monitor(0, 0, 1920, 1080);
         m.work_size = {0, 0};
         return m;
       }(),
       "", 1560, 898, 344, 118},
      {[] {
         // The large card is 372 by 300, giving x = 1532 and y = 724 with the same margin of 16.
         Monitor m = FakeShell::monitor(0, 0, 1920, 1080);
         m.work_size = {1920, 1040};
         return m;
       }(),
       "large", 1920 - 372 - 16, 1040 - 300 - 16, 372, 300},
  };
  for (const Case& c : cases) {
    shell.monitors = {c.monitor};
    db().notif_size = c.size;
    // The calls are cleared so the searches below see only this notice's calls, not those of
    // earlier rows.
    shell.calls.clear();
    notify();
    // The expected strings use the stream's default six significant digits, so the scaled y of
    // 559.333... is written as 559.333.
    std::ostringstream want_pos, want_size;
    want_pos << "set_position toast " << c.x << " " << c.y;
    want_size << "set_inner_size toast " << c.w << " " << c.h;
    EXPECT_NE(std::find(shell.calls.begin(), shell.calls.end(), want_pos.str()), shell.calls.end())
        << want_pos.str();
    EXPECT_NE(std::find(shell.calls.begin(), shell.calls.end(), want_size.str()), shell.calls.end())
        << want_size.str();
    const std::string& payload = shell.webviews.at(kToastWindow).evals.back();
    EXPECT_NE(payload.find(c.size == "large" ? "\"size\":\"large\"" : "\"size\":\"simple\""),
              std::string::npos);
  }
}

TEST_F(PopupFixture, OnlyTheLatestTimerHidesAndClearsTheExtraCount) {
  notify("one");
  notify("two");
  note_further_post(app);
  note_further_post(app);
  EXPECT_NE(shell.webviews.at(kToastWindow).evals.back().find("\"extra\":2"), std::string::npos);
  // Two notices and two bumps start four timers. Only the fourth, the latest, hides the card and
  // clears popup_extra; the three older ones leave both as they are.
  ASSERT_EQ(timers.size(), 4u);
  timers[0]();
  timers[1]();
  timers[2]();
  EXPECT_TRUE(toast().visible) << "older timers do nothing";
  EXPECT_EQ(app.watch.popup_extra.load(), 2u);
  timers[3]();
  EXPECT_FALSE(toast().visible);
  EXPECT_EQ(app.watch.popup_extra.load(), 0u);
  // The fake clock adds up the time waited by the four timers that ran: 28 seconds in all.
  EXPECT_EQ(clock.total(), std::chrono::seconds(28));
  // Because the count was cleared, a fresh notice starts again at extra 0.
  notify("four");
  EXPECT_NE(shell.webviews.at(kToastWindow).evals.back().find("\"extra\":0"), std::string::npos);
}

// Further posts of a report come in while the card of its third post shows.
TEST_F(PopupFixture, FurtherPostsUpdateTheCardThatShows) {
  struct Case {
    int posts;
    const char* extra;
  } cases[] = {{3, "\"extra\":0"}, {4, "\"extra\":1"}, {6, "\"extra\":3"}};
  for (const Case& c : cases) {
    // The fixture lives across rows, so the count and the timer list are reset by hand before each
    // row.
    app.watch.popup_extra = 0;
    timers.clear();
    // Posts 1 to 3 each open a card showing that post; later posts only bump the count. So extra
    // is posts - 3: for example, 6 posts give 3.
    for (int i = 1; i <= c.posts; ++i) {
      if (i <= 3)
        notify("post" + std::to_string(i));
      else
        note_further_post(app);
    }
    const std::string& card = shell.webviews.at(kToastWindow).evals.back();
    EXPECT_NE(card.find("\"title\":\"post3\""), std::string::npos) << c.posts << ": " << card;
    EXPECT_NE(card.find(c.extra), std::string::npos) << c.posts << ": " << card;
    EXPECT_NE(card.find("\"size\":\"simple\""), std::string::npos);
    EXPECT_TRUE(toast().visible);
    // The card's time starts again with each change: only the last timer hides it.
    ASSERT_EQ(timers.size(), static_cast<size_t>(c.posts));
    // Every timer but the last is fired here, and none of them may hide the card.
    for (size_t i = 0; i + 1 < timers.size(); ++i) timers[i]();
    EXPECT_TRUE(toast().visible) << c.posts;
    timers.back()();
    EXPECT_FALSE(toast().visible) << c.posts;
    EXPECT_EQ(app.watch.popup_extra.load(), 0u);
  }
}

// The count belongs to the card that shows: with none showing it is
// dropped, and a new card never claims what was counted for another.
TEST_F(PopupFixture, ACountBelongsToTheCardThatShows) {
  // Never a card: desktop notifications chosen.
  db().os_toast = true;
  notify("desktop");
  // A desktop notice opens no card, and counting further posts while no card shows must not open
  // one either.
  for (int i = 0; i < 5; ++i) note_further_post(app);
  EXPECT_FALSE(shell.has_window(kToastWindow));
  db().os_toast = false;
  // A card closed by its button.
  notify("one");
  // After the card is closed by its button, a further post does not bring it back.
  hide_popup(app);
  note_further_post(app);
  EXPECT_FALSE(toast().visible);
  // Muted while a card shows: the card isn't raised again.
  notify("two");
  db().mute = true;
  // Remembers how many scripts the card has received, to show that the muted posts sent none.
  const size_t evals = shell.webviews.at(kToastWindow).evals.size();
  for (int i = 0; i < 15; ++i) note_further_post(app);
  EXPECT_EQ(shell.webviews.at(kToastWindow).evals.size(), evals);
  db().mute = false;
  // Posts counted while muted are not kept either.
  EXPECT_EQ(app.watch.popup_extra.load(), 0u);
  // A card that shows with a count of its own, then another card.
  note_further_post(app);
  // Once unmuted, a further post counts for the card that is still showing.
  EXPECT_NE(shell.webviews.at(kToastWindow).evals.back().find("\"extra\":1"), std::string::npos);
  hide_popup(app);
  // After that card is hidden, the new card begins at 0 rather than inheriting the 1.
  notify("three");
  EXPECT_NE(shell.webviews.at(kToastWindow).evals.back().find("\"extra\":0"), std::string::npos)
      << "nothing counted for another card";
}

TEST_F(PopupFixture, PayloadEscapesPostTexts) {
  // Fields go in room, kind, title, body, img, url order. Quote and newline are escaped while
  // "</script>" passes through unchanged; 7 is the extra count and true picks the large size.
  EXPECT_EQ(popup_payload({"r\"", "k", "t\n</script>", "", "", "u"}, 7, true),
            "{\"room\":\"r\\\"\",\"kind\":\"k\",\"title\":\"t\\n</script>\",\"body\":\"\","
            "\"img\":\"\",\"url\":\"u\",\"extra\":7,\"size\":\"large\"}");
}

TEST_F(PopupFixture, WindowThatCantBeMadeLosesTheNotice) {
  // A refused window is logged, and this notice is dropped with no card.
  shell.fail_create_window = true;
  notify();
  EXPECT_EQ(err, "[알림창] 생성 실패: the window system refused it\n");
  shell.fail_create_window = false;
  // With creation working again, the next notice makes the window.
  notify();
  EXPECT_TRUE(toast().visible) << "the next notice tries again";
}

}  // namespace
}  // namespace pallimo
