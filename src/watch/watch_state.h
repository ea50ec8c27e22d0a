// The watcher's process-wide state, kept in the application object.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "watch/watch_page.h"

namespace pallimo {

struct WatchState {
  // Ends the wait between cycles at its next round.
  std::atomic<bool> scan_now{false};
  // The next source to watch, queued by a command.
  std::mutex priority_mutex;
  std::optional<std::string> priority_source;
  // Sources whose first report has completed; absent until the first one.
  std::mutex seen_mutex;
  std::optional<std::set<std::string>> seen_sources;
  // Posts of the current report filed as new from a seen source.
  std::atomic<uint64_t> scan_new_count{0};
  // The popup's generation and the count of further posts it mentions.
  std::atomic<uint64_t> popup_gen{0};
  std::atomic<uint32_t> popup_extra{0};
  // The current step's page; event-loop thread only.
  WatchPage page;
};

}  // namespace pallimo
