// Files that pages in tabs hand over for saving. The site names the file,
// so its name is made safe here: it lands in the user's download folder and
// nowhere else, and never over a file that is there already.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"
#include "util/download_name.h"
#include "util/error.h"

namespace pallimo {

// The user's download folder (user-dirs.dirs' DOWNLOAD, else ~/Downloads).
std::optional<std::filesystem::path> download_folder();

// Creates, empty, the first free candidate of the safe name in `folder` and
// gives its path; never opens an existing file. Fails when no candidate
// can be made.
Result<std::filesystem::path> reserve_download(const std::filesystem::path& folder,
                                               std::string_view suggested);

// The platform's download handler: tabs' downloads are reserved and
// reported, every other view's refused.
std::optional<std::filesystem::path> on_download(App& app, const std::string& label,
                                                 const DownloadEvent& event);

}  // namespace pallimo
