// Load and save of feed stores of about 1, 6, 18 and 48 MB (rooms of 500
// posts; 18 MB is 50 rooms), each beside a reference: the load against a
// plain read of the file and a fast validating On-Demand parse into the same
// records, the save against a plain crash-safe write (write, fsync, rename)
// of the same bytes. The two "InTurns" benchmarks run the store and its
// reference alternately, five runs at each size, and report the ratio; their
// loads run each in a fresh process, as the program's one load at start
// does (the other load benchmarks repeat loads in one process).
//
//   store_bench --benchmark_counters_tabular=true
//   store_bench --benchmark_filter=InTurns     # the targets alone

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "store/records.h"
#include "store/store.h"
#include "util/atomic_file.h"

namespace pallimo {
namespace {

namespace fs = std::filesystem;

// --- A realistic store ------------------------------------------------------------

std::string hangul_words(std::mt19937& random, int syllables) {
  std::string text;
  std::uniform_int_distribution<int> syllable(0xAC00, 0xD7A3);
  std::uniform_int_distribution<int> word_length(1, 5);
  int until_blank = word_length(random);
  for (int i = 0; i < syllables; ++i) {
    const int code = syllable(random);
    text += static_cast<char>(0xE0 | (code >> 12));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
    if (--until_blank == 0) {
      text += random() % 7 == 0 ? ", " : " ";
      until_blank = word_length(random);
    }
  }
  return text;
}

// About 0.35 MB a room of 500 posts.
int rooms_for_megabytes(int megabytes) { return std::max(1, (megabytes * 50 + 9) / 18); }

Db make_large_db(int room_count) {
  std::mt19937 random(20240601);
  Db db;
  db.channels = {"cafe", "blog"};
  db.notif_size = "large";
  db.onboarded = true;
  const std::int64_t now = 1'717'000'000;
  for (int r = 0; r < room_count; ++r) {
    // The mix of 50 rooms: 1 own, 29 cafes, 12 blogs, 8 boards.
    const int kind = r % 50;
    std::string cid = r == 0      ? "__mine__"
                      : kind < 30 ? std::to_string(10'000'000 + r * 7919)
                      : kind < 42 ? "blog:user" + std::to_string(r)
                                  : "sub:b" + std::to_string(r * 104729);
    Room room{cid, hangul_words(random, 6), r == 7, {}};
    for (int p = 0; p < 500; ++p) {
      Item item;
      item.id = std::to_string(1'000'000 + r * 1000 + p);
      item.url = "https://m.cafe.naver.com/ca-fe/web/cafes/" + std::to_string(10'000'000 + r) +
                 "/articles/" + item.id + "?fromList=true&menuId=" + std::to_string(p % 40);
      item.title = hangul_words(random, 12 + static_cast<int>(random() % 24)) + " [" +
                   std::to_string(random() % 100) + "]";
      item.kind = static_cast<Kind>(random() % 6);
      item.body = hangul_words(random, 60 + static_cast<int>(random() % 60)) +
                  (p % 9 == 0 ? "\n\"인용\" \\ 끝\t" : "");
      if (p % 3 != 0) {
        item.img = "https://cafeptthumb-phinf.pstatic.net/MjAyNDA2MDFf" + std::to_string(random()) +
                   "/image.jpg?type=w1600";
      }
      item.meta =
          "댓글 " + std::to_string(random() % 300) + " · 조회 " + std::to_string(random() % 90000);
      item.ts = now - 500 + p;
      item.read = p % 4 != 0;
      item.saved = p % 50 == 0;
      item.deleted = p % 97 == 0;
      room.items.push_back(std::move(item));
    }
    db.rooms.emplace(cid, std::move(room));
  }
  for (int s = 0; s < 12; ++s) {
    db.subs.push_back(Sub{"b" + std::to_string(s * 104729), "dcinside",
                          "https://gall.dcinside.com/board/lists/?id=board" + std::to_string(s),
                          hangul_words(random, 4), s % 2 ? "keyword" : "all", s % 2 ? "할인" : "",
                          "", 0, 0, 0});
  }
  return db;
}

// The store of one size on disk, made once for every benchmark of the run.
struct Fixture {
  explicit Fixture(int megabytes) {
    folder = fs::temp_directory_path() / ("pallimo-store-bench-" + std::to_string(::getpid()) +
                                          "-" + std::to_string(megabytes));
    fs::create_directories(folder);
    path = folder / "feed_store.json";
    db = make_large_db(rooms_for_megabytes(megabytes));
    bytes = write_db(db);
    if (auto written = write_file_atomic(path, bytes); !written.ok())
      throw std::runtime_error(written.error().message());
  }
  ~Fixture() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  fs::path folder;
  fs::path path;
  Db db;
  std::string bytes;
};

Fixture& fixture(const benchmark::State& state) {
  static std::map<int, std::unique_ptr<Fixture>> sizes;
  const int megabytes = static_cast<int>(state.range(0));
  auto& made = sizes[megabytes];
  if (!made) made = std::make_unique<Fixture>(megabytes);
  return *made;
}

// Every benchmark runs at each size.
void sizes(benchmark::internal::Benchmark* bench) {
  bench->ArgName("MB")->Arg(1)->Arg(6)->Arg(18)->Arg(48);
}

// --- Reference: On-Demand parse into the same records -------------------------------

namespace od = simdjson::ondemand;

#define OD_CHECK(expr) \
  if ((expr) != simdjson::SUCCESS) return false

bool od_text(od::value value, std::string& out) {
  std::string_view text;
  OD_CHECK(value.get_string().get(text));
  out.assign(text);
  return true;
}

// Calls on_field(key, value) for each field of an object, until one fails.
template <typename OnField>
bool od_fields(od::value value, OnField on_field) {
  od::object object;
  OD_CHECK(value.get_object().get(object));
  for (auto field : object) {
    std::string_view key;
    OD_CHECK(field.unescaped_key().get(key));
    od::value v;
    OD_CHECK(field.value().get(v));
    if (!on_field(key, v)) return false;
  }
  return true;
}

bool od_item(od::value value, Item& item) {
  return od_fields(value, [&](std::string_view key, od::value v) {
    if (key == "id") {
      if (!od_text(v, item.id)) return false;
    } else if (key == "url") {
      if (!od_text(v, item.url)) return false;
    } else if (key == "title") {
      if (!od_text(v, item.title)) return false;
    } else if (key == "kind") {
      std::string_view name;
      OD_CHECK(v.get_string().get(name));
      auto kind = kind_from_name(name);
      if (!kind) return false;
      item.kind = *kind;
    } else if (key == "body") {
      if (!od_text(v, item.body)) return false;
    } else if (key == "img") {
      if (!od_text(v, item.img)) return false;
    } else if (key == "meta") {
      if (!od_text(v, item.meta)) return false;
    } else if (key == "ts") {
      OD_CHECK(v.get_int64().get(item.ts));
    } else if (key == "read") {
      OD_CHECK(v.get_bool().get(item.read));
    } else if (key == "saved") {
      OD_CHECK(v.get_bool().get(item.saved));
    } else if (key == "deleted") {
      OD_CHECK(v.get_bool().get(item.deleted));
    }
    return true;
  });
}

bool od_room(od::value value, Room& room) {
  return od_fields(value, [&](std::string_view key, od::value v) {
    if (key == "cid") {
      if (!od_text(v, room.cid)) return false;
    } else if (key == "name") {
      if (!od_text(v, room.name)) return false;
    } else if (key == "hidden") {
      OD_CHECK(v.get_bool().get(room.hidden));
    } else if (key == "items") {
      od::array array;
      OD_CHECK(v.get_array().get(array));
      for (auto entry : array) {
        od::value item_value;
        OD_CHECK(entry.get(item_value));
        if (!od_item(item_value, room.items.emplace_back())) return false;
      }
    }
    return true;
  });
}

bool od_sub(od::value value, Sub& sub) {
  return od_fields(value, [&](std::string_view key, od::value v) {
    if (key == "id") {
      if (!od_text(v, sub.id)) return false;
    } else if (key == "site") {
      if (!od_text(v, sub.site)) return false;
    } else if (key == "url") {
      if (!od_text(v, sub.url)) return false;
    } else if (key == "name") {
      if (!od_text(v, sub.name)) return false;
    } else if (key == "mode") {
      if (!od_text(v, sub.mode)) return false;
    } else if (key == "keyword") {
      if (!od_text(v, sub.keyword)) return false;
    } else if (key == "author") {
      if (!od_text(v, sub.author)) return false;
    } else if (key == "min_comments") {
      OD_CHECK(v.get_int64().get(sub.min_comments));
    } else if (key == "min_likes") {
      OD_CHECK(v.get_int64().get(sub.min_likes));
    } else if (key == "min_views") {
      OD_CHECK(v.get_int64().get(sub.min_views));
    }
    return true;
  });
}

bool od_db(od::parser& parser, const simdjson::padded_string& json, Db& db) {
  od::document doc;
  OD_CHECK(parser.iterate(json).get(doc));
  od::object object;
  OD_CHECK(doc.get_object().get(object));
  for (auto field : object) {
    std::string_view key;
    OD_CHECK(field.unescaped_key().get(key));
    od::value v;
    OD_CHECK(field.value().get(v));
    if (key == "rooms") {
      od::object rooms;
      OD_CHECK(v.get_object().get(rooms));
      for (auto member : rooms) {
        std::string_view room_key;
        OD_CHECK(member.unescaped_key().get(room_key));
        od::value room_value;
        OD_CHECK(member.value().get(room_value));
        Room room;
        if (!od_room(room_value, room)) return false;
        db.rooms.insert_or_assign(std::string(room_key), std::move(room));
      }
    } else if (key == "mute") {
      OD_CHECK(v.get_bool().get(db.mute));
    } else if (key == "os_toast") {
      OD_CHECK(v.get_bool().get(db.os_toast));
    } else if (key == "onboarded") {
      OD_CHECK(v.get_bool().get(db.onboarded));
    } else if (key == "notif_size") {
      if (!od_text(v, db.notif_size)) return false;
    } else if (key == "channels") {
      od::array array;
      OD_CHECK(v.get_array().get(array));
      for (auto entry : array) {
        od::value text;
        OD_CHECK(entry.get(text));
        if (!od_text(text, db.channels.emplace_back())) return false;
      }
    } else if (key == "subs") {
      od::array array;
      OD_CHECK(v.get_array().get(array));
      for (auto entry : array) {
        od::value sub;
        OD_CHECK(entry.get(sub));
        if (!od_sub(sub, db.subs.emplace_back())) return false;
      }
    }
  }
  // Nothing may follow the root object.
  return doc.current_location().error() == simdjson::OUT_OF_BOUNDS;
}

// --- Reference: a plain crash-safe write -------------------------------------------

void plain_atomic_write(const fs::path& path, std::string_view bytes) {
  const std::string temporary = path.string() + ".plain-tmp";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("open");
  if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    throw std::runtime_error("write");
  if (::fsync(fd) != 0) throw std::runtime_error("fsync");
  ::close(fd);
  if (::rename(temporary.c_str(), path.c_str()) != 0) throw std::runtime_error("rename");
}

void set_bytes(benchmark::State& state) {
  const std::size_t size = fixture(state).bytes.size();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(size));
  state.counters["MB"] = static_cast<double>(size) / 1e6;
}

// --- Load -------------------------------------------------------------------------------

// What the store's load does with the file. False when it fails.
bool load_as_the_store_does(const fs::path& path) {
  auto bytes = read_whole_file(path);
  if (!bytes) return false;
  auto db = read_db(*bytes);
  benchmark::DoNotOptimize(db);
  return db.ok();
}

// The reference: a fresh parser each time, as read_db makes one, since the
// store is loaded once per run and the parser's buffers are part of the cost.
bool load_on_demand(const fs::path& path) {
  od::parser parser;
  simdjson::padded_string json;
  if (simdjson::padded_string::load(path.string()).get(json)) return false;
  Db db;
  const bool read = od_db(parser, json, db);
  benchmark::DoNotOptimize(db);
  return read;
}

void BM_LoadStore(benchmark::State& state) {
  const fs::path& path = fixture(state).path;
  for (auto _ : state) {
    if (!load_as_the_store_does(path)) state.SkipWithError("read_db failed");
  }
  set_bytes(state);
}
BENCHMARK(BM_LoadStore)->Apply(sizes)->Unit(benchmark::kMillisecond)->MinTime(0.5);

void BM_ReadDbFromMemory(benchmark::State& state) {
  const std::string_view bytes = fixture(state).bytes;
  for (auto _ : state) {
    auto db = read_db(bytes);
    if (!db.ok()) state.SkipWithError("read_db failed");
    benchmark::DoNotOptimize(db);
  }
  set_bytes(state);
}
BENCHMARK(BM_ReadDbFromMemory)->Apply(sizes)->Unit(benchmark::kMillisecond)->MinTime(0.5);

void BM_ReadFilePlain(benchmark::State& state) {
  const fs::path& path = fixture(state).path;
  for (auto _ : state) {
    auto bytes = read_whole_file(path);
    benchmark::DoNotOptimize(bytes);
  }
  set_bytes(state);
}
BENCHMARK(BM_ReadFilePlain)->Apply(sizes)->Unit(benchmark::kMillisecond)->MinTime(0.5);

void BM_OnDemandLoadReference(benchmark::State& state) {
  const fs::path& path = fixture(state).path;
  for (auto _ : state) {
    if (!load_on_demand(path)) state.SkipWithError("on-demand parse failed");
  }
  set_bytes(state);
}
BENCHMARK(BM_OnDemandLoadReference)->Apply(sizes)->Unit(benchmark::kMillisecond)->MinTime(0.5);

void BM_OnDemandParseReference(benchmark::State& state) {
  const simdjson::padded_string json(fixture(state).bytes);
  for (auto _ : state) {
    od::parser parser;
    Db db;
    if (!od_db(parser, json, db)) state.SkipWithError("on-demand parse failed");
    benchmark::DoNotOptimize(db);
  }
  set_bytes(state);
}
BENCHMARK(BM_OnDemandParseReference)->Apply(sizes)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// The store's step and its reference in turns, so that both meet the same
// load of a shared machine and the same state of the disk. Each step gives
// the time it took. Counters: each one's milliseconds and "ratio", ours /
// reference.
using Clock = std::chrono::steady_clock;

template <class Reference, class Ours>
void in_turns(benchmark::State& state, const char* reference_name, Reference reference,
              const char* ours_name, Ours ours) {
  Clock::duration ours_time{}, reference_time{};
  // Which goes first changes every time: the second meets the memory and
  // the disk as the first left them.
  bool reference_first = true;
  for (auto _ : state) {
    const Clock::duration first = reference_first ? reference() : ours();
    const Clock::duration second = reference_first ? ours() : reference();
    (reference_first ? reference_time : ours_time) += first;
    (reference_first ? ours_time : reference_time) += second;
    reference_first = !reference_first;
    state.SetIterationTime(std::chrono::duration<double>(first + second).count());
  }
  const auto ms = [&](Clock::duration total) {
    return std::chrono::duration<double, std::milli>(total).count() /
           static_cast<double>(state.iterations());
  };
  state.counters[ours_name] = ms(ours_time);
  state.counters[reference_name] = ms(reference_time);
  state.counters["ratio"] = ms(ours_time) / ms(reference_time);
}

template <class Step>
Clock::duration timed(Step step) {
  const auto start = Clock::now();
  step();
  return Clock::now() - start;
}

// Five runs at each size, on the wall clock of the pair.
void turns(benchmark::internal::Benchmark* bench) {
  sizes(bench);
  bench->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5)->UseManualTime();
}

// The program loads its store once, at start, in a process that has not
// yet mapped or touched the parser's buffers or the records' memory. Loads
// repeated in one process meet none of that after the first, or all of it
// again (buffers of many megabytes go back to the system when freed), so
// each load here runs in a fresh process of this benchmark, which times the
// load alone: what a user's start pays.
constexpr const char* kLoadOnce = "--load-once";

// Runs `store_bench --load-once WHICH PATH` and gives the time it reports.
Clock::duration load_in_fresh_process(benchmark::State& state, const char* which,
                                      const fs::path& path) {
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const std::string path_text = path.string();
  char* argv[] = {const_cast<char*>("store_bench"), const_cast<char*>(kLoadOnce),
                  const_cast<char*>(which), const_cast<char*>(path_text.c_str()), nullptr};
  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string reply;
  char buffer[64];
  for (ssize_t got; spawned == 0 && (got = ::read(out[0], buffer, sizeof buffer)) > 0;)
    reply.append(buffer, static_cast<std::size_t>(got));
  ::close(out[0]);
  int status = 0;
  if (spawned != 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0 || reply.empty()) {
    state.SkipWithError("the load in a fresh process failed");
    return Clock::duration{};
  }
  return std::chrono::nanoseconds(std::stoll(reply));
}

// The child's side: one load, its time in nanoseconds on stdout.
int load_once(std::string_view which, const fs::path& path) {
  bool ok = false;
  const auto took =
      timed([&] { ok = which == "store" ? load_as_the_store_does(path) : load_on_demand(path); });
  if (!ok) return 1;
  std::printf("%lld\n", static_cast<long long>(
                            std::chrono::duration_cast<std::chrono::nanoseconds>(took).count()));
  return 0;
}

// The load from the file as the store reads it, against On-Demand, each in
// a fresh process.
void BM_LoadAgainstOnDemandInTurns(benchmark::State& state) {
  const fs::path& path = fixture(state).path;
  in_turns(
      state, "on_demand_ms", [&] { return load_in_fresh_process(state, "on_demand", path); },
      "load_ms", [&] { return load_in_fresh_process(state, "store", path); });
}
BENCHMARK(BM_LoadAgainstOnDemandInTurns)->Apply(turns);

void BM_ReadDbGarbage100MB(benchmark::State& state) {
  std::string garbage(100u << 20, '\0');
  std::mt19937_64 random(1);
  for (std::size_t i = 0; i + 8 <= garbage.size(); i += 8) {
    const std::uint64_t word = random();
    std::memcpy(&garbage[i], &word, 8);
  }
  garbage[0] = '{';
  for (auto _ : state) benchmark::DoNotOptimize(read_db(garbage));
}
BENCHMARK(BM_ReadDbGarbage100MB)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// --- Save -------------------------------------------------------------------------------

// What the store's save does.
Result<void> save_as_the_store_does(const Db& db, const fs::path& path) {
  return write_db_file(path, db);
}

void BM_SaveStore(benchmark::State& state) {
  const Db& db = fixture(state).db;
  const fs::path path = fixture(state).folder / "saved.json";
  for (auto _ : state) {
    if (auto saved = save_as_the_store_does(db, path); !saved.ok())
      state.SkipWithError(saved.error().message().c_str());
  }
  set_bytes(state);
}
BENCHMARK(BM_SaveStore)->Apply(sizes)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();

void BM_PlainAtomicWriteReference(benchmark::State& state) {
  const std::string& bytes = fixture(state).bytes;
  const fs::path path = fixture(state).folder / "plain.json";
  for (auto _ : state) plain_atomic_write(path, bytes);
  set_bytes(state);
}
BENCHMARK(BM_PlainAtomicWriteReference)
    ->Apply(sizes)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->UseRealTime();

void BM_SaveAgainstPlainInTurns(benchmark::State& state) {
  const Db& db = fixture(state).db;
  const fs::path saved = fixture(state).folder / "turns-saved.json";
  const fs::path plain = fixture(state).folder / "turns-plain.json";
  in_turns(
      state, "plain_ms",
      [&] { return timed([&] { plain_atomic_write(plain, fixture(state).bytes); }); }, "save_ms",
      [&] {
        return timed([&] {
          if (auto status = save_as_the_store_does(db, saved); !status.ok())
            state.SkipWithError(status.error().message().c_str());
        });
      });
}
BENCHMARK(BM_SaveAgainstPlainInTurns)->Apply(turns);

void BM_WriteDbToMemory(benchmark::State& state) {
  const Db& db = fixture(state).db;
  for (auto _ : state) {
    std::string document = write_db(db);
    benchmark::DoNotOptimize(document);
  }
  set_bytes(state);
}
BENCHMARK(BM_WriteDbToMemory)->Apply(sizes)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace
}  // namespace pallimo

int main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == pallimo::kLoadOnce)
    return pallimo::load_once(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
