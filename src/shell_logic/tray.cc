/*
 * Builds the tray icon and handles what comes through it: clicks and menu items, closing the main
 * window, quitting, and a second launch of the program. The icon picture is drawn into a 32×32
 * RGBA buffer and is used when the program's own icon images can't be loaded. Showing the window
 * always resets the overlay to the feed and lays the views out again. A second launch's "--site"
 * address is passed on to tab_new_task through hop, so it runs after the handler returns.
 */
#include "shell_logic/tray.h"

#include <algorithm>
#include <cmath>

#include "app/events.h"
#include "app/hop.h"
#include "config/config.h"
#include "shell_logic/layout.h"
#include "shell_logic/tab_tasks.h"
#include "util/program_files.h"
#include "util/text.h"

namespace pallimo {

std::vector<uint8_t> tray_icon_image() {
  constexpr int kN = 32;
  // 32 × 32 × 4 = 4096 bytes, all zero, so every pixel that is not drawn stays fully transparent.
  std::vector<uint8_t> px(kN * kN * 4, 0);
  auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    // Points outside the image are dropped, which lets the brush below reach past the edges.
    if (x < 0 || y < 0 || x >= kN || y >= kN) return;
    uint8_t* p = &px[(y * kN + x) * 4];
    p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
  };
  for (int y = 0; y < kN; ++y)
    for (int x = 0; x < kN; ++x) {
      // The bubble: an ellipse with a tail at its lower left.
      const double dx = (x + 0.5 - 16) / 14.5, dy = (y + 0.5 - 14) / 11.5;
      const bool body = dx * dx + dy * dy <= 1.0;
      const bool tail = y >= 22 && y <= 29 && x >= 6 && x <= 13 && (x - 6) + (y - 22) <= 8 &&
                        x - 6 >= (y - 22) / 2;
      if (body || tail) put(x, y, 20, 88, 232);
    }
  // The check mark, three pixels thick.
  auto line = [&](double x0, double y0, double x1, double y1) {
    // 101 samples from t = 0 to t = 1, each stamped with a 3×3 square, give a line three pixels
    // thick with no gaps.
    for (double t = 0; t <= 1.0; t += 0.01) {
      const double x = x0 + (x1 - x0) * t, y = y0 + (y1 - y0) * t;
      for (int oy = -1; oy <= 1; ++oy)
        for (int ox = -1; ox <= 1; ++ox)
          put(static_cast<int>(std::lround(x)) + ox, static_cast<int>(std::lround(y)) + oy, 255,
              255, 255);
    }
  };
  line(9, 14, 14, 19);
  line(14, 19, 23, 9);
  return px;
}

Result<void> build_tray(App& app) {
  TraySpec spec;
  spec.id = kTrayIcon;
  spec.tooltip = config::kProductName;
  spec.items = {{"open", "새 글 보기"}, {"quit", "종료"}};
  // The program's icon; the drawn image only when that can't be loaded.
  spec.icon_images = program_icon_images();
  spec.icon_rgba = tray_icon_image();
  spec.icon_width = 32;
  spec.icon_height = 32;
  // Both callbacks hold the App by reference, so it must outlive the tray.
  return app.shell.create_tray(
      spec, [&app](TrayEvent e) { on_tray_icon_event(app, e); },
      [&app](const std::string& id) { on_tray_menu_event(app, id); });
}

void on_tray_icon_event(App& app, TrayEvent event) {
  if (event == TrayEvent::LeftClickUp) show_main_window(app);
}

void show_main_window(App& app) {
  if (!app.shell.has_window(kMainWindow)) return;
  // The window always comes back on the feed, whatever overlay was open before.
  app.state.set_overlay(Overlay::Feed);
  app.shell.show_window(kMainWindow);
  app.shell.unminimize_window(kMainWindow);
  app.shell.focus_window(kMainWindow);
  layout_webviews(app);
  emit_state(app);
}

void put_away_main_window(App& app) {
  // Asked at every close: a tray may take the icon in some time after the
  // start, or go away.
  if (app.shell.tray_shown())
    app.shell.hide_window(kMainWindow);
  else
    app.shell.minimize_window(kMainWindow);
}

void on_tray_menu_event(App& app, const std::string& id) {
  if (id == "open") {
    show_main_window(app);
  } else if (id == "quit") {
    // The window is hidden at once, and the exit is requested from a worker after the delay so
    // that the event loop is not blocked while it waits.
    if (app.shell.has_window(kMainWindow)) app.shell.hide_window(kMainWindow);
    app.spawn([&app] { quit_later(app); });
  }
}

void quit_later(App& app) {
  app.clock.sleep_for(std::chrono::milliseconds(800));
  app.shell.request_exit(0);
}

// The working directory is not used.
void on_second_instance(App& app, const std::vector<std::string>& args, const std::string&) {
  if (!app.shell.has_window(kMainWindow)) return;
  app.shell.unminimize_window(kMainWindow);
  app.shell.show_window(kMainWindow);
  app.shell.focus_window(kMainWindow);
  // As the page's own tab_new would: after this, from the event loop.
  if (auto address = site_arg(args))
    hop(app, "tab_new", [&app, url = *address] { return tab_new_task(app, url); });
  layout_webviews(app);
}

std::optional<std::string> site_arg(const std::vector<std::string>& args) {
  // Only the first "--site" counts; a "--site" given as the last argument yields none.
  auto it = std::find(args.begin(), args.end(), std::string("--site"));
  if (it == args.end() || std::next(it) == args.end()) return std::nullopt;
  std::string address = trim_unicode_space(*std::next(it));
  if (address.rfind("http://", 0) == 0 || address.rfind("https://", 0) == 0) return address;
  return std::nullopt;
}

}  // namespace pallimo
