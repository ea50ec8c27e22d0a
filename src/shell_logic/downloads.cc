#include "shell_logic/downloads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <system_error>

#include "shell_logic/tabs.h"
#include "util/log.h"
#include "util/paths.h"

namespace pallimo {

namespace {

// A staging folder's name: hidden, and ours.
constexpr std::string_view kStagingPrefix = ".pallimo-download-";

// Creates `path`, empty, unless anything (a link too) is there: 0 when made,
// else the errno. O_EXCL: taken between the test and the write, the name
// is left alone.
int create_new_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

// The first candidate of `name` in `folder` that `take` takes: it gives 0,
// or the errno (EEXIST: that one is there, the next is tried).
Result<std::filesystem::path> take_free_name(
    const std::filesystem::path& folder, const std::string& name,
    const std::function<int(const std::filesystem::path&)>& take) {
  for (int i = 0; i < 1000; ++i) {
    const std::filesystem::path path = folder / numbered_name(name, i);
    const int error = take(path);
    if (!error) return path;
    if (error != EEXIST) return Error(std::strerror(error));
  }
  return Error("no free name for " + name);
}

// Whether `path` is still the reservation: an empty plain file, no link.
bool is_empty_reservation(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

// A failed download leaves nothing: its file (a staged one's only while it
// is the empty reservation) and its private folder with whatever the
// writer left there.
void remove_download(const std::filesystem::path& reserved,
                     const std::optional<std::filesystem::path>& staged) {
  std::error_code failed;
  if (!staged || is_empty_reservation(reserved)) std::filesystem::remove(reserved, failed);
  if (staged) std::filesystem::remove_all(staged->parent_path(), failed);
}

}  // namespace

std::optional<std::filesystem::path> download_folder() {
  if (auto folder = xdg_user_dir("DOWNLOAD")) return folder;
  if (auto home = home_folder()) return *home / "Downloads";
  return std::nullopt;
}

Result<std::filesystem::path> reserve_download(const std::filesystem::path& folder,
                                               std::string_view suggested) {
  std::error_code failed;
  std::filesystem::create_directories(folder, failed);
  return take_free_name(folder, safe_download_name(suggested), create_new_file);
}

Result<std::filesystem::path> stage_download(const std::filesystem::path& reserved) {
  std::string folder = (reserved.parent_path() / kStagingPrefix).string() + "XXXXXX";
  // mkdtemp makes a new folder of its own (0700), never one that was there.
  if (!::mkdtemp(folder.data())) return Error(std::strerror(errno));
  return std::filesystem::path(folder) / reserved.filename();
}

std::optional<std::filesystem::path> reserved_for(const std::filesystem::path& staged,
                                                  const std::filesystem::path& folder) {
  const std::filesystem::path staging = staged.parent_path();
  if (staging.parent_path() != folder || !staging.filename().string().starts_with(kStagingPrefix))
    return std::nullopt;
  return folder / staged.filename();
}

Result<std::filesystem::path> move_in_download(const std::filesystem::path& staged,
                                               const std::filesystem::path& reserved) {
  std::error_code failed;
  if (is_empty_reservation(reserved)) std::filesystem::remove(reserved, failed);
  // Both fail on any name that is there, a link too; a file system
  // without the rename's flag still makes new hard links.
  auto moved = take_free_name(
      reserved.parent_path(), reserved.filename().string(),
      [&staged](const std::filesystem::path& path) {
        if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
          return 0;
        if (errno != EINVAL) return errno;
        return ::link(staged.c_str(), path.c_str()) == 0 ? 0 : errno;
      });
  std::filesystem::remove_all(staged.parent_path(), failed);
  return moved;
}

std::optional<std::filesystem::path> on_download(App& app, const std::string& label,
                                                 const DownloadEvent& event) {
  auto folder = download_folder();
  const std::filesystem::path path = event.path;
  // A staged download's path is in its private folder; the user's file is
  // the one reserved for it.
  const std::optional<std::filesystem::path> staged =
      event.staged && folder ? std::optional(path) : std::nullopt;
  const std::optional<std::filesystem::path> reserved =
      staged ? reserved_for(path, *folder) : std::optional(path);
  switch (event.stage) {
    case DownloadStage::Asked: {
      if (!tab_id_of_label(label)) {
        log_info(LogTag::Download) << "거부: " << label << "에서 온 파일";
        return std::nullopt;
      }
      if (!folder) {
        log_info(LogTag::Download) << "실패: 내려받기 폴더를 찾을 수 없습니다";
        return std::nullopt;
      }
      auto taken = reserve_download(*folder, event.suggested_name);
      if (!taken.ok()) {
        log_info(LogTag::Download) << "실패: " << taken.error().message();
        return std::nullopt;
      }
      if (!event.staged) return *taken;
      auto into = stage_download(*taken);
      if (!into.ok()) {
        remove_download(*taken, std::nullopt);
        log_info(LogTag::Download) << "실패: " << taken->string() << ": " << into.error().message();
        return std::nullopt;
      }
      return *into;
    }
    case DownloadStage::Saved: {
      if (!staged || !reserved) {
        log_info(LogTag::Download) << "저장: " << event.path;
        break;
      }
      auto moved = move_in_download(*staged, *reserved);
      // A failed move has left nothing of its own either.
      if (moved.ok())
        log_info(LogTag::Download) << "저장: " << moved->string();
      else
        log_info(LogTag::Download)
            << "실패: " << reserved->string() << ": " << moved.error().message();
      break;
    }
    case DownloadStage::Failed: {
      const std::string shown = reserved ? reserved->string() : event.path;
      log_info(LogTag::Download) << "실패: " << shown << ": " << event.error;
      // The file was reserved for this download alone: what it holds of a
      // failed one (nothing, or a part) is no file of the user's.
      if (folder && reserved && !reserved->empty() && reserved->parent_path() == *folder)
        remove_download(*reserved, staged);
      break;
    }
  }
  return std::nullopt;
}

}  // namespace pallimo
