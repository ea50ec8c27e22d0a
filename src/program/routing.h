// Where the platform's navigations and our scripts' reports go, by web view:
// "watch" to the watcher, the tabs to their own handling, and our own pages
// nowhere but our own origin.
#pragma once

#include <cstdint>
#include <string>

#include "app/app.h"

namespace pallimo {

// tab_id is 0 for "watch". True lets the navigation go on.
bool handle_navigation(App& app, uint32_t tab_id, const std::string& url);
// The one navigation filter of the platform.
bool route_navigation(App& app, const std::string& label, const std::string& url);
// What our own scripts send through their channel, by web view.
void route_report(App& app, const std::string& label, const std::string& message);

}  // namespace pallimo
