#include "program/display_choice.h"

#include <sstream>

namespace pallimo {

DisplayChoice choose_display(const DisplayEnvironment& env) {
  DisplayChoice choice;
  // An empty GDK_BACKEND lets the toolkit try nothing at all; taken as unset.
  if (!env.gdk_backend || env.gdk_backend->empty()) {
    if (!env.display.empty()) {
      choice.gdk_backend = "x11";
      choice.x11 = true;
    } else {
      choice.wayland = !env.wayland_display.empty();
    }
    return choice;
  }
  // The toolkit's own form: backends by name, in order, "*" for any.
  std::istringstream names(*env.gdk_backend);
  for (std::string name; std::getline(names, name, ',');) {
    if (name == "x11" || name == "*") choice.x11 = !env.display.empty();
    if (name == "wayland" || name == "*") choice.wayland = !env.wayland_display.empty();
  }
  return choice;
}

}  // namespace pallimo
