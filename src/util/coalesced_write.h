// A file rewritten on every change of something that changes in bursts
// (the window's geometry while it is dragged): changes are kept, and one
// write of the last of them goes out a moment later, off the caller's
// thread. Writing each change as it comes, flushed to disk, would cost the
// event loop milliseconds per change, dozens of times a second.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace pallimo {

class CoalescedWrite {
 public:
  // Keeps `bytes` as the next content of `path`. True when no write is due
  // yet: the caller arranges one flush(), which writes whatever is kept by
  // then.
  bool stage(const std::filesystem::path& path, std::string bytes);
  // Writes what is kept, if anything (whole and crash-safe), and forgets it.
  // Writes happen one at a time, each with the newest content.
  void flush();

 private:
  std::mutex write_mutex_;  // taken before stage_mutex_
  std::mutex stage_mutex_;
  std::optional<std::filesystem::path> path_;
  std::optional<std::string> staged_;
};

}  // namespace pallimo
