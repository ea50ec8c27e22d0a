#include "platform/wx/start_display.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "program/display_choice.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace pallimo {

namespace {

std::atomic<bool> starting{true};

// Xlib's last call when the display goes away; the process ends after it.
// The toolkit's own handler would end it too, without a word.
int on_display_lost(Display*) {
  static const char failed[] = "팔리모 실행 실패: 화면과의 연결이 끊겼습니다\n";
  static const char ended[] = "팔리모 종료: 화면과의 연결이 끊겼습니다\n";
  if (starting)
    (void)!::write(STDERR_FILENO, failed, sizeof failed - 1);
  else
    (void)!::write(STDERR_FILENO, ended, sizeof ended - 1);
  ::_exit(1);
}

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The connection that asked, held until the toolkit has its own: an X
// server whose last client leaves resets, and refuses the next connection
// for a moment (a fresh Xvfb, in tests), which the toolkit can't survive.
Display* asked = nullptr;

bool x_display_opens(const std::string& name) {
  asked = XOpenDisplay(name.c_str());
  return asked != nullptr;
}

// How long a compositor may take to answer its first request.
constexpr std::chrono::seconds kWaylandAnswer(10);

// Reads `size` bytes, waiting until `deadline` at the latest.
bool read_all(int fd, void* out, size_t size, std::chrono::steady_clock::time_point deadline) {
  char* at = static_cast<char*>(out);
  while (size > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd wait{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) != 1) return false;
    const ssize_t got = ::recv(fd, at, size, 0);
    if (got <= 0) return false;
    at += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

// A compositor listens on the socket and answers: a name relative to the
// runtime folder, or a path. A socket that takes the connection but is no
// compositor would leave the toolkit waiting for ever, or aborting.
bool wayland_answers(const std::string& name) {
  std::string path = name;
  if (path.empty() || path[0] != '/') {
    const std::string runtime = variable("XDG_RUNTIME_DIR");
    if (runtime.empty()) return false;
    path = runtime + "/" + name;
  }
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // The protocol's first request: wl_display (object 1) sync (opcode 0)
  // with a new callback, object 2, whose "done" event (opcode 0) answers.
  // Words in the machine's byte order; a message's size in bytes in the
  // high half of its second word.
  const uint32_t sync[3] = {1, 12u << 16, 2};
  bool answered = false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::send(fd, sync, sizeof sync, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof sync)) {
    const auto deadline = std::chrono::steady_clock::now() + kWaylandAnswer;
    uint32_t header[2];
    while (!answered && read_all(fd, header, sizeof header, deadline)) {
      const uint32_t size = header[1] >> 16;
      if (size < sizeof header || size % 4 != 0) break;
      answered = header[0] == 2 && (header[1] & 0xffff) == 0;
      // Any other message first (the display's own events) is read past.
      std::vector<char> rest(answered ? 0 : size - sizeof header);
      if (!rest.empty() && !read_all(fd, rest.data(), rest.size(), deadline)) break;
    }
  }
  ::close(fd);
  return answered;
}

}  // namespace

Result<void> reach_display() {
  DisplayEnvironment env;
  if (const char* backend = std::getenv("GDK_BACKEND")) env.gdk_backend = backend;
  env.display = variable("DISPLAY");
  env.wayland_display = variable("WAYLAND_DISPLAY");
  if (env.display.empty() && env.wayland_display.empty())
    return Error("화면이 없습니다 (DISPLAY도 WAYLAND_DISPLAY도 설정되지 않음)");
  const DisplayChoice choice = choose_display(env);
  if (choice.gdk_backend) ::setenv("GDK_BACKEND", choice.gdk_backend->c_str(), 1);
  if ((choice.wayland && wayland_answers(env.wayland_display)) ||
      (choice.x11 && x_display_opens(env.display)))
    return {};
  std::string which = env.display.empty() ? "" : "DISPLAY=" + env.display;
  if (!env.wayland_display.empty())
    which += (which.empty() ? "" : ", ") + std::string("WAYLAND_DISPLAY=") + env.wayland_display;
  return Error("화면에 연결할 수 없습니다 (" + which + ")");
}

void watch_display() {
  GdkDisplay* display = gdk_display_get_default();
  if (display && GDK_IS_X11_DISPLAY(display)) XSetIOErrorHandler(on_display_lost);
  if (asked) XCloseDisplay(std::exchange(asked, nullptr));
}

void start_done() { starting = false; }

bool still_starting() { return starting; }

}  // namespace pallimo
