// The core's folders stand in layers: each includes only folders before it
// (and the Shell port), so no change in a lower layer can need a higher one
// and no two folders need each other. The toolkit's own headers are kept out
// by the build itself (its include paths are on the platform target only).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace pallimo {
namespace {

const std::vector<std::string> kLayers = {"config", "util",        "store",    "state", "app",
                                          "watch",  "shell_logic", "commands", "program"};

TEST(ModuleLayers, EachFolderIncludesOnlyTheFoldersBeforeIt) {
  const std::filesystem::path src = std::filesystem::path(PALLIMO_SOURCE_DIR) / "src";
  std::map<std::string, size_t> rank;
  for (size_t i = 0; i < kLayers.size(); ++i) rank[kLayers[i]] = i;
  const std::regex include(R"re(^#include "(\w+)/)re");
  size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const std::string folder = entry.path().parent_path().filename().string();
    if (!rank.count(folder)) continue;  // the port, the platform, the entry point
    ++files;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      std::smatch m;
      if (!std::regex_search(line, m, include)) continue;
      const std::string used = m[1].str();
      if (used == folder || used == "shell") continue;
      ASSERT_TRUE(rank.count(used)) << entry.path() << " includes " << line;
      EXPECT_LT(rank[used], rank[folder]) << entry.path().lexically_relative(src) << ": " << line;
    }
  }
  EXPECT_GT(files, 50u) << "the source tree was found";
}

}  // namespace
}  // namespace pallimo
