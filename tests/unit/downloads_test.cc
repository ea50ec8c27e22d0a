#include "shell_logic/downloads.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "support/app_fixture.h"
#include "support/log_capture.h"
#include "support/status_check.h"
#include "support/temp_dir.h"
#include "util/download_guard.h"
#include "util/download_hops.h"
#include "util/paths.h"

namespace pallimo {
namespace {

using testing::Succeeded;
using testing::TempDir;

std::string read(const std::filesystem::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DownloadNames, ASuggestedNameBecomesOnePlainFileName) {
  struct Case {
    std::string suggested, want;
  } cases[] = {
      {"report.pdf", "report.pdf"},
      {"한글 파일.hwp", "한글 파일.hwp"},
      {"../../.bashrc", "_.._.bashrc"},
      {"/etc/passwd", "_etc_passwd"},
      {"a/b\\c.txt", "a_b_c.txt"},
      {".bashrc", "bashrc"},
      {"...", "download"},
      {"..", "download"},
      {"", "download"},
      {"  . hidden.txt", "hidden.txt"},
      {"name.txt. . ", "name.txt"},
      {std::string("nul\0in.txt", 10), "nul_in.txt"},
      {"line\nbreak\r\x1b.txt", "line_break__.txt"},
      {"bad \xff utf-8.txt", "bad \uFFFD utf-8.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(safe_download_name(c.suggested), c.want) << c.suggested;
}

TEST(DownloadNames, AnOverLongNameIsCutBetweenCharactersKeepingItsExtension) {
  std::string hangul;
  for (int i = 0; i < 200; ++i) hangul += "가";  // 600 bytes
  const std::string name = safe_download_name(hangul + ".zip");
  EXPECT_LE(name.size(), kLongestDownloadName);
  EXPECT_TRUE(name.ends_with("가.zip")) << name;
  const std::string plain = safe_download_name(std::string(1000, 'a'));
  EXPECT_EQ(plain, std::string(kLongestDownloadName, 'a'));
  // With the number a free name gets, it still fits a file system's 255.
  EXPECT_LE(numbered_name(name, 999).size(), 255u);
}

TEST(DownloadNames, FreeNamesAreNumberedBeforeTheExtension) {
  EXPECT_EQ(numbered_name("a.txt", 0), "a.txt");
  EXPECT_EQ(numbered_name("a.txt", 1), "a (1).txt");
  EXPECT_EQ(numbered_name("a.tar.gz", 2), "a.tar (2).gz");
  EXPECT_EQ(numbered_name("README", 3), "README (3)");
}

TEST(DownloadNames, TheHeaderGivesItsFileNameAsItStands) {
  struct Case {
    std::string header;
    std::optional<std::string> want;
  } cases[] = {
      {"attachment; filename=\"a b.txt\"", "a b.txt"},
      {"attachment;\tFILENAME =  plain.txt \t; size=3", "plain.txt"},
      {"attachment; filename=\"say \\\"hi\\\".txt\"", "say \"hi\".txt"},
      {"attachment; filename=\"old.txt\"; filename*=UTF-8''%ED%95%9C%EA%B8%80.txt", "한글.txt"},
      {"attachment; filename*=UTF-8'ko'%ed%95%9c.txt; filename=old.txt", "한.txt"},
      // Only whole %XX escapes are decoded, and "+" is no blank here.
      {"attachment; filename*=UTF-8''100%25%zz%4+1%", "100%%zz%4+1%"},
      {"attachment; filename*=bad; filename=fallback.txt", "fallback.txt"},
      // Blanks and tabs are trimmed, no other white space.
      {"attachment; filename=nbsp\u00a0", "nbsp\u00a0"},
      {"attachment; filename=\u3000wide", "\u3000wide"},
      {"attachment", std::nullopt},
      {"attachment; name=x.txt", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(attachment_file_name(c.header), c.want) << c.header;
}

TEST(DownloadNames, ASlashInTheHeadersParametersNeedsTheOwnFetch) {
  struct Case {
    const char* header;
    bool want;
  } cases[] = {
      {"attachment; filename=\"a/b.txt\"", true},
      {"attachment; filename*=UTF-8''a%2Fb.txt", true},
      {"attachment; filename*=UTF-8''a%2fb.txt", true},
      {"attachment; filename=\"a%2.txt\"", false},
      {"attachment; filename=\"a%252F.txt\"", false},
      {"attachment/inline; filename=a.txt", false},
      {"attachment", false},
  };
  for (const Case& c : cases) EXPECT_EQ(needs_own_fetch(c.header), c.want) << c.header;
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

constexpr uint64_t MiB = uint64_t{1} << 20, GiB = uint64_t{1} << 30;

TEST(DownloadGuard, TheReserveIsOneGibibyteOrFivePercentOfASmallerDisk) {
  EXPECT_EQ(download_free_reserve(1000 * GiB), GiB);
  EXPECT_EQ(download_free_reserve(20 * GiB), GiB) << "5 % is exactly 1 GiB";
  EXPECT_EQ(download_free_reserve(10 * GiB), GiB / 2);
  EXPECT_EQ(download_free_reserve(64 * MiB), 3355443u);
  EXPECT_EQ(download_free_reserve(UINT64_MAX), GiB) << "no overflow";
  EXPECT_EQ(download_free_reserve(0), 0u);
}

// A fake disk that the download fills as it writes; a fake clock.
struct GuardedDownload {
  DiskSpace disk;
  bool disk_answers = true;
  DownloadGuard::Clock::time_point t0{};
  DownloadGuard guard{[this]() -> std::optional<DiskSpace> {
                        if (!disk_answers) return std::nullopt;
                        return disk;
                      },
                      t0};
  std::chrono::seconds now{0};
  // Writes `chunk` bytes at a time until the guard says stop; gives the
  // bytes written and the reason.
  std::pair<uint64_t, std::string> fill(uint64_t chunk, int most = 1 << 20) {
    uint64_t written = 0;
    for (int i = 0; i < most; ++i) {
      if (auto why = guard.admit(chunk, t0 + now)) return {written, *why};
      disk.free -= chunk;
      written += chunk;
    }
    return {written, ""};
  }
};

TEST(DownloadGuard, AnEndlessBodyStopsAtTheReserve) {
  struct Case {
    uint64_t total, free, chunk;
  } cases[] = {
      {64 * MiB, 60 * MiB, 64 * 1024},  // a small disk: its 5 %
      {100 * GiB, 2 * GiB, MiB},        // a big one: 1 GiB
      {100 * GiB, 2 * GiB, 3 * MiB},    // chunks that don't divide the room
  };
  for (const Case& c : cases) {
    GuardedDownload d;
    d.disk = {c.free, c.total};
    auto [written, why] = d.fill(c.chunk);
    const uint64_t reserve = download_free_reserve(c.total);
    EXPECT_GE(d.disk.free, reserve) << "never below the reserve";
    EXPECT_LT(d.disk.free, reserve + c.chunk) << "and not stopped more than a chunk early";
    EXPECT_NE(why.find("디스크의 남은 공간이"), std::string::npos) << why;
  }
  GuardedDownload full;
  full.disk = {GiB / 2, 100 * GiB};
  EXPECT_EQ(full.fill(1).first, 0u) << "a disk already below the reserve takes nothing";
  EXPECT_EQ(full.fill(0).first, 0u) << "not even an empty chunk";
  EXPECT_EQ(full.fill(1).second, "디스크의 남은 공간이 1 GiB 아래로 줄어듭니다");
  GuardedDownload unknown;
  unknown.disk_answers = false;
  EXPECT_EQ(unknown.fill(GiB, 10).first, 10 * GiB) << "a disk that can't be asked stops nothing";
}

TEST(DownloadGuard, SixtySecondsWithoutAByteStopIt) {
  GuardedDownload d;
  d.disk = {100 * GiB, 1000 * GiB};
  using std::chrono::seconds;
  EXPECT_FALSE(d.guard.check(d.t0 + seconds(59))) << "the server is slow to answer at all";
  EXPECT_EQ(d.guard.check(d.t0 + seconds(60)), "60초 동안 받은 데이터가 없습니다")
      << "nor does it, ever";
  GuardedDownload e;
  e.disk = {100 * GiB, 1000 * GiB};
  for (int s : {10, 69, 128}) EXPECT_FALSE(e.guard.admit(1, e.t0 + seconds(s)));
  EXPECT_FALSE(e.guard.check(e.t0 + seconds(187))) << "each byte counts from its arrival";
  EXPECT_TRUE(e.guard.check(e.t0 + seconds(188)));
  EXPECT_FALSE(e.guard.admit(0, e.t0 + seconds(150)));
  EXPECT_TRUE(e.guard.check(e.t0 + seconds(188))) << "an empty chunk is no sign of life";
}

TEST(DownloadHops, RedirectsOfTheOwnFetch) {
  struct Case {
    const char* name;
    std::string target;
    int redirects;
    std::string want;  // the address, or the refusal
    bool refused;
  } cases[] = {
      {"same host", "http://127.0.0.1:8080/b/file", 1, "http://127.0.0.1:8080/b/file", false},
      {"other host", "http://127.0.0.2:8080/leak.txt", 1, "http://127.0.0.2:8080/leak.txt", false},
      {"https to http", "http://dl.example/x", 2, "http://dl.example/x", false},
      {"written as the engine writes it", "HTTP://DL.Example/a b", 1, "http://dl.example/a%20b",
       false},
      {"file:", "file:///etc/passwd", 1, "다른 주소로 보냄: file:///etc/passwd", true},
      {"another scheme", "ftp://x/y", 1, "다른 주소로 보냄: ftp://x/y", true},
      {"no address", "", 1, "다른 주소로 보냈으나 그 주소가 없습니다", true},
      {"the last the engine follows", "http://a/loop", 20, "http://a/loop", false},
      {"a loop of redirects", "http://a/loop", 21, "다른 주소로 너무 여러 번 보냄 (20번 넘게)",
       true},
  };
  for (const Case& c : cases) {
    auto hop = next_download_hop(c.target, c.redirects);
    EXPECT_EQ(!hop.ok(), c.refused) << c.name;
    EXPECT_EQ(hop.ok() ? *hop : hop.error().message(), c.want) << c.name;
  }
}

TEST(DownloadHops, TheRefererTheEngineWouldSend) {
  struct Case {
    const char* page;
    const char* target;
    const char* want;
  } cases[] = {
      {"https://a.example/list?p=2#top", "https://a.example/dl?id=1", "https://a.example/list?p=2"},
      {"https://u:pw@a.example/list", "https://a.example/dl", "https://a.example/list"},
      {"https://a.example/list?p=2", "https://cdn.example/f", "https://a.example/"},
      {"http://127.0.0.1:8080/page", "http://127.0.0.2:8080/f", "http://127.0.0.1:8080/"},
      {"https://a.example/list", "http://a.example/dl", ""},
      {"about:blank", "https://a.example/dl", ""},
      {"", "https://a.example/dl", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(download_referer(c.page, c.target), c.want) << c.page << " → " << c.target;
}

TEST(DownloadHops, StrictCookiesStayWithinTheSite) {
  const std::vector<HopCookie> jar = {
      {"sess", "SECRET", false}, {"strict", "S", true}, {"lax", "L", false}};
  EXPECT_EQ(download_cookie_header(jar, true), "sess=SECRET; strict=S; lax=L");
  EXPECT_EQ(download_cookie_header(jar, false), "sess=SECRET; lax=L");
  EXPECT_EQ(download_cookie_header({}, true), "") << "no cookies: no header";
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
