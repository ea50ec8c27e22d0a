// A fresh folder under the system's temporary folder, removed when the test ends.
#pragma once

#include <filesystem>
#include <vector>

namespace pallimo::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The names in a folder, sorted.
std::vector<std::filesystem::path> entry_names(const std::filesystem::path& folder);

}  // namespace pallimo::testing
