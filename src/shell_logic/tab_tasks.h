// The tab and navigation commands' work, run on the event loop after the
// command has replied (and the tray's, for a second launch's address); each
// gives whether it failed, and why.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/app.h"
#include "util/error.h"

namespace pallimo {

std::string url_or_search(const std::string& text);
Result<void> activate_tab(App& app, uint32_t id);
Result<void> tab_new_task(App& app, const std::string& url);
Result<void> navigate_task(App& app, const std::string& url);
Result<void> tab_activate_task(App& app, uint32_t id);
Result<void> tab_close_task(App& app, uint32_t id);
Result<void> set_overlay_task(App& app, const std::string& kind);
Result<void> nav_task(App& app, HistoryStep step);
Result<void> toggle_desktop_task(App& app);
Result<void> front_ready_task(App& app);
// The address with the host rewritten for the other view mode, or none.
std::optional<std::string> rewrite_host_for_mode(const std::string& url, TabMode new_mode);

}  // namespace pallimo
