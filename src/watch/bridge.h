// The navigation filter of "watch" and of the tab web views: tl-cmd://
// addresses are never loaded; their host and query are acted on instead.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/app.h"
#include "watch/query.h"

namespace pallimo {

// Who sent a command URL: the page, by navigating to it (from any frame),
// or our own script, through its channel.
enum class Sender { Page, OwnScript };

// A "log" line is cut to this many bytes.
inline constexpr size_t LONGEST_LOG_LINE = 500;

// tab_id is 0 for "watch". True lets the navigation go on.
bool handle_command_url(App& app, uint32_t tab_id, const std::string& url, Sender sender);
// A navigation of a page to a command URL.
bool handle_navigation(App& app, uint32_t tab_id, const std::string& url);
bool on_watch_navigation(App& app, const std::string& url);
// A report of our own scripts in "watch", sent through their channel: a
// command URL, read as the navigation filter reads one.
void on_watch_report(App& app, const std::string& message);
// A report of our page-meta script in a tab (title, icon, history keys).
void on_tab_report(App& app, uint32_t tab_id, const std::string& message);
// The text of a "log" report as printed: one line, cut, with line breaks
// and control characters escaped.
std::string log_line(std::string_view text);

}  // namespace pallimo

namespace pallimo {

// The one filter of the platform, by web view: "watch" and the tabs
// "content-{id}" are filtered; our own pages are not.
bool route_navigation(App& app, const std::string& label, const std::string& url);

}  // namespace pallimo
