// What a move of the main window costs the event loop: the handler of one
// move event as the program runs it (the geometry kept, one write of it
// handed to a worker per burst), beside writing window.json at once as a
// close request does (the crash-safe write: write, fsync, rename, fsync of
// the folder), the cost every move used to have; and how long after the
// last move of a drag window.json holds the last place, on the real clock.
//
//   geometry_bench --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <thread>
#include <vector>

#include "app/app.h"
#include "shell_logic/layout.h"
#include "support/fake_clock.h"
#include "support/fake_shell.h"
#include "support/temp_dir.h"
#include "util/atomic_file.h"

namespace pallimo {
namespace {

struct MainWindow {
  testing::FakeShell shell;
  testing::FakeClock clock;
  App app;
  testing::TempDir dir;
  std::vector<std::function<void()>> handed_over;
  explicit MainWindow(Clock* real = nullptr) : app(shell, real ? *real : clock) {
    if (auto made = shell.create_window({kMainWindow, "팔리모", 1180, 770}); !made.ok()) {
      std::cerr << made.error().message() << std::endl;
      std::abort();
    }
    shell.data_dir = dir.path() / "kr.velmora.pallimo";
    // The delayed write runs on a worker in the program; here it is kept
    // and run outside the timed part, as the worker would.
    app.spawn = [this](std::function<void()> f) { handed_over.push_back(std::move(f)); };
    shell.on_window_event(kMainWindow, [this](WindowEvent& e) { on_main_window_event(app, e); });
  }
  void move(int i) { shell.windows[kMainWindow].position = {100 + i % 50, 80}; }
};

// A drag: 50 moves, the worker's write (one per 300 ms, so about one per
// 15 moves at 50 a second) done off the clock.
void BM_MoveEventOnTheLoop(benchmark::State& state) {
  MainWindow w;
  int i = 0;
  for (auto _ : state) {
    w.move(++i);
    w.shell.send_window_event(kMainWindow, WindowEventKind::Moved);
    if (i % 15 == 0) {
      state.PauseTiming();
      for (auto& f : w.handed_over) f();
      w.handed_over.clear();
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_MoveEventOnTheLoop)->Unit(benchmark::kMicrosecond);

// The reference: the whole write at once on the loop (a close request, and
// what every move cost before).
void BM_WriteAtOnceOnTheLoop(benchmark::State& state) {
  MainWindow w;
  int i = 0;
  for (auto _ : state) {
    w.move(++i);
    save_window_geometry(w.app);
  }
}
BENCHMARK(BM_WriteAtOnceOnTheLoop)->Unit(benchmark::kMicrosecond);

// From the last move of a 30-move drag to window.json holding its place:
// the write's delay and the write itself, as the program runs them (a
// thread per burst, the real clock).
void BM_LastMoveToWindowJson(benchmark::State& state) {
  RealClock real;
  MainWindow w(&real);
  std::vector<std::thread> writers;
  w.app.spawn = [&writers](std::function<void()> f) { writers.emplace_back(std::move(f)); };
  const auto file = *w.shell.data_dir / "window.json";
  int x = 0;
  for (auto _ : state) {
    std::chrono::steady_clock::time_point last_move;
    for (int i = 0; i < 30; ++i) {
      w.shell.windows[kMainWindow].position = {++x % 1000, 80};
      last_move = std::chrono::steady_clock::now();
      w.shell.send_window_event(kMainWindow, WindowEventKind::Moved);
    }
    for (auto& t : writers) t.join();
    const auto written = std::chrono::steady_clock::now();
    writers.clear();
    const std::string want = "\"x\":" + std::to_string(x % 1000) + ".0,";
    const auto content = read_whole_file(file);
    if (!content || content->find(want) == std::string::npos)
      state.SkipWithError("window.json does not hold the last place");
    state.SetIterationTime(std::chrono::duration<double>(written - last_move).count());
  }
}
BENCHMARK(BM_LastMoveToWindowJson)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pallimo

BENCHMARK_MAIN();
