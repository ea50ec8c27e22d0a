/*
 * Implements the fake Shell by keeping windows, web views and monitors in plain maps and vectors,
 * and appending a text line to `calls` for many of its calls so tests can check order. Window and
 * web-view methods first pass loop_only, which aborts the process when called off the event-loop
 * thread. run_on_loop runs a task at once on that thread and otherwise queues it until a test
 * calls run_queued, which counts as the loop while draining. Navigation numbers come from one
 * counter shared by all views, and load_stage and finish_load feed the stored load handler with
 * events tied to a view's last navigation. The set_* methods only store their handlers.
 */
#include "support/fake_shell.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <utility>

namespace pallimo::testing {

namespace {

// Formats with the stream's default precision, so `calls` entries read "set_position main 10 20"
// for whole numbers rather than std::to_string's "10.000000".
std::string num(double v) {
  std::ostringstream os;
  os << v;
  return os.str();
}

}  // namespace

// The work area equals the full screen, so no taskbar is modelled; for example monitor(0, 0, 1920,
// 1080, 2.0) also has a work size of 1920x1080.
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

// Aborts rather than failing an assertion, because a failure on another thread could go unseen,
// while abort stops the whole binary. stderr is flushed first so the message is not lost.
void FakeShell::loop_only(const char* what) {
  if (on_loop_thread()) return;
  std::fprintf(stderr, "FakeShell::%s called off the event-loop thread\n", what);
  std::fflush(stderr);
  std::abort();
}

void FakeShell::load_stage(const std::string& label, LoadStage stage, const std::string& url,
                           int http_status, const std::string& error,
                           std::optional<uint64_t> navigation, bool by_user) {
  auto it = webviews.find(label);
  LoadEvent event;
  event.stage = stage;
  // An explicit navigation id wins. Otherwise the view's last navigation is used, or 0 for an
  // unknown label, so a test can report a stale navigation by passing an older id.
  event.navigation = navigation.value_or(it == webviews.end() ? 0 : it->second.last_navigation);
  // An empty url stands for the view's current address; for an unknown label the empty url is
  // passed through as it is.
  event.url = url.empty() && it != webviews.end() ? it->second.url : url;
  event.http_status = http_status;
  event.error = error;
  event.by_user = by_user;
  // With no load handler set, the event is built and dropped.
  if (load_handler) load_handler(label, event);
}

// Only Committed carries the status; Started and Finished report 0, and all three use the view's
// current address and last navigation.
void FakeShell::finish_load(const std::string& label, int http_status) {
  load_stage(label, LoadStage::Started);
  load_stage(label, LoadStage::Committed, "", http_status);
  load_stage(label, LoadStage::Finished);
}

// Pops one task at a time under the lock and runs it with the lock released, so a task may queue
// more work. The queue is checked again after each task, so work added while draining runs in the
// same call.
void FakeShell::run_queued() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(queue_mutex);
      if (queued.empty()) return;
      task = std::move(queued.front());
      queued.pop_front();
    }
    // Counts as the loop while the task runs, on the thread that made the fake, so loop_only
    // passes and nested run_on_loop calls run directly; the earlier flag is restored afterwards.
    bool was = loop_thread;
    loop_thread = true;
    task();
    loop_thread = was;
  }
}

// The event goes to the handler by reference and is returned, so a test can read what the handler
// set. An unknown window, or one with no handler, gets the event back untouched.
WindowEvent FakeShell::send_window_event(const std::string& window, WindowEventKind kind) {
  WindowEvent ev{kind};
  auto it = windows.find(window);
  if (it != windows.end() && it->second.handler) it->second.handler(ev);
  return ev;
}

bool FakeShell::set_app_icon(const std::vector<std::filesystem::path>& images) {
  record("set_app_icon");
  app_icon = images;
  // Succeeds only when at least one image is given, but the list is stored either way.
  return !images.empty();
}

Result<void> FakeShell::create_window(const WindowSpec& spec) {
  loop_only(__func__);
  record("create_window " + spec.label);
  // The attempt is recorded before any check, so refused creations appear in `calls` too. The
  // forced failure is tested before the duplicate check, so it wins even for an existing label.
  if (fail_create_window) return Error("the window system refused it");
  if (windows.count(spec.label)) return Error("window \"" + spec.label + "\" exists already");
  FakeWindow w;
  w.spec = spec;
  // Scale comes from the first monitor, or 1.0 with none. The inner size is the spec's logical
  // size times that scale, truncated, so 1180x770 at 1.5 gives 1770x1155.
  w.scale = monitors.empty() ? 1.0 : monitors.front().scale_factor;
  w.inner = {static_cast<uint32_t>(spec.width * w.scale),
             static_cast<uint32_t>(spec.height * w.scale)};
  w.visible = spec.visible;
  windows[spec.label] = w;
  return {};
}

bool FakeShell::has_window(const std::string& label) {
  loop_only(__func__);
  return windows.count(label) > 0;
}

std::optional<PhysicalSize> FakeShell::inner_size(const std::string& window) {
  loop_only(__func__);
  auto it = windows.find(window);
  // fail_getters makes every getter answer nothing, as a failed platform query would.
  if (fail_getters || it == windows.end()) return std::nullopt;
  return it->second.inner;
}

std::optional<PhysicalPosition> FakeShell::outer_position(const std::string& window) {
  loop_only(__func__);
  auto it = windows.find(window);
  if (fail_getters || it == windows.end()) return std::nullopt;
  return it->second.position;
}

std::optional<double> FakeShell::scale_factor(const std::string& window) {
  loop_only(__func__);
  auto it = windows.find(window);
  if (fail_getters || it == windows.end()) return std::nullopt;
  return it->second.scale;
}

std::optional<bool> FakeShell::is_minimized(const std::string& window) {
  loop_only(__func__);
  auto it = windows.find(window);
  if (fail_getters || it == windows.end()) return std::nullopt;
  return it->second.minimized;
}

bool FakeShell::set_inner_size(const std::string& window, double width, double height) {
  loop_only(__func__);
  record("set_inner_size " + window + " " + num(width) + " " + num(height));
  auto it = windows.find(window);
  if (it == windows.end()) return false;
  // Width and height arrive logical and are stored physical, truncated: 800 by 600 at scale 1.25
  // stores 1000x750.
  it->second.inner = {static_cast<uint32_t>(width * it->second.scale),
                      static_cast<uint32_t>(height * it->second.scale)};
  return true;
}

bool FakeShell::set_position(const std::string& window, double x, double y) {
  loop_only(__func__);
  record("set_position " + window + " " + num(x) + " " + num(y));
  auto it = windows.find(window);
  if (it == windows.end()) return false;
  // The position gets the same conversion; the cast truncates toward zero, so -10.5 at scale 1
  // becomes -10.
  it->second.position = {static_cast<int32_t>(x * it->second.scale),
                         static_cast<int32_t>(y * it->second.scale)};
  return true;
}

bool FakeShell::show_window(const std::string& window) {
  loop_only(__func__);
  record("show " + window);
  auto it = windows.find(window);
  if (it == windows.end()) return false;
  it->second.visible = true;
  return true;
}

bool FakeShell::hide_window(const std::string& window) {
  loop_only(__func__);
  record("hide " + window);
  auto it = windows.find(window);
  if (it == windows.end()) return false;
  it->second.visible = false;
  return true;
}

bool FakeShell::minimize_window(const std::string& window) {
  loop_only(__func__);
  record("minimize " + window);
  auto it = windows.find(window);
  if (it == windows.end()) return false;
  it->second.minimized = true;
  return true;
}

bool FakeShell::unminimize_window(const std::string& window) {
  loop_only(__func__);
  record("unminimize " + window);
  auto it = windows.find(window);
  if (it == windows.end()) return false;
  it->second.minimized = false;
  return true;
}

bool FakeShell::focus_window(const std::string& window) {
  loop_only(__func__);
  record("focus " + window);
  // Focus changes no state; the call only reports whether the window exists.
  return windows.count(window) > 0;
}

bool FakeShell::on_window_event(const std::string& window,
                                std::function<void(WindowEvent&)> handler) {
  loop_only(__func__);
  auto it = windows.find(window);
  if (it == windows.end()) return false;
  // Replaces any earlier handler, so each window keeps one.
  it->second.handler = std::move(handler);
  return true;
}

std::optional<Monitor> FakeShell::current_monitor(const std::string& window) {
  loop_only(__func__);
  // Every known window is taken to be on the first monitor; an unknown window gets none.
  if (monitors_fail || monitors.empty() || !windows.count(window)) return std::nullopt;
  return monitors.front();
}

std::optional<std::vector<Monitor>> FakeShell::available_monitors() {
  loop_only(__func__);
  // Fails only when monitors_fail is set. An empty list still counts as success, unlike
  // primary_monitor, which then returns nothing.
  if (monitors_fail) return std::nullopt;
  return monitors;
}

std::optional<Monitor> FakeShell::primary_monitor() {
  loop_only(__func__);
  if (monitors_fail || monitors.empty()) return std::nullopt;
  return monitors.front();
}

Result<void> FakeShell::add_webview(const std::string& window, const WebViewSpec& spec) {
  loop_only(__func__);
  record("add_webview " + spec.label);
  // The checks run in order: forced failure, missing window, then duplicate label.
  if (fail_add_webview) return Error("the engine made no web view \"" + spec.label + "\"");
  if (!windows.count(window)) return Error("no window \"" + window + "\"");
  if (webviews.count(spec.label)) return Error("web view \"" + spec.label + "\" exists already");
  FakeWebView v;
  v.window = window;
  v.spec = spec;
  v.url = spec.app_page.empty() ? spec.url : "pallimo://app/" + spec.app_page;
  v.x = spec.x;
  v.y = spec.y;
  v.width = spec.width;
  v.height = spec.height;
  webviews[spec.label] = v;
  return {};
}

bool FakeShell::has_webview(const std::string& label) {
  loop_only(__func__);
  return webviews.count(label) > 0;
}

bool FakeShell::close_webview(const std::string& label) {
  loop_only(__func__);
  record("close_webview " + label);
  // True only when a view was removed; its window is left as it was.
  return webviews.erase(label) > 0;
}

bool FakeShell::set_webview_position(const std::string& label, double x, double y) {
  loop_only(__func__);
  record("set_webview_position " + label + " " + num(x) + " " + num(y));
  auto it = webviews.find(label);
  if (it == webviews.end()) return false;
  it->second.x = x;
  it->second.y = y;
  return true;
}

bool FakeShell::set_webview_size(const std::string& label, double width, double height) {
  loop_only(__func__);
  record("set_webview_size " + label + " " + num(width) + " " + num(height));
  auto it = webviews.find(label);
  if (it == webviews.end()) return false;
  it->second.width = width;
  it->second.height = height;
  return true;
}

std::optional<std::string> FakeShell::webview_url(const std::string& label) {
  loop_only(__func__);
  auto it = webviews.find(label);
  if (it == webviews.end()) return std::nullopt;
  return it->second.url;
}

std::optional<uint64_t> FakeShell::navigate_webview(const std::string& label,
                                                    const std::string& url) {
  loop_only(__func__);
  record("navigate " + label + " " + url);
  auto it = webviews.find(label);
  if (it == webviews.end()) return std::nullopt;
  // The old address goes onto `back` and `forward` is cleared. Ids come from navigations_, which
  // is shared by all views and starts at 1, so no two navigations get the same id.
  it->second.back.push_back(std::exchange(it->second.url, url));
  it->second.forward.clear();
  it->second.last_navigation = ++navigations_;
  return it->second.last_navigation;
}

bool FakeShell::webview_history(const std::string& label, HistoryStep step) {
  loop_only(__func__);
  record("history " + label + " " + std::to_string(static_cast<int>(step)));
  auto it = webviews.find(label);
  if (it == webviews.end()) return false;
  FakeWebView& v = it->second;
  // Pushes the current address onto `to` and takes the newest entry of `from`. With `from` empty
  // nothing moves, yet the call still returns true for an existing view.
  auto step_to = [&v](std::vector<std::string>& from, std::vector<std::string>& to) {
    if (from.empty()) return;
    to.push_back(std::exchange(v.url, from.back()));
    from.pop_back();
  };
  if (step == HistoryStep::Back) step_to(v.back, v.forward);
  if (step == HistoryStep::Forward) step_to(v.forward, v.back);
  return true;
}

bool FakeShell::restart_web_process(const std::string& label) {
  loop_only(__func__);
  record("restart_web_process " + label);
  // No process exists; the call reports only whether the view exists.
  return webviews.count(label) > 0;
}

bool FakeShell::set_user_agent(const std::string& label, const std::string& user_agent) {
  loop_only(__func__);
  record("set_user_agent " + label + " " + user_agent);
  auto it = webviews.find(label);
  if (it == webviews.end()) return false;
  it->second.spec.user_agent = user_agent;
  return true;
}

Result<void> FakeShell::clear_cookies() {
  loop_only(__func__);
  record("clear_cookies");
  // When cookie_error is set, the call fails with that text.
  if (cookie_error) return Error(*cookie_error);
  return {};
}

// Shared by eval and eval_isolated. It runs the loop check under the caller's name and appends the
// script to the list chosen by the member pointer, so tests read evals and own_world_evals
// separately. Scripts are kept, never run.
bool FakeShell::keep_script(const char* what, const std::string& label, const std::string& script,
                            std::vector<std::string> FakeWebView::*list) {
  loop_only(what);
  auto it = webviews.find(label);
  if (it == webviews.end()) return false;
  (it->second.*list).push_back(script);
  return true;
}

bool FakeShell::eval(const std::string& label, const std::string& script) {
  return keep_script(__func__, label, script, &FakeWebView::evals);
}

bool FakeShell::eval_isolated(const std::string& label, const std::string& script) {
  return keep_script(__func__, label, script, &FakeWebView::own_world_evals);
}

bool FakeShell::emit_to(const std::string& label, const std::string& event,
                        const std::string& payload_json) {
  loop_only(__func__);
  // The event is kept even for an unknown label; only the return value says whether the view
  // exists.
  emitted.push_back({label, event, payload_json});
  return webviews.count(label) > 0;
}

void FakeShell::set_navigation_filter(
    std::function<bool(const std::string&, const std::string&)> filter) {
  // The handler setters skip the loop check and only store the function.
  navigation_filter = std::move(filter);
}

void FakeShell::set_load_handler(
    std::function<void(const std::string&, const LoadEvent&)> handler) {
  load_handler = std::move(handler);
}

void FakeShell::set_new_window_handler(
    std::function<void(const std::string&, const NewWindowRequest&)> handler) {
  new_window_handler = std::move(handler);
}

void FakeShell::set_download_handler(
    std::function<std::optional<std::filesystem::path>(const std::string&, const DownloadEvent&)>
        handler) {
  download_handler = std::move(handler);
}

void FakeShell::set_report_handler(
    std::function<void(const std::string&, const std::string&)> handler) {
  report_handler = std::move(handler);
}

void FakeShell::set_invoke_handler(std::function<bool(Invoke&)> handler) {
  invoke_handler = std::move(handler);
}

bool FakeShell::run_on_loop(std::function<void()> task) {
  // Runs at once only on the loop thread; every other caller queues. It always returns true, even
  // if run_queued is never called.
  if (loop_thread && std::this_thread::get_id() == loop_thread_id) {
    task();
  } else {
    std::lock_guard lock(queue_mutex);
    queued.push_back(std::move(task));
  }
  return true;
}

bool FakeShell::on_loop_thread() {
  // Both the flag and the thread id must match, so setting loop_thread false makes even the test's
  // own thread count as off the loop.
  return loop_thread && std::this_thread::get_id() == loop_thread_id;
}

// Only notes the code; nothing stops.
void FakeShell::request_exit(int code) { exit_code = code; }

// Stays empty unless a test sets data_dir, as StoreFileFixture does.
std::optional<std::filesystem::path> FakeShell::app_data_dir() { return data_dir; }

std::vector<std::string> FakeShell::process_args() { return args; }

Result<void> FakeShell::create_tray(const TraySpec& spec, std::function<void(TrayEvent)> on_icon,
                                    std::function<void(const std::string&)> on_menu) {
  loop_only(__func__);
  // On tray_error nothing is stored, so tray stays unset and tray_shown returns false.
  if (tray_error) return Error(*tray_error);
  tray = spec;
  tray_icon_handler = std::move(on_icon);
  tray_menu_handler = std::move(on_menu);
  return {};
}

Result<void> FakeShell::show_notification(const std::string& title, const std::string& body) {
  loop_only(__func__);
  if (notification_error) return Error(*notification_error);
  // Notifications are kept in order as title and body pairs.
  notifications.emplace_back(title, body);
  return {};
}

bool FakeShell::tray_shown() {
  loop_only(__func__);
  // Needs both a created tray and tray_host, so a test can model a desktop that has no tray area.
  return tray && tray_host;
}

}  // namespace pallimo::testing
