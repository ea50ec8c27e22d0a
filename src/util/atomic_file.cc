#include "util/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "util/file_descriptor.h"
#include "util/utf8.h"

namespace pallimo {

namespace {

constexpr std::size_t kSpareCapacity = 4096;

Error describe_errno(std::string_view step, const std::filesystem::path& path, int error_number) {
  std::string text(step);
  text += ' ';
  text += path.string();
  text += ": ";
  text += std::strerror(error_number);
  return Error(std::move(text));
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

constexpr std::string_view kTemporaryMark = ".tmp-";

// Read once, as the process starts, before any write of ours.
const std::filesystem::file_time_type kProcessStart = std::filesystem::file_time_type::clock::now();

// The longest file name the folder takes; 255 where it can't say.
std::size_t longest_name(const std::filesystem::path& folder) {
  const long most = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return most > 0 ? static_cast<std::size_t>(most) : 255;
}

// A name no other writer uses at the same time: "." + the file's name +
// ".tmp-" + the process id, a clock reading and the attempt; O_EXCL
// catches the rest. The file's name is cut (never inside a UTF-8
// sequence) so that a name that fits never fails for its temporary one.
std::filesystem::path temporary_name(const std::filesystem::path& path, int attempt) {
  auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  const std::string suffix = std::string(kTemporaryMark) + std::to_string(::getpid()) + "-" +
                             std::to_string(ticks) + "-" + std::to_string(attempt);
  std::string base = path.filename().string();
  const std::size_t room = longest_name(path.parent_path()) - 1 - suffix.size();
  if (base.size() > room) base = std::string(cut_utf8_bytes(base, room));
  return path.parent_path() / ("." + base + suffix);
}

bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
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

bool is_temporary_name(std::string_view name) {
  if (name.size() < 2 || name[0] != '.') return false;
  const std::size_t mark = name.rfind(kTemporaryMark);
  if (mark == std::string_view::npos || mark == 0) return false;
  std::string_view numbers = name.substr(mark + kTemporaryMark.size());
  for (int part = 0; part < 2; ++part) {
    const std::size_t dash = numbers.find('-');
    if (dash == std::string_view::npos || !all_digits(numbers.substr(0, dash))) return false;
    numbers.remove_prefix(dash + 1);
  }
  return all_digits(numbers);
}

std::size_t remove_stale_temporaries(const std::filesystem::path& folder,
                                     std::filesystem::file_time_type older_than) {
  std::size_t removed = 0;
  std::error_code failed;
  for (std::filesystem::directory_iterator it(folder, failed), end; !failed && it != end;
       it.increment(failed)) {
    if (!is_temporary_name(it->path().filename().string())) continue;
    std::error_code unknown;
    // Regular files only: never follow a link out of the folder.
    if (!it->is_regular_file(unknown) || it->is_symlink(unknown)) continue;
    const auto written = std::filesystem::last_write_time(it->path(), unknown);
    if (unknown || written >= older_than) continue;
    if (std::filesystem::remove(it->path(), unknown)) ++removed;
  }
  return removed;
}

std::filesystem::file_time_type process_start_time() { return kProcessStart; }

namespace {

// Writes through a temporary file renamed over `path`, which is taken as it
// is: a link there is replaced.
Result<void> write_at(const std::filesystem::path& path,
                      const std::function<void(const AppendPart&)>& produce) {
  // Renaming would replace even a file its owner made read-only; refuse the
  // way writing into that file would.
  if (::access(path.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
    return describe_errno("open", path, errno);
  struct stat existing {};
  const bool replaces_file = ::stat(path.c_str(), &existing) == 0;

  std::filesystem::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temporary = temporary_name(path, attempt);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return describe_errno("create", temporary, errno);
  FileDescriptor file(fd);
  auto fail = [&](std::string_view step, const std::filesystem::path& subject) -> Result<void> {
    const int saved = errno;
    if (file.get() >= 0) file.close();
    ::unlink(temporary.c_str());
    return describe_errno(step, subject, saved);
  };

  // Keep the permissions the user gave the old file.
  if (replaces_file && S_ISREG(existing.st_mode)) ::fchmod(file.get(), existing.st_mode & 07777);
  bool written = true;
  int write_errno = 0;
  try {
    produce([&](std::string_view part) {
      if (!written) return;
      written = write_all(file.get(), part);
      if (!written) write_errno = errno;
    });
  } catch (...) {
    file.close();
    ::unlink(temporary.c_str());
    throw;
  }
  if (!written) {
    errno = write_errno;
    return fail("write", temporary);
  }
  if (::fsync(file.get()) != 0) return fail("fsync", temporary);
  if (file.close() != 0) return fail("close", temporary);
  if (::rename(temporary.c_str(), path.c_str()) != 0) return fail("rename", path);
  sync_folder(path.parent_path());
  return {};
}

}  // namespace

Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
  return write_file_atomic(path, [bytes](const AppendPart& append) { append(bytes); });
}

Result<void> write_file_atomic(const std::filesystem::path& path,
                               const std::function<void(const AppendPart&)>& produce) {
  return write_at(resolve_link(path), produce);
}

Result<void> replace_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
  return write_at(path, [bytes](const AppendPart& append) { append(bytes); });
}

Result<bool> write_new_file(const std::filesystem::path& path, std::string_view bytes,
                            unsigned mode) {
  // O_EXCL fails on any name that exists, a link's included, whether or
  // not it leads anywhere.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    return describe_errno("create", path, errno);
  }
  FileDescriptor file(fd);
  auto fail = [&](std::string_view step) -> Result<bool> {
    const int saved = errno;
    if (file.get() >= 0) file.close();
    ::unlink(path.c_str());
    return describe_errno(step, path, saved);
  };
  // The mode as asked, whatever the umask took from it.
  if (::fchmod(file.get(), mode) != 0) return fail("chmod");
  if (!write_all(file.get(), bytes)) return fail("write");
  if (::fsync(file.get()) != 0) return fail("fsync");
  if (file.close() != 0) return fail("close");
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
