// The main window: placement of "chrome" and the tab web views, the window's
// own events, its saved geometry and the monitor that holds it.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

#include "app/app.h"
#include "shell/labels.h"

namespace pallimo {

inline constexpr double kTopBarHeight = 52;
// Window "main" as it is made, and its size when no monitor is known.
inline constexpr double kMainWindowWidth = 1180;
inline constexpr double kMainWindowHeight = 770;
// The least it may be resized to, and the first sizing's lower bounds.
inline constexpr double kMainWindowMinWidth = 760;
inline constexpr double kMainWindowMinHeight = 520;
inline constexpr double kMobileColumnWidth = 520;
inline constexpr double kParkedX = -20000;
inline constexpr std::chrono::milliseconds kGeometryWriteDelay{300};

struct LogicalRect {
  double x = 0, y = 0, w = 0, h = 0;
};

void layout_webviews(App& app);
void on_main_window_event(App& app, WindowEvent& event);
// Writes window.json now (a close request).
void save_window_geometry(App& app);
// The same for a move or a resize, which come in bursts: the geometry is
// kept, and one write of the last one goes out kGeometryWriteDelay after
// the first, off the event loop. So what a kill loses is at most that old.
void stage_window_geometry(App& app);
std::optional<std::filesystem::path> window_json_path(App& app);
std::optional<LogicalRect> monitor_bounds(App& app);
void keep_on_monitor(App& app);

}  // namespace pallimo
