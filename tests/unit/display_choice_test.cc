/*
 * Checks choose_display against a table of display environments, each giving three environment
 * values: the GDK_BACKEND value (absent, empty or set), the X display and the Wayland display.
 * Each row also gives the backend the choice is expected to pin and which of X11 and Wayland it is
 * expected to enable. In every row with a non-empty GDK_BACKEND the choice pins nothing. Rows
 * without one pin x11 only when an X display is present.
 */
#include "program/display_choice.h"

#include <gtest/gtest.h>

namespace pallimo {
namespace {

TEST(DisplayChoice, X11WhereTheSessionHasItUnlessTheUserChose) {
  struct Case {
    const char* what;
    DisplayEnvironment env;
    std::optional<std::string> pinned;
    bool x11, wayland;
  } cases[] = {
      {"Wayland session with XWayland", {std::nullopt, ":0", "wayland-0"}, "x11", true, false},
      {"X11 session", {std::nullopt, ":1", ""}, "x11", true, false},
      {"Wayland alone", {std::nullopt, "", "wayland-0"}, std::nullopt, false, true},
      {"nothing", {std::nullopt, "", ""}, std::nullopt, false, false},
      {"an empty GDK_BACKEND counts as none", {"", ":0", "wayland-0"}, "x11", true, false},
      {"the user's wayland", {"wayland", ":0", "wayland-0"}, std::nullopt, false, true},
      {"the user's x11", {"x11", ":0", "wayland-0"}, std::nullopt, true, false},
      {"the user's x11 without X", {"x11", "", "wayland-0"}, std::nullopt, false, false},
      {"the user's list", {"wayland,x11", ":0", "wayland-0"}, std::nullopt, true, true},
      {"the user's any", {"*", ":0", ""}, std::nullopt, true, false},
      {"a backend that is neither", {"broadway", ":0", "wayland-0"}, std::nullopt, false, false},
  };
  // Each row's description is streamed into every failed expectation, so a failure names its case.
  for (const Case& c : cases) {
    const DisplayChoice choice = choose_display(c.env);
    EXPECT_EQ(choice.gdk_backend, c.pinned) << c.what;
    EXPECT_EQ(choice.x11, c.x11) << c.what;
    EXPECT_EQ(choice.wayland, c.wayland) << c.what;
  }
}

}  // namespace
}  // namespace pallimo
