/*
 * Places the chrome and tab web views in logical units, reacts to the main window's events, and
 * saves its geometry to window.json. Resizes and moves stage a document that a delayed task
 * flushes, while a close request flushes at once and keeps the window alive. keep_on_monitor
 * clamps the window inside its current monitor's logical bounds.
 */
#include "shell_logic/layout.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "shell_logic/tray.h"
#include "store/records.h"
#include "util/atomic_file.h"

namespace pallimo {

void layout_webviews(App& app) {
  Shell& shell = app.shell;
  auto inner = shell.inner_size(kMainWindow);
  auto scale = shell.scale_factor(kMainWindow);
  // Without size or scale nothing is moved.
  if (!inner || !scale) return;
  const double W = std::max(inner->width / *scale, 1.0);
  const double H = std::max(inner->height / *scale, 1.0);

  const Overlay overlay = app.state.get_overlay();
  const std::vector<Tab> tabs = app.state.tab_list();
  // The chrome view covers everything while an overlay is open or there are no tabs.
  const bool ui_covers = overlay != Overlay::None || tabs.empty();

  if (shell.has_webview(kChromeView)) {
    shell.set_webview_position(kChromeView, 0, 0);
    shell.set_webview_size(kChromeView, W, ui_covers ? H : kTopBarHeight);
  }

  const uint32_t active = app.state.get_active();
  for (const Tab& tab : tabs) {
    if (!shell.has_webview(tab.label)) continue;
    // Hidden tabs are only moved off screen to kParkedX; their size is kept.
    if (ui_covers || tab.id != active) {
      shell.set_webview_position(tab.label, kParkedX, 0);
      continue;
    }
    const double width = tab.mode == TabMode::Pc ? W : std::min(W, kMobileColumnWidth);
    // A window with W=1180 and a mobile tab gives width 520 and x=(1180-520)/2=330. H=770 gives a
    // height of 770-52=718.
    const double x = std::max((W - width) / 2, 0.0);
    shell.set_webview_position(tab.label, x, kTopBarHeight);
    shell.set_webview_size(tab.label, width, std::max(H - kTopBarHeight, 1.0));
  }
}

void on_main_window_event(App& app, WindowEvent& event) {
  switch (event.kind) {
    case WindowEventKind::Resized:
      layout_webviews(app);
      stage_window_geometry(app);
      break;
    case WindowEventKind::Moved: stage_window_geometry(app); break;
    case WindowEventKind::CloseRequested:
      save_window_geometry(app);
      // The close is refused so the window object survives being put away.
      event.prevent_close = true;
      put_away_main_window(app);
      break;
    case WindowEventKind::Other: break;
  }
}

namespace {

// The window.json document for the window as it stands, or none when the
// window can't be asked, is minimised or has nowhere to be saved.
std::optional<std::pair<std::filesystem::path, std::string>> geometry_document(App& app) {
  Shell& shell = app.shell;
  auto pos = shell.outer_position(kMainWindow);
  if (!pos) return std::nullopt;
  auto inner = shell.inner_size(kMainWindow);
  if (!inner) return std::nullopt;
  auto scale = shell.scale_factor(kMainWindow);
  if (!scale || *scale <= 0) return std::nullopt;
  // A minimised window's position is not saved.
  if (shell.is_minimized(kMainWindow).value_or(false)) return std::nullopt;
  auto path = window_json_path(app);
  if (!path) return std::nullopt;
  WinState ws;
  // Stored in logical units: x=200 at scale 2 saves 100.
  ws.x = pos->x / *scale;
  ws.y = pos->y / *scale;
  ws.w = std::max(inner->width / *scale, 1.0);
  ws.h = std::max(inner->height / *scale, 1.0);
  return std::pair{*path, write_win_state(ws)};
}

}  // namespace

void save_window_geometry(App& app) {
  if (auto doc = geometry_document(app)) app.window_json.stage(doc->first, std::move(doc->second));
  // Also whatever a move before it left waiting.
  app.window_json.flush();
}

void stage_window_geometry(App& app) {
  auto doc = geometry_document(app);
  // A task is spawned only when stage gives true. Per the header, that is the first of a burst, so
  // later calls only replace what the pending flush writes.
  if (!doc || !app.window_json.stage(doc->first, std::move(doc->second))) return;
  // The task holds app by reference, so app must outlive kGeometryWriteDelay.
  app.spawn([&app] {
    app.clock.sleep_for(kGeometryWriteDelay);
    app.window_json.flush();
  });
}

std::optional<std::filesystem::path> window_json_path(App& app) {
  auto folder = app.app_folder();
  if (!folder) return std::nullopt;
  std::error_code ec;
  std::filesystem::create_directories(*folder, ec);
  // Fails when the folder could not be made or is something other than a directory.
  if (ec || !std::filesystem::is_directory(*folder, ec)) return std::nullopt;
  return *folder / "window.json";
}

std::optional<LogicalRect> monitor_bounds(App& app) {
  auto m = app.shell.current_monitor(kMainWindow);
  if (!m) return std::nullopt;
  const double s = m->scale_factor;
  // Rejects a non-positive scale before dividing by it.
  if (s <= 0) return std::nullopt;
  return LogicalRect{m->position.x / s, m->position.y / s, m->size.width / s, m->size.height / s};
}

void keep_on_monitor(App& app) {
  auto bounds = monitor_bounds(app);
  if (!bounds) return;
  Shell& shell = app.shell;
  auto inner = shell.inner_size(kMainWindow);
  if (!inner) return;
  auto scale = shell.scale_factor(kMainWindow);
  if (!scale || *scale <= 0) return;
  auto pos = shell.outer_position(kMainWindow);
  if (!pos) return;
  const double w = inner->width / *scale, h = inner->height / *scale;
  const double x = pos->x / *scale, y = pos->y / *scale;
  // The window keeps an 8-unit margin on the right and 48 at the bottom, and a window larger than
  // the monitor is pinned to its origin. On a 1920x1080 monitor at 0,0, a 1180x770 window at
  // (1500,-50) gives right_limit 732 and lower_limit 262, so it moves to (732,0).
  const double right_limit = bounds->x + std::max(bounds->w - w - 8, 0.0);
  const double lower_limit = bounds->y + std::max(bounds->h - h - 48, 0.0);
  const double nx = std::max(std::min(x, right_limit), bounds->x);
  const double ny = std::max(std::min(y, lower_limit), bounds->y);
  shell.set_position(kMainWindow, nx, ny);
}

}  // namespace pallimo
