/*
 * Tests desktop integration: quoting an argument list for a desktop entry's Exec key and escaping
 * a plain string value. It also covers finding the icons in a folder beside the running program
 * and writing, querying and deleting an autostart entry under the XDG config folder. Last, it
 * covers handing http and https addresses to xdg-open. parse_desktop_exec reads Exec values back,
 * so quoting is checked by a round trip rather than by matching patterns. Environment variables
 * are set through EnvGuard, and logged errors are captured so their exact text can be compared.
 */
#include "commands/desktop_services.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/app.h"
#include "support/env_guard.h"
#include "support/fake_shell.h"
#include "support/log_capture.h"
#include "support/status_check.h"
#include "support/temp_dir.h"

namespace pallimo::testing {

// Reads an Exec= value back into its argument list the way a desktop does:
// string escapes first, then the quoting rules, then %% as a literal %. Any
// other field code or a stray escape is a fault of the writer: it gives
// {"<bad>"}. Shared with shortcut_test.cc.
std::vector<std::string> parse_desktop_exec(std::string_view value) {
  // A one-element result that none of the argument lists used in these tests contains, so any
  // parse fault shows up as a mismatch.
  const std::vector<std::string> bad = {"<bad>"};
  std::string text;
  // First pass: undo the string-level escapes of the key value, so the file text \\" becomes \"
  // for the quoting pass.
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      text += value[i];
      continue;
    }
    // A backslash at the very end has nothing to escape.
    if (++i == value.size()) return bad;
    switch (value[i]) {
      case 's': text += ' '; break;
      case 'n': text += '\n'; break;
      case 't': text += '\t'; break;
      case 'r': text += '\r'; break;
      case '\\': text += '\\'; break;
      default: return bad;
    }
  }
  // Second pass: split on spaces. current is empty between arguments, so runs of spaces add
  // nothing while a quoted "" still yields an empty argument.
  std::vector<std::string> argv;
  std::optional<std::string> current;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // %% is the only field code accepted, inside or outside quotes, since it is checked before the
    // quoted branch; any other % sequence or a trailing % is rejected.
    if (c == '%') {
      if (i + 1 == text.size() || text[i + 1] != '%') return bad;
      current = current.value_or("") + '%';
      ++i;
    } else if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\') {
        if (++i == text.size() || std::string_view("\"`$\\").find(text[i]) == std::string::npos)
          return bad;
        *current += text[i];
      } else {
        *current += c;
      }
    } else if (c == ' ') {
      if (current) argv.push_back(std::move(*current));
      current.reset();
    } else if (c == '"') {
      // An opening quote starts an argument even if it closes at once, giving an empty string.
      quoted = true;
      current = current.value_or("");
    } else if (std::string_view("\t\n'\\><~|&;$*?#()`").find(c) != std::string::npos) {
      return bad;  // reserved outside quotes
    } else {
      current = current.value_or("") + c;
    }
  }
  // An unclosed quote is a fault.
  if (quoted) return bad;
  if (current) argv.push_back(std::move(*current));
  return argv;
}

}  // namespace pallimo::testing

namespace pallimo {
namespace {

using testing::EnvGuard;
using testing::FakeShell;
using testing::Succeeded;
using testing::TempDir;

// Reads the bytes as they are; a missing file gives an empty string.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Returns the value after the first "Exec=", or an empty string when there is none, which parses
// to an empty argument list.
std::string exec_line_of(const std::string& entry) {
  std::istringstream lines(entry);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("Exec=")) return line.substr(5);
  return {};
}

// A failure to find the running program is recorded as a test failure and yields an empty path.
std::string program_path() {
  auto path = running_program_path();
  EXPECT_TRUE(Succeeded(path));
  return path.ok() ? path->string() : "";
}

// --- the Exec value ---------------------------------------------------------

const char* const kHostileAddresses[] = {
    "https://example.com/",
    "http://",
    "https://x.test/a b",
    "https://x.test/?q=\"quoted\"&r='single'",
    "https://x.test/\\back\\\\slash\\",
    "https://x.test/$HOME/${PATH}/$(touch /tmp/pwned)",
    "https://x.test/`id`",
    "https://x.test/%u %U %f %F %% %c %k %i %25",
    "https://x.test/;rm -rf ~;|&<>*?#()~",
    "https://x.test/\\\"`$%",
    "https://x.test/\\s\\n\\t\\r",
    "https://ko.test/검색?질의=팔리모",
};

TEST(DesktopServicesExec, QuotesAndEscapesByTheDesktopEntryRules) {
  struct Case {
    std::vector<std::string> argv;
    const char* want;
  } cases[] = {
      {{"/usr/bin/Pallimo"}, R"("/usr/bin/Pallimo")"},
      {{"/opt/My App/Pallimo", "--site", "https://a.test/?x=1&y=2"},
       R"("/opt/My App/Pallimo" "--site" "https://a.test/?x=1&y=2")"},
      {{"a\"b"}, R"("a\\"b")"},
      {{"a`b"}, R"("a\\`b")"},
      {{"a$b"}, R"("a\\$b")"},
      {{"a\\b"}, R"("a\\\\b")"},
      {{"100%"}, R"("100%%")"},
      {{""}, R"("")"},
  };
  // Each argument is wrapped in double quotes, and ", ` and $ get a backslash. Then every
  // backslash is doubled for the string level, so a"b becomes "a\\"b", a lone backslash becomes
  // four, and % is written as %%.
  for (const Case& c : cases) EXPECT_EQ(desktop_exec_value(c.argv), c.want) << c.want;
}

TEST(DesktopServicesExec, HostileAddressesComeBackWhole) {
  for (const char* address : kHostileAddresses) {
    std::vector<std::string> argv = {"/usr/bin/Pallimo", "--site", address};
    // The result is empty when some argument cannot be carried at all; these addresses all can.
    auto value = desktop_exec_value(argv);
    ASSERT_TRUE(value) << address;
    // A newline would end the Exec line and start a new key.
    EXPECT_EQ(value->find('\n'), std::string::npos);
    // Parsing the value must give back exactly the three original arguments, so shell syntax,
    // field codes, escapes and Hangul all survive unchanged.
    EXPECT_EQ(testing::parse_desktop_exec(*value), argv) << *value;
  }
}

TEST(DesktopServicesExec, RefusesWhatAnEntryCannotCarry) {
  using namespace std::string_literals;
  // The s suffix keeps the embedded NUL, which a plain C string would end at. Line breaks, a tab,
  // NUL, DEL and byte sequences that are not valid UTF-8 must all be refused.
  for (const std::string& bad : {"https://x.test/\nExec=evil"s, "https://x.test/\r"s, "a\tb"s,
                                 "a\0b"s, "a\x7f"s, "\xff\xfe"s, "\xc0\xaf"s})
    EXPECT_EQ(desktop_exec_value({"/usr/bin/Pallimo", "--site", bad}), std::nullopt) << bad;
}

TEST(DesktopServicesExec, StringValueDoublesBackslashesAndDropsControls) {
  // Backslashes are doubled; newline, tab and the control byte are dropped rather than escaped,
  // and Hangul passes through unchanged.
  EXPECT_EQ(desktop_string_value("a\\b\nc\td\x01"), "a\\\\bcd");
  EXPECT_EQ(desktop_string_value("클리앙"), "클리앙");
}

TEST(DesktopServicesIcon, TheBuildPutsTheIconBesideTheProgram) {
  // The icons are expected in icons/ beside the executable: PNGs at seven sizes in ascending
  // order, plus the SVG that the Icon= line names.
  const auto folder = std::filesystem::path(program_path()).parent_path() / "icons";
  std::vector<std::filesystem::path> want;
  for (int size : {16, 24, 32, 48, 64, 128, 256})
    want.push_back(folder / ("pallimo-" + std::to_string(size) + ".png"));
  EXPECT_EQ(program_icon_images(), want);
  ASSERT_EQ(program_icon_file(), folder / "pallimo.svg");
  EXPECT_EQ(desktop_icon_line(), "Icon=" + (folder / "pallimo.svg").string() + "\n");
}

// --- autostart --------------------------------------------------------------

class DesktopServicesAutostart : public ::testing::Test {
 protected:
  FakeShell shell;
  // app is declared after shell because it is built with it, and members are constructed in
  // declaration order.
  App app{shell};
  TempDir home;
  EnvGuard env;
};

TEST_F(DesktopServicesAutostart, WritesQueriesAndDeletesTheEntryInConfigHome) {
  env.set("HOME", home.path().string());
  // With XDG_CONFIG_HOME unset, the entry lives under HOME/.config.
  env.set("XDG_CONFIG_HOME", std::nullopt);
  const auto entry = home.path() / ".config" / "autostart" / "Pallimo.desktop";
  ASSERT_EQ(autostart_entry_path(), entry);

  // Replies are JSON text; nullopt only asks whether the entry exists, true writes it and false
  // deletes it.
  EXPECT_EQ(cmd_autostart(app, std::nullopt), "false");
  EXPECT_EQ(cmd_autostart(app, true), "true");
  const std::string text = read_text(entry);
  EXPECT_TRUE(text.starts_with("[Desktop Entry]\n")) << text;
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos) << text;
  // The autostart entry runs the program with no arguments.
  EXPECT_EQ(testing::parse_desktop_exec(exec_line_of(text)),
            std::vector<std::string>{program_path()});
  EXPECT_NE(text.find("\n" + desktop_icon_line()), std::string::npos) << text;
  // Switching on again overwrites; the query alone changes nothing.
  EXPECT_EQ(cmd_autostart(app, true), "true");
  EXPECT_EQ(cmd_autostart(app, std::nullopt), "true");
  EXPECT_EQ(cmd_autostart(app, false), "false");
  EXPECT_FALSE(std::filesystem::exists(entry));

  // Deleting what isn't there fails silently.
  testing::capture_log_err();
  // Deleting an entry that is not there still replies "false" and logs nothing.
  EXPECT_EQ(cmd_autostart(app, false), "false");
  EXPECT_EQ(testing::captured_log_err(), "");
}

TEST_F(DesktopServicesAutostart, HonoursAnAbsoluteXdgConfigHomeOnly) {
  env.set("HOME", home.path().string());
  env.set("XDG_CONFIG_HOME", (home.path() / "cfg").string());
  EXPECT_EQ(cmd_autostart(app, true), "true");
  EXPECT_TRUE(std::filesystem::is_regular_file(home.path() / "cfg/autostart/Pallimo.desktop"));

  // A relative XDG_CONFIG_HOME is ignored in favour of HOME/.config, where no entry exists yet, so
  // the query replies "false".
  env.set("XDG_CONFIG_HOME", "relative/cfg");
  EXPECT_EQ(autostart_entry_path(), home.path() / ".config/autostart/Pallimo.desktop");
  EXPECT_EQ(cmd_autostart(app, std::nullopt), "false");
}

TEST_F(DesktopServicesAutostart, FailuresPrintTheSettingsLineAndReplyFalse) {
  // A file where the autostart folder should be.
  std::ofstream(home.path() / "blocker") << "x";
  env.set("HOME", home.path().string());
  // Pointing the config folder at a regular file makes creating autostart/ under it fail.
  env.set("XDG_CONFIG_HOME", (home.path() / "blocker").string());
  testing::capture_log_err();
  EXPECT_EQ(cmd_autostart(app, true), "false");
  std::string err = testing::captured_log_err();
  // The error line is a fixed prefix followed by the failure's reason and a newline.
  EXPECT_TRUE(err.starts_with("[설정] 자동 실행 변경 실패: ")) << err;
  EXPECT_TRUE(err.ends_with("\n")) << err;

  env.set("XDG_CONFIG_HOME", std::nullopt);
  // With neither variable set no folder can be found, and the reason is a fixed message.
  env.set("HOME", std::nullopt);
  testing::capture_log_err();
  EXPECT_EQ(cmd_autostart(app, true), "false");
  EXPECT_EQ(testing::captured_log_err(),
            "[설정] 자동 실행 변경 실패: 설정 폴더를 찾을 수 없습니다\n");
  // A query without a folder prints nothing.
  testing::capture_log_err();
  EXPECT_EQ(cmd_autostart(app, std::nullopt), "false");
  EXPECT_EQ(testing::captured_log_err(), "");
}

// --- open_external ----------------------------------------------------------

class DesktopServicesOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    // A stand-in for xdg-open that records its pid and arguments.
    const auto script = bin.path() / "xdg-open";
    // The script writes its PID, the argument count and each argument, each ended by a NUL, to a
    // temporary file and then moves it to record. A rename within one folder is atomic, so
    // wait_for_record never reads half a record.
    std::ofstream(script) << "#!/bin/sh\n"
                             "out='"
                          << bin.path().string()
                          << "/record'\n"
                             "{ printf '%s\\0' \"$$\" \"$#\"; for a in \"$@\"; do printf '%s\\0' "
                             "\"$a\"; done; } > \"$out.tmp\"\n"
                             "/bin/mv \"$out.tmp\" \"$out\"\n";
    ::chmod(script.c_str(), 0755);
    // PATH holds only this folder, so xdg-open resolves to the script; the script calls mv by its
    // full path because PATH has nothing else.
    env.set("PATH", bin.path().string());
  }

  // The recorded fields once the script has run, or empty after 10 s.
  std::vector<std::string> wait_for_record() {
    const auto record = bin.path() / "record";
    // Polls up to 1000 × 10 ms, i.e. 10 s.
    for (int i = 0; i < 1000 && !std::filesystem::exists(record); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<std::string> fields;
    std::string text = read_text(record);
    // Each field ends with a NUL, so splitting on NUL leaves no empty trailing field.
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\0', at);
      fields.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    // Removed so the next case waits for its own record.
    std::filesystem::remove(record);
    return fields;
  }

  FakeShell shell;
  App app{shell};
  TempDir bin;
  EnvGuard env;
};

TEST_F(DesktopServicesOpen, RefusesEverythingButHttpAndHttps) {
  for (const char* url :
       {"HTTPS://example.com", "Http://example.com", "ftp://example.com", "javascript:alert(1)",
        "/relative/path", "", " https://example.com", "https:/example.com", "file:///etc/passwd"}) {
    testing::capture_log_err();
    EXPECT_EQ(cmd_open_external(app, url), "null");
    EXPECT_EQ(testing::captured_log_err(), std::string("[열기] 거부된 주소: ") + url + "\n");
  }
  // No refused address started the program.
  EXPECT_FALSE(std::filesystem::exists(bin.path() / "record"));
}

TEST_F(DesktopServicesOpen, HandsTheAddressOverAsOneUnchangedArgument) {
  for (const char* url : {"http://", "https://example.com/a?b=1&c=2#d",
                          "https://x.test/;echo $HOME `id` $(id) \"q\" 'q' \\ %s\nnext line"}) {
    testing::capture_log_err();
    EXPECT_EQ(cmd_open_external(app, url), "null");
    EXPECT_EQ(testing::captured_log_err(), "");
    auto fields = wait_for_record();
    ASSERT_EQ(fields.size(), 3u) << url;
    // fields[0] is the child's PID, fields[1] its argument count, which must be 1, and fields[2]
    // the address exactly as given.
    EXPECT_EQ(fields[1], "1");
    EXPECT_EQ(fields[2], url);
    // Not waited for, but reaped: no zombie stays behind.
    const auto proc = std::filesystem::path("/proc") / fields[0];
    for (int i = 0; i < 1000 && std::filesystem::exists(proc); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(std::filesystem::exists(proc)) << "child " << fields[0] << " not reaped";
  }
}

TEST_F(DesktopServicesOpen, ReportsAProgramThatCannotStart) {
  // The folder given as PATH does not exist, so xdg-open cannot be found. The reply is still
  // "null", and the failure shows only in the log, with a non-empty reason after the prefix.
  env.set("PATH", (bin.path() / "empty").string());
  testing::capture_log_err();
  EXPECT_EQ(cmd_open_external(app, "https://example.com"), "null");
  const std::string err = testing::captured_log_err();
  EXPECT_TRUE(err.starts_with("[열기] 실패: ")) << err;
  EXPECT_GT(err.size(), std::string("[열기] 실패: \n").size()) << err;
}

}  // namespace
}  // namespace pallimo
