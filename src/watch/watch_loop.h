// The watch loop: one hidden web view driven round the sources forever.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/app.h"

namespace pallimo {

inline constexpr const char* WATCH_VIEW = "watch";
inline constexpr int WAIT_ROUNDS = 75;

struct WatchSource {
  std::string name;
  std::string url;
  std::string script;
};

void watcher_start_thread(App& app);
void start_watcher(App& app);
void watch_loop(App& app);
// One cycle of the loop; `counter` is the loop's cycle counter.
void watch_cycle(App& app, uint32_t& counter);
std::vector<WatchSource> watch_sources(App& app);
void watch_navigate(App& app, const std::string& url);
void watch_eval(App& app, const std::string& script);
void watch_navigate_task(App& app, const std::string& url);
void watch_eval_task(App& app, const std::string& script);
void wait_for_next_scan(App& app);
// A text made safe inside a single-quoted script string.
std::string single_quoted_escape(const std::string& text);

}  // namespace pallimo
