// Where the per-user files live on this desktop.
#pragma once

#include <filesystem>
#include <optional>

namespace pallimo {

// $XDG_DATA_HOME (else ~/.local/share) joined with the application identifier.
std::optional<std::filesystem::path> user_app_folder();

}  // namespace pallimo
