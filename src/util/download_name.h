// Names of downloaded files: what a site suggests, made into one safe file
// name of the download folder, and what its header says.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pallimo {

// The longest suffix a part file adds to a download's name (the engine's
// ".wkdownload" is 11 bytes).
inline constexpr size_t kLongestPartSuffix = 16;
// A file name is at most this long, in bytes, with room for " (999)" and a
// part file's suffix within a file system's 255.
inline constexpr size_t kLongestDownloadName = 255 - 6 - kLongestPartSuffix;

// The suggested name as one plain file name: path separators and control
// characters become "_", leading dots and blanks go, malformed UTF-8 is
// replaced, an over-long name is cut (keeping a short extension), and an
// empty one becomes "download".
std::string safe_download_name(std::string_view suggested);

// The i-th candidate for a name: "a.txt", "a (1).txt", "a (2).txt", ...
std::string numbered_name(const std::string& name, int i);

// The file name a Content-Disposition header gives (its filename*, else its
// filename), as it stands, or none.
std::optional<std::string> attachment_file_name(std::string_view content_disposition);

// Whether the engine's own network code may not be given a response with
// this Content-Disposition header: a path separator in its file name (as it
// stands or percent-decoded) crashes the HTTP library's header reader
// there, so such a download is fetched by the program itself.
bool needs_own_fetch(std::string_view content_disposition);

}  // namespace pallimo
