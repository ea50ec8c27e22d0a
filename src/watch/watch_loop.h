// The watch loop: one hidden web view driven round the sources forever.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "shell/labels.h"

namespace pallimo {

inline constexpr int kWaitRounds = 75;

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
// The cycle's sources; every script that reports is filled with `token`.
std::vector<WatchSource> watch_sources(App& app, std::string_view token);
// What the watch thread posts to the event loop for one step: load the
// step's page, scroll it, run its script under its token, end the step
// (its scan closes, the view leaves the page, the store is saved, the UI
// told).
void watch_navigate(App& app, const std::string& source, const std::string& url);
void watch_scroll(App& app);
void watch_scan(App& app, const std::string& source, const std::string& token,
                const std::string& script);
void watch_step_done(App& app);
void watch_navigate_task(App& app, const std::string& source, const std::string& url);
// Evaluates a script of ours in "watch", in our own script world.
bool watch_eval_task(App& app, const std::string& script);
void wait_for_next_scan(App& app);

}  // namespace pallimo
