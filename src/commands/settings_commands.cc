/*
 * Implements the settings switches, the popup preview and close, the page's log line and the
 * logout task. A switch given a value writes it through change_db or its own setter and saves the
 * store, then replies with the value read back through the store's getter, so the reply is what
 * was stored. Replies are JSON text: true, false, null, a string or an array.
 */
#include "commands/settings_commands.h"

#include <utility>

#include "app/events.h"
#include "shell_logic/layout.h"
#include "shell_logic/tabs.h"
#include "state/app_state.h"
#include "store/records.h"
#include "store/store.h"
#include "util/log.h"
#include "watch/intake.h"
#include "watch/popup.h"

namespace pallimo {

namespace {

constexpr const char* kNullReply = "null";

// JSON booleans as text.
std::string flag_reply(bool value) { return value ? "true" : "false"; }

// Changes the loaded Db and raises the change flag, also when the value is
// the one already stored; an empty or poisoned store is left be.
template <class Change>
void change_db(App& app, Change change) {
  change_store(app.store, [&change](Db& db) {
    change(db);
    return true;
  });
}

}  // namespace

std::string cmd_feed_mute(App& app, std::optional<bool> on) {
  if (on) {
    change_db(app, [&](Db& db) { db.mute = *on; });
    save_store(app.store, app.app_folder());
  }
  return flag_reply(is_muted(app.store));
}

std::string cmd_os_toast(App& app, std::optional<bool> on) {
  if (on) {
    change_db(app, [&](Db& db) { db.os_toast = *on; });
    save_store(app.store, app.app_folder());
  }
  return flag_reply(os_toast_enabled(app.store));
}

std::string cmd_notif_size(App& app, const std::optional<std::string>& set) {
  if (set) {
    // Any value other than "large", an empty string included, is stored as "simple".
    const std::string size = *set == "large" ? "large" : "simple";
    change_db(app, [&](Db& db) { db.notif_size = size; });
    save_store(app.store, app.app_folder());
  }
  std::string out;
  append_json_string(out, current_notif_size(app.store));
  return out;
}

std::string cmd_login_state(App& app, std::optional<bool> done) {
  if (done) {
    // The onboarded flag goes through its own setter rather than change_db.
    set_onboarded(app.store, *done);
    save_store(app.store, app.app_folder());
  }
  return flag_reply(is_onboarded(app.store));
}

std::string cmd_channels(App& app, const std::optional<std::vector<std::string>>& set) {
  if (set) {
    change_db(app, [&](Db& db) { db.channels = *set; });
    save_store(app.store, app.app_folder());
    emit_feed(app);  // the channel choice changes which posts the home shows
  }
  JsonWriter w;
  w.begin_array();
  // JsonWriter writes each channel as an escaped JSON string.
  for (const std::string& channel : channel_list(app.store)) w.string(channel);
  return w.end_array().take();
}

std::string cmd_toast_test(App& app) {
  // The mute switch is deliberately not consulted: the user asked to see it.
  if (os_toast_enabled(app.store)) {
    // A failed desktop notification is only logged; no popup is shown in its place.
    if (auto shown =
            app.shell.show_notification("팔리모 · 알림 미리보기", "이렇게 새 글을 알려드립니다");
        !shown.ok())
      log_error(LogTag::Notice) << "미리보기 실패: " << shown.error().message();
  } else {
    show_popup(app, Notice{"팔리모", "미리보기", "이렇게 새 글을 알려드립니다",
                           "구독한 카페·블로그에 새 글이 올라오면 이 창이 뜹니다.", "", ""});
  }
  return kNullReply;
}

std::string cmd_toast_close(App& app) {
  post_hide_popup(app);
  return kNullReply;
}

std::string cmd_debug_log(App& app, const std::string& msg) {
  log_info(LogTag::Front) << msg;
  return kNullReply;
}

Result<void> naver_logout_task(App& app) {
  Result<void> cookies;
  // A missing window or web view is treated as a cookie failure, and the task goes on.
  if (!app.shell.has_window(kMainWindow)) {
    cookies = Error("창을 찾을 수 없습니다");
  } else if (!app.shell.has_webview(kChromeView)) {
    cookies = Error("웹뷰를 찾을 수 없습니다");
  } else {
    cookies = app.shell.clear_cookies();
  }
  if (!cookies.ok()) log_error(LogTag::Login) << "쿠키 삭제 실패: " << cookies.error().message();

  // Runs whether or not the cookies were deleted.
  set_onboarded(app.store, false);
  save_store(app.store, app.app_folder());

  if (auto tab = active_tab(app.state)) {
    // The active tab's own web view, named by its label, must still exist to be reloaded.
    if (app.shell.has_window(kMainWindow) && app.shell.has_webview(tab->label))
      step_tab_history(app, tab->id, HistoryStep::Reload);  // a failed reload is of no consequence
  }
  // Both are emitted after the reload was asked for.
  emit_state(app);
  emit_feed(app);
  return {};
}

}  // namespace pallimo
