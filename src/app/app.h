// The one application object of a process: the shell it runs on and every
// piece of process-wide state. Tests make their own, each with a fake shell.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include "app/clock.h"
#include "shell/shell.h"
#include "state/app_state.h"
#include "state/watch_state.h"
#include "store/store.h"
#include "util/coalesced_write.h"

namespace pallimo {

struct App {
  explicit App(Shell& s, Clock& c = default_clock()) : shell(s), clock(c) {}
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  Shell& shell;
  Store store;
  AppState state;
  WatchState watch;
  // The tab in which a portal login was started; 0 for none.
  std::atomic<uint32_t> login_tab{0};
  // By tab, the last user input that opened a new window from it; event
  // loop only.
  std::map<uint32_t, uint64_t> window_gestures;
  Clock& clock;
  // window.json, written once per burst of moves and resizes.
  CoalescedWrite window_json;
  // Starts a background thread that nobody waits for. Tests replace it.
  std::function<void(std::function<void()>)> spawn = [](std::function<void()> body) {
    std::thread(std::move(body)).detach();
  };

  // The per-user application folder, or none when it can't be resolved.
  std::optional<std::filesystem::path> app_folder() { return shell.app_data_dir(); }

  static Clock& default_clock() {
    static RealClock clock;
    return clock;
  }
};

}  // namespace pallimo
