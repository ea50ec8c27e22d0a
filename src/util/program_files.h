// The program's own files: the running program and the icon the build puts
// beside it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "util/error.h"

namespace pallimo {

// The running program file, from /proc/self/exe.
Result<std::filesystem::path> running_program_path();

// The program's icon as the build installs it beside the program file, in
// icons/: its PNG images that are there, smallest first (16 to 256 pixels),
// and its scalable picture when it is there.
std::vector<std::filesystem::path> program_icon_images();
std::optional<std::filesystem::path> program_icon_file();

}  // namespace pallimo
