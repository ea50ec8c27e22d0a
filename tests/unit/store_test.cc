/*
 * Runs the feed store through load and save against a real temporary folder. load_store fills a
 * Store from feed_store.json, queries and setters go through lock_store, and a change raises a
 * dirty flag that save_store needs before it writes. The fixture captures log output around each
 * load and save, so tests pin exact console lines as well as file bytes. The cases cover a store
 * used before loading, one poisoned by an exception thrown under its lock, unreadable files moved
 * aside instead of overwritten, failed writes retried later, changes racing a saver thread, and
 * cleanup of temporary files left by interrupted saves.
 */
#include "store/store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>

#include "store/records.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "util/atomic_file.h"

namespace pallimo {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A fresh application folder per test (not created: load_store must make it).
class StoreFixture : public ::testing::Test {
 protected:
  // The pid plus a random number keeps the folders of parallel processes and repeated runs apart.
  // Only the paths are computed here.
  void SetUp() override {
    std::random_device seed;
    root_ = fs::temp_directory_path() /
            ("pallimo-store-test-" + std::to_string(::getpid()) + "-" + std::to_string(seed()));
    folder_ = root_ / "kr.velmora.pallimo";
  }
  void TearDown() override {
    // Every error is swallowed, so a failed cleanup never hides the test's own result.
    std::error_code ignored;
    // Undo any read-only mode a test set so the folder can be removed.
    if (fs::exists(folder_, ignored)) fs::permissions(folder_, fs::perms::owner_all, ignored);
    fs::remove_all(root_, ignored);
  }

  fs::path file() const { return folder_ / "feed_store.json"; }

  void write_raw(std::string_view bytes) {
    fs::create_directories(folder_);
    // Bytes go out in binary mode, so malformed, empty or non-UTF-8 content reaches the loader
    // unchanged.
    std::ofstream(file(), std::ios::binary) << bytes;
  }

  std::string read_raw(const fs::path& path) const {
    return read_whole_file(path).value_or("<missing>");
  }

  // Loads and gives what the load printed.
  std::pair<std::string, std::string> load(Store& store) {
    // Both streams are captured before the load. Standard output is read into a local first, and
    // the pair comes back as (out, err).
    testing::capture_log_out();
    testing::capture_log_err();
    load_store(store, folder_);
    std::string out = testing::captured_log_out();
    return {out, testing::captured_log_err()};
  }

  // Saves and gives what the save printed on standard error.
  std::string save(Store& store) {
    testing::capture_log_err();
    save_store(store, folder_);
    return testing::captured_log_err();
  }

  std::vector<fs::path> entries() const { return testing::entry_names(folder_); }

  // A moved-aside copy is recognised by its fixed name prefix, whatever suffix follows.
  std::vector<fs::path> unreadable_copies() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      if (entry.path().filename().string().starts_with("feed_store.json.unreadable-"))
        found.push_back(entry.path());
    }
    return found;
  }

  static bool running_as_root() { return ::geteuid() == 0; }

  fs::path root_;
  fs::path folder_;
};

// One room holds three board items whose last Item argument is true only for i == 1. Mute, a
// channel and a "large" notification size are set too, so every kind of field takes part in the
// round trips.
Db db_with_three_posts_one_deleted() {
  Db db;
  Room room{"cafe1", "카페", false, {}};
  for (int i = 0; i < 3; ++i) {
    room.items.push_back(
        Item{std::to_string(i), "u", "t", Kind::Board, "", "", "", i, false, false, i == 1});
  }
  db.rooms["cafe1"] = room;
  db.channels = {"cafe"};
  db.notif_size = "large";
  db.mute = true;
  return db;
}

// --- Before load and when poisoned ---------------------------------------------

TEST_F(StoreFixture, StoreBeforeLoadGivesEmptyAnswersAndChangesNothing) {
  // An unloaded store answers every query with a default and ignores setters: dirty stays false,
  // so save prints nothing and no file appears.
  Store store;
  EXPECT_FALSE(is_muted(store));
  EXPECT_FALSE(is_onboarded(store));
  EXPECT_FALSE(os_toast_enabled(store));
  EXPECT_EQ(current_notif_size(store), "simple");
  EXPECT_TRUE(list_subs(store).empty());
  EXPECT_TRUE(channel_list(store).empty());
  set_onboarded(store, true);
  EXPECT_FALSE(store.dirty());
  EXPECT_EQ(save(store), "");
  EXPECT_FALSE(fs::exists(file()));
}

// The exception leaves the guard's scope halfway through a change, which poisons the store. From
// then on it behaves like an unloaded one, whatever the Db held.
TEST_F(StoreFixture, StoreExceptionInsideTheLockPoisonsForGood) {
  write_raw(write_db(db_with_three_posts_one_deleted()));
  Store store;
  load(store);
  ASSERT_TRUE(is_muted(store));
  try {
    auto guard = lock_store(store);
    guard.usable()->mute = false;  // half a change
    throw std::runtime_error("torn down");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(lock_store(store).poisoned());
  EXPECT_FALSE(lock_store(store).usable());
  EXPECT_FALSE(is_muted(store));
  // The loaded Db held "large" and one channel, so "simple" and an empty list prove these are
  // defaults and not the torn Db's values.
  EXPECT_EQ(current_notif_size(store), "simple");
  EXPECT_TRUE(channel_list(store).empty());
  set_onboarded(store, true);
  EXPECT_FALSE(store.dirty());

  // Even a raised flag saves nothing, and a second load installs nothing.
  const std::string before = read_raw(file());
  { lock_store(store).raise_dirty(); }
  EXPECT_EQ(save(store), "");
  EXPECT_EQ(read_raw(file()), before);
  load(store);
  EXPECT_FALSE(is_muted(store));
}

// Only an exception that escapes the guard poisons the store. One caught inside the guard's scope
// leaves it usable.
TEST_F(StoreFixture, StoreExceptionCaughtInsideTheLockDoesNotPoison) {
  Store store;
  load(store);
  {
    auto guard = lock_store(store);
    try {
      throw std::runtime_error("handled");
    } catch (const std::runtime_error&) {
    }
  }
  EXPECT_FALSE(lock_store(store).poisoned());
}

// --- Load ---------------------------------------------------------------------

TEST_F(StoreFixture, StoreLoadOfMissingFileCreatesTheFolderOnly) {
  // The missing file yields an empty Db and a folder with no entries. Loading leaves dirty false,
  // so nothing is written back.
  Store store;
  auto [out, err] = load(store);
  EXPECT_EQ(out, "[저장소] 방 0개 · 글 0건 불러옴\n");
  EXPECT_EQ(err, "");
  EXPECT_TRUE(fs::is_directory(folder_));
  EXPECT_TRUE(entries().empty());
  ASSERT_TRUE(lock_store(store).usable());
  EXPECT_EQ(*lock_store(store).usable(), Db{});
  EXPECT_FALSE(store.dirty());
}

TEST_F(StoreFixture, StoreLoadLineCountsDeletedPosts) {
  const Db db = db_with_three_posts_one_deleted();
  write_raw(write_db(db));
  Store store;
  auto [out, err] = load(store);
  // Three posts are counted although one item is flagged, so flagged items are included in the
  // summary count.
  EXPECT_EQ(out, "[저장소] 방 1개 · 글 3건 불러옴\n");
  EXPECT_EQ(err, "");
  EXPECT_EQ(*lock_store(store).usable(), db);
  EXPECT_TRUE(is_muted(store));
  EXPECT_EQ(current_notif_size(store), "large");
  EXPECT_EQ(channel_list(store), std::vector<std::string>{"cafe"});
  EXPECT_FALSE(store.dirty());
}

TEST_F(StoreFixture, StoreWithoutAFolderLoadsEmptyAndNeverWrites) {
  Store store;
  testing::capture_log_out();
  load_store(store, std::nullopt);
  EXPECT_EQ(testing::captured_log_out(), "[저장소] 방 0개 · 글 0건 불러옴\n");
  EXPECT_FALSE(store_path(std::nullopt));
  set_onboarded(store, true);
  testing::capture_log_err();
  save_store(store, std::nullopt);
  EXPECT_EQ(testing::captured_log_err(), "");
  EXPECT_TRUE(is_onboarded(store));
  EXPECT_FALSE(store.dirty());  // lowered: only a further change writes again
}

TEST_F(StoreFixture, StoreNotifSizeIsLargeOnlyWhenExactlyLarge) {
  const std::pair<std::string, std::string> cases[] = {{"large", "large"},
                                                       {"Large", "simple"},
                                                       {"", "simple"},
                                                       {"large ", "simple"},
                                                       {"simple", "simple"}};
  // write_raw overwrites the file on each pass and a fresh Store loads it. Only the exact
  // lower-case "large" survives; any other case, a trailing blank, an empty string or another word
  // gives "simple".
  for (const auto& [stored, given] : cases) {
    Db db;
    db.notif_size = stored;
    write_raw(write_db(db));
    Store store;
    load(store);
    EXPECT_EQ(current_notif_size(store), given) << stored;
  }
}

// --- Unreadable files are kept --------------------------------------------------

TEST_F(StoreFixture, StoreUnreadableFileIsMovedAsideAtLoad) {
  // Each with the reason the log gives.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"{}", "a record is missing a required field or has one of the wrong type"},
      {"{\"rooms\":{}} trailing", "invalid JSON: "},
      {"{\"rooms\":{\"r\":[\"r\",\"\xff\",false,[]]}}", "it is not valid UTF-8"},
      {"", "it does not begin with '{' or '['"},  // cut off to nothing
  };
  // Each bad file must be moved aside byte for byte, with the reason logged, and the load still
  // reports an empty store.
  for (const auto& [bad, reason] : cases) {
    write_raw(bad);
    Store store;
    auto [out, err] = load(store);
    EXPECT_EQ(out, "[저장소] 방 0개 · 글 0건 불러옴\n");
    auto copies = unreadable_copies();
    ASSERT_EQ(copies.size(), 1u) << bad;
    EXPECT_EQ(read_raw(copies[0]), bad);
    // Everything up to the first ": " must name the copy's full path. The reason follows, and the
    // whole message is a single line.
    EXPECT_EQ(err.substr(0, err.find(": ") + 2), "[저장소] 읽을 수 없는 feed_store.json을 " +
                                                     copies[0].string() +
                                                     "(으)로 옮겨 두었습니다: ");
    EXPECT_THAT(err, HasSubstr(std::string(reason))) << bad;
    EXPECT_TRUE(err.ends_with("\n"));
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    // After the move the original name is gone and dirty stays false, so the folder holds only the
    // copy until a change is saved.
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_FALSE(store.dirty());

    // The first save writes a fresh store and leaves the copy alone.
    set_onboarded(store, true);
    EXPECT_EQ(save(store), "");
    EXPECT_TRUE(read_db(read_raw(file()))->onboarded);
    EXPECT_EQ(read_raw(copies[0]), bad);
    // Clearing the folder means the next case again finds exactly one copy.
    fs::remove_all(folder_);
  }
}

TEST_F(StoreFixture, StoreUnreadableCopyNeverReplacesAnEarlierCopy) {
  write_raw("not json");
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  std::vector<fs::path> earlier;
  // Names are taken for the current second and the two after it, each plain and with "-2", so a
  // copy named from the clock in that window collides with an existing file. All six must keep
  // their text, and exactly one new copy holds the bad bytes.
  for (auto second = now; second <= now + 2; ++second) {
    for (std::string suffix : {"", "-2"}) {
      earlier.push_back(folder_ /
                        ("feed_store.json.unreadable-" + std::to_string(second) + suffix));
      std::ofstream(earlier.back()) << "earlier " << earlier.back().filename().string();
    }
  }
  Store store;
  load(store);
  for (const fs::path& path : earlier)
    EXPECT_EQ(read_raw(path), "earlier " + path.filename().string());
  auto copies = unreadable_copies();
  ASSERT_EQ(copies.size(), earlier.size() + 1);
  int holding_bad_bytes = 0;
  // Each bool adds 0 or 1, counting the copies that hold the bad bytes.
  for (const fs::path& copy : copies) holding_bad_bytes += read_raw(copy) == "not json";
  EXPECT_EQ(holding_bad_bytes, 1);
}

TEST_F(StoreFixture, StoreFolderInPlaceOfTheFileIsMovedAside) {
  // A directory at the file's path counts as unreadable and is moved whole, with its contents.
  fs::create_directories(file() / "inner");
  Store store;
  auto [out, err] = load(store);
  EXPECT_THAT(err, HasSubstr("옮겨 두었습니다: it is not a regular file that can be read\n"));
  auto copies = unreadable_copies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_TRUE(fs::is_directory(copies[0] / "inner"));
}

TEST_F(StoreFixture, StoreFifoInPlaceOfTheFileNeitherBlocksNorStays) {
  fs::create_directories(folder_);
  // mkfifo returns 0 on success and leaves a named pipe where the file belongs.
  ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
  Store store;
  auto [out, err] = load(store);  // a blocking open would hang here
  EXPECT_EQ(out, "[저장소] 방 0개 · 글 0건 불러옴\n");
  ASSERT_EQ(unreadable_copies().size(), 1u);
  // The pipe itself is moved aside rather than read.
  EXPECT_TRUE(fs::is_fifo(unreadable_copies()[0]));
}

TEST_F(StoreFixture, StoreUnreadableFileThatCannotBeMovedIsNeverOverwritten) {
  if (running_as_root()) GTEST_SKIP() << "root ignores folder permissions";
  write_raw("{}");
  // Owner read and exec only: names in the folder can be listed but not renamed, so the move at
  // load fails and "{}" stays in place.
  fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
  Store store;
  auto [out, err] = load(store);
  EXPECT_THAT(err, HasSubstr("[저장소] 읽을 수 없는 feed_store.json을 옮기지 못했습니다: "));
  fs::permissions(folder_, fs::perms::owner_all);
  // Writable again, but the unreadable file is moved before anything replaces it.
  set_onboarded(store, true);
  // The test requires the save to move the still unreadable file aside before writing, so the copy
  // keeps "{}" and the new file holds the change.
  EXPECT_THAT(save(store), HasSubstr("옮겨 두었습니다"));
  ASSERT_EQ(unreadable_copies().size(), 1u);
  EXPECT_EQ(read_raw(unreadable_copies()[0]), "{}");
  EXPECT_TRUE(read_db(read_raw(file()))->onboarded);
}

// --- Save -----------------------------------------------------------------------

TEST_F(StoreFixture, StoreSavesOnlyAfterAChangeAndOnlyOnce) {
  Store store;
  load(store);
  EXPECT_EQ(save(store), "");
  EXPECT_FALSE(fs::exists(file()));  // nothing changed, nothing written

  set_onboarded(store, false);  // the value it already had: still a change
  EXPECT_TRUE(store.dirty());
  EXPECT_EQ(save(store), "");
  EXPECT_FALSE(store.dirty());
  Db expected;
  // The written bytes must equal write_db's output for the default Db.
  EXPECT_EQ(read_raw(file()), write_db(expected));

  fs::remove(file());
  save(store);  // flag lowered: the second save returns at once
  EXPECT_FALSE(fs::exists(file()));
  // An empty folder also shows the second save left no temporary file behind.
  EXPECT_EQ(entries(), std::vector<fs::path>{});
}

TEST_F(StoreFixture, StoreSavedFileLoadsBackEqual) {
  write_raw(write_db(db_with_three_posts_one_deleted()));
  Store first;
  load(first);
  set_onboarded(first, true);
  save(first);
  Store second;
  load(second);
  // Comparing the whole Db covers every field; the onboarded check then confirms the one change
  // made before saving.
  EXPECT_EQ(*lock_store(second).usable(), *lock_store(first).usable());
  EXPECT_TRUE(is_onboarded(second));
}

TEST_F(StoreFixture, StoreWriteThatFailsOnceIsWrittenByTheNextSave) {
  Store store;
  load(store);
  // Something the rename can't replace appears where the file belongs.
  fs::create_directories(file() / "blocker");
  set_onboarded(store, true);
  const std::string err = save(store);
  EXPECT_THAT(err, HasSubstr("[저장소] 쓰기 실패: "));
  EXPECT_EQ(err.back(), '\n');
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  EXPECT_TRUE(is_onboarded(store));
  // The failed save leaves dirty raised, which is what lets the next save retry.
  EXPECT_TRUE(store.dirty()) << "the change is still unsaved";
  EXPECT_EQ(entries(), std::vector<fs::path>{"feed_store.json"});  // no temporary file left

  // The disk comes back; the next save, with no change of its own, writes it.
  fs::remove_all(file());
  // No new change is made here. The save writes only because the failed one left dirty raised.
  EXPECT_EQ(save(store), "");
  EXPECT_FALSE(store.dirty());
  EXPECT_TRUE(read_db(read_raw(file()))->onboarded);
  fs::remove(file());
  save(store);
  EXPECT_FALSE(fs::exists(file())) << "written once, then nothing more to write";
}

TEST_F(StoreFixture, StoreReadOnlyFileOrFolderGivesTheFailureLine) {
  if (running_as_root()) GTEST_SKIP() << "root ignores file permissions";
  write_raw(write_db(Db{}));
  Store store;
  load(store);

  // First the file alone is read-only, then the folder. In both cases the old bytes must stay and
  // the in-memory value must survive.
  fs::permissions(file(), fs::perms::owner_read);
  set_onboarded(store, true);
  EXPECT_THAT(save(store), HasSubstr("[저장소] 쓰기 실패: "));
  EXPECT_EQ(read_raw(file()), write_db(Db{}));
  EXPECT_TRUE(is_onboarded(store));

  fs::permissions(file(), fs::perms::owner_read | fs::perms::owner_write);
  fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
  set_onboarded(store, true);
  EXPECT_THAT(save(store), HasSubstr("[저장소] 쓰기 실패: "));
  EXPECT_EQ(read_raw(file()), write_db(Db{}));
}

TEST_F(StoreFixture, StoreChangesDuringSavesAreAllWritten) {
  Store store;
  load(store);
  std::atomic<bool> done{false};
  // The saver thread saves in a loop while the main thread keeps changing the store, so some
  // changes land while a save is in progress.
  std::thread saver([&] {
    while (!done) save_store(store, folder_);
  });
  // Even i gives true, so the loop ends on false at i == 199 and the explicit true after it sets
  // the value that must be on disk.
  for (int i = 0; i < 200; ++i) set_onboarded(store, i % 2 == 0);
  set_onboarded(store, true);
  done = true;
  saver.join();
  // After the join, a last save must still write the final value, and no temporary file may
  // remain.
  save_store(store, folder_);
  EXPECT_TRUE(read_db(read_raw(file()))->onboarded);
  EXPECT_EQ(entries(), std::vector<fs::path>{"feed_store.json"});
}

// --- Temporary files left by interrupted saves ------------------------------

TEST_F(StoreFixture, StoreLoadRemovesOnlyOurOwnOldTemporaryFiles) {
  fs::create_directories(folder_);
  // Times an hour either side of process start keep the old/new split clear of clock granularity.
  const auto before = process_start_time() - std::chrono::hours(1);
  const auto after = process_start_time() + std::chrono::hours(1);
  auto make = [&](const std::string& name, fs::file_time_type when) {
    std::ofstream(folder_ / name) << "half a document";
    fs::last_write_time(folder_ / name, when);
  };
  // Hidden name, tmp- with three numbers, older than process start: removed, whatever base name
  // comes first.
  make(".feed_store.json.tmp-11-22-0", before);
  make(".window.json.tmp-11-23-1", before);
  // Same name form but newer than process start: kept.
  make(".feed_store.json.tmp-33-44-0", after);  // another process is writing it now
  make(".notes.tmp-mine", before);              // a name of someone else's
  fs::create_directory(folder_ / ".dir.tmp-1-2-3");
  fs::last_write_time(folder_ / ".dir.tmp-1-2-3", before);
  fs::create_symlink(folder_ / ".notes.tmp-mine", folder_ / ".link.tmp-1-2-3");
  std::ofstream(root_ / ".outside.tmp-1-2-3") << "not in the folder";
  fs::last_write_time(root_ / ".outside.tmp-1-2-3", before);

  Store store;
  load(store);
  // Only the two old regular files with the full name form are gone. The directory, symlink,
  // odd-named file and newer file remain.
  EXPECT_EQ(entries(), (std::vector<fs::path>{".dir.tmp-1-2-3", ".feed_store.json.tmp-33-44-0",
                                              ".link.tmp-1-2-3", ".notes.tmp-mine"}));
  // The loader looks only inside its own folder, so this match in the parent stays.
  EXPECT_TRUE(fs::exists(root_ / ".outside.tmp-1-2-3"));
}

}  // namespace
}  // namespace pallimo
