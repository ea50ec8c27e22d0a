// The tray icon and the hand-over from a second launch.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "util/error.h"

namespace pallimo {

// A blue speech bubble with a white check mark, 32 × 32 RGBA.
std::vector<uint8_t> tray_icon_image();

Result<void> build_tray(App& app);
void on_tray_icon_event(App& app, TrayEvent event);
void on_tray_menu_event(App& app, const std::string& id);
void show_main_window(App& app);
// Takes the main window out of the way on a close: hidden where a tray
// shows the icon, to be brought back from there; minimised where none
// does, so that the window list still holds it.
void put_away_main_window(App& app);
void quit_later(App& app);
void on_second_instance(App& app, const std::vector<std::string>& args, const std::string& cwd);

// The start address after the first "--site", when it is a web address.
std::optional<std::string> site_arg(const std::vector<std::string>& args);

}  // namespace pallimo
