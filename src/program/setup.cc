#include "program/setup.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "commands/desktop_services.h"
#include "commands/dispatcher.h"
#include "config/config.h"
#include "program/routing.h"
#include "shell_logic/downloads.h"
#include "shell_logic/layout.h"
#include "shell_logic/tabs.h"
#include "shell_logic/tray.h"
#include "store/records.h"
#include "store/store.h"
#include "util/atomic_file.h"
#include "util/log.h"
#include "util/text.h"
#include "watch/watch_loop.h"
#include "watch/watch_page.h"

namespace pallimo {

namespace {

void first_sizing(App& app) {
  Shell& shell = app.shell;
  auto bounds = monitor_bounds(app);
  if (!bounds) {
    shell.set_inner_size(kMainWindow, kMainWindowWidth, kMainWindowHeight);
    return;
  }
  const double w = std::min(std::max(bounds->w - 48, kMainWindowMinWidth), kMainWindowWidth);
  const double h = std::min(std::max(bounds->h - 72, kMainWindowMinHeight), kMainWindowHeight);
  shell.set_inner_size(kMainWindow, w, h);
  shell.set_position(kMainWindow, bounds->x + (bounds->w - w) / 2, bounds->y + (bounds->h - h) / 2);
}

bool saved_window_matches(const WinState& ws, const Monitor& m) {
  const double s = m.scale_factor;
  const double mx = m.position.x / s, my = m.position.y / s;
  const double mw = m.size.width / s, mh = m.size.height / s;
  return ws.x + std::max(ws.w, 200.0) > mx + 80 && ws.x < mx + mw - 80 && ws.y + 30 < my + mh &&
         ws.y + std::max(ws.h, 200.0) > my + 30;
}

// The platform speaks 32-bit pixels: a saved value beyond them (or not
// finite) is no window that fits anywhere, and must never reach a cast.
bool within_int_range(double value) {
  return value >= std::numeric_limits<int32_t>::min() &&
         value <= std::numeric_limits<int32_t>::max();
}

void restore_saved_position(App& app) {
  auto path = window_json_path(app);
  if (!path) return;
  auto bytes = read_whole_file(*path);
  if (!bytes) return;
  auto ws = read_win_state(*bytes);
  if (!ws || !within_int_range(ws->x) || !within_int_range(ws->y) || !within_int_range(ws->w) ||
      !within_int_range(ws->h))
    return;
  auto monitors = app.shell.available_monitors();
  if (!monitors) return;
  for (const Monitor& m : *monitors) {
    if (m.scale_factor <= 0) continue;
    if (!saved_window_matches(*ws, m)) continue;
    app.shell.set_position(kMainWindow, ws->x, ws->y);
    keep_on_monitor(app);
    return;
  }
}

}  // namespace

Result<void> setup(App& app) {
  Shell& shell = app.shell;
  load_store(app.store, app.app_folder());
  // Filters every navigation of "watch" and of the tabs before it starts.
  shell.set_navigation_filter([&app](const std::string& label, const std::string& url) {
    return route_navigation(app, label, url);
  });
  shell.set_invoke_handler([&app](Invoke& call) { return invoke_handler(app, call); });
  shell.set_report_handler([&app](const std::string& label, const std::string& message) {
    route_report(app, label, message);
  });
  shell.set_download_handler([&app](const std::string& label, const DownloadEvent& event) {
    return on_download(app, label, event);
  });
  shell.set_load_handler([&app](const std::string& label, const LoadEvent& event) {
    if (label == kWatchView)
      on_watch_load(app, event);
    else if (uint32_t id = tab_id_of_label(label))
      on_tab_load(app, id, event);
  });
  // Every other view's request for a new window is refused.
  shell.set_new_window_handler([&app](const std::string& label, const NewWindowRequest& request) {
    if (uint32_t id = tab_id_of_label(label)) on_tab_new_window(app, id, request);
  });

  // Before the first window, so that every window of ours carries it.
  shell.set_app_icon(program_icon_images());

  WindowSpec main;
  main.label = kMainWindow;
  main.title = config::kProductName;
  main.width = kMainWindowWidth;
  main.height = kMainWindowHeight;
  main.min_width = kMainWindowMinWidth;
  main.min_height = kMainWindowMinHeight;
  // Shown once it has its size and place: shown at once, it would come up
  // at the screen's corner and jump there.
  main.visible = false;
  if (auto made = shell.create_window(main); !made.ok()) return made;

  WebViewSpec chrome;
  chrome.label = kChromeView;
  chrome.app_page = "index.html";
  chrome.x = 0;
  chrome.y = 0;
  chrome.width = kMainWindowWidth;
  chrome.height = kTopBarHeight;
  // Drawn on the CPU: without a GPU the engine's compositor runs on
  // software GL, which costs a page this plain far more memory and CPU
  // than it saves.
  chrome.hardware_acceleration = false;
  if (auto made = shell.add_webview(kMainWindow, chrome); !made.ok()) return made;

  if (auto address = site_arg(shell.process_args())) {
    log_info(LogTag::Start) << "바로가기 예약 " << *address;
    app.state.set_pending_url(*address);
  }
  app.state.set_overlay(Overlay::Feed);

  first_sizing(app);
  restore_saved_position(app);
  layout_webviews(app);
  shell.show_window(kMainWindow);

  if (auto tray = build_tray(app); !tray.ok())
    return Error("the tray could not be made: " + tray.error().message());

  app.spawn([&app] { watcher_start_thread(app); });

  shell.on_window_event(kMainWindow, [&app](WindowEvent& e) { on_main_window_event(app, e); });
  return {};
}

}  // namespace pallimo
