/*
 * Keeps the watcher's one queued priority source and the set of sources already seen, each behind
 * its own mutex, which is held only for the one read or change.
 */
#include "state/watch_state.h"

#include <utility>

namespace pallimo {

void WatchState::queue_priority(std::string source) {
  std::lock_guard lock(priority_mutex_);
  // Only one source is held, so a source queued later replaces one not yet taken.
  priority_source_ = std::move(source);
}

std::optional<std::string> WatchState::take_priority() {
  std::lock_guard lock(priority_mutex_);
  // Reads and clears the source under the same lock, so two takers never both get it.
  return std::exchange(priority_source_, std::nullopt);
}

std::optional<std::string> WatchState::queued_priority() {
  std::lock_guard lock(priority_mutex_);
  return priority_source_;
}

void WatchState::mark_seen(const std::string& source) {
  std::lock_guard lock(seen_mutex_);
  if (!seen_sources_) seen_sources_.emplace();
  seen_sources_->insert(source);
}

bool WatchState::seen(const std::string& source) {
  std::lock_guard lock(seen_mutex_);
  return seen_sources_ && seen_sources_->count(source) > 0;
}

}  // namespace pallimo
