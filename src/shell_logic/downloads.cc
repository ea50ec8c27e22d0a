#include "shell_logic/downloads.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "shell_logic/tabs.h"
#include "util/log.h"
#include "util/paths.h"

namespace pallimo {

std::optional<std::filesystem::path> download_folder() {
  if (auto folder = xdg_user_dir("DOWNLOAD")) return folder;
  if (auto home = home_folder()) return *home / "Downloads";
  return std::nullopt;
}

Result<std::filesystem::path> reserve_download(const std::filesystem::path& folder,
                                               std::string_view suggested) {
  std::error_code failed;
  std::filesystem::create_directories(folder, failed);
  const std::string name = safe_download_name(suggested);
  for (int i = 0; i < 1000; ++i) {
    const std::filesystem::path path = folder / numbered_name(name, i);
    // O_EXCL: taken between the test and the write, the name is left alone.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST) return Error(std::strerror(errno));
  }
  return Error("no free name for " + name);
}

std::optional<std::filesystem::path> on_download(App& app, const std::string& label,
                                                 const DownloadEvent& event) {
  switch (event.stage) {
    case DownloadStage::Asked: {
      if (!tab_id_of_label(label)) {
        log_info(LogTag::Download) << "거부: " << label << "에서 온 파일";
        return std::nullopt;
      }
      auto folder = download_folder();
      if (!folder) {
        log_info(LogTag::Download) << "실패: 내려받기 폴더를 찾을 수 없습니다";
        return std::nullopt;
      }
      auto path = reserve_download(*folder, event.suggested_name);
      if (!path.ok()) {
        log_info(LogTag::Download) << "실패: " << path.error().message();
        return std::nullopt;
      }
      return *path;
    }
    case DownloadStage::Saved: log_info(LogTag::Download) << "저장: " << event.path; break;
    case DownloadStage::Failed: {
      log_info(LogTag::Download) << "실패: " << event.path << ": " << event.error;
      // The file was reserved for this download alone: what it holds of a
      // failed one (nothing, or a part) is no file of the user's.
      const std::filesystem::path path = event.path;
      auto folder = download_folder();
      std::error_code failed;
      if (!path.empty() && folder && path.parent_path() == *folder)
        std::filesystem::remove(path, failed);
      break;
    }
  }
  return std::nullopt;
}

}  // namespace pallimo
