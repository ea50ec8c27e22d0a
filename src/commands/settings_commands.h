// The switches of the settings view and the channel screen, the popup
// preview and close, the page's log line and the logout task.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "util/error.h"

namespace pallimo {

// Each switch stores a given value first, then replies with the stored one.
std::string cmd_feed_mute(App& app, std::optional<bool> on);
std::string cmd_os_toast(App& app, std::optional<bool> on);
std::string cmd_notif_size(App& app, const std::optional<std::string>& set);
std::string cmd_login_state(App& app, std::optional<bool> done);
std::string cmd_channels(App& app, const std::optional<std::vector<std::string>>& set);

// Shows what a new post would raise: a desktop notification or the popup.
std::string cmd_toast_test(App& app);
std::string cmd_toast_close(App& app);
// Prints "[front] {msg}" on the standard output stream.
std::string cmd_debug_log(App& app, const std::string& msg);

// Runs on the event loop after `naver_logout` replied: deletes every cookie,
// clears the onboarded flag and reloads the active tab. Reports its own
// failures and never stops early, so it gives no error.
Result<void> naver_logout_task(App& app);

}  // namespace pallimo
