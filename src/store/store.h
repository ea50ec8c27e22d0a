// The one feed store of the program: a lock around the optional Db, the
// lock's poisoned mark and the change flag, with the load, the save and the
// accessors for single values. The application object owns the one Store;
// tests make their own.
#pragma once

#include <atomic>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "store/records.h"
#include "util/error.h"

namespace pallimo {

class Store {
 public:
  // The held store lock. Give it up by letting it go out of scope. When an
  // exception leaves the locked section the store is marked poisoned for
  // the rest of the run, so a half-made change is never read or saved.
  class Guard {
   public:
    explicit Guard(Store& store);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

    bool poisoned() const { return store_.poisoned_; }
    // The slot itself, for installing a Db.
    std::optional<Db>& db() { return store_.db_; }
    // The Db when it may be read or changed: loaded and not poisoned.
    Db* usable() { return store_.poisoned_ || !store_.db_ ? nullptr : &*store_.db_; }
    // Raises the change flag; only while the lock is held, so a save that
    // lowers the flag either sees the change or is followed by another.
    void raise_dirty() { store_.dirty_.store(true); }

   private:
    Store& store_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_on_entry_;
  };

  Store() = default;
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Whether a change has not been saved yet (DIRTY).
  bool dirty() const { return dirty_.load(); }

 private:
  friend class Guard;
  friend void load_store(Store&, const std::optional<std::filesystem::path>&);
  friend void save_store(Store&, const std::optional<std::filesystem::path>&);

  std::mutex mutex_;
  bool poisoned_ = false;  // guarded by mutex_
  std::optional<Db> db_;   // guarded by mutex_
  std::atomic<bool> dirty_{false};
  // Why feed_store.json was unreadable, while it could not be moved aside
  // since load; no save may overwrite it. Guarded by mutex_.
  std::optional<std::string> unreadable_file_in_place_;
};

Store::Guard lock_store(Store& store);

// feed_store.json in the per-user application folder (creating the folder),
// or nothing when the folder can't be resolved.
std::optional<std::filesystem::path> store_path(
    const std::optional<std::filesystem::path>& app_folder);

// Reads feed_store.json once at start-up; the empty Db when it is missing or
// unreadable. An unreadable file is first moved aside so no save replaces it,
// and temporary files left by saves that a crash cut short are removed.
void load_store(Store& store, const std::optional<std::filesystem::path>& app_folder);

// Writes `db` to `path` as save_store does: crash-safely, and in parts, so
// that a large store is never held whole a second time as its document.
// Fails when the file could not be written; what making the document
// throws (only memory exhaustion) goes on to the caller.
Result<void> write_db_file(const std::filesystem::path& path, const Db& db);

// Writes the whole Db when it changed since the last save. When the write
// fails the change stays unsaved (the flag raised), so the next save writes it.
void save_store(Store& store, const std::optional<std::filesystem::path>& app_folder);

// Runs `read` on the Db while the store may be read (loaded, not
// poisoned); gives `empty` otherwise.
template <class Result, class Read>
Result read_store(Store& store, Result empty, Read read) {
  auto guard = lock_store(store);
  const Db* db = guard.usable();
  if (!db) return empty;
  return read(*db);
}

// Runs `change` on the Db while the store may be changed; when it says it
// changed something (true), the change flag is raised. An empty or
// poisoned store is left alone.
template <class Change>
void change_store(Store& store, Change change) {
  auto guard = lock_store(store);
  Db* db = guard.usable();
  if (db && change(*db)) guard.raise_dirty();
}

bool is_onboarded(Store& store);
bool is_muted(Store& store);
bool os_toast_enabled(Store& store);
// "large" or "simple".
std::string current_notif_size(Store& store);
std::vector<Sub> list_subs(Store& store);
std::vector<std::string> channel_list(Store& store);
void set_onboarded(Store& store, bool onboarded);

}  // namespace pallimo
