// A Shell that keeps windows, web views and monitors as plain values and
// records every call, so the core's rules run without a display.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/shell.h"

namespace pallimo::testing {

struct FakeWindow {
  WindowSpec spec;
  PhysicalPosition position;
  PhysicalSize inner;
  double scale = 1.0;
  bool minimized = false;
  bool visible = true;
  std::function<void(WindowEvent&)> handler;
};

struct FakeWebView {
  std::string window;
  WebViewSpec spec;
  std::string url;
  // Session history around `url`: a navigation adds to `back` and clears
  // `forward`; a history step with nothing to go to does nothing.
  std::vector<std::string> back, forward;
  double x = 0, y = 0, width = 0, height = 0;
  std::vector<std::string> evals;
  std::vector<std::string> own_world_evals;  // eval_isolated, in order
  uint64_t last_navigation = 0;
};

struct EmittedEvent {
  std::string label, event, payload;
};

class FakeShell : public Shell {
 public:
  // --- knobs for tests -------------------------------------------------------
  std::map<std::string, FakeWindow> windows;
  std::map<std::string, FakeWebView> webviews;
  std::vector<Monitor> monitors;  // the first holds every window
  bool monitors_fail = false;
  bool fail_create_window = false;
  bool fail_add_webview = false;
  bool fail_getters = false;
  std::optional<std::filesystem::path> data_dir;
  std::vector<std::string> args = {"/usr/bin/Pallimo"};
  std::vector<std::string> calls;  // "set_position main 10 20", in order
  std::vector<EmittedEvent> emitted;
  std::deque<std::function<void()>> queued;
  // Calls from the thread that made the fake count as the event loop's,
  // unless loop_thread is false; others are queued for run_queued.
  bool loop_thread = true;
  std::thread::id loop_thread_id = std::this_thread::get_id();
  std::mutex queue_mutex;
  std::optional<int> exit_code;
  std::vector<std::pair<std::string, std::string>> notifications;
  std::optional<std::string> notification_error;
  std::optional<std::string> cookie_error;
  std::optional<std::string> tray_error;
  std::optional<TraySpec> tray;
  // Whether a tray takes in the icon once it exists.
  bool tray_host = true;
  std::vector<std::filesystem::path> app_icon;
  std::function<void(TrayEvent)> tray_icon_handler;
  std::function<void(const std::string&)> tray_menu_handler;

  std::function<bool(const std::string&, const std::string&)> navigation_filter;
  std::function<void(const std::string&, const LoadEvent&)> load_handler;
  std::function<void(const std::string&, const NewWindowRequest&)> new_window_handler;
  std::function<std::optional<std::filesystem::path>(const std::string&, const DownloadEvent&)>
      download_handler;
  std::function<bool(Invoke&)> invoke_handler;
  std::function<void(const std::string&, const std::string&)> report_handler;

  // Adds a monitor in physical pixels whose work area is the whole screen.
  static Monitor monitor(int x, int y, unsigned w, unsigned h, double scale = 1.0);
  // Runs the tasks posted from other threads, as the event loop would.
  void run_queued();
  // Delivers a window event as the platform would.
  WindowEvent send_window_event(const std::string& window, WindowEventKind kind);
  // Reports a stage of the view's last navigation asked for (or of
  // `navigation`) to the load handler, as the engine would.
  void load_stage(const std::string& label, LoadStage stage, const std::string& url = "",
                  int http_status = 0, const std::string& error = "",
                  std::optional<uint64_t> navigation = std::nullopt, bool by_user = false);
  // The whole of a good load of the last navigation: started, committed
  // with `http_status`, finished, at the address asked for.
  void finish_load(const std::string& label, int http_status = 200);

  // --- the port ----------------------------------------------------------------
  bool set_app_icon(const std::vector<std::filesystem::path>& images) override;
  Result<void> create_window(const WindowSpec& spec) override;
  bool has_window(const std::string& label) override;
  std::optional<PhysicalSize> inner_size(const std::string& window) override;
  std::optional<PhysicalPosition> outer_position(const std::string& window) override;
  std::optional<double> scale_factor(const std::string& window) override;
  std::optional<bool> is_minimized(const std::string& window) override;
  bool set_inner_size(const std::string& window, double width, double height) override;
  bool set_position(const std::string& window, double x, double y) override;
  bool show_window(const std::string& window) override;
  bool hide_window(const std::string& window) override;
  bool unminimize_window(const std::string& window) override;
  bool minimize_window(const std::string& window) override;
  bool focus_window(const std::string& window) override;
  bool on_window_event(const std::string& window,
                       std::function<void(WindowEvent&)> handler) override;
  std::optional<Monitor> current_monitor(const std::string& window) override;
  std::optional<std::vector<Monitor>> available_monitors() override;
  std::optional<Monitor> primary_monitor() override;
  Result<void> add_webview(const std::string& window, const WebViewSpec& spec) override;
  bool has_webview(const std::string& label) override;
  bool close_webview(const std::string& label) override;
  bool set_webview_position(const std::string& label, double x, double y) override;
  bool set_webview_size(const std::string& label, double width, double height) override;
  std::optional<std::string> webview_url(const std::string& label) override;
  std::optional<uint64_t> navigate_webview(const std::string& label,
                                           const std::string& url) override;
  bool webview_history(const std::string& label, HistoryStep step) override;
  bool set_user_agent(const std::string& label, const std::string& user_agent) override;
  bool restart_web_process(const std::string& label) override;
  Result<void> clear_cookies() override;
  bool eval(const std::string& label, const std::string& script) override;
  bool eval_isolated(const std::string& label, const std::string& script) override;
  bool emit_to(const std::string& label, const std::string& event,
               const std::string& payload_json) override;
  void set_navigation_filter(
      std::function<bool(const std::string&, const std::string&)> filter) override;
  void set_load_handler(std::function<void(const std::string&, const LoadEvent&)> handler) override;
  void set_new_window_handler(
      std::function<void(const std::string&, const NewWindowRequest&)> handler) override;
  void set_download_handler(
      std::function<std::optional<std::filesystem::path>(const std::string&, const DownloadEvent&)>
          handler) override;
  void set_report_handler(
      std::function<void(const std::string&, const std::string&)> handler) override;
  void set_invoke_handler(std::function<bool(Invoke&)> handler) override;
  bool run_on_loop(std::function<void()> task) override;
  bool on_loop_thread() override;
  void request_exit(int code) override;
  std::optional<std::filesystem::path> app_data_dir() override;
  std::vector<std::string> process_args() override;
  Result<void> show_notification(const std::string& title, const std::string& body) override;
  Result<void> create_tray(const TraySpec& spec, std::function<void(TrayEvent)> on_icon,
                           std::function<void(const std::string&)> on_menu) override;
  bool tray_shown() override;

 private:
  void record(const std::string& call);
  // Windows and web views are the event loop's: a call from elsewhere stops
  // the test binary at once, so no test can miss it.
  void loop_only(const char* what);
  bool keep_script(const char* what, const std::string& label, const std::string& script,
                   std::vector<std::string> FakeWebView::*list);
  uint64_t navigations_ = 0;
};

}  // namespace pallimo::testing
