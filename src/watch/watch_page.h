// The page of the watcher's current step: the navigation that the step
// started, how far it got, and whose reports count while its script runs.
//
// A slow or failing page leaves the previous document (or the engine's
// error page) in "watch"; a scan of that files the wrong posts under the
// step's room, renames it, marks it seen. So a step's script runs only on
// the step's own document: the one its navigation brought, or the one that
// document moved on to by itself (a script, a refresh), once the engine has
// committed it with an HTTP status below 400. Pictures, frames and scripts
// still loading don't hold the scan back: it reads what is there. Only
// reports from that script count: they carry the one-time token filled
// into it, name the step's source, and arrive while the scan is open.
//
// Everything here runs on the event-loop thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/shell.h"
#include "state/watch_state.h"

namespace pallimo {

struct App;
struct FeedReport;

// Rows that one report may file at most, "new" and "mine" together: its
// newest ones.
inline constexpr uint32_t kMaxReportRows = 500;
// The longest text a script sends, in UTF-16 code units (its `enc` cut).
inline constexpr size_t kReportTextUnits = 200;
// The longest room or board name a script sends, in UTF-16 code units.
inline constexpr size_t kReportNameUnits = 39;

// A fresh one-time token: 128 random bits as hex.
std::string new_report_token();

// Starts the step's navigation in "watch", once the view has left the
// last step's page.
void begin_watch_page(App& app, const std::string& source, const std::string& url);
// Starts the step's navigation if it still waits for the blank page, which
// the engine should have loaded long before the step scrolls or scans.
void start_waiting_watch_page(App& app);
// Follows the load events of "watch".
void on_watch_load(App& app, const LoadEvent& event);
// Whether the view shows the step's document, so it may be scrolled or
// scanned.
bool watch_page_ready(const App& app);
// Ends the step's page: its scan closes and the view leaves the page for a
// blank one, so that the page's scripts, timers and drawing stop until the
// next step loads its own. The session and its cookies stay. Once left, a
// step's page is not left again.
void leave_watch_page(App& app);
// Opens the scan for the step's script with its token, or, when the page
// is not the step's loaded document, prints why and opens nothing.
bool open_watch_scan(App& app, const std::string& source, const std::string& token);
// Closes the scan (its reports no longer count) and files the rows it kept.
void close_watch_scan(App& app);

// Whether a feed report from "watch" counts: the open scan's token, the
// step's own source. Long texts are cut to what the scripts send. Closes
// the scan after the source's "done".
bool admit_watch_report(App& app, FeedReport& report);
// Keeps an admitted post of the open scan until the scan closes: then the
// newest kMaxReportRows of them are filed, oldest first, unless the step
// failed.
void keep_scan_row(App& app, FeedReport row);
// Files the rows the open scan kept so far.
void file_scan_rows(App& app);

}  // namespace pallimo
