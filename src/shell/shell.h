// The Shell port: everything the program needs of a desktop web-view shell.
// The core is written against this interface only; src/platform/wx/ is the
// real implementation and tests/support/fake_shell.h the recording fake.
//
// Units follow the platform: getters report physical pixels (positions as
// signed 32-bit, sizes as unsigned 32-bit) plus a scale factor; setters take
// logical pixels. Every getter may fail (std::nullopt) and every setter may
// fail (false); callers absorb those failures as the rules of each caller say.
//
// Every call that touches a window, a web view, a monitor, the tray or a
// notification is made on the event-loop thread; other threads post their
// work with run_on_loop.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "util/error.h"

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
  bool focus = true;  // takes the focus when shown
  bool skip_taskbar = false;
};

// Where a web view's page comes from: one of our own embedded pages
// ("index.html"), or an outside address.
struct WebViewSpec {
  std::string label;
  std::string app_page;                        // path of an embedded page, or empty
  std::string url;                             // outside address when app_page is empty
  double x = 0, y = 0, width = 0, height = 0;  // logical
  std::string user_agent;                      // empty: the engine's own
  std::string init_script;                     // run in every document
  // Our own script world in this view may send reports (set_report_handler);
  // the page and its frames can't reach that channel.
  bool report_channel = false;
  // Off: the engine draws the page itself, without its GPU compositor. On a
  // machine without a GPU the compositor runs on software GL and costs
  // seconds of CPU for every page load, so views no one looks at as live
  // pages go without it.
  bool hardware_acceleration = true;
  // Off: the page scrolls without showing scrollbars. Overlay scrollbars
  // fade in and out for seconds after every load and scroll, and each step
  // of the fade redraws the whole view.
  bool scrollbars = true;
  // Off: the page's CSS animations end as soon as they start, each element
  // taking the style of its last frame. Their start and end events still
  // fire, so a page that waits for an animation's end goes on, but nothing
  // is redrawn for them frame after frame.
  bool animations = true;
  // Off: a page's script dialogs (alert, confirm, prompt, the question
  // before leaving) are answered at once as a user who stays would answer
  // them, never shown: in a view nobody sees, one waits for ever and holds
  // every later load back with it.
  bool script_dialogs = true;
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
  // The icon: the first size of these PNG images that the tray can use;
  // when none of them can be loaded, the raw RGBA image below.
  std::vector<std::filesystem::path> icon_images;
  // Raw RGBA, rows top to bottom.
  std::vector<uint8_t> icon_rgba;
  uint32_t icon_width = 0;
  uint32_t icon_height = 0;
};

// The stages of a navigation of a web view's main frame, in the order the
// engine reports them. A failed load still ends with Finished; a load that
// another replaced, or that became a download, is not reported as failed.
enum class LoadStage { Started, Redirected, Committed, Finished, Failed };

struct LoadEvent {
  LoadStage stage = LoadStage::Started;
  // The id navigate_webview gave the navigation; 0 for one that the page,
  // the user or the view's first load started.
  uint64_t navigation = 0;
  std::string url;      // the address at this stage; Failed: the one it tried
  int http_status = 0;  // Committed: the main resource's status; 0 when it has none
  std::string error;    // Failed: the engine's own text
  // Started: the user's input in the view (a click, a key) led to it, as
  // opposed to the document itself (a script, a refresh) or the program.
  bool by_user = false;
};

// A page's request for a new window. `gesture` names the user's input (a
// click or a key) that led to it, a number that grows with every input in
// the view; 0 when no input of the user's did.
struct NewWindowRequest {
  std::string url;
  uint64_t gesture = 0;
};

// A file that a page in a web view hands over for saving.
enum class DownloadStage { Asked, Saved, Failed };

struct DownloadEvent {
  DownloadStage stage = DownloadStage::Asked;
  std::string suggested_name;  // Asked: the name the site suggests, as it is
  std::string path;            // Saved, Failed: where it was being written
  std::string error;           // Failed: the engine's own text
  // The writer makes files of its own beside the one it is given (the
  // engine: a part file, renamed over it at the end): it is given one in a
  // private folder, moved into the download folder once saved. Set on
  // every stage of such a download.
  bool staged = false;
};

// A step in a web view's history.
enum class HistoryStep { Back = 0, Forward = 1, Reload = 2 };

// What the tray icon reports; only the release of a left click matters.
enum class TrayEvent { LeftClickUp, Other };

class Shell {
 public:
  virtual ~Shell() = default;

  // --- windows -------------------------------------------------------------
  // The program's own icon, as PNG images of several sizes: every window
  // made afterwards carries it, and so does every desktop notification.
  // Images that can't be loaded are skipped; false when none could be.
  virtual bool set_app_icon(const std::vector<std::filesystem::path>& images) = 0;
  virtual Result<void> create_window(const WindowSpec& spec) = 0;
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
  // Minimises the window: it stays in the desktop's window list.
  virtual bool minimize_window(const std::string& window) = 0;
  virtual bool focus_window(const std::string& window) = 0;
  // The handler runs on the event-loop thread for every event of the window.
  virtual bool on_window_event(const std::string& window,
                               std::function<void(WindowEvent&)> handler) = 0;

  // --- monitors --------------------------------------------------------------
  virtual std::optional<Monitor> current_monitor(const std::string& window) = 0;
  virtual std::optional<std::vector<Monitor>> available_monitors() = 0;
  virtual std::optional<Monitor> primary_monitor() = 0;

  // --- web views -------------------------------------------------------------
  virtual Result<void> add_webview(const std::string& window, const WebViewSpec& spec) = 0;
  virtual bool has_webview(const std::string& label) = 0;
  virtual bool close_webview(const std::string& label) = 0;
  virtual bool set_webview_position(const std::string& label, double x, double y) = 0;
  virtual bool set_webview_size(const std::string& label, double width, double height) = 0;
  virtual std::optional<std::string> webview_url(const std::string& label) = 0;
  // Loads an address into the view; gives the navigation's id (never 0),
  // which its load events carry.
  virtual std::optional<uint64_t> navigate_webview(const std::string& label,
                                                   const std::string& url) = 0;
  // A step in the view's history. False only when there is no such view; a
  // step with nothing to go to does nothing.
  virtual bool webview_history(const std::string& label, HistoryStep step) = 0;
  virtual bool set_user_agent(const std::string& label, const std::string& user_agent) = 0;
  // Ends the view's web process, whatever its page is doing (a handler
  // that blocks, a script that never returns); the view's next navigation
  // starts a fresh one. False only when there is no such view.
  virtual bool restart_web_process(const std::string& label) = 0;
  // Deletes every cookie of the shared browser profile.
  virtual Result<void> clear_cookies() = 0;
  // Evaluates a script in the page, asynchronously; the result is not awaited.
  virtual bool eval(const std::string& label, const std::string& script) = 0;
  // The same in the program's own script world of the main frame: it shares
  // the page's document but none of its scripts' globals, so a page can
  // neither see nor patch what the script defines.
  virtual bool eval_isolated(const std::string& label, const std::string& script) = 0;
  // Sends an event to the page bridge of one of our own pages.
  virtual bool emit_to(const std::string& label, const std::string& event,
                       const std::string& payload_json) = 0;

  // --- handlers (each set once, before the first web view exists) ----------
  // Asked before every navigation of every web view; false cancels it.
  virtual void set_navigation_filter(
      std::function<bool(const std::string& label, const std::string& url)> filter) = 0;
  // Every stage of every main-frame navigation of every web view.
  virtual void set_load_handler(
      std::function<void(const std::string& label, const LoadEvent& event)> handler) = 0;
  // Every page's request for a new window; the platform never makes one.
  virtual void set_new_window_handler(
      std::function<void(const std::string& label, const NewWindowRequest& request)> handler) = 0;
  // Decides where each download goes (the file to write, which exists
  // already, empty, as the handler made it) or refuses it (none); then
  // hears how it ended. The engine chooses no destination of its own.
  virtual void set_download_handler(std::function<std::optional<std::filesystem::path>(
                                        const std::string& label, const DownloadEvent& event)>
                                        handler) = 0;
  // The messages that our own scripts send, from their script world in a
  // view made with a report channel, in the order they were sent.
  virtual void set_report_handler(
      std::function<void(const std::string& label, const std::string& message)> handler) = 0;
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
  // The tray icon with its menu.
  virtual Result<void> create_tray(const TraySpec& spec, std::function<void(TrayEvent)> on_icon,
                                   std::function<void(const std::string&)> on_menu) = 0;
  // Whether a tray shows the icon now. A tray may take it in a moment
  // after create_tray, or never (a desktop without one), and may go away.
  virtual bool tray_shown() = 0;
  // Raises a desktop notification.
  virtual Result<void> show_notification(const std::string& title, const std::string& body) = 0;
};

}  // namespace pallimo
