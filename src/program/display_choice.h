// Which display the toolkit is to use, decided from the environment before
// it starts.
#pragma once

#include <optional>
#include <string>

namespace pallimo {

struct DisplayEnvironment {
  std::optional<std::string> gdk_backend;  // GDK_BACKEND, when set
  std::string display;                     // DISPLAY, empty when unset
  std::string wayland_display;             // WAYLAND_DISPLAY, empty when unset
};

struct DisplayChoice {
  // The GDK_BACKEND to set before the toolkit starts; none leaves it as it is.
  std::optional<std::string> gdk_backend;
  // The displays the toolkit may then open, so the ones to ask first.
  bool x11 = false;
  bool wayland = false;
};

// Where X11 is there (DISPLAY, XWayland in a Wayland session), on X11: in
// a Wayland session a view that no one sees is not drawn, and the watcher's
// is never seen. A GDK_BACKEND of the user's own is kept.
DisplayChoice choose_display(const DisplayEnvironment& env);

}  // namespace pallimo
