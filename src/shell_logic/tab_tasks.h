// The tab and navigation commands' work, run on the event loop after the
// command has replied (and the tray's, for a second launch's address); each
// gives an error text or nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/app.h"
#include "app/hop.h"

namespace pallimo {

std::string url_or_search(const std::string& text);
TaskResult activate_tab(App& app, uint32_t id);
TaskResult tab_new_task(App& app, const std::string& url);
TaskResult navigate_task(App& app, const std::string& url);
TaskResult tab_activate_task(App& app, uint32_t id);
TaskResult tab_close_task(App& app, uint32_t id);
TaskResult set_overlay_task(App& app, const std::string& kind);
TaskResult nav_task(App& app, HistoryStep step);
TaskResult toggle_desktop_task(App& app);
TaskResult front_ready_task(App& app);
// The address with the host rewritten for the other view mode, or none.
std::optional<std::string> rewrite_host_for_mode(const std::string& url, TabMode new_mode);

}  // namespace pallimo
