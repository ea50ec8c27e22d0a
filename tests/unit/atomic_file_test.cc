/*
 * Tests write_file_atomic, which replaces a file as a whole, either from one string or from a
 * callback that appends parts. It also tests read_whole_file and is_temporary_name. Each test gets
 * its own temporary folder, which is not created until a test asks for it. A write must keep the
 * old file's permissions and write through a symlink to its target. It must fail with the system's
 * reason when the folder is missing, fit a temporary name beside a 255-byte name, and leave no
 * temporary file behind, whether it succeeds or the callback throws.
 */
#include "util/atomic_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/status_check.h"
#include "support/temp_dir.h"

namespace pallimo {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::Succeeded;

// A folder of its own per test, not made yet.
class AtomicFileTest : public ::testing::Test {
 protected:
  // A missing or unreadable file reads as "<missing>", so a comparison fails visibly instead of
  // matching an empty file.
  std::string read_raw(const fs::path& path) const {
    return read_whole_file(path).value_or("<missing>");
  }

  // Lists the folder's entries; used after writes to prove that only the target files remain.
  std::vector<fs::path> entries() const { return testing::entry_names(folder_); }

  testing::TempDir temp_;
  // Only a path: tests that need the folder create it, and the missing-folder tests rely on it not
  // existing.
  fs::path folder_ = temp_.path() / "folder";
};

TEST_F(AtomicFileTest, ReplacesWholeAndKeepsPermissions) {
  fs::create_directories(folder_);
  const fs::path path = folder_ / "window.json";
  ASSERT_TRUE(Succeeded(write_file_atomic(path, "first, longer content")));
  // Narrowing the mode to owner read/write before the second write checks that the replacement
  // takes the existing mode rather than a default one.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(Succeeded(write_file_atomic(path, "second")));
  EXPECT_EQ(read_raw(path), "second");
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(entries(), std::vector<fs::path>{"window.json"});
}

TEST_F(AtomicFileTest, ThroughASymlinkReplacesItsTarget) {
  fs::create_directories(folder_ / "elsewhere");
  const fs::path target = folder_ / "elsewhere" / "real.json";
  std::ofstream(target) << "old";
  fs::create_symlink(target, folder_ / "link.json");
  ASSERT_TRUE(Succeeded(write_file_atomic(folder_ / "link.json", "new")));
  // The link itself must remain a link; only the file it points at receives the new content.
  EXPECT_TRUE(fs::is_symlink(folder_ / "link.json"));
  EXPECT_EQ(read_raw(target), "new");
}

TEST_F(AtomicFileTest, IntoMissingFolderFailsWithAReason) {
  const Result<void> written = write_file_atomic(folder_ / "no" / "such" / "file", "x");
  ASSERT_FALSE(written.ok());
  // The message carries the system's error text for a missing path.
  EXPECT_THAT(written.error().message(), HasSubstr("No such file or directory"));
  EXPECT_FALSE(write_file_atomic(folder_ / "no" / "file", "x").ok());
}

TEST_F(AtomicFileTest, OfTheLongestNameFits) {
  fs::create_directories(folder_);
  // 255 bytes, the most a name may have; its temporary name is cut to fit.
  std::string korean;
  while (korean.size() + 3 <= 255 - 8) korean += "가";
  for (const std::string& name : {std::string(247, 'a') + ".desktop", korean + ".desktop"}) {
    EXPECT_TRUE(Succeeded(write_file_atomic(folder_ / name, "x"))) << name.size();
    EXPECT_EQ(read_raw(folder_ / name), "x");
  }
  // Exactly two entries means only the two targets exist; a leftover temporary file would make
  // three.
  EXPECT_EQ(entries().size(), 2u) << "no temporary file left";
}

TEST(TemporaryName, OursAreRecognisedAndNothingElse) {
  const std::pair<const char*, bool> cases[] = {
      {".feed_store.json.tmp-4242-987654321-0", true},
      {".window.json.tmp-1-2-15", true},
      {".a.tmp-1-2-3.tmp-4-5-6", true},
      {"feed_store.json.tmp-4242-987654321-0", false},  // not hidden
      {".feed_store.json.tmp-4242-987654321", false},
      {".feed_store.json.tmp-42x-1-0", false},
      {".feed_store.json.tmp-1-2-", false},
      {".tmp-1-2-3", false},
      {".feed_store.json.unreadable-1700000000", false},
      {"feed_store.json", false},
  };
  // By the table, a temporary name must start with a dot and have a non-empty name before ".tmp-".
  // It must end in exactly three non-empty runs of digits separated by dashes, so two numbers, a
  // letter among the digits or another suffix all fail.
  for (const auto& [name, ours] : cases) EXPECT_EQ(is_temporary_name(name), ours) << name;
}

TEST_F(AtomicFileTest, ReadWholeFileRefusesWhatIsNotAReadableFile) {
  EXPECT_FALSE(read_whole_file(folder_ / "missing"));
  fs::create_directories(folder_);
  // A directory is refused just like a missing path.
  EXPECT_FALSE(read_whole_file(folder_));
  // 3 << 20 is 3 MiB, large enough to check that the whole content comes back rather than a first
  // chunk.
  const std::string large(3 << 20, 'x');
  std::ofstream(folder_ / "large", std::ios::binary) << large;
  EXPECT_EQ(read_whole_file(folder_ / "large"), large);
  std::ofstream(folder_ / "empty").close();
  // An empty file reads as an empty string, which differs from the nullopt given for a missing
  // file.
  EXPECT_EQ(read_whole_file(folder_ / "empty"), "");
}

TEST_F(AtomicFileTest, InPartsWritesThePartsInOrder) {
  fs::create_directories(folder_);
  const fs::path path = folder_ / "feed_store.json";
  const std::string big(3 << 20, 'x');
  ASSERT_TRUE(Succeeded(write_file_atomic(path, [&](const AppendPart& append) {
    append("{");
    // An empty part is allowed and adds nothing.
    append("");
    append(big);
    append("}");
  })));
  EXPECT_EQ(read_raw(path), "{" + big + "}");
  EXPECT_EQ(entries(), std::vector<fs::path>{"feed_store.json"});
}

// A document that could not be made (memory ran out half way) leaves the
// old file as it was and no temporary file behind.
TEST_F(AtomicFileTest, InPartsAFailureToMakeTheDocumentChangesNothing) {
  fs::create_directories(folder_);
  const fs::path path = folder_ / "feed_store.json";
  ASSERT_TRUE(Succeeded(write_file_atomic(path, "old")));
  // The callback's exception comes out of write_file_atomic unchanged rather than as an error
  // Result, and the half-written content never replaces "old".
  EXPECT_THROW(write_file_atomic(path,
                                 [](const AppendPart& append) {
                                   append("half a ");
                                   throw std::length_error("document");
                                 }),
               std::length_error);
  EXPECT_EQ(read_raw(path), "old");
  EXPECT_EQ(entries(), std::vector<fs::path>{"feed_store.json"});
}

TEST_F(AtomicFileTest, InPartsIntoMissingFolderFailsBeforeMakingAnything) {
  bool made = false;
  // made must stay false: the missing folder is detected before the callback is ever called.
  const Result<void> written =
      write_file_atomic(folder_ / "no" / "file", [&](const AppendPart&) { made = true; });
  EXPECT_FALSE(written.ok());
  EXPECT_FALSE(made);
  EXPECT_THAT(written.error().message(), HasSubstr("No such file or directory"));
}

}  // namespace
}  // namespace pallimo
