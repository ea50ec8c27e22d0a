// The bounds every download keeps, whoever fetches it: a site can send a
// body without end, or stop sending and hold the connection open.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "util/error.h"

namespace pallimo {

// What a download may leave free on the disk of its folder: 1 GiB, or 5 %
// of the disk when that is less (a small disk may still be filled to there).
inline constexpr uint64_t kDownloadFreeFloor = uint64_t{1} << 30;
inline constexpr uint64_t kDownloadFreePercent = 5;
// How long a download may go without a byte.
inline constexpr std::chrono::seconds kDownloadStall{60};

struct DiskSpace {
  uint64_t free = 0;   // bytes this process may still write
  uint64_t total = 0;  // bytes of the whole file system
};

uint64_t download_free_reserve(uint64_t total);

// The disk that holds `folder`, or none when it can't be asked.
std::optional<DiskSpace> disk_space_of(const std::filesystem::path& folder);

class DownloadGuard {
 public:
  using Clock = std::chrono::steady_clock;
  using Disk = std::function<std::optional<DiskSpace>()>;

  DownloadGuard(Disk disk, Clock::time_point start) : disk_(std::move(disk)), last_byte_(start) {}

  // Before `bytes` more are written (or as they arrive; they count as a
  // sign of life): whether the download may go on, or the Error that says
  // why it must stop. A disk that can't be asked stops nothing.
  Result<void> admit(uint64_t bytes, Clock::time_point now);
  // Asked now and then, also while nothing arrives: the same verdict.
  Result<void> check(Clock::time_point now) const;

 private:
  Disk disk_;
  Clock::time_point last_byte_;
};

}  // namespace pallimo
