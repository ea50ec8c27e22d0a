#include "util/coalesced_write.h"

#include "util/atomic_file.h"

namespace pallimo {

bool CoalescedWrite::stage(const std::filesystem::path& path, std::string bytes) {
  std::lock_guard lock(stage_mutex_);
  const bool due = staged_.has_value();
  path_ = path;
  staged_ = std::move(bytes);
  return !due;
}

void CoalescedWrite::flush() {
  std::lock_guard writing(write_mutex_);
  std::filesystem::path path;
  std::string bytes;
  {
    std::lock_guard lock(stage_mutex_);
    if (!staged_ || !path_) return;
    path = *path_;
    bytes = std::move(*staged_);
    staged_.reset();
  }
  // Best effort, unreported: a failed write is tried again with the next
  // change.
  (void)write_file_atomic(path, bytes);
}

}  // namespace pallimo
