/*
 * Finds this user's folders from the environment and from the user-dirs.dirs file. HOME counts
 * only when it is absolute. Each XDG base folder comes from its variable when that is absolute,
 * else from a folder under home. The application folder sits under the data base folder. A user
 * folder of one kind is read from user-dirs.dirs in the config base folder; parsing is split from
 * file reading so xdg_user_dir_in can be given the text directly.
 */
#include "util/paths.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "config/config.h"

namespace pallimo {

std::optional<std::filesystem::path> home_folder() {
  const char* home = std::getenv("HOME");
  // A relative or unset HOME gives none, so every folder built on it is absolute.
  if (!home || home[0] != '/') return std::nullopt;
  return std::filesystem::path(home);
}

std::optional<std::filesystem::path> xdg_base_folder(const char* variable,
                                                     std::string_view under_home) {
  // Only an absolute value is taken; with XDG_DATA_HOME unset and HOME=/home/u, this gives
  // /home/u/.local/share.
  if (const char* xdg = std::getenv(variable); xdg && xdg[0] == '/')
    return std::filesystem::path(xdg);
  if (auto home = home_folder()) return *home / under_home;
  return std::nullopt;
}

std::optional<std::filesystem::path> user_app_folder() {
  if (auto data = xdg_base_folder("XDG_DATA_HOME", ".local/share"))
    return *data / config::kIdentifier;
  return std::nullopt;
}

std::optional<std::filesystem::path> xdg_user_dir_in(std::string_view dirs_file,
                                                     std::string_view kind,
                                                     const std::filesystem::path& home) {
  // Lines of the form XDG_DOWNLOAD_DIR="$HOME/Downloads" or "/abs/path".
  const std::string key = "XDG_" + std::string(kind) + "_DIR=\"";
  std::optional<std::filesystem::path> found;
  std::istringstream lines{std::string(dirs_file)};
  for (std::string line; std::getline(lines, line);) {
    // The size check asks for at least one byte after the opening quote, so a line that is only
    // the key and its quote is skipped rather than read as an empty value.
    if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"') continue;
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    // $HOME counts only when followed by '/' or the end, so "$HOMEX" is not expanded. A later
    // matching line replaces an earlier one, and an unusable later line clears it.
    if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/'))
      found = home.string() + value.substr(5);
    else if (value.rfind("/", 0) == 0)
      found = value;
    else
      found.reset();  // neither form: the file's rule ignores it
  }
  if (!found) return std::nullopt;
  const auto same = found->lexically_normal().string();
  std::string home_text = home.lexically_normal().string();
  // Both sides are compared in lexically normal form, so "$HOME" and "$HOME/" both mean not set.
  if (same == home_text || same == home_text + "/") return std::nullopt;
  return found->lexically_normal();
}

std::optional<std::filesystem::path> xdg_user_dir(std::string_view kind) {
  const auto home = home_folder();
  const auto config = xdg_base_folder("XDG_CONFIG_HOME", ".config");
  if (!home || !config) return std::nullopt;
  std::ifstream in(*config / "user-dirs.dirs");
  // A missing or unreadable file gives none, not an error.
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return xdg_user_dir_in(text.str(), kind, *home);
}

}  // namespace pallimo
