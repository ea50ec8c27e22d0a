// The usual start of a test of the program's logic: a fake shell and clock,
// an empty store, the main window with its "chrome" view, and a spawn hook
// that records the work handed to other threads instead of running it.
// A fixture that needs another window size sets `main_window` before
// calling SetUp; one that needs more views adds them after.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <vector>

#include "app/app.h"
#include "shell_logic/layout.h"
#include "store/store.h"
#include "support/fake_clock.h"
#include "support/fake_shell.h"
#include "support/temp_dir.h"

namespace pallimo::testing {

struct AppFixture : ::testing::Test {
  FakeShell shell;
  FakeClock clock;
  App app{shell, clock};
  std::vector<std::function<void()>> spawned;
  WindowSpec main_window{kMainWindow, "팔리모", 1180, 770};

  void SetUp() override {
    lock_store(app.store).db() = Db{};
    app.spawn = [this](std::function<void()> f) { spawned.push_back(std::move(f)); };
    ASSERT_TRUE(shell.create_window(main_window).ok());
    ASSERT_TRUE(shell.add_webview(kMainWindow, {"chrome", "index.html"}).ok());
  }
  Db& db() { return *lock_store(app.store).db(); }
  // Runs the work handed to other threads so far, as those threads would;
  // what that work hands on waits for the next call.
  void run_spawned() {
    auto now = std::move(spawned);
    spawned.clear();
    for (auto& f : now) f();
  }
};

// The same with the program's data folder in a temporary directory, for
// commands that save the store.
struct StoreFileFixture : AppFixture {
  TempDir dir;
  std::filesystem::path file = dir.path() / "feed_store.json";

  void SetUp() override {
    AppFixture::SetUp();
    shell.data_dir = dir.path();
  }
  // Leaves the store's lock poisoned, as a panic while holding it would.
  void poison() {
    try {
      auto guard = lock_store(app.store);
      throw std::runtime_error("fails inside");
    } catch (const std::runtime_error&) {
    }
  }
  // Whether feed_store.json was written since the last call; forgets it.
  bool saved() {
    const bool there = std::filesystem::exists(file);
    std::filesystem::remove(file);
    return there;
  }
};

}  // namespace pallimo::testing
