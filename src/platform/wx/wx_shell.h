// The Shell port on wxWidgets 3.2 with wxWebView on WebKitGTK.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "shell/shell.h"

class wxFrame;
class wxIconBundle;
class wxPanel;
class wxWebView;
class wxWindow;

namespace pallimo {

class WxShell : public Shell {
 public:
  explicit WxShell(std::vector<std::string> args);
  ~WxShell() override;

  // Registers our own scheme on the engine, once, before any web view exists.
  static void register_app_scheme();

  // On a machine without a GPU every view draws on the CPU: called before
  // the toolkit starts, as the engine reads it once.
  static void draw_on_cpu_without_gpu();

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

  // Called by the page bridge's message handler.
  // One call of the page bridge; `answer` sends its one reply to the page.
  void on_bridge_message(const std::string& label, const std::string& message,
                         std::function<void(bool ok, const std::string& json)> answer);
  // Called by the report channel of our own script world.
  void on_report_message(const std::string& label, const std::string& message);
  // Called by our "create" handler and for target=_blank links: a page
  // asked for a new window; `gesture` says whether the engine took it for
  // the user's doing (unknown for links: the last input counts if recent).
  void on_create_request(const std::string& label, const std::string& url,
                         std::optional<bool> gesture);
  // Called for each input event of the user in a view.
  void on_user_input(const std::string& label);
  // Fetches a download that the engine can't be given (see
  // needs_own_fetch), into a file the download handler chooses.
  // `referer` is what the engine sent for it (empty for none).
  void fetch_download(const std::string& label, const std::string& uri,
                      const std::string& disposition, const std::string& referer);
  void on_fetched_download(const std::string& label, const DownloadEvent& event);
  // Called by the engine's download signals.
  std::optional<std::filesystem::path> on_download(void* native_view, const DownloadEvent& event);
  // Called by the engine's load signals of a view's main frame.
  void on_load_stage(const std::string& label, LoadStage stage, const std::string& error,
                     const std::string& failing_uri);

 private:
  class Tray;
  std::unique_ptr<Tray> tray_;
  struct WindowEntry {
    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;  // web views are placed by hand on it
    bool takes_focus = true;
    std::function<void(WindowEvent&)> handler;
  };
  struct ViewEntry {
    std::string window;
    wxWebView* view = nullptr;
    // A view placed wholly outside its window lives in an off-screen popup
    // of its own: GTK draws no child outside its parent, and an undrawn web
    // view runs no animation frames or intersection observers, so pages
    // that build their lists on those would show nothing.
    wxWindow* host = nullptr;
    // The navigation that navigate_webview asked for, until the engine
    // starts it, and the one whose stages the engine reports now.
    uint64_t asked_navigation = 0;
    std::string asked_uri;
    uint64_t current_navigation = 0;
    // The user's last input in the view, counted, and when (monotonic µs).
    uint64_t input_serial = 0;
    int64_t input_time = 0;
    // An input of the user's within the last second (as long as the engine
    // lets a gesture last).
    bool recent_input() const;
  };

  WindowEntry* window(const std::string& label);
  wxWebView* view(const std::string& label);
  bool shows_own_page(const std::string& label);
  // Evaluates a script in the view's main frame, in `world` (none: the page's own).
  bool evaluate(const std::string& label, const std::string& script, const char* world);
  void check_loop_thread(const char* what);

  std::vector<std::string> args_;
  std::unique_ptr<wxIconBundle> app_icon_;  // empty until set_app_icon
  std::thread::id loop_thread_;
  std::map<std::string, WindowEntry> windows_;
  std::map<std::string, ViewEntry> views_;
  std::function<bool(const std::string&, const std::string&)> navigation_filter_;
  std::function<void(const std::string&, const LoadEvent&)> load_handler_;
  uint64_t last_navigation_ = 0;
  std::function<void(const std::string&, const NewWindowRequest&)> new_window_handler_;
  std::function<std::optional<std::filesystem::path>(const std::string&, const DownloadEvent&)>
      download_handler_;
  uint64_t last_input_serial_ = 0;
  std::function<bool(Invoke&)> invoke_handler_;
  std::function<void(const std::string&, const std::string&)> report_handler_;
  std::shared_ptr<bool> alive_;
};

}  // namespace pallimo
