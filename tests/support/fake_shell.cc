#include "support/fake_shell.h"

#include <sstream>
#include <thread>

namespace pallimo::testing {

namespace {

std::string num(double v) {
  std::ostringstream os;
  os << v;
  return os.str();
}

}  // namespace

Monitor FakeShell::monitor(int x, int y, unsigned w, unsigned h, double scale) {
  Monitor m;
  m.position = {x, y};
  m.size = {w, h};
  m.scale_factor = scale;
  m.work_position = m.position;
  m.work_size = m.size;
  return m;
}

void FakeShell::record(const std::string& call) { calls.push_back(call); }

void FakeShell::run_queued() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(queue_mutex);
      if (queued.empty()) return;
      task = std::move(queued.front());
      queued.pop_front();
    }
    bool was = loop_thread;
    loop_thread = true;
    task();
    loop_thread = was;
  }
}

WindowEvent FakeShell::send_window_event(const std::string& window, WindowEventKind kind) {
  WindowEvent ev{kind};
  auto it = windows.find(window);
  if (it != windows.end() && it->second.handler) it->second.handler(ev);
  return ev;
}

bool FakeShell::set_app_icon(const std::vector<std::filesystem::path>& images) {
  record("set_app_icon");
  app_icon = images;
  return !images.empty();
}

bool FakeShell::create_window(const WindowSpec& spec) {
  record("create_window " + spec.label);
  if (fail_create_window || windows.count(spec.label)) return false;
  FakeWindow w;
  w.spec = spec;
  w.scale = monitors.empty() ? 1.0 : monitors.front().scale_factor;
  w.inner = {static_cast<uint32_t>(spec.width * w.scale),
             static_cast<uint32_t>(spec.height * w.scale)};
  w.visible = spec.visible;
  windows[spec.label] = w;
  return true;
}

bool FakeShell::has_window(const std::string& label) { return windows.count(label) > 0; }

std::optional<PhysicalSize> FakeShell::inner_size(const std::string& window) {
  auto it = windows.find(window);
  if (fail_getters || it == windows.end()) return std::nullopt;
  return it->second.inner;
}

std::optional<PhysicalPosition> FakeShell::outer_position(const std::string& window) {
  auto it = windows.find(window);
  if (fail_getters || it == windows.end()) return std::nullopt;
  return it->second.position;
}

std::optional<double> FakeShell::scale_factor(const std::string& window) {
  auto it = windows.find(window);
  if (fail_getters || it == windows.end()) return std::nullopt;
  return it->second.scale;
}

std::optional<bool> FakeShell::is_minimized(const std::string& window) {
  auto it = windows.find(window);
  if (fail_getters || it == windows.end()) return std::nullopt;
  return it->second.minimized;
}

bool FakeShell::set_inner_size(const std::string& window, double width, double height) {
  record("set_inner_size " + window + " " + num(width) + " " + num(height));
  auto it = windows.find(window);
  if (it == windows.end()) return false;
  it->second.inner = {static_cast<uint32_t>(width * it->second.scale),
                      static_cast<uint32_t>(height * it->second.scale)};
  return true;
}

bool FakeShell::set_position(const std::string& window, double x, double y) {
  record("set_position " + window + " " + num(x) + " " + num(y));
  auto it = windows.find(window);
  if (it == windows.end()) return false;
  it->second.position = {static_cast<int32_t>(x * it->second.scale),
                         static_cast<int32_t>(y * it->second.scale)};
  return true;
}

bool FakeShell::show_window(const std::string& window) {
  record("show " + window);
  auto it = windows.find(window);
  if (it == windows.end()) return false;
  it->second.visible = true;
  return true;
}

bool FakeShell::hide_window(const std::string& window) {
  record("hide " + window);
  auto it = windows.find(window);
  if (it == windows.end()) return false;
  it->second.visible = false;
  return true;
}

bool FakeShell::unminimize_window(const std::string& window) {
  record("unminimize " + window);
  auto it = windows.find(window);
  if (it == windows.end()) return false;
  it->second.minimized = false;
  return true;
}

bool FakeShell::focus_window(const std::string& window) {
  record("focus " + window);
  return windows.count(window) > 0;
}

bool FakeShell::on_window_event(const std::string& window,
                                std::function<void(WindowEvent&)> handler) {
  auto it = windows.find(window);
  if (it == windows.end()) return false;
  it->second.handler = std::move(handler);
  return true;
}

std::optional<Monitor> FakeShell::current_monitor(const std::string& window) {
  if (monitors_fail || monitors.empty() || !windows.count(window)) return std::nullopt;
  return monitors.front();
}

std::optional<std::vector<Monitor>> FakeShell::available_monitors() {
  if (monitors_fail) return std::nullopt;
  return monitors;
}

std::optional<Monitor> FakeShell::primary_monitor() {
  if (monitors_fail || monitors.empty()) return std::nullopt;
  return monitors.front();
}

bool FakeShell::add_webview(const std::string& window, const WebViewSpec& spec) {
  record("add_webview " + spec.label);
  if (fail_add_webview || !windows.count(window) || webviews.count(spec.label)) return false;
  FakeWebView v;
  v.window = window;
  v.spec = spec;
  v.url = spec.app_page.empty() ? spec.url : "pallimo://app/" + spec.app_page;
  v.x = spec.x;
  v.y = spec.y;
  v.width = spec.width;
  v.height = spec.height;
  webviews[spec.label] = v;
  return true;
}

bool FakeShell::has_webview(const std::string& label) { return webviews.count(label) > 0; }

bool FakeShell::close_webview(const std::string& label) {
  record("close_webview " + label);
  return webviews.erase(label) > 0;
}

bool FakeShell::set_webview_position(const std::string& label, double x, double y) {
  record("set_webview_position " + label + " " + num(x) + " " + num(y));
  auto it = webviews.find(label);
  if (it == webviews.end()) return false;
  it->second.x = x;
  it->second.y = y;
  return true;
}

bool FakeShell::set_webview_size(const std::string& label, double width, double height) {
  record("set_webview_size " + label + " " + num(width) + " " + num(height));
  auto it = webviews.find(label);
  if (it == webviews.end()) return false;
  it->second.width = width;
  it->second.height = height;
  return true;
}

std::optional<std::string> FakeShell::webview_url(const std::string& label) {
  auto it = webviews.find(label);
  if (it == webviews.end()) return std::nullopt;
  return it->second.url;
}

bool FakeShell::navigate_webview(const std::string& label, const std::string& url) {
  record("navigate " + label + " " + url);
  auto it = webviews.find(label);
  if (it == webviews.end()) return false;
  it->second.url = url;
  return true;
}

bool FakeShell::webview_history(const std::string& label, int step) {
  record("history " + label + " " + std::to_string(step));
  return webviews.count(label) > 0;
}

bool FakeShell::set_user_agent(const std::string& label, const std::string& user_agent) {
  record("set_user_agent " + label + " " + user_agent);
  auto it = webviews.find(label);
  if (it == webviews.end()) return false;
  it->second.spec.user_agent = user_agent;
  return true;
}

std::optional<std::string> FakeShell::clear_cookies() {
  record("clear_cookies");
  if (cookie_error) return cookie_error;
  return std::nullopt;
}

bool FakeShell::eval(const std::string& label, const std::string& script) {
  auto it = webviews.find(label);
  if (it == webviews.end()) return false;
  it->second.evals.push_back(script);
  return true;
}

bool FakeShell::emit_to(const std::string& label, const std::string& event,
                        const std::string& payload_json) {
  emitted.push_back({label, event, payload_json});
  return webviews.count(label) > 0;
}

void FakeShell::set_navigation_filter(
    std::function<bool(const std::string&, const std::string&)> filter) {
  navigation_filter = std::move(filter);
}

void FakeShell::set_page_load_handler(
    std::function<void(const std::string&, const std::string&)> handler) {
  page_load_handler = std::move(handler);
}

void FakeShell::set_new_window_handler(
    std::function<void(const std::string&, const std::string&)> handler) {
  new_window_handler = std::move(handler);
}

void FakeShell::set_invoke_handler(std::function<bool(Invoke&)> handler) {
  invoke_handler = std::move(handler);
}

bool FakeShell::run_on_loop(std::function<void()> task) {
  if (loop_thread && std::this_thread::get_id() == loop_thread_id) {
    task();
  } else {
    std::lock_guard lock(queue_mutex);
    queued.push_back(std::move(task));
  }
  return true;
}

bool FakeShell::on_loop_thread() {
  return loop_thread && std::this_thread::get_id() == loop_thread_id;
}

void FakeShell::request_exit(int code) { exit_code = code; }

std::optional<std::filesystem::path> FakeShell::app_data_dir() { return data_dir; }

std::vector<std::string> FakeShell::process_args() { return args; }

std::optional<std::string> FakeShell::create_tray(const TraySpec& spec,
                                                  std::function<void(TrayEvent)> on_icon,
                                                  std::function<void(const std::string&)> on_menu) {
  if (tray_error) return tray_error;
  tray = spec;
  tray_icon_handler = std::move(on_icon);
  tray_menu_handler = std::move(on_menu);
  return std::nullopt;
}

std::optional<std::string> FakeShell::show_notification(const std::string& title,
                                                        const std::string& body) {
  if (notification_error) return notification_error;
  notifications.emplace_back(title, body);
  return std::nullopt;
}

}  // namespace pallimo::testing
