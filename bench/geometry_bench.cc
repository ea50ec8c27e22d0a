// What a move of the main window costs the event loop: the handler of one
// move event as the program runs it (the geometry kept, one write of it
// handed to a worker per burst), beside writing window.json at once as a
// close request does (the crash-safe write: write, fsync, rename, fsync of
// the folder), the cost every move used to have.
//
//   geometry_bench --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "app/app.h"
#include "shell_logic/layout.h"
#include "support/fake_clock.h"
#include "support/fake_shell.h"
#include "support/temp_dir.h"

namespace pallimo {
namespace {

struct MainWindow {
  testing::FakeShell shell;
  testing::FakeClock clock;
  App app{shell, clock};
  testing::TempDir dir;
  std::vector<std::function<void()>> handed_over;
  MainWindow() {
    shell.create_window({kMainWindow, "팔리모", 1180, 770});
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

}  // namespace
}  // namespace pallimo

BENCHMARK_MAIN();
