#include "shell_logic/tabs.h"

#include <charconv>
#include <iostream>

#include "config/assets.h"
#include "shell_logic/events.h"
#include "shell_logic/layout.h"
#include "store/store.h"
#include "util/url.h"
#include "watch/endpoints.h"

namespace pallimo {

uint32_t tab_id_of_label(const std::string& label) {
  static const std::string prefix = "content-";
  if (label.rfind(prefix, 0) != 0) return 0;
  uint32_t id = 0;
  const char* begin = label.data() + prefix.size();
  const char* end = label.data() + label.size();
  auto [at, ec] = std::from_chars(begin, end, id);
  return ec == std::errc() && at == end ? id : 0;
}

std::optional<std::string> user_agent_for(TabMode mode, const std::string& text) {
  if (auto url = parse_url(text); url && url->host) {
    const std::string domain = endpoints::kPortalDomain;
    const std::string& host = *url->host;
    if (host == domain ||
        (host.size() > domain.size() + 1 &&
         host.compare(host.size() - domain.size() - 1, std::string::npos, "." + domain) == 0))
      return std::nullopt;
  }
  return mode == TabMode::Pc ? DESKTOP_UA : MOBILE_UA;
}

std::string host_or_url(const std::string& text) {
  auto url = parse_url(text);
  return url && url->host ? *url->host : text;
}

std::string page_meta_script() { return std::string(page_script("page_meta.js")); }

std::variant<uint32_t, std::string> create_tab(App& app, const std::string& text, TabMode mode) {
  auto url = parse_url(text);
  if (!url) return "주소가 올바르지 않습니다: " + text;
  uint32_t id;
  {
    std::lock_guard lock(app.state.next_id_mutex);
    id = ++app.state.next_id;
  }
  WebViewSpec spec;
  spec.label = "content-" + std::to_string(id);
  spec.url = url->href;
  spec.x = 0;
  spec.y = TOP_BAR_HEIGHT;
  spec.width = 1180;
  spec.height = 718;
  spec.user_agent = user_agent_for(mode, text).value_or("");
  spec.init_script = page_meta_script();
  // Tabs keep the engine's compositor, though without a GPU drawing on the
  // CPU would cost a site less: WebKitGTK 2.50 crashes the web process of
  // a view drawn without it that is moved or resized in its first moments,
  // and every new tab is laid out the moment it is made.
  if (!app.shell.add_webview(MAIN_WINDOW, spec))
    return "web view \"" + spec.label + "\" could not be created";
  {
    std::lock_guard lock(app.state.tabs_mutex);
    app.state.tabs.push_back({id, spec.label, text, host_or_url(text), "", mode});
  }
  app.state.set_active(id);
  app.state.set_overlay(Overlay::None);
  layout_webviews(app);
  emit_state(app);
  return id;
}

void close_tab(App& app, uint32_t id) {
  std::string label;
  bool now_empty;
  {
    std::lock_guard tabs_lock(app.state.tabs_mutex);
    auto& tabs = app.state.tabs;
    auto it = std::find_if(tabs.begin(), tabs.end(), [id](const Tab& t) { return t.id == id; });
    if (it == tabs.end()) return;
    label = it->label;
    const size_t at = static_cast<size_t>(it - tabs.begin());
    tabs.erase(it);
    std::lock_guard active_lock(app.state.active_mutex);
    if (app.state.active == id)
      app.state.active = at < tabs.size() ? tabs[at].id : tabs.empty() ? 0 : tabs.back().id;
    now_empty = tabs.empty();
  }
  if (app.shell.has_webview(label)) app.shell.close_webview(label);
  if (now_empty) app.state.set_overlay(Overlay::Launcher);
  layout_webviews(app);
  emit_state(app);
}

void on_tab_new_window(App& app, uint32_t source_tab, const std::string& url) {
  const TabMode mode = find_tab(app.state, source_tab).value_or(Tab{}).mode;
  // Posted from a worker so that the request is refused before the tab is made.
  app.spawn([&app, url, mode] {
    app.shell.run_on_loop([&app, url, mode] { new_window_tab_task(app, url, mode); });
  });
}

void new_window_tab_task(App& app, const std::string& url, TabMode mode) {
  if (!app.shell.has_window(MAIN_WINDOW)) return;
  auto result = create_tab(app, url, mode);
  if (auto* id = std::get_if<uint32_t>(&result))
    std::cout << "[새창] " << url << " → 탭 #" << *id << std::endl;
  else
    std::cerr << "[새창] 탭 생성 실패: " << std::get<std::string>(result) << std::endl;
}

void on_tab_page_load(App& app, uint32_t tab_id) {
  auto shown = app.shell.webview_url("content-" + std::to_string(tab_id));
  if (!shown) return;
  auto url = parse_url(*shown);
  if (!url) return;
  update_tab(app.state, tab_id, url->href, std::nullopt, std::nullopt, TabModeChange::Keep);
  emit_state(app);
  if (is_onboarded(app.store)) return;
  login_autodetect(app, tab_id, url->href);
}

void login_autodetect(App& app, uint32_t tab_id, const std::string& text) {
  if (text.find(endpoints::kLoginHost) != std::string::npos) {
    app.login_tab = tab_id;
    return;
  }
  if (app.login_tab != tab_id || text.find(endpoints::kPortalDomain) == std::string::npos) return;
  app.login_tab = 0;
  std::cout << "[로그인] 자동 감지 — 성공 리다이렉트: " << text << std::endl;
  set_onboarded(app.store, true);
  save_store(app.store, app.app_folder());
  if (app.shell.has_window(MAIN_WINDOW)) {
    close_tab(app, tab_id);
    app.state.set_overlay(Overlay::Feed);
    layout_webviews(app);
  }
  emit_state(app);
  app.shell.emit_to(chrome_target(), "tl://login-done", "true");
  app.watch.scan_now = true;
}

}  // namespace pallimo
