// Post intake as the watch web view drives it: a report of 500 new posts,
// each a command URL through the navigation filter, into a store of full
// rooms (500 posts each; 3, 17, 50 and 133 rooms, the rooms of the 1, 6, 18
// and 48 MB stores of store_bench) read from its JSON as the program loads
// it, five runs at each size. The filter runs on the event loop, so this is
// how long a whole report holds it (target: under 10 µs a post).
#include <benchmark/benchmark.h>

#include <iostream>
#include <optional>
#include <sstream>

#include "store/add_post.h"
#include "store/records.h"
#include "store/store.h"
#include "support/fake_shell.h"
#include "support/percent.h"
#include "support/watch_scan.h"
#include "watch/bridge.h"
#include "watch/intake.h"

namespace pallimo {
namespace {

using testing::percent_encode;

Db full_store(int rooms, int64_t now) {
  Db db;
  for (int r = 0; r < rooms; ++r) {
    std::string cid = "cafe" + std::to_string(r);
    Room room{cid, "카페 " + std::to_string(r), false, {}};
    for (int i = 0; i < 500; ++i) {
      Item it;
      it.id = cid + "/" + std::to_string(i);
      it.url = "https://cafe.naver.com/" + it.id;
      it.title = "오늘 올라온 글 제목입니다 " + std::to_string(i);
      it.body = "본문의 첫 줄이 여기에 들어갑니다. 미리보기로 보이는 글입니다.";
      it.kind = Kind::Board;
      it.ts = now - 500 + i;
      room.items.push_back(it);
    }
    db.rooms[cid] = std::move(room);
  }
  return db;
}

void BM_IntakeReportOf500(benchmark::State& state) {
  const int rooms = static_cast<int>(state.range(0));
  std::vector<std::string> urls;
  for (int i = 0; i < 500; ++i) {
    std::string cid = "cafe" + std::to_string(i % rooms);
    urls.push_back("tl-cmd://feed/?k=new&c=" + cid + "&n=" + percent_encode("카페") +
                   "&s=" + percent_encode("게시판") + "&u=" +
                   percent_encode("https://cafe.naver.com/" + cid + "/new" + std::to_string(i)) +
                   "&t=" + percent_encode("새로 올라온 글의 제목 " + std::to_string(i)) +
                   "&b=" + percent_encode("새 글의 본문 미리보기입니다.") + "&i=");
  }
  // The rooms as a load leaves them, buffers and all.
  const std::string stored = write_db(full_store(rooms, unix_now()));
  std::ostringstream sink;
  auto* old = std::cout.rdbuf(sink.rdbuf());
  // Made and torn down while the clock is stopped: freeing a store of full
  // rooms is no part of a report.
  std::optional<testing::FakeShell> shell;
  std::optional<App> held;
  for (auto _ : state) {
    state.PauseTiming();
    held.reset();
    shell.emplace();
    App& app = held.emplace(*shell);
    app.spawn = [](std::function<void()>) {};
    lock_store(app.store).db() = std::move(*read_db(stored));
    mark_source_seen(app, "cafe");
    const std::string token = "&tk=" + testing::open_test_scan(app, "cafe");
    state.ResumeTiming();
    for (const auto& url : urls) on_watch_report(app, url + token);
    state.PauseTiming();
    // A report the watcher refused would time nothing.
    size_t filed = 0;
    for (const auto& [cid, room] : lock_store(app.store).db()->rooms)
      for (const Item& item : room.items) filed += item.id.find("/new") != std::string::npos;
    sink.str("");
    if (filed != 500) {
      state.SkipWithError("the report was not filed");
      break;
    }
    state.ResumeTiming();
  }
  held.reset();
  std::cout.rdbuf(old);
  // Seconds per post, shown with an SI prefix (u = microseconds).
  state.counters["time_per_post"] = benchmark::Counter(
      500, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_IntakeReportOf500)
    ->ArgName("rooms")
    ->Arg(3)
    ->Arg(17)
    ->Arg(50)
    ->Arg(133)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pallimo

BENCHMARK_MAIN();
