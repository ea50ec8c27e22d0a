// Whole-file reads and crash-safe whole-file writes for the per-user
// documents (feed_store.json, window.json).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.h"

namespace pallimo {

// Replaces `path` with `bytes` so that a reader, or the file after a crash
// or a full disk, holds either the old content or the new one, never a mix:
// a temporary file in the same folder is written, flushed to disk and
// renamed over `path`, then the folder is flushed. A symbolic link at
// `path` keeps pointing at the new content; an existing file we may not
// write is left alone. On failure the temporary file is removed and the
// error says which step failed on which file, and why.
Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

// The same, except that a symbolic link at `path` is replaced by the new
// file, never followed.
Result<void> replace_file_atomic(const std::filesystem::path& path, std::string_view bytes);

// Makes a new file at `path` holding `bytes`, with permissions `mode`,
// flushed to disk. Whatever is there already, a symbolic link included,
// is left as it is: false then. On a failure after the file was made it is
// removed again.
Result<bool> write_new_file(const std::filesystem::path& path, std::string_view bytes,
                            unsigned mode);

// Appends one part of a document to the file being written. After a part
// that could not be written the later ones are dropped and the write fails.
using AppendPart = std::function<void(std::string_view part)>;

// The same for a document made in parts, so that a large one never sits in
// memory whole: `produce` is called once and hands each part to the append
// it is given. An exception from `produce` removes the temporary file and
// goes on to the caller; `path` is then untouched.
Result<void> write_file_atomic(const std::filesystem::path& path,
                               const std::function<void(const AppendPart&)>& produce);

// Whether `name` is one that write_file_atomic gives its temporary files.
bool is_temporary_name(std::string_view name);

// Removes from `folder` the temporary files that interrupted writes left:
// regular files of our naming only, last written before `older_than`, so
// a write still going on in another process is left alone. Gives how many.
std::size_t remove_stale_temporaries(const std::filesystem::path& folder,
                                     std::filesystem::file_time_type older_than);

// When this process started, on the clock of file times.
std::filesystem::file_time_type process_start_time();

// The whole content of a regular file, or nothing when it can't be read
// (missing, a folder, no permission, an I/O error). The string keeps spare
// capacity past the content so that read_db can parse it without a copy.
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace pallimo
