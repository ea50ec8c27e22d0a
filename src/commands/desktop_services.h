// The desktop around the program: starting with the session (an XDG
// autostart entry), opening addresses in the default browser (xdg-open),
// and the Desktop Entry text that both the autostart entry and desktop
// shortcuts are written in.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/program_files.h"

namespace pallimo {

struct App;

// Replies whether the autostart entry exists afterwards; `on` writes
// (true) or deletes (false) it first.
std::string cmd_autostart(App& app, std::optional<bool> on);

// Hands an http(s) address to the default browser, not waiting for it.
std::string cmd_open_external(App& app, const std::string& url);

// $XDG_CONFIG_HOME/autostart/Pallimo.desktop (XDG_CONFIG_HOME defaulting to
// ~/.config); none without a usable HOME.
std::optional<std::filesystem::path> autostart_entry_path();

// "Icon=" and the program's icon file, ended by a line feed; empty when
// the icon isn't there to name.
std::string desktop_icon_line();

// An Exec= value that hands `argv` to the program exactly: each argument
// double-quoted with ", `, $ and \ escaped, the backslashes escaped once
// more for the string value, and % doubled so nothing reads as a field
// code. None when an argument holds a control character or invalid UTF-8,
// which a desktop entry can't carry.
std::optional<std::string> desktop_exec_value(const std::vector<std::string>& argv);

// Runs a program (looked up on PATH, no shell) and gives what it wrote to
// its standard output, or none when it can't start or ends with a failure.
std::optional<std::string> run_for_output(const std::vector<std::string>& argv);

// A desktop entry string value: \ doubled, control characters dropped
// (a key's value can't span lines).
std::string desktop_string_value(std::string_view text);

}  // namespace pallimo
