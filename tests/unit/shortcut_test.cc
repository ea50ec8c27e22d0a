/*
 * Tests the desktop-shortcut command: how a launcher name is made from the tab's address and
 * title, what the written .desktop file holds, where the Desktop folder is found, and when a name
 * already on the Desktop is left alone. The ShortcutCommand fixture gives each test its own HOME
 * and a PATH holding only an empty bin folder, both restored afterwards by ScopedEnv. A test
 * therefore decides what xdg-user-dir answers by writing a script there. Results are read through
 * refusal, which turns a failure into its message and a success into the written path.
 */
#include "commands/shortcut.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/app.h"
#include "commands/desktop_services.h"
#include "support/fake_shell.h"
#include "support/status_check.h"
#include "support/temp_dir.h"

namespace pallimo::testing {
// Defined in desktop_services_test.cc: an Exec= value read back the way a
// desktop reads it.
std::vector<std::string> parse_desktop_exec(std::string_view value);
}  // namespace pallimo::testing

namespace pallimo {
namespace {

using testing::FakeShell;
using testing::Succeeded;
using testing::TempDir;

// What a refused command says; a success shows as the path it wrote.
std::string refusal(const Result<std::string>& result) {
  return result.ok() ? "written: " + *result : result.error().message();
}

// Sets a variable, or removes it when given nullopt, for the object's lifetime, and puts back the
// earlier value or absence when destroyed. Copying is deleted so no second object restores the
// same variable.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // Copied into a string at once, before setenv can replace the storage getenv pointed at.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_.c_str(), old_->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Reads the whole file as bytes; a file that can't be opened reads as an empty string.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Builds the long titles for the length cases; zero or fewer times gives an empty string.
std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// In "A: Long title" the part before the colon is just "A", so no cut is made; the colon becomes a
// blank, giving two blanks in a row. "(광고) 제목" has nothing before its bracket and is kept whole.
// For 59 "a", a blank and "bcd", the first 60 characters are the a's and the blank, and that blank
// survives because the cut comes after trimming.
TEST(ShortcutNames, FromCatalogueTitleOrHost) {
  struct Case {
    std::string url, title, want;
  } cases[] = {
      // A catalogue community is named after its row, whatever the title.
      {"https://m.clien.net/service/board/park/1", "클리앙 : 모두의공원", "클리앙"},
      {"https://cafe.naver.com/dokchi/123", "x", "독취사"},
      // Earliest separator wins; the part before it must have 2 characters.
      {"https://a.test/", "Foo - Bar", "Foo"},
      {"https://a.test/", "  Title | Site  ", "Title"},
      {"https://a.test/", "ab:cd - ef", "ab"},
      {"https://a.test/", "글제목 – 사이트", "글제목"},
      {"https://a.test/", "글제목 — 사이트", "글제목"},
      {"https://a.test/", "글제목 (사이트)", "글제목"},
      {"https://a.test/", "글제목(사이트)", "글제목"},
      {"https://a.test/", "글제목 ::사이트", "글제목"},
      {"https://a.test/", "A: Long title", "A  Long title"},
      {"https://a.test/", "가 - 나", "가 - 나"},
      {"https://a.test/", "(광고) 제목", "(광고) 제목"},
      {"https://a.test/", "a/b\\c*d?e\"f<g>h|i\tj", "a b c d e f g h i j"},
      // Empty or blank: the host; only dots: nothing left.
      {"https://Example.COM:8080/x?y", "", "example.com"},
      {"https://example.com/", " \t ", "example.com"},
      {"https://example.com/", "...", "팔리모 바로가기"},
      {"https://example.com/", " .hidden. ", "hidden"},
      // Dots and blanks go together, or the launcher would be a hidden file.
      {"https://example.com/", ". . .", "팔리모 바로가기"},
      {"https://example.com/", ". .x. .", "x"},
      {"https://example.com/", "a. .b", "a. .b"},
      // Reserved device names, by the part before the first dot.
      {"https://a.test/", "con", "con 바로가기"},
      {"https://a.test/", "Com1.txt", "Com1.txt 바로가기"},
      {"https://a.test/", "lpt9", "lpt9 바로가기"},
      {"https://a.test/", "NUL .tar.gz", "NUL .tar.gz 바로가기"},
      {"https://a.test/", "COM10", "COM10"},
      {"https://a.test/", "COM0", "COM0"},
      {"https://a.test/", "console", "console"},
      // 60 characters, counted as characters; the cut keeps a final blank.
      {"https://a.test/", repeat("가", 100), repeat("가", 60)},
      {"https://a.test/", repeat("a", 59) + " bcd", repeat("a", 59) + " "},
      // A control character can't cut the file name short.
      {"https://a.test/", std::string("ab\0cd", 5) + "\x01", "ab cd"},
  };
  for (const Case& c : cases) EXPECT_EQ(shortcut_name(c.url, c.title), c.want) << c.title;
}

TEST(ShortcutNames, SanitizeAndTrimDots) {
  // Each of the 12 characters becomes exactly one blank, so the length is kept.
  EXPECT_EQ(sanitize_file_name("\\/:*?\"<>|\n\r\t"), std::string(12, ' '));
  EXPECT_EQ(sanitize_file_name("가.나-다_라"), "가.나-다_라");
  EXPECT_EQ(trim_dots("..a.b.."), "a.b");
  EXPECT_EQ(trim_dots("...."), "");
  // Only dots at the very ends go; a blank outside them shields them.
  EXPECT_EQ(trim_dots(" .a. "), " .a. ");
}

class ShortcutCommand : public ::testing::Test {
 protected:
  // Creates the bin folder that PATH points at, and ~/Desktop, the default target.
  void SetUp() override {
    std::filesystem::create_directory(bin.path() / "bin");
    std::filesystem::create_directory(desktop());
  }

  std::filesystem::path desktop() const { return home.path() / "Desktop"; }

  // Tab 7 is the one tab these tests use; callers remove it first when reopening.
  void open_tab(const std::string& url, const std::string& title) {
    app.state.add_tab({7, "content-7", url, title, "", TabMode::Mobile});
    app.state.set_active(7);
  }

  // A stand-in for xdg-user-dir that answers `answer`.
  void fake_user_dir(const std::string& answer) {
    // The script prints answer and is made executable so the command finds it on PATH.
    const auto script = bin.path() / "bin" / "xdg-user-dir";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' '" << answer << "'\n";
    ::chmod(script.c_str(), 0755);
  }

  FakeShell shell;
  App app{shell};
  // home and bin must come before the ScopedEnv members: they are built first and destroyed last,
  // so PATH and HOME never name a missing folder.
  TempDir home, bin;
  // No xdg-user-dir unless a test puts one there.
  ScopedEnv path_env{"PATH", (bin.path() / "bin").string()};
  ScopedEnv home_env{"HOME", home.path().string()};
};

// The catalogue name gives the file name. The file holds exactly these lines, with Exec built by
// desktop_exec_value from the running program's path, --site and the full address, query included.
TEST_F(ShortcutCommand, WritesAnExecutableLauncherOnTheDesktop) {
  open_tab("https://www.clien.net/service/board/park/1?od=T31", "모두의공원 : 클리앙");
  Result<std::string> result = cmd_create_shortcut(app);
  ASSERT_TRUE(Succeeded(result));
  const auto file = desktop() / "클리앙.desktop";
  EXPECT_EQ(*result, file.string());

  const std::string program = running_program_path()->string();
  EXPECT_EQ(read_text(file),
            "[Desktop Entry]\nType=Application\nVersion=1.0\nName=클리앙\n"
            "Comment=팔리모로 열기\nExec=" +
                *desktop_exec_value(
                    {program, "--site", "https://www.clien.net/service/board/park/1?od=T31"}) +
                "\nIcon=" + program_icon_file()->string() +
                "\nTerminal=false\nX-Pallimo-Launcher=true\n");
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // 07777 keeps only the permission bits, dropping the file-type bits stat reports; the launcher
  // must be 0755.
  EXPECT_EQ(info.st_mode & 07777, 0755u);
}

// Each address carries shell, quoting or field-code characters. The Exec line must parse back to
// the same three arguments, and the count of 9 lines shows no address broke the file with a
// newline.
TEST_F(ShortcutCommand, HostileAddressesReachTheProgramAsOneArgument) {
  const std::string program = running_program_path()->string();
  for (const char* url : {
           "https://x.test/?a=1&b=2;c=3",
           "https://x.test/\"; rm -rf ~; echo \"",
           "https://x.test/\\\"\\\\\\",
           "https://x.test/$HOME${IFS}$(id)",
           "https://x.test/`id`",
           "https://x.test/%u%U%f%F%k%c%i%%25",
           "https://x.test/a b\\sc\\nd",
           "http://x.test/'single' |pipe> <in & bg # hash",
       }) {
    // The first pass removes nothing; later passes drop the previous tab so tab 7 can be opened
    // again.
    app.state.remove_tab(7);
    open_tab(url, "Hostile");
    Result<std::string> result = cmd_create_shortcut(app);
    ASSERT_TRUE(Succeeded(result));
    // The second shortcut of a name replaces the first.
    EXPECT_EQ(*result, (desktop() / "Hostile.desktop").string());
    std::istringstream lines(read_text(*result));
    int line_count = 0;
    std::string exec;
    for (std::string line; std::getline(lines, line); ++line_count)
      if (line.starts_with("Exec=")) exec = line.substr(5);
    EXPECT_EQ(line_count, 9) << url;
    EXPECT_EQ(testing::parse_desktop_exec(exec), (std::vector<std::string>{program, "--site", url}))
        << exec;
  }
}

// Without a tab the command refuses first. Then a non-web scheme, an upper-case scheme, an empty
// address, and an address holding a newline or DEL are each refused, and nothing reaches the
// Desktop.
TEST_F(ShortcutCommand, RefusesWithoutATabOrAWebAddress) {
  EXPECT_EQ(refusal(cmd_create_shortcut(app)), "열린 탭이 없습니다");
  for (const char* url : {"about:blank", "HTTPS://x.test/", "ftp://x.test/", "",
                          "https://x.test/\nExec=sh", "https://x.test/\x7f"}) {
    app.state.remove_tab(7);
    open_tab(url, "제목");
    Result<std::string> result = cmd_create_shortcut(app);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(refusal(result), "주소가 올바르지 않습니다") << url;
  }
  EXPECT_TRUE(std::filesystem::is_empty(desktop()));
}

// An absolute answer from xdg-user-dir is used as it is, even for a folder with a blank in its
// name.
TEST_F(ShortcutCommand, FindsTheDesktopThroughXdgUserDir) {
  open_tab("https://a.test/", "Foo - Bar");
  const auto elsewhere = home.path() / "바탕 화면";
  std::filesystem::create_directory(elsewhere);
  fake_user_dir(elsewhere.string());
  Result<std::string> result = cmd_create_shortcut(app);
  ASSERT_TRUE(Succeeded(result));
  EXPECT_EQ(*result, (elsewhere / "Foo.desktop").string());

  // A relative answer falls back to ~/Desktop.
  fake_user_dir("Desktop");
  result = cmd_create_shortcut(app);
  ASSERT_TRUE(Succeeded(result));
  EXPECT_EQ(*result, (desktop() / "Foo.desktop").string());
}

// Four ways to fail the Desktop: the answer names no folder, the answer names an existing folder
// whose name holds the raw bytes 0xFF 0xFE, ~/Desktop is a symlink to a real folder, and HOME is
// unset. Each gets the same message, and the linked folder stays empty.
TEST_F(ShortcutCommand, NeedsARealDesktopFolder) {
  open_tab("https://a.test/", "Foo - Bar");
  const std::string missing = "바탕화면 폴더를 찾을 수 없습니다";

  fake_user_dir((home.path() / "nowhere").string());
  EXPECT_EQ(refusal(cmd_create_shortcut(app)), missing);

  fake_user_dir(home.path().string() + "/\xff\xfe");
  std::filesystem::create_directory(home.path() / "\xff\xfe");
  EXPECT_EQ(refusal(cmd_create_shortcut(app)), missing);

  // Without the script the command falls back to ~/Desktop, here replaced by a link.
  std::filesystem::remove(bin.path() / "bin" / "xdg-user-dir");
  std::filesystem::remove(desktop());
  std::filesystem::create_directory(home.path() / "real");
  std::filesystem::create_directory_symlink(home.path() / "real", desktop());
  EXPECT_EQ(refusal(cmd_create_shortcut(app)), missing);

  ScopedEnv no_home("HOME", std::nullopt);
  EXPECT_EQ(refusal(cmd_create_shortcut(app)), missing);
  EXPECT_TRUE(std::filesystem::is_empty(home.path() / "real"));
}

// Whatever the user keeps under a launcher's name stays as it is; the
// launcher takes the next free name, and a launcher of ours under that name
// is replaced.
TEST_F(ShortcutCommand, ReplacesOnlyALauncherOfItsOwn) {
  open_tab("https://www.mozilla.org/firefox/", "Firefox - Mozilla");
  const std::string users = "[Desktop Entry]\nType=Application\nName=Firefox\nExec=firefox %u\n";
  // Runs the command and returns the written path, or an empty path after recording the failure.
  const auto own = [&] {
    auto written = cmd_create_shortcut(app);
    EXPECT_TRUE(Succeeded(written));
    return written.ok() ? std::filesystem::path(*written) : std::filesystem::path();
  };
  const auto other = home.path() / "other.txt";
  std::ofstream(other) << "elsewhere\n";
  // Each case leaves something of the user's at the base name. The command must then write under
  // (2), and a second run must replace its own file there.
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> put;
  } cases[] = {
      {"the user's launcher", [&](const auto& p) { std::ofstream(p) << users; }},
      {"one that only mentions our mark",
       [&](const auto& p) { std::ofstream(p) << users << "# X-Pallimo-Launcher=true\n"; }},
      {"a folder", [](const auto& p) { std::filesystem::create_directory(p); }},
      {"a link to a file elsewhere",
       [&](const auto& p) { std::filesystem::create_symlink(other, p); }},
      {"a link to a launcher of ours",
       [&](const auto& p) {
         // A launcher of ours is copied off the Desktop and linked back in: a link is left alone
         // even when it leads to our own file.
         const auto ours = home.path() / "ours.desktop";
         std::filesystem::copy_file(own(), ours);
         std::filesystem::remove(desktop() / "Firefox.desktop");
         std::filesystem::create_symlink(ours, p);
       }},
      {"a link to nowhere",
       [&](const auto& p) { std::filesystem::create_symlink(home.path() / "none", p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from an empty Desktop.
    std::filesystem::remove_all(desktop());
    std::filesystem::create_directory(desktop());
    const auto taken = desktop() / "Firefox.desktop";
    c.put(taken);
    // symlink_status looks at the entry itself, so a link is compared as a link, not by its
    // target.
    const auto before = std::filesystem::symlink_status(taken).type();
    // Only a regular file's content is compared; folders and links count as empty here.
    const std::string content = std::filesystem::is_regular_file(taken) ? read_text(taken) : "";

    EXPECT_EQ(own(), desktop() / "Firefox (2).desktop");
    EXPECT_EQ(own(), desktop() / "Firefox (2).desktop") << "our own is replaced";
    EXPECT_EQ(std::filesystem::symlink_status(taken).type(), before);
    if (!content.empty()) EXPECT_EQ(read_text(taken), content);
    EXPECT_EQ(read_text(other), "elsewhere\n");
  }
  // Under the next name too, whatever is the user's stays.
  std::ofstream(desktop() / "Firefox (3).desktop") << users;
  std::filesystem::remove(desktop() / "Firefox (2).desktop");
  std::ofstream(desktop() / "Firefox (2).desktop") << users;
  // With (2) and (3) both the user's, numbering goes on to (4). The four entries are the dangling
  // link left by the last case, (2), (3) and (4).
  EXPECT_EQ(own(), desktop() / "Firefox (4).desktop");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(desktop()), {}), 4);
}

// The base name and (2) through (99) are all the user's, so no name is left. The command refuses,
// names the base path and leaves every file as it was.
TEST_F(ShortcutCommand, ReportsWhenNoNameIsLeft) {
  open_tab("https://a.test/", "Foo - Bar");
  std::ofstream(desktop() / "Foo.desktop") << "the user's\n";
  for (int n = 2; n <= 99; ++n)
    std::ofstream(desktop() / ("Foo (" + std::to_string(n) + ").desktop")) << "the user's\n";
  Result<std::string> result = cmd_create_shortcut(app);
  EXPECT_EQ(refusal(result), "바로가기 저장 실패: 같은 이름의 파일이 이미 너무 많습니다: " +
                                 (desktop() / "Foo.desktop").string());
  EXPECT_EQ(read_text(desktop() / "Foo (99).desktop"), "the user's\n");
}

}  // namespace
}  // namespace pallimo
