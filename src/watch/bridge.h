// The command URLs of "watch": tl-cmd:// addresses are never loaded; their
// host and query are acted on instead.
#pragma once

#include <string>

#include "app/app.h"
#include "command_url/query.h"

namespace pallimo {

// True lets the navigation go on (it is no command URL).
bool handle_watch_command(App& app, const std::string& url, Sender sender);
// The navigation filter of "watch".
bool on_watch_navigation(App& app, const std::string& url);
// A report of our own scripts in "watch", sent through their channel: a
// command URL, read as the navigation filter reads one.
void on_watch_report(App& app, const std::string& message);

}  // namespace pallimo
