#include "shell_logic/downloads.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "support/app_fixture.h"
#include "support/log_capture.h"
#include "support/status_check.h"
#include "support/temp_dir.h"
#include "util/paths.h"

namespace pallimo {
namespace {

using testing::Succeeded;
using testing::TempDir;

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
  std::filesystem::create_symlink(elsewhere.path() / "target", dir.path() / "x.txt");
  auto path = reserve_download(dir.path(), "x.txt");
  ASSERT_TRUE(Succeeded(path));
  EXPECT_EQ(*path, dir.path() / "x (1).txt");
  EXPECT_FALSE(std::filesystem::exists(elsewhere.path() / "target"));
}

TEST(Downloads, TheFolderIsMadeWhenMissingAndAFileInItsPlaceFails) {
  TempDir dir;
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
  auto path = on_download(app, "content-3", {DownloadStage::Asked, "../x.txt"});
  EXPECT_FALSE(on_download(app, "watch", {DownloadStage::Asked, "y.txt"}));
  EXPECT_FALSE(on_download(app, "chrome", {DownloadStage::Asked, "y.txt"}));
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, home.path() / "Downloads" / "_x.txt") << "no user-dirs file: ~/Downloads";
  on_download(app, "content-3", {DownloadStage::Saved, "", path->string()});
  auto failed = on_download(app, "content-3", {DownloadStage::Asked, "z.txt"});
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
  on_download(app, "content-3", {DownloadStage::Failed, "", partial->string(), "stopped"});
  on_download(app, "content-3",
              {DownloadStage::Failed, "", (home.path() / "elsewhere.bin").string(), "x"});
  testing::captured_log_out();
  EXPECT_FALSE(std::filesystem::exists(*partial));
  EXPECT_TRUE(std::filesystem::exists(home.path() / "elsewhere.bin"));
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
    auto got = xdg_user_dir_in(c.file, "DOWNLOAD", home);
    EXPECT_EQ(got ? std::optional<std::string>(got->string()) : std::nullopt, c.want) << c.file;
  }
}

}  // namespace
}  // namespace pallimo
