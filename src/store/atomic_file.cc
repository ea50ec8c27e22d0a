#include "store/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "util/file_descriptor.h"

namespace pallimo {

namespace {

constexpr std::size_t kSpareCapacity = 4096;

std::string describe_errno(std::string_view step, const std::filesystem::path& path, int error_number) {
  std::string text(step);
  text += ' ';
  text += path.string();
  text += ": ";
  text += std::strerror(error_number);
  return text;
}

void set_error(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

bool write_all(int fd, std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
}

// A name no other writer uses at the same time: the process id and a
// clock reading; O_EXCL catches the rest.
std::filesystem::path temporary_name(const std::filesystem::path& path, int attempt) {
  auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  std::string name = ".";
  name += path.filename().string();
  name += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(ticks) + "-" +
          std::to_string(attempt);
  return path.parent_path() / name;
}

// Flushing the folder makes the rename itself survive a crash. The new
// content is already in place when this runs, so a failure is not one of
// the write.
void sync_folder(const std::filesystem::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// A store kept elsewhere through a symbolic link stays there: the new file
// replaces the link's target, not the link.
std::filesystem::path resolve_link(const std::filesystem::path& path) {
  std::error_code failed;
  if (!std::filesystem::is_symlink(path, failed)) return path;
  std::filesystem::path target = std::filesystem::weakly_canonical(path, failed);
  return failed ? path : target;
}

}  // namespace

bool write_file_atomic(const std::filesystem::path& requested_path, std::string_view bytes,
                       std::string* error) {
  const std::filesystem::path path = resolve_link(requested_path);
  // Renaming would replace even a file its owner made read-only; refuse the
  // way writing into that file would.
  if (::access(path.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    set_error(error, describe_errno("open", path, errno));
    return false;
  }
  struct stat existing {};
  const bool replaces_file = ::stat(path.c_str(), &existing) == 0;

  std::filesystem::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temporary = temporary_name(path, attempt);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    set_error(error, describe_errno("create", temporary, errno));
    return false;
  }
  FileDescriptor file(fd);
  auto fail = [&](std::string_view step, const std::filesystem::path& subject) {
    const int saved = errno;
    if (file.get() >= 0) file.close();
    ::unlink(temporary.c_str());
    set_error(error, describe_errno(step, subject, saved));
    return false;
  };

  // Keep the permissions the user gave the old file.
  if (replaces_file && S_ISREG(existing.st_mode)) ::fchmod(file.get(), existing.st_mode & 07777);
  if (!write_all(file.get(), bytes)) return fail("write", temporary);
  if (::fsync(file.get()) != 0) return fail("fsync", temporary);
  if (file.close() != 0) return fail("close", temporary);
  if (::rename(temporary.c_str(), path.c_str()) != 0) return fail("rename", path);
  sync_folder(path.parent_path());
  return true;
}

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  // Non-blocking so that a FIFO in the file's place can't stall start-up;
  // it has no effect on a regular file.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  FileDescriptor file(fd);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;

  std::string content;
  // The size is only a hint: the file may grow or shrink while we read. The
  // spare room lets the JSON parser read the content in place (it needs 64
  // readable bytes past the end) and lets the last read see the end.
  content.resize(static_cast<std::size_t>(info.st_size) + kSpareCapacity);
  std::size_t used = 0;
  while (true) {
    if (used == content.size()) content.resize(content.size() * 2 + 4096);
    ssize_t got = ::read(file.get(), content.data() + used, content.size() - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  content.resize(used);
  return content;
}

}  // namespace pallimo
