/*
 * Manages the session's autostart entry, opens web addresses in the default browser, and writes
 * Desktop Entry text. Each child process here is started by SpawnSetup through posix_spawnp with
 * no shell, a clean signal state and no descriptors above 2. start_xdg_open leaves its child to a
 * detached reaper thread. run_for_output reads the child's standard output through a pipe until
 * end of file, then waits for it and keeps the text only on a successful exit.
 */
#include "commands/desktop_services.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>

#include "app/app.h"
#include "util/atomic_file.h"
#include "util/log.h"
#include "util/paths.h"
#include "util/program_files.h"
#include "util/utf8.h"

extern char** environ;

namespace pallimo {

namespace {

constexpr const char* kAutostartFile = "Pallimo.desktop";
// Only C0 controls and DEL count; bytes of 0x80 and above pass, since UTF-8 validity is checked
// separately.
bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

// The text of the autostart entry, or none when the program's path can't
// be written into one.
std::optional<std::string> autostart_entry(const std::filesystem::path& program) {
  auto exec = desktop_exec_value({program.string()});
  if (!exec) return std::nullopt;
  return "[Desktop Entry]\nType=Application\nName=Pallimo\nExec=" + *exec + "\n" +
         desktop_icon_line() + "Terminal=false\nX-GNOME-Autostart-enabled=true\n";
}

bool entry_exists(const std::optional<std::filesystem::path>& path) {
  std::error_code failed;
  // The error_code form gives false instead of throwing on an unreadable path, and a directory
  // standing at the path counts as no entry.
  return path && std::filesystem::is_regular_file(*path, failed);
}

Result<void> write_autostart(const std::filesystem::path& path) {
  auto program = running_program_path();
  if (!program.ok()) return program.status();
  auto text = autostart_entry(*program);
  if (!text) return Error("실행 파일 경로에 쓸 수 없는 문자가 있습니다: " + program->string());
  std::error_code failed;
  std::filesystem::create_directories(path.parent_path(), failed);
  if (failed) return Error(failed.message());
  return write_file_atomic(path, *text);
}

// A missing entry is no failure: switching off what is off leaves it off.
Result<void> delete_autostart(const std::filesystem::path& path) {
  std::error_code failed;
  // remove reports a missing file by returning false without setting the error, so only real
  // failures reach the check.
  std::filesystem::remove(path, failed);
  if (failed) return Error(failed.message());
  return {};
}

// A child that starts clean: no signal blocked or ignored by the toolkit's
// threads, none of our sockets and files inherited.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    // An empty mask unblocks every signal in the child, whatever the threads of this process had
    // blocked.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Without these flags posix_spawn applies neither the mask nor the default set above.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // Gives the error number; 0 when started.
  int spawn(const std::vector<std::string>& argv, pid_t& pid) {
    // File actions run in the order they were added, so redirections a caller adds before this, as
    // run_for_output does, land on descriptors 0 to 2 before every descriptor from 3 up is closed.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // posix_spawnp wants non-const char pointers, so the arguments are copied, and the copies live
    // until the call returns.
    std::vector<std::string> copies = argv;
    std::vector<char*> pointers;
    for (std::string& argument : copies) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    return posix_spawnp(&pid, pointers[0], &actions, &attributes, pointers.data(), environ);
  }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
};

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

// Starts xdg-open with the address as its one argument, no shell between.
// Gives the error text when it can't be started.
std::optional<std::string> start_xdg_open(const std::string& url) {
  SpawnSetup setup;
  pid_t pid = 0;
  // The address is a single entry of the argument vector, so nothing ever splits or expands it.
  if (int failed = setup.spawn({"xdg-open", url}, pid)) return std::strerror(failed);
  // Nobody waits for the browser; this thread only collects its exit so no
  // zombie is left behind.
  std::thread([pid] { wait_for(pid); }).detach();
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> autostart_entry_path() {
  if (auto config = xdg_base_folder("XDG_CONFIG_HOME", ".config"))
    return *config / "autostart" / kAutostartFile;
  return std::nullopt;
}

std::string desktop_icon_line() {
  const auto icon = program_icon_file();
  if (!icon) return "";
  const std::string path = icon->string();
  // A path an entry can't carry whole (a control character, broken UTF-8)
  // is better left out than cut.
  if (sanitize_utf8(path) != path || std::any_of(path.begin(), path.end(), [](char c) {
        return is_control(static_cast<unsigned char>(c));
      }))
    return "";
  return "Icon=" + desktop_string_value(path) + "\n";
}

std::optional<std::string> run_for_output(const std::vector<std::string>& argv) {
  int pipe_fds[2];
  // O_CLOEXEC keeps both pipe ends out of the child, except the copy dup2 makes as its standard
  // output.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;
  SpawnSetup setup;
  posix_spawn_file_actions_adddup2(&setup.actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int failed = setup.spawn(argv, pid);
  ::close(pipe_fds[1]);
  std::string output;
  if (failed == 0) {
    char buffer[4096];
    for (;;) {
      ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      output.append(buffer, static_cast<size_t>(got));
    }
  }
  ::close(pipe_fds[0]);
  if (failed != 0) return std::nullopt;
  const int status = wait_for(pid);
  // Output counts only after a normal exit with status 0; a signal, a nonzero code or a failed
  // wait gives none even when text was read.
  if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return output;
}

// For the arguments /opt/My App/run and 50% this gives "/opt/My App/run" "50%%": each argument is
// quoted, blanks stay inside the quotes, arguments are joined by one blank, and an empty argument
// becomes a pair of quotes.
std::optional<std::string> desktop_exec_value(const std::vector<std::string>& argv) {
  std::string out;
  for (const std::string& argument : argv) {
    if (sanitize_utf8(argument) != argument) return std::nullopt;
    if (!out.empty()) out += ' ';
    out += '"';
    for (char c : argument) {
      if (is_control(static_cast<unsigned char>(c))) return std::nullopt;
      switch (c) {
        // Quoting rule: \" \` \$ \\ ; the string rule then doubles every
        // backslash of that.
        case '"': out += "\\\\\""; break;
        case '`': out += "\\\\`"; break;
        case '$': out += "\\\\$"; break;
        // A backslash becomes four: two from the quoting rule, doubled by the string rule.
        case '\\': out += "\\\\\\\\"; break;
        case '%': out += "%%"; break;
        default: out += c;
      }
    }
    out += '"';
  }
  return out;
}

std::string desktop_string_value(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (is_control(static_cast<unsigned char>(c))) continue;
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string cmd_autostart(App&, std::optional<bool> on) {
  const auto path = autostart_entry_path();
  if (on) {
    Result<void> changed;
    if (!path)
      changed = Error("설정 폴더를 찾을 수 없습니다");
    else
      changed = *on ? write_autostart(*path) : delete_autostart(*path);
    // A failed change is only logged; the reply still reports the file as it is afterwards, so the
    // page sees the real state.
    if (!changed.ok())
      log_error(LogTag::Settings) << "자동 실행 변경 실패: " << changed.error().message();
  }
  return entry_exists(path) ? "true" : "false";
}

std::string cmd_open_external(App&, const std::string& url) {
  if (!url.starts_with("https://") && !url.starts_with("http://")) {
    log_error(LogTag::Open) << "거부된 주소: " << url;
    return "null";
  }
  // The reply is null whether the browser started, failed to start or was refused; failures reach
  // only the log.
  if (auto error = start_xdg_open(url)) log_error(LogTag::Open) << "실패: " << *error;
  return "null";
}

}  // namespace pallimo
