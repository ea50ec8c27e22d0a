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

// For a writer that makes files of its own beside the one it writes (and
// would write through a link someone left at such a name): a new private
// folder (mode 0700) beside the reserved file, on its disk, and the path
// in it to write. Nothing else is ever there.
Result<std::filesystem::path> stage_download(const std::filesystem::path& reserved);

// The reserved file a staged path belongs to, when it is one in `folder`.
std::optional<std::filesystem::path> reserved_for(const std::filesystem::path& staged,
                                                  const std::filesystem::path& folder);

// Moves a saved staged file in at its reserved name, and removes its
// private folder. Only the empty reservation is given up for it; the
// move replaces nothing and follows no link: should the name be taken by
// then, the next free one is used. Gives where it went.
Result<std::filesystem::path> move_in_download(const std::filesystem::path& staged,
                                               const std::filesystem::path& reserved);

// The platform's download handler: tabs' downloads are reserved and
// reported, every other view's refused.
std::optional<std::filesystem::path> on_download(App& app, const std::string& label,
                                                 const DownloadEvent& event);

}  // namespace pallimo
