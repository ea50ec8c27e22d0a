// Where the per-user files live on this desktop.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace pallimo {

// $HOME, when it is an absolute path.
std::optional<std::filesystem::path> home_folder();
// An XDG base folder: the variable when it is absolute (the XDG rules ignore
// a relative one), else the folder under home.
std::optional<std::filesystem::path> xdg_base_folder(const char* variable,
                                                     std::string_view under_home);

// $XDG_DATA_HOME (else ~/.local/share) joined with the application identifier.
std::optional<std::filesystem::path> user_app_folder();

// The user's folder of one kind ("DOWNLOAD", "DESKTOP") as user-dirs.dirs
// sets it ($XDG_CONFIG_HOME, else ~/.config); none when it sets none, or
// sets the home folder itself (that is how "not set" is written there).
std::optional<std::filesystem::path> xdg_user_dir(std::string_view kind);
// The same read from the file's text, with `home` for $HOME.
std::optional<std::filesystem::path> xdg_user_dir_in(std::string_view dirs_file,
                                                     std::string_view kind,
                                                     const std::filesystem::path& home);

}  // namespace pallimo
