// A desktop launcher for the active tab: a {name}.desktop file in the
// user's desktop folder that starts the program with --site and the tab's
// address.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.h"

namespace pallimo {

struct App;

// The path of the launcher written.
Result<std::string> cmd_create_shortcut(App& app);

// The launcher's name for a tab: its community's name, else the title up
// to the first separator, cleaned for use as a file name.
std::string shortcut_name(const std::string& url, const std::string& title);

// Each of \ / : * ? " < > | and every control character becomes a blank.
std::string sanitize_file_name(std::string_view text);

// Without "." at the start and the end.
std::string trim_dots(std::string_view text);

// `xdg-user-dir DESKTOP` when it answers an absolute path, else
// $HOME/Desktop; none when it isn't an existing folder with a UTF-8 path.
std::optional<std::filesystem::path> desktop_folder();

}  // namespace pallimo
