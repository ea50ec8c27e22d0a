/*
 * Keeps a download within two bounds. Each admit() asks the disk callback for free and total bytes
 * and refuses a write that would cut into the reserve that download_free_reserve derives. check()
 * stops a download once the last byte is too far in the past.
 */
#include "util/download_guard.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cstdio>

namespace pallimo {

namespace {

// "1 GiB", "3.2 MiB": enough to tell the user what was kept free.
std::string size_text(uint64_t bytes) {
  const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes);
  int unit = 0;
  // Divides by 1024 up to TiB at most; 3,355,443 bytes gives 3276.8 KiB, then 3.2 MiB.
  while (value >= 1024 && unit < 4) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  // Bytes, values of 100 or more and whole values drop the decimal: 1 << 30 prints "1 GiB".
  if (unit == 0 || value >= 100 || value == static_cast<uint64_t>(value))
    std::snprintf(text, sizeof text, "%.0f %s", value, units[unit]);
  else
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  return text;
}

}  // namespace

uint64_t download_free_reserve(uint64_t total) {
  const auto share =
      static_cast<uint64_t>(static_cast<unsigned __int128>(total) * kDownloadFreePercent / 100);
  return std::min(kDownloadFreeFloor, share);
}

std::optional<DiskSpace> disk_space_of(const std::filesystem::path& folder) {
  struct statvfs s {};
  if (::statvfs(folder.c_str(), &s) != 0) return std::nullopt;
  // Block counts are in units of f_frsize; f_bsize is used when it is zero.
  const uint64_t unit = s.f_frsize ? s.f_frsize : s.f_bsize;
  return DiskSpace{static_cast<uint64_t>(s.f_bavail) * unit,
                   static_cast<uint64_t>(s.f_blocks) * unit};
}

Result<void> DownloadGuard::admit(uint64_t bytes, Clock::time_point now) {
  if (bytes > 0) last_byte_ = now;
  const auto disk = disk_ ? disk_() : std::nullopt;
  if (!disk) return {};
  const uint64_t reserve = download_free_reserve(disk->total);
  // Testing free < reserve first keeps the subtraction from wrapping. With 600 MiB free against a
  // 512 MiB reserve, a 100 MiB write is refused.
  if (disk->free < reserve || disk->free - reserve < bytes)
    return Error("디스크의 남은 공간이 " + size_text(reserve) + " 아래로 줄어듭니다");
  return {};
}

Result<void> DownloadGuard::check(Clock::time_point now) const {
  if (now - last_byte_ >= kDownloadStall)
    return Error(std::to_string(kDownloadStall.count()) + "초 동안 받은 데이터가 없습니다");
  return {};
}

}  // namespace pallimo
