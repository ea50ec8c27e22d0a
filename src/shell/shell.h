// The Shell port: everything the program needs of a desktop web-view shell.
// The core is written against this interface only; src/platform/wx/ is the
// real implementation and tests/support/fake_shell.h the recording fake.
//
// Units follow the platform: getters report physical pixels (positions as
// signed 32-bit, sizes as unsigned 32-bit) plus a scale factor; setters take
// logical pixels. Every getter may fail (std::nullopt) and every setter may
// fail (false); callers absorb those failures as the rules of each caller say.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pallimo {

struct PhysicalPosition {
  int32_t x = 0;
  int32_t y = 0;
};

struct PhysicalSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

struct Monitor {
  PhysicalPosition position;
  PhysicalSize size;
  double scale_factor = 1.0;
  // The area left free of panels and docks, in physical pixels.
  PhysicalPosition work_position;
  PhysicalSize work_size;
};

struct WindowSpec {
  std::string label;
  std::string title;
  double width = 0;  // inner size, logical
  double height = 0;
  double min_width = 0;
  double min_height = 0;
  bool visible = true;
  bool decorations = true;
  bool resizable = true;
  bool always_on_top = false;
  bool focus = true;        // takes the focus when shown
  bool skip_taskbar = false;
};

// Where a web view's page comes from: one of our own embedded pages
// ("index.html"), or an outside address.
struct WebViewSpec {
  std::string label;
  std::string app_page;  // path of an embedded page, or empty
  std::string url;       // outside address when app_page is empty
  double x = 0, y = 0, width = 0, height = 0;  // logical
  std::string user_agent;                      // empty: the engine's own
  std::string init_script;                     // run in every document
  // Off: the engine draws the page itself, without its GPU compositor. On a
  // machine without a GPU the compositor runs on software GL and costs
  // seconds of CPU for every page load, so views no one looks at as live
  // pages go without it.
  bool hardware_acceleration = true;
  // Off: the page scrolls without showing scrollbars. Overlay scrollbars
  // fade in and out for seconds after every load and scroll, and each step
  // of the fade redraws the whole view.
  bool scrollbars = true;
};

enum class WindowEventKind { Resized, Moved, CloseRequested, Other };

struct WindowEvent {
  WindowEventKind kind = WindowEventKind::Other;
  // Set by the handler of a close request to keep the window open.
  bool prevent_close = false;
};

// One call of a page through the page bridge.
struct Invoke {
  std::string webview_label;
  std::string command;
  std::string payload_json;  // the page's arguments as JSON text
  // Sends the one reply: ok with a JSON value, or a rejection with a text.
  std::function<void(bool ok, const std::string& json)> reply;
};

struct TrayMenuItem {
  std::string id;
  std::string text;
};

struct TraySpec {
  std::string id;
  std::string tooltip;
  std::vector<TrayMenuItem> items;
  // Raw RGBA, rows top to bottom.
  std::vector<uint8_t> icon_rgba;
  uint32_t icon_width = 0;
  uint32_t icon_height = 0;
};

// What the tray icon reports; only the release of a left click matters.
enum class TrayEvent { LeftClickUp, Other };

class Shell {
 public:
  virtual ~Shell() = default;

  // --- windows -------------------------------------------------------------
  virtual bool create_window(const WindowSpec& spec) = 0;
  virtual bool has_window(const std::string& label) = 0;
  virtual std::optional<PhysicalSize> inner_size(const std::string& window) = 0;
  virtual std::optional<PhysicalPosition> outer_position(const std::string& window) = 0;
  virtual std::optional<double> scale_factor(const std::string& window) = 0;
  virtual std::optional<bool> is_minimized(const std::string& window) = 0;
  virtual bool set_inner_size(const std::string& window, double width, double height) = 0;
  virtual bool set_position(const std::string& window, double x, double y) = 0;
  virtual bool show_window(const std::string& window) = 0;
  virtual bool hide_window(const std::string& window) = 0;
  virtual bool unminimize_window(const std::string& window) = 0;
  virtual bool focus_window(const std::string& window) = 0;
  // The handler runs on the event-loop thread for every event of the window.
  virtual bool on_window_event(const std::string& window,
                               std::function<void(WindowEvent&)> handler) = 0;

  // --- monitors --------------------------------------------------------------
  virtual std::optional<Monitor> current_monitor(const std::string& window) = 0;
  virtual std::optional<std::vector<Monitor>> available_monitors() = 0;
  virtual std::optional<Monitor> primary_monitor() = 0;

  // --- web views -------------------------------------------------------------
  virtual bool add_webview(const std::string& window, const WebViewSpec& spec) = 0;
  virtual bool has_webview(const std::string& label) = 0;
  virtual bool close_webview(const std::string& label) = 0;
  virtual bool set_webview_position(const std::string& label, double x, double y) = 0;
  virtual bool set_webview_size(const std::string& label, double width, double height) = 0;
  virtual std::optional<std::string> webview_url(const std::string& label) = 0;
  virtual bool navigate_webview(const std::string& label, const std::string& url) = 0;
  // A step in the view's history: 0 back, 1 forward, 2 reload.
  virtual bool webview_history(const std::string& label, int step) = 0;
  virtual bool set_user_agent(const std::string& label, const std::string& user_agent) = 0;
  // Deletes every cookie of the shared browser profile; gives the error
  // text when it can't.
  virtual std::optional<std::string> clear_cookies() = 0;
  // Evaluates a script in the page, asynchronously; the result is not awaited.
  virtual bool eval(const std::string& label, const std::string& script) = 0;
  // Sends an event to the page bridge of one of our own pages.
  virtual bool emit_to(const std::string& label, const std::string& event,
                       const std::string& payload_json) = 0;

  // --- handlers (each set once, before the first web view exists) ----------
  // Asked before every navigation of every web view; false cancels it.
  virtual void set_navigation_filter(
      std::function<bool(const std::string& label, const std::string& url)> filter) = 0;
  virtual void set_page_load_handler(
      std::function<void(const std::string& label, const std::string& url)> handler) = 0;
  virtual void set_new_window_handler(
      std::function<void(const std::string& label, const std::string& url)> handler) = 0;
  // The command dispatcher; returns false when no command has that name.
  virtual void set_invoke_handler(std::function<bool(Invoke&)> handler) = 0;

  // --- event loop --------------------------------------------------------------
  // Runs the task on the event-loop thread: at once when called there,
  // queued otherwise. False when the loop can't take it (it has ended).
  virtual bool run_on_loop(std::function<void()> task) = 0;
  virtual bool on_loop_thread() = 0;
  virtual void request_exit(int code) = 0;

  // --- the desktop -------------------------------------------------------------
  // The per-user application folder; not created here.
  virtual std::optional<std::filesystem::path> app_data_dir() = 0;
  virtual std::vector<std::string> process_args() = 0;
  // The tray icon with its menu; gives the error text when it can't be made.
  virtual std::optional<std::string> create_tray(const TraySpec& spec,
                                                 std::function<void(TrayEvent)> on_icon,
                                                 std::function<void(const std::string&)> on_menu) = 0;
  // Raises a desktop notification; gives the error text when it can't.
  virtual std::optional<std::string> show_notification(const std::string& title,
                                                       const std::string& body) = 0;
};

}  // namespace pallimo
