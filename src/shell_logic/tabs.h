// Site tabs: their web views, user agents, new-window requests, and the
// page-load handler that keeps each tab's address and notices a login.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/app.h"
#include "command_url/query.h"
#include "shell/labels.h"
#include "util/error.h"

namespace pallimo {

inline constexpr const char* kDesktopUa =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/126.0.0.0 Safari/537.36";
inline constexpr const char* kMobileUa =
    "Mozilla/5.0 (Linux; Android 14; SM-S928N) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/126.0.0.0 Mobile Safari/537.36";

// The new tab's id, or an error text.
Result<uint32_t> create_tab(App& app, const std::string& text, TabMode mode);
void close_tab(App& app, uint32_t id);
std::optional<std::string> user_agent_for(TabMode mode, const std::string& text);
std::string host_or_url(const std::string& text);
std::string page_meta_script();
// A page's request for a new window becomes a tab: at most one per user
// input, none without one.
void on_tab_new_window(App& app, uint32_t source_tab, const NewWindowRequest& request);
void new_window_tab_task(App& app, const std::string& url, TabMode mode);
void on_tab_page_load(App& app, uint32_t tab_id);
// Every stage of a tab's loads: its address follows the page from the
// commit on, and a load that fails leaves the tab on the address it tried.
void on_tab_load(App& app, uint32_t tab_id, const LoadEvent& event);
// A history step in a tab; the reload of a page that failed loads its
// address again. False only when there is no such view.
bool step_tab_history(App& app, uint32_t tab_id, HistoryStep step);
// A reload that the engine can't do: after a failed load it would reload
// its error page and ask the server nothing, and while the tab's first
// load still runs it has no page to reload and would drop that load. The
// address to navigate to instead: the one the tab holds.
std::optional<std::string> address_to_load_again(const Tab& tab);
void login_autodetect(App& app, uint32_t tab_id, const std::string& text);

// The command URLs of a tab: its page-meta script's title, icon and history
// keys, and its log lines. True lets the navigation go on (it is no
// command URL).
bool handle_tab_command(App& app, uint32_t tab_id, const std::string& url, Sender sender);
// Every navigation of a tab's frames, asked before it starts: none goes to
// our own pages, and command URLs are handled. True lets it go on.
bool filter_tab_navigation(App& app, uint32_t tab_id, const std::string& url);
// A report of our page-meta script, sent through its channel.
void on_tab_report(App& app, uint32_t tab_id, const std::string& message);

}  // namespace pallimo
