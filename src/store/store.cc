#include "store/store.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2

#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <system_error>

#include "store/record_reader.h"
#include "store/record_writer.h"
#include "util/atomic_file.h"
#include "util/log.h"
#include "util/unix_time.h"

namespace pallimo {

Store::Guard::Guard(Store& store)
    : store_(store), lock_(store.mutex_), exceptions_on_entry_(std::uncaught_exceptions()) {}

Store::Guard::~Guard() {
  // An exception on its way out of the locked section means the Db may be
  // half changed.
  if (std::uncaught_exceptions() > exceptions_on_entry_) store_.poisoned_ = true;
}

Store::Guard lock_store(Store& store) { return Store::Guard(store); }

namespace {

constexpr const char* kStoreFileName = "feed_store.json";

std::size_t count_posts(const Db& db) {
  std::size_t posts = 0;
  for (const auto& [key, room] : db.rooms) posts += room.items.size();
  return posts;
}

std::int64_t seconds_since_epoch() { return std::max<std::int64_t>(0, unix_now()); }

// Renames without replacing anything already at `to`.
bool rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: check, then rename.
  std::error_code ignored;
  if (std::filesystem::exists(std::filesystem::symlink_status(to, ignored))) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

// Moves an unreadable feed_store.json to feed_store.json.unreadable-<seconds>
// (with "-2", "-3", ... when that name is taken), keeping what the user had
// for a person or a later version to recover. Gives the new path.
Result<std::filesystem::path> move_unreadable_aside(const std::filesystem::path& path) {
  const std::string base = path.string() + ".unreadable-" + std::to_string(seconds_since_epoch());
  for (int attempt = 1; attempt <= 100; ++attempt) {
    std::filesystem::path target = attempt == 1 ? base : base + "-" + std::to_string(attempt);
    if (rename_no_replace(path, target)) return target;
    if (errno != EEXIST) break;
  }
  return Error(path.string() + ": " + std::strerror(errno));
}

// Called with the lock held. Succeeds when the unreadable file is out of the
// way; `why` is the reason it could not be read.
Result<void> move_unreadable_file(const std::filesystem::path& path, const std::string& why) {
  auto moved = move_unreadable_aside(path);
  if (!moved.ok()) return moved.status();
  log_error(LogTag::Store) << "읽을 수 없는 feed_store.json을 " << moved->string()
                           << "(으)로 옮겨 두었습니다: " << why;
  return {};
}

bool something_exists_at(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

}  // namespace

std::optional<std::filesystem::path> store_path(
    const std::optional<std::filesystem::path>& app_folder) {
  if (!app_folder) return std::nullopt;
  std::error_code ignored;  // a folder that can't be made fails the read or write that follows
  std::filesystem::create_directories(*app_folder, ignored);
  return *app_folder / kStoreFileName;
}

void load_store(Store& store, const std::optional<std::filesystem::path>& app_folder) {
  Db db;
  std::optional<std::string> unreadable;  // why the file there could not be read
  const auto path = store_path(app_folder);
  if (path) {
    // Saves cut short by a crash or a kill left their temporary files.
    remove_stale_temporaries(path->parent_path(), process_start_time());
    if (auto bytes = read_whole_file(*path)) {
      if (auto read = read_db(*bytes); read.ok()) {
        db = std::move(*read);
      } else {
        unreadable = read.error().message();
      }
    } else if (something_exists_at(*path)) {
      // A missing file is the normal first run; anything else there is
      // something we could not read.
      unreadable = "it is not a regular file that can be read";
    }
  }

  log_info(LogTag::Store) << "방 " << db.rooms.size() << "개 · 글 " << count_posts(db)
                          << "건 불러옴";

  auto guard = lock_store(store);
  if (guard.poisoned()) return;
  guard.db() = std::move(db);
  // Moved at load, before any save can replace it; if it can't be moved,
  // every save refuses to overwrite it until it can.
  store.unreadable_file_in_place_.reset();
  if (!unreadable) return;
  if (auto moved = move_unreadable_file(*path, *unreadable); !moved.ok()) {
    store.unreadable_file_in_place_ = std::move(unreadable);
    log_error(LogTag::Store) << "읽을 수 없는 feed_store.json을 옮기지 못했습니다: "
                             << moved.error().message();
  }
}

Result<void> write_db_file(const std::filesystem::path& path, const Db& db) {
  // Parts of about a megabyte stay in the processor's cache between being
  // made and being copied to the file, and the whole document never has to
  // be faulted in and given back.
  constexpr std::size_t kPartSize = 1 << 20;
  return write_file_atomic(path, [&db](const AppendPart& append) {
    std::string part;
    part.reserve(kPartSize + kPartSize / 2);
    write_db(part, db, kPartSize, [&append](std::string& bytes) {
      append(bytes);
      bytes.clear();
    });
  });
}

void save_store(Store& store, const std::optional<std::filesystem::path>& app_folder) {
  if (!store.dirty_.exchange(false)) return;

  auto guard = lock_store(store);
  const Db* db = guard.usable();
  if (!db) return;
  const auto path = store_path(app_folder);
  if (!path) return;
  // A change that did not reach the disk is still unsaved: the next save,
  // whoever makes it, tries again.
  auto still_unsaved = [&guard] { guard.raise_dirty(); };

  if (store.unreadable_file_in_place_) {
    if (something_exists_at(*path)) {
      if (auto moved = move_unreadable_file(*path, *store.unreadable_file_in_place_); !moved.ok()) {
        log_error(LogTag::Store) << "쓰기 실패: " << moved.error().message();
        still_unsaved();
        return;
      }
    }
    store.unreadable_file_in_place_.reset();
  }

  Result<void> written;
  try {
    written = write_db_file(*path, *db);
  } catch (const std::exception& failure) {  // only memory exhaustion
    log_error(LogTag::Store) << "직렬화 실패: " << failure.what();
    still_unsaved();
    return;
  }
  if (!written.ok()) {
    log_error(LogTag::Store) << "쓰기 실패: " << written.error().message();
    still_unsaved();
  }
}

bool is_onboarded(Store& store) {
  return read_store(store, false, [](const Db& db) { return db.onboarded; });
}

bool is_muted(Store& store) {
  return read_store(store, false, [](const Db& db) { return db.mute; });
}

bool os_toast_enabled(Store& store) {
  return read_store(store, false, [](const Db& db) { return db.os_toast; });
}

std::string current_notif_size(Store& store) {
  std::string size = read_store(store, std::string(), [](const Db& db) { return db.notif_size; });
  // Exactly "large", byte for byte; anything else is the simple popup.
  return size == "large" ? "large" : "simple";
}

std::vector<Sub> list_subs(Store& store) {
  return read_store(store, std::vector<Sub>(), [](const Db& db) { return db.subs; });
}

std::vector<std::string> channel_list(Store& store) {
  return read_store(store, std::vector<std::string>(), [](const Db& db) { return db.channels; });
}

void set_onboarded(Store& store, bool onboarded) {
  change_store(store, [onboarded](Db& db) {
    db.onboarded = onboarded;
    return true;  // even when the value was already set
  });
}

}  // namespace pallimo
