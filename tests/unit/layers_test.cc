// The core's folders stand in layers: each includes only folders of the
// layers before it (and the Shell port), so no change in a lower layer can
// need a higher one and no two folders need each other. Folders of one layer
// stand side by side and include neither of each other: the watcher and the
// window's logic share only what lies below both. The toolkit's own headers
// are kept out by the build itself (its include paths are on the platform
// target only).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace pallimo {
namespace {

const std::vector<std::vector<std::string>> kLayers = {{"config"},
                                                       {"util"},
                                                       {"store"},
                                                       {"command_url"},
                                                       {"state"},
                                                       {"app"},
                                                       {"watch", "shell_logic"},
                                                       {"commands"},
                                                       {"program"}};

std::map<std::string, size_t> layer_of_folder() {
  std::map<std::string, size_t> layer;
  for (size_t i = 0; i < kLayers.size(); ++i)
    for (const std::string& folder : kLayers[i]) layer[folder] = i;
  return layer;
}

// One line per include that breaks the layers, below a source tree's folder.
std::vector<std::string> layer_breaks(const std::filesystem::path& src, size_t& files) {
  const std::map<std::string, size_t> layer = layer_of_folder();
  const std::regex include(R"re(^#include "(\w+)/)re");
  std::vector<std::string> breaks;
  files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const std::string folder = entry.path().parent_path().filename().string();
    if (!layer.count(folder)) continue;  // the port, the platform, the entry point
    ++files;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      std::smatch m;
      if (!std::regex_search(line, m, include)) continue;
      const std::string used = m[1].str();
      if (used == folder || used == "shell") continue;
      const auto at = layer.find(used);
      if (at == layer.end() || at->second >= layer.at(folder))
        breaks.push_back(entry.path().lexically_relative(src).string() + ": " + line);
    }
  }
  return breaks;
}

TEST(ModuleLayers, EachFolderIncludesOnlyTheLayersBeforeIt) {
  const std::filesystem::path src = std::filesystem::path(PALLIMO_SOURCE_DIR) / "src";
  size_t files = 0;
  for (const std::string& line : layer_breaks(src, files)) ADD_FAILURE() << line;
  EXPECT_GT(files, 50u) << "the source tree was found";
}

TEST(ModuleLayers, FoldersSideBySideOrAboveCannotBeIncluded) {
  testing::TempDir dir;
  const std::filesystem::path src = dir.path() / "src";
  const std::map<std::string, std::string> files = {
      {"shell_logic/tabs.cc",
       "#include \"shell_logic/tabs.h\"\n#include \"command_url/query.h\"\n"
       "#include \"config/endpoints.h\"\n#include \"shell/labels.h\"\n#include \"watch/query.h\"\n"},
      {"watch/bridge.cc", "#include \"shell_logic/tabs.h\"\n#include \"app/app.h\"\n"},
      {"command_url/query.cc", "#include \"store/records.h\"\n#include \"state/app_state.h\"\n"},
      {"util/url.cc", "#include <string>\n#include \"somewhere/else.h\"\n"},
      {"platform/wx/view.cc", "#include \"program/setup.h\"\n"},
  };
  for (const auto& [name, text] : files) {
    std::filesystem::create_directories((src / name).parent_path());
    std::ofstream(src / name) << text;
  }
  size_t read = 0;
  std::vector<std::string> breaks = layer_breaks(src, read);
  std::sort(breaks.begin(), breaks.end());
  const std::vector<std::string> want = {
      "command_url/query.cc: #include \"state/app_state.h\"",
      "shell_logic/tabs.cc: #include \"watch/query.h\"",
      "util/url.cc: #include \"somewhere/else.h\"",
      "watch/bridge.cc: #include \"shell_logic/tabs.h\"",
  };
  EXPECT_EQ(breaks, want);
  EXPECT_EQ(read, 4u) << "the platform's files are no layer's";
}

}  // namespace
}  // namespace pallimo
