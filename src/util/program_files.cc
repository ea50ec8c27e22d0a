/*
 * Locates the running program through the /proc/self/exe link and looks for its icons in an icons
 * folder beside it. The PNG list keeps only the sizes whose files exist, in the ascending order of
 * kIconSizes. The SVG path is given only when it is a regular file. When the program path cannot
 * be read, the icon functions give empty results.
 */
#include "util/program_files.h"

#include <system_error>

namespace pallimo {

namespace {

constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// The folder the build puts the icon in, beside the program file.
std::optional<std::filesystem::path> icon_folder() {
  auto program = running_program_path();
  if (!program.ok()) return std::nullopt;
  return program->parent_path() / "icons";
}

bool is_file(const std::filesystem::path& path) {
  std::error_code failed;
  // The error_code overload makes a missing or unreadable path count as not a file instead of
  // throwing.
  return std::filesystem::is_regular_file(path, failed);
}

}  // namespace

Result<std::filesystem::path> running_program_path() {
  std::error_code failed;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", failed);
  // An empty link target without a system error gets its own message, so the Error always carries
  // text.
  if (failed || path.empty()) return Error(failed ? failed.message() : "빈 경로");
  return path;
}

std::vector<std::filesystem::path> program_icon_images() {
  std::vector<std::filesystem::path> images;
  const auto folder = icon_folder();
  if (!folder) return images;
  for (int size : kIconSizes) {
    auto image = *folder / ("pallimo-" + std::to_string(size) + ".png");
    if (is_file(image)) images.push_back(std::move(image));
  }
  return images;
}

std::optional<std::filesystem::path> program_icon_file() {
  const auto folder = icon_folder();
  if (!folder || !is_file(*folder / "pallimo.svg")) return std::nullopt;
  return *folder / "pallimo.svg";
}

}  // namespace pallimo
