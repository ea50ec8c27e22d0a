#include "util/paths.h"

#include <cstdlib>

#include "config/config.h"

namespace pallimo {

std::optional<std::filesystem::path> user_app_folder() {
  // The XDG rules ignore a relative XDG_DATA_HOME.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
    return std::filesystem::path(xdg) / config::kIdentifier;
  if (const char* home = std::getenv("HOME"); home && home[0] == '/')
    return std::filesystem::path(home) / ".local" / "share" / config::kIdentifier;
  return std::nullopt;
}

}  // namespace pallimo
