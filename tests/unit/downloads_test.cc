/*
 * Tests the download folder logic. reserve_download claims the first free numbered name by
 * creating it at once. stage_download gives a writer a private subfolder inside the download
 * folder. reserved_for maps a staged path back to its reservation. move_in_download brings the
 * finished file in under the reserved name and removes the subfolder. The DownloadHandler tests
 * drive the same steps through on_download events (Asked, Saved, Failed), with HOME pointed at a
 * temporary folder, checking the returned paths, the files left behind and the log lines. UserDirs
 * checks how the download entry of a user-dirs file is read.
 */
#include "shell_logic/downloads.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <vector>

#include "support/app_fixture.h"
#include "support/log_capture.h"
#include "support/status_check.h"
#include "support/temp_dir.h"
#include "util/paths.h"

namespace pallimo {
namespace {

using testing::Succeeded;
using testing::TempDir;

// Reads the whole file as one string. The tests use it to show a file's contents were or were not
// replaced.
std::string read(const std::filesystem::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Downloads, AnExistingFileIsNeverTouched) {
  TempDir dir;
  {
    std::ofstream(dir.path() / "report.pdf") << "the user's own";
    std::ofstream(dir.path() / "report (1).pdf") << "and another";
  }
  // "report.pdf" and "report (1).pdf" are taken, so the first free number is 2. That file is
  // created at once, which is why the next call gets 3.
  auto path = reserve_download(dir.path(), "report.pdf");
  ASSERT_TRUE(Succeeded(path));
  EXPECT_EQ(*path, dir.path() / "report (2).pdf");
  EXPECT_EQ(read(dir.path() / "report.pdf"), "the user's own");
  EXPECT_EQ(read(dir.path() / "report (1).pdf"), "and another");
  EXPECT_TRUE(std::filesystem::exists(*path)) << "the free name is taken at once";
  EXPECT_EQ(*reserve_download(dir.path(), "report.pdf"), dir.path() / "report (3).pdf");
}

TEST(Downloads, ALinkAtTheNameIsNotFollowed) {
  TempDir dir;
  TempDir elsewhere;
  // A dangling link at the name counts as taken. Reserving must not create the link's target, so
  // the name moves on to "x (1).txt".
  std::filesystem::create_symlink(elsewhere.path() / "target", dir.path() / "x.txt");
  auto path = reserve_download(dir.path(), "x.txt");
  ASSERT_TRUE(Succeeded(path));
  EXPECT_EQ(*path, dir.path() / "x (1).txt");
  EXPECT_FALSE(std::filesystem::exists(elsewhere.path() / "target"));
}

// A writer that makes files of its own beside the one it writes gets a
// private folder for them: nothing anyone left in the download folder is
// written through, and the saved file comes in at its reserved name.
TEST(Downloads, AStagedDownloadIsWrittenInAPrivateFolderAndMovedIn) {
  namespace fs = std::filesystem;
  TempDir dir;
  auto reserved = reserve_download(dir.path(), "x.txt");
  ASSERT_TRUE(Succeeded(reserved));
  // The staged path keeps the reserved file name but sits one folder down in the download folder,
  // on the same disk. That folder is owner-only and starts empty.
  auto staged = stage_download(*reserved);
  ASSERT_TRUE(Succeeded(staged));
  EXPECT_EQ(staged->filename(), "x.txt");
  EXPECT_EQ(staged->parent_path().parent_path(), dir.path()) << "on the download folder's disk";
  EXPECT_EQ(fs::status(staged->parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_TRUE(fs::is_empty(staged->parent_path()));
  EXPECT_NE(*stage_download(*reserved), *staged) << "each download a folder of its own";
  // reserved_for answers only for a file directly inside a staging folder of the given download
  // folder. The reserved file itself, a subfolder file, a deeper path and another folder's staging
  // all give nothing.
  EXPECT_EQ(reserved_for(*staged, dir.path()), *reserved);
  for (const fs::path& not_staged :
       {dir.path() / "x.txt", dir.path() / "sub" / "x.txt", staged->parent_path() / "a" / "x.txt"})
    EXPECT_FALSE(reserved_for(not_staged, dir.path())) << not_staged;
  TempDir other;
  EXPECT_FALSE(reserved_for(*staged, other.path())) << "a staged path of another folder";

  std::ofstream(*staged) << "the download";
  // A stray file beside the staged one stands for leftovers of the writer. Moving in must remove
  // it along with the folder.
  std::ofstream(staged->string() + ".wkdownload") << "a part the writer left";
  auto moved = move_in_download(*staged, *reserved);
  ASSERT_TRUE(Succeeded(moved));
  EXPECT_EQ(*moved, *reserved);
  EXPECT_EQ(read(*moved), "the download");
  EXPECT_FALSE(fs::exists(staged->parent_path())) << "the private folder goes, with all in it";
}

// What holds the reserved name by the time the file comes in (the user's
// own file, a link to one) stays as it is; the file takes the next name.
TEST(Downloads, MovingInReplacesNothingAndFollowsNoLink) {
  namespace fs = std::filesystem;
  enum Holder { UsersFile, LinkToUsersFile, LinkToNowhere };
  for (Holder holder : {UsersFile, LinkToUsersFile, LinkToNowhere}) {
    TempDir dir;
    TempDir elsewhere;
    const fs::path reserved = *reserve_download(dir.path(), "x.txt");
    const fs::path staged = *stage_download(reserved);
    std::ofstream(staged) << "the download";
    std::ofstream(elsewhere.path() / "mine") << "the user's";
    // Between reservation and move-in, the reserved name is removed and taken by something else,
    // so moving in has to pick a new free name.
    fs::remove(reserved);
    if (holder == UsersFile) std::ofstream(reserved) << "the user's";
    if (holder == LinkToUsersFile) fs::create_symlink(elsewhere.path() / "mine", reserved);
    if (holder == LinkToNowhere) fs::create_symlink(elsewhere.path() / "new", reserved);
    auto moved = move_in_download(staged, reserved);
    ASSERT_TRUE(Succeeded(moved)) << holder;
    EXPECT_EQ(*moved, dir.path() / "x (1).txt") << holder;
    EXPECT_EQ(read(*moved), "the download") << holder;
    // Each holder stays as it was: a link is not replaced by the download and the user's file
    // keeps its contents.
    EXPECT_EQ(fs::is_symlink(reserved), holder != UsersFile) << holder;
    EXPECT_EQ(read(elsewhere.path() / "mine"), "the user's") << holder;
    EXPECT_FALSE(fs::exists(elsewhere.path() / "new")) << holder;
    if (holder == UsersFile) EXPECT_EQ(read(reserved), "the user's");
  }
}

TEST(Downloads, TheFolderIsMadeWhenMissingAndAFileInItsPlaceFails) {
  TempDir dir;
  // A missing download folder is created before reserving, whereas a plain file at the folder's
  // path makes the reservation fail with a message.
  auto path = reserve_download(dir.path() / "Downloads", "a");
  ASSERT_TRUE(Succeeded(path));
  EXPECT_EQ(*path, dir.path() / "Downloads" / "a");
  std::ofstream(dir.path() / "plain") << "x";
  const auto refused = reserve_download(dir.path() / "plain", "a");
  ASSERT_FALSE(refused.ok());
  EXPECT_FALSE(refused.error().message().empty());
}

struct DownloadHandler : testing::AppFixture {
  TempDir home;
  std::string old_home, old_config;
  // HOME and XDG_CONFIG_HOME point into the temporary home. With no user-dirs file there, the
  // download folder is home/Downloads. The old HOME is kept for TearDown.
  void SetUp() override {
    AppFixture::SetUp();
    old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
  }
  void TearDown() override {
    setenv("HOME", old_home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
  }
};

TEST_F(DownloadHandler, TabsDownloadIntoTheDownloadFolderOthersNot) {
  testing::capture_log_out();
  // The capture starts first so that every log line below is checked. "../x.txt" becomes
  // ".._x.txt" and then, with its leading dots dropped, "_x.txt". The watch and chrome labels are
  // refused and only logged.
  auto path = on_download(app, "content-3", {DownloadStage::Asked, "../x.txt"});
  EXPECT_FALSE(on_download(app, "watch", {DownloadStage::Asked, "y.txt"}));
  EXPECT_FALSE(on_download(app, "chrome", {DownloadStage::Asked, "y.txt"}));
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, home.path() / "Downloads" / "_x.txt") << "no user-dirs file: ~/Downloads";
  on_download(app, "content-3", {DownloadStage::Saved, "", path->string()});
  auto failed = on_download(app, "content-3", {DownloadStage::Asked, "z.txt"});
  // A failure logs the path and the given reason. Its empty reservation is removed.
  on_download(app, "content-3", {DownloadStage::Failed, "", failed->string(), "network gone"});
  EXPECT_EQ(testing::captured_log_out(),
            "[내려받기] 거부: watch에서 온 파일\n[내려받기] 거부: chrome에서 온 파일\n"
            "[내려받기] 저장: " +
                path->string() + "\n[내려받기] 실패: " + failed->string() + ": network gone\n");
  EXPECT_FALSE(std::filesystem::exists(*failed)) << "an empty reservation goes with its failure";
  // So does what a stopped download had written, and only in the folder.
  auto partial = on_download(app, "content-3", {DownloadStage::Asked, "big.bin"});
  std::ofstream(*partial) << std::string(4096, 'x');
  std::ofstream(home.path() / "elsewhere.bin") << "the user's";
  testing::capture_log_out();
  // A fresh capture swallows these lines. A failure removes the partial file in the download
  // folder, while one naming a file outside it leaves that file in place.
  on_download(app, "content-3", {DownloadStage::Failed, "", partial->string(), "stopped"});
  on_download(app, "content-3",
              {DownloadStage::Failed, "", (home.path() / "elsewhere.bin").string(), "x"});
  testing::captured_log_out();
  EXPECT_FALSE(std::filesystem::exists(*partial));
  EXPECT_TRUE(std::filesystem::exists(home.path() / "elsewhere.bin"));
}

TEST_F(DownloadHandler, AStagedDownloadIsReservedWrittenAsideAndMovedInOrRemoved) {
  namespace fs = std::filesystem;
  testing::capture_log_out();
  const fs::path dl = home.path() / "Downloads";
  DownloadEvent asked{DownloadStage::Asked, "a.bin"};
  asked.staged = true;
  // With staged set, the returned path is in a private folder. Meanwhile a regular file at
  // dl/a.bin holds the name until Saved moves the download over it.
  auto staged = on_download(app, "content-1", asked);
  ASSERT_TRUE(staged);
  EXPECT_EQ(reserved_for(*staged, dl), dl / "a.bin");
  EXPECT_TRUE(fs::is_regular_file(dl / "a.bin")) << "the name is held while it downloads";
  std::ofstream(*staged) << "saved";
  DownloadEvent saved{DownloadStage::Saved, "", staged->string()};
  saved.staged = true;
  on_download(app, "content-1", saved);
  EXPECT_EQ(read(dl / "a.bin"), "saved");
  EXPECT_EQ(testing::entry_names(dl), std::vector<fs::path>{"a.bin"});

  // dl/a.bin is now taken, so this reservation is "a (1).bin". The failure then removes both that
  // reservation and the private folder.
  staged = on_download(app, "content-1", asked);
  ASSERT_TRUE(staged);
  std::ofstream(*staged) << "a part";
  DownloadEvent failed{DownloadStage::Failed, "", staged->string(), "cancelled"};
  failed.staged = true;
  on_download(app, "content-1", failed);
  EXPECT_EQ(testing::entry_names(dl), std::vector<fs::path>{"a.bin"})
      << "neither its reservation nor its private folder is left";
  EXPECT_EQ(testing::captured_log_out(), "[내려받기] 저장: " + (dl / "a.bin").string() +
                                             "\n[내려받기] 실패: " + (dl / "a (1).bin").string() +
                                             ": cancelled\n")
      << "the lines name the user's file, never the private folder";
}

TEST(UserDirs, TheDownloadFolderAsUserDirsSetsIt) {
  const std::filesystem::path home = "/home/u";
  struct Case {
    std::string file;
    std::optional<std::string> want;
  } cases[] = {
      {"XDG_DOWNLOAD_DIR=\"$HOME/받은 파일\"\n", "/home/u/받은 파일"},
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"/data/dl\"\n", "/data/dl"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/\"\n", std::nullopt},  // the home folder: not set
      {"XDG_DOWNLOAD_DIR=\"$HOME\"\n", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"relative/dl\"\n", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"$HOMEX/dl\"\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    // Only a leading "$HOME/" is expanded. A value that comes out as the home folder itself, a
    // relative path, "$HOMEX" or an empty file all give nullopt.
    auto got = xdg_user_dir_in(c.file, "DOWNLOAD", home);
    EXPECT_EQ(got ? std::optional<std::string>(got->string()) : std::nullopt, c.want) << c.file;
  }
}

}  // namespace
}  // namespace pallimo
