#include "platform/wx/start_display.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace pallimo {

namespace {

std::atomic<bool> starting{true};
int (*toolkit_io_error)(Display*) = nullptr;

// Xlib's last call when the display goes away; the process ends after it.
int on_display_lost(Display* display) {
  if (starting) {
    static const char line[] = "팔리모 실행 실패: 화면과의 연결이 끊겼습니다\n";
    (void)!::write(STDERR_FILENO, line, sizeof line - 1);
    ::_exit(1);
  }
  return toolkit_io_error ? toolkit_io_error(display) : 0;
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

// The compositor's socket answers: a name relative to the runtime folder,
// or a path.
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
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

std::optional<std::string> display_problem() {
  const std::string x = variable("DISPLAY"), wayland = variable("WAYLAND_DISPLAY");
  if (x.empty() && wayland.empty())
    return std::string("화면이 없습니다 (DISPLAY도 WAYLAND_DISPLAY도 설정되지 않음)");
  if ((!wayland.empty() && wayland_answers(wayland)) || (!x.empty() && x_display_opens(x)))
    return std::nullopt;
  std::string which = x.empty() ? "" : "DISPLAY=" + x;
  if (!wayland.empty())
    which += (which.empty() ? "" : ", ") + std::string("WAYLAND_DISPLAY=") + wayland;
  return "화면에 연결할 수 없습니다 (" + which + ")";
}

void watch_display_while_starting() {
  GdkDisplay* display = gdk_display_get_default();
  if (display && GDK_IS_X11_DISPLAY(display))
    toolkit_io_error = XSetIOErrorHandler(on_display_lost);
  if (asked) XCloseDisplay(std::exchange(asked, nullptr));
}

void start_done() { starting = false; }

bool still_starting() { return starting; }

}  // namespace pallimo
