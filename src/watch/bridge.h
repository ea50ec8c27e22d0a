// The navigation filter of "watch" and of the tab web views: tl-cmd://
// addresses are never loaded; their host and query are acted on instead.
#pragma once

#include <cstdint>
#include <string>

#include "app/app.h"
#include "watch/query.h"

namespace pallimo {

// tab_id is 0 for "watch". True lets the navigation go on.
bool handle_navigation(App& app, uint32_t tab_id, const std::string& url);
bool on_watch_navigation(App& app, const std::string& url);
// A report of our own scripts in "watch", sent through their channel: a
// command URL, read as the navigation filter reads one.
void on_watch_report(App& app, const std::string& message);

}  // namespace pallimo

namespace pallimo {

// The one filter of the platform, by web view: "watch" and the tabs
// "content-{id}" are filtered; our own pages are not.
bool route_navigation(App& app, const std::string& label, const std::string& url);

}  // namespace pallimo
