#include "shell_logic/tabs.h"

#include <charconv>

#include "app/events.h"
#include "command_url/query.h"
#include "config/assets.h"
#include "config/config.h"
#include "config/endpoints.h"
#include "shell_logic/layout.h"
#include "store/store.h"
#include "util/log.h"
#include "util/url.h"

namespace pallimo {

std::optional<std::string> user_agent_for(TabMode mode, const std::string& text) {
  // The portal's own pages keep the view's default agent.
  if (auto url = parse_url(text);
      url && url->has_host() && is_domain_or_subdomain(*url->host, endpoints::kPortalDomain))
    return std::nullopt;
  return mode == TabMode::Pc ? kDesktopUa : kMobileUa;
}

std::string host_or_url(const std::string& text) {
  auto url = parse_url(text);
  return url && url->has_host() ? *url->host : text;
}

std::string page_meta_script() { return std::string(page_script("page_meta.js")); }

Result<uint32_t> create_tab(App& app, const std::string& text, TabMode mode) {
  auto url = parse_url(text);
  if (!url) return Error("주소가 올바르지 않습니다: " + text);
  const uint32_t id = app.state.next_tab_id();
  WebViewSpec spec;
  spec.label = tab_label(id);
  spec.url = url->href;
  spec.x = 0;
  spec.y = kTopBarHeight;
  // Made to fill window "main" under the top bar; the layout then places it.
  spec.width = kMainWindowWidth;
  spec.height = kMainWindowHeight - kTopBarHeight;
  spec.user_agent = user_agent_for(mode, text).value_or("");
  spec.init_script = page_meta_script();
  spec.report_channel = true;
  // Tabs keep the engine's compositor, though without a GPU drawing on the
  // CPU would cost a site less: WebKitGTK 2.50 crashes the web process of
  // a view drawn without it that is moved or resized in its first moments,
  // and every new tab is laid out the moment it is made.
  if (auto made = app.shell.add_webview(kMainWindow, spec); !made.ok()) return made.error();
  app.state.add_tab({id, spec.label, text, host_or_url(text), "", mode});
  app.state.set_active(id);
  app.state.set_overlay(Overlay::None);
  layout_webviews(app);
  emit_state(app);
  return id;
}

void close_tab(App& app, uint32_t id) {
  app.window_gestures.erase(id);
  const auto removed = app.state.remove_tab(id);
  if (!removed) return;
  if (app.shell.has_webview(removed->label)) app.shell.close_webview(removed->label);
  if (removed->now_empty) app.state.set_overlay(Overlay::Launcher);
  layout_webviews(app);
  emit_state(app);
}

void on_tab_new_window(App& app, uint32_t source_tab, const NewWindowRequest& request) {
  // A page may open windows in a loop, or without the user at all.
  if (!request.gesture) return;
  uint64_t& used = app.window_gestures[source_tab];
  if (used >= request.gesture) return;
  used = request.gesture;
  const std::string url = request.url;
  const TabMode mode = find_tab(app.state, source_tab).value_or(Tab{}).mode;
  // Posted from a worker so that the request is refused before the tab is made.
  app.spawn([&app, url, mode] {
    app.shell.run_on_loop([&app, url, mode] { new_window_tab_task(app, url, mode); });
  });
}

void new_window_tab_task(App& app, const std::string& url, TabMode mode) {
  if (!app.shell.has_window(kMainWindow)) return;
  // Only web pages become tabs: a file, our own pages or another scheme's
  // address opened from a site is refused.
  if (auto parsed = parse_url(url);
      !parsed || (parsed->scheme != "http" && parsed->scheme != "https")) {
    log_error(LogTag::NewWindow) << "탭 생성 실패: 주소가 올바르지 않습니다: " << url;
    return;
  }
  auto result = create_tab(app, url, mode);
  if (result.ok())
    log_info(LogTag::NewWindow) << url << " → 탭 #" << *result;
  else
    log_error(LogTag::NewWindow) << "탭 생성 실패: " << result.error().message();
}

void on_tab_page_load(App& app, uint32_t tab_id) {
  auto shown = app.shell.webview_url(tab_label(tab_id));
  if (!shown) return;
  auto url = parse_url(*shown);
  if (!url) return;
  // Where a load failed, the view may stand on the blank page; the tab keeps
  // what it was opened on, unless that was the blank page itself.
  if (url->href == "about:blank") {
    auto tab = find_tab(app.state, tab_id);
    if (tab && tab->url != "about:blank") return;
  }
  update_tab(app.state, tab_id, url->href, std::nullopt, std::nullopt, TabModeChange::Keep);
  emit_state(app);
  if (is_onboarded(app.store)) return;
  login_autodetect(app, tab_id, url->href);
}

namespace {

// The engine's error page after a failure: shown at the address that
// failed, by a load nobody asked for, with no answer of a server behind it.
// A real document there (the server answering at last) has an HTTP status.
bool is_error_page(App& app, const Tab& tab, const LoadEvent& event) {
  if (event.navigation != 0 || event.http_status != 0) return false;
  const auto shown = app.shell.webview_url(tab.label);
  const auto at = shown ? parse_url(*shown) : std::nullopt;
  return !at || at->href == tab.url || at->href == "about:blank";
}

}  // namespace

std::optional<std::string> address_to_load_again(const Tab& tab) {
  if (tab.committed && !tab.load_failed) return std::nullopt;
  auto again = parse_url(tab.url);
  if (!again) return std::nullopt;
  return again->href;
}

void on_tab_load(App& app, uint32_t tab_id, const LoadEvent& event) {
  auto tab = find_tab(app.state, tab_id);
  if (!tab) return;
  switch (event.stage) {
    case LoadStage::Failed:
      if (auto tried = parse_url(event.url); tried && tried->href != "about:blank")
        update_tab(app.state, tab_id, tried->href, std::nullopt, std::nullopt, TabModeChange::Keep);
      set_tab_load_failed(app.state, tab_id, true);
      emit_state(app);
      return;
    case LoadStage::Committed:
      if (tab->load_failed) {
        if (is_error_page(app, *tab, event)) return;
        // Any other document ends the failure, the same address loaded
        // again included.
        set_tab_load_failed(app.state, tab_id, false);
      }
      // The blank page the view starts on is no page of the tab's.
      if (auto at = parse_url(event.url);
          !tab->committed && at && (at->href != "about:blank" || tab->url == "about:blank"))
        set_tab_committed(app.state, tab_id);
      on_tab_page_load(app, tab_id);
      return;
    case LoadStage::Finished:
      if (!tab->load_failed) on_tab_page_load(app, tab_id);
      return;
    case LoadStage::Started:
    case LoadStage::Redirected: return;
  }
}

bool step_tab_history(App& app, uint32_t tab_id, HistoryStep step) {
  const std::string label = tab_label(tab_id);
  auto tab = find_tab(app.state, tab_id);
  if (step == HistoryStep::Reload && tab) {
    if (auto again = address_to_load_again(*tab))
      return app.shell.navigate_webview(label, *again).has_value();
  }
  return app.shell.webview_history(label, step);
}

void login_autodetect(App& app, uint32_t tab_id, const std::string& text) {
  if (text.find(endpoints::kLoginHost) != std::string::npos) {
    app.login_tab = tab_id;
    return;
  }
  if (app.login_tab != tab_id || text.find(endpoints::kPortalDomain) == std::string::npos) return;
  app.login_tab = 0;
  log_info(LogTag::Login) << "자동 감지 — 성공 리다이렉트: " << text;
  set_onboarded(app.store, true);
  save_store(app.store, app.app_folder());
  if (app.shell.has_window(kMainWindow)) {
    close_tab(app, tab_id);
    app.state.set_overlay(Overlay::Feed);
    layout_webviews(app);
  }
  emit_state(app);
  app.shell.emit_to(kChromeView, "tl://login-done", "true");
  app.watch.scan_now = true;
}

namespace {

void handle_nav(App& app, uint32_t tab_id, const CommandUrl& url) {
  const std::string d = query_letter(url, 'd');
  const std::string label = tab_label(tab_id);
  if (!app.shell.has_window(kMainWindow) || !app.shell.has_webview(label)) return;
  if (d == "back")
    step_tab_history(app, tab_id, HistoryStep::Back);
  else if (d == "forward")
    step_tab_history(app, tab_id, HistoryStep::Forward);
  else if (d == "reload")
    step_tab_history(app, tab_id, HistoryStep::Reload);
}

void handle_meta(App& app, uint32_t tab_id, const CommandUrl& url) {
  std::string t = query_letter(url, 't');
  std::string f = query_letter(url, 'f');
  update_tab(app.state, tab_id, std::nullopt,
             t.empty() ? std::nullopt : std::optional<std::string>(std::move(t)),
             f.empty() ? std::nullopt : std::optional<std::string>(std::move(f)),
             TabModeChange::Keep);
  emit_state(app);
}

}  // namespace

bool handle_tab_command(App& app, uint32_t tab_id, const std::string& text, Sender sender) {
  const CommandUrl url = parse_command_url(text);
  if (url.valid ? url.scheme != "tl-cmd" : !is_command_scheme(text)) return true;
  if (!url.valid || !url.host) return false;
  // A site can navigate to any command URL itself, from any of its frames;
  // only what our page-meta script sends through its channel counts, and a
  // tab never reports to the watcher.
  if (sender != Sender::OwnScript) return false;
  const std::string& host = *url.host;
  if (host == "log")
    log_info(LogTag::None) << log_line(query_letter(url, 'm'));
  else if (host == "nav")
    handle_nav(app, tab_id, url);
  else if (host == "meta")
    handle_meta(app, tab_id, url);
  return false;
}

bool filter_tab_navigation(App& app, uint32_t tab_id, const std::string& url) {
  // A copy of our UI page in a tab would be a dead top bar; a site reaches
  // it as easily by a link or a redirect as by a window of its own.
  if (auto parsed = parse_url(url); parsed && parsed->scheme == config::kAppScheme) return false;
  return handle_tab_command(app, tab_id, url, Sender::Page);
}

void on_tab_report(App& app, uint32_t tab_id, const std::string& message) {
  handle_tab_command(app, tab_id, message, Sender::OwnScript);
}

}  // namespace pallimo
