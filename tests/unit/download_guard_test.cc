/*
 * Tests DownloadGuard, which decides per written chunk whether a download may go on. admit refuses
 * a chunk that would take the disk's free space below download_free_reserve of its total. check
 * refuses once 60 seconds pass without a non-empty chunk. GuardedDownload wires a guard to a fake
 * disk, read through a callback, whose free space each admitted chunk lowers. It also gives the
 * guard times as offsets from t0, so the tests step the clock by hand.
 */
#include "util/download_guard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>

namespace pallimo {
namespace {

constexpr uint64_t MiB = uint64_t{1} << 20, GiB = uint64_t{1} << 30;

TEST(DownloadGuard, TheReserveIsOneGibibyteOrFivePercentOfASmallerDisk) {
  // The reserve is the smaller of 1 GiB and 5 % of the total, rounded down. For example, 10 GiB
  // gives 512 MiB, and 64 MiB (67108864 bytes) gives 3355443.2, kept as 3355443.
  EXPECT_EQ(download_free_reserve(1000 * GiB), GiB);
  EXPECT_EQ(download_free_reserve(20 * GiB), GiB) << "5 % is exactly 1 GiB";
  EXPECT_EQ(download_free_reserve(10 * GiB), GiB / 2);
  EXPECT_EQ(download_free_reserve(64 * MiB), 3355443u);
  EXPECT_EQ(download_free_reserve(UINT64_MAX), GiB) << "no overflow";
  EXPECT_EQ(download_free_reserve(0), 0u);
}

// A fake disk that the download fills as it writes; a fake clock.
struct GuardedDownload {
  DiskSpace disk;
  bool disk_answers = true;
  DownloadGuard::Clock::time_point t0{};
  // guard is declared after disk, disk_answers and t0, so those are initialised before it is
  // built. The lambda reads disk through this at each call, so later changes to disk and
  // disk_answers are seen by the guard.
  DownloadGuard guard{[this]() -> std::optional<DiskSpace> {
                        if (!disk_answers) return std::nullopt;
                        return disk;
                      },
                      t0};
  std::chrono::seconds now{0};
  // Writes `chunk` bytes at a time until the guard says stop; gives the
  // bytes written and the reason.
  std::pair<uint64_t, std::string> fill(uint64_t chunk, int most = 1 << 20) {
    uint64_t written = 0;
    // most bounds the loop so that a guard that never refuses still ends. Each admitted chunk
    // lowers disk.free before the next admit, as a real write would.
    for (int i = 0; i < most; ++i) {
      const Result<void> verdict = guard.admit(chunk, t0 + now);
      if (!verdict.ok()) return {written, verdict.error().message()};
      disk.free -= chunk;
      written += chunk;
    }
    return {written, ""};
  }
};

TEST(DownloadGuard, AnEndlessBodyStopsAtTheReserve) {
  struct Case {
    uint64_t total, free, chunk;
  } cases[] = {
      {64 * MiB, 60 * MiB, 64 * 1024},  // a small disk: its 5 %
      {100 * GiB, 2 * GiB, MiB},        // a big one: 1 GiB
      {100 * GiB, 2 * GiB, 3 * MiB},    // chunks that don't divide the room
  };
  for (const Case& c : cases) {
    GuardedDownload d;
    d.disk = {c.free, c.total};
    auto [written, why] = d.fill(c.chunk);
    const uint64_t reserve = download_free_reserve(c.total);
    // In the third row, the room above the 1 GiB reserve is 1024 MiB. 341 chunks of 3 MiB fit,
    // leaving 1025 MiB free: at least the reserve, and below the reserve plus one chunk.
    EXPECT_GE(d.disk.free, reserve) << "never below the reserve";
    EXPECT_LT(d.disk.free, reserve + c.chunk) << "and not stopped more than a chunk early";
    EXPECT_NE(why.find("디스크의 남은 공간이"), std::string::npos) << why;
  }
  GuardedDownload full;
  full.disk = {GiB / 2, 100 * GiB};
  // Free space already below the 1 GiB reserve refuses the very first admit, even a zero-byte one.
  EXPECT_EQ(full.fill(1).first, 0u) << "a disk already below the reserve takes nothing";
  EXPECT_EQ(full.fill(0).first, 0u) << "not even an empty chunk";
  EXPECT_EQ(full.fill(1).second, "디스크의 남은 공간이 1 GiB 아래로 줄어듭니다");
  GuardedDownload unknown;
  unknown.disk_answers = false;
  EXPECT_EQ(unknown.fill(GiB, 10).first, 10 * GiB) << "a disk that can't be asked stops nothing";
}

TEST(DownloadGuard, SixtySecondsWithoutAByteStopIt) {
  GuardedDownload d;
  d.disk = {100 * GiB, 1000 * GiB};
  using std::chrono::seconds;
  // The 60 seconds count from t0 when no byte has come yet, so 59 s passes and 60 s fails.
  EXPECT_TRUE(d.guard.check(d.t0 + seconds(59)).ok()) << "the server is slow to answer at all";
  const Result<void> stalled = d.guard.check(d.t0 + seconds(60));
  ASSERT_FALSE(stalled.ok()) << "nor does it, ever";
  EXPECT_EQ(stalled.error().message(), "60초 동안 받은 데이터가 없습니다");
  GuardedDownload e;
  e.disk = {100 * GiB, 1000 * GiB};
  // Bytes at 10, 69 and 128 s each arrive within 60 s of the one before, so none of these stalls.
  // The last one makes 187 s the final time that passes and 188 s the first that fails.
  for (int s : {10, 69, 128}) EXPECT_TRUE(e.guard.admit(1, e.t0 + seconds(s)).ok());
  EXPECT_TRUE(e.guard.check(e.t0 + seconds(187)).ok()) << "each byte counts from its arrival";
  EXPECT_FALSE(e.guard.check(e.t0 + seconds(188)).ok());
  // An admitted zero-byte chunk at 150 s does not move the last arrival, so 188 s still fails
  // below.
  EXPECT_TRUE(e.guard.admit(0, e.t0 + seconds(150)).ok());
  EXPECT_FALSE(e.guard.check(e.t0 + seconds(188)).ok()) << "an empty chunk is no sign of life";
}

}  // namespace
}  // namespace pallimo
