/*
 * Carries out the shell's tab and navigation commands on the event loop, each returning an empty
 * result or an error text. Typed text is first turned into an address by url_or_search, and the
 * work then goes to the tab helpers (create_tab, close_tab, step_tab_history) and the shared
 * AppState. Most tasks check for the main window before they touch any view. Each task that
 * changes what is shown ends with layout_webviews and then emit_state, so the views are placed
 * before the page hears about the new state.
 */
#include "shell_logic/tab_tasks.h"

#include <utility>

#include "app/events.h"
#include "config/endpoints.h"
#include "shell_logic/catalogue.h"
#include "shell_logic/layout.h"
#include "shell_logic/tabs.h"
#include "util/log.h"
#include "util/text.h"
#include "util/url.h"

namespace pallimo {

namespace {

// Most tasks call this before touching a view, so a missing window ends the task with an error
// instead of reaching views that have nowhere to go.
Result<void> main_window(App& app) {
  if (!app.shell.has_window(kMainWindow)) return Error("창을 찾을 수 없습니다");
  return {};
}

// Gives a label only when the active tab, the main window and that tab's view all exist; callers
// treat none as nothing to act on.
std::optional<std::string> active_tab_webview(App& app) {
  auto tab = active_tab(app.state);
  if (!tab || !main_window(app).ok() || !app.shell.has_webview(tab->label)) return std::nullopt;
  return tab->label;
}

// Clearing the overlay before layout makes the tab views take the window again.
void show_tabs(App& app) {
  app.state.set_overlay(Overlay::None);
  layout_webviews(app);
  emit_state(app);
}

}  // namespace

// Trimming comes first, so " foo.com " is read as "foo.com".
std::string url_or_search(const std::string& text) {
  const std::string s = trim_unicode_space(text);
  // Schemes are compared without letter case, as the engine reads them.
  if (starts_with_ignoring_ascii_case(s, "http://") ||
      starts_with_ignoring_ascii_case(s, "https://"))
    return s;
  if (s.find(' ') == std::string::npos && s.find('.') != std::string::npos && s[0] != '.')
    return "https://" + s;
  // Other text is form-encoded: unreserved ASCII is kept and a space becomes '+', so "hello world"
  // gives "hello+world". Every other byte is written as %XX, so UTF-8 "é" (C3 A9) gives "%C3%A9".
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string query;
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      query += static_cast<char>(c);
    } else if (c == ' ') {
      query += '+';
    } else {
      query += '%';
      query += kHex[c >> 4];
      query += kHex[c & 15];
    }
  }
  return std::string("https://") + endpoints::kMobileSearchHost + "/search.naver?query=" + query;
}

Result<void> activate_tab(App& app, uint32_t id) {
  if (!find_tab(app.state, id)) return Error("없는 탭입니다");
  app.state.set_active(id);
  app.state.set_overlay(Overlay::None);
  // The active tab and the overlay are already set at this point, so the stored state changes even
  // when the window is missing.
  if (auto status = main_window(app); !status.ok()) return status;
  auto tab = active_tab(app.state);
  if (tab && tab->mode == TabMode::Pc) {
    auto inner = app.shell.inner_size(kMainWindow);
    auto scale = app.shell.scale_factor(kMainWindow);
    // The inner size is in physical pixels and is divided by the scale to compare logical widths;
    // 1600 wide at scale 2 is 800, which is below 992 and triggers the resize.
    if (inner && scale && inner->width / *scale < 992) {
      if (auto b = monitor_bounds(app)) {
        // The window is kept inside the monitor with margins and then centred. On a 1920×1080
        // monitor this gives min(1872, 1240) = 1240 by min(984, 880) = 880, placed 340 in from the
        // left and 100 down from the top.
        const double w = std::min(b->w - 48, 1240.0), h = std::min(b->h - 96, 880.0);
        app.shell.set_inner_size(kMainWindow, w, h);
        app.shell.set_position(kMainWindow, b->x + (b->w - w) * 0.5, b->y + (b->h - h) * 0.5);
      } else {
        app.shell.set_inner_size(kMainWindow, 1240, 880);
      }
    }
  }
  layout_webviews(app);
  emit_state(app);
  return {};
}

Result<void> tab_new_task(App& app, const std::string& url) {
  const std::string target = url_or_search(url);
  // An address of a known community reuses an open tab of that community, matched by name and not
  // by exact address, instead of opening a second one.
  if (const Community* row = community_by_url(target)) {
    for (const Tab& tab : app.state.tab_list()) {
      const Community* other = community_by_url(tab.url);
      if (other && std::string_view(other->name) == std::string_view(row->name))
        return activate_tab(app, tab.id);
    }
  }
  if (auto status = main_window(app); !status.ok()) return status;
  return create_tab(app, target, TabMode::Mobile).status();
}

Result<void> navigate_task(App& app, const std::string& url) {
  const std::string target = url_or_search(url);
  if (auto status = main_window(app); !status.ok()) return status;
  // With no tabs open, navigating opens a mobile tab rather than failing.
  if (!active_tab(app.state)) return create_tab(app, target, TabMode::Mobile).status();
  auto label = active_tab_webview(app);
  if (!label) return Error("탭을 찾을 수 없습니다");
  auto parsed = parse_url(target);
  if (!parsed) return Error("주소가 올바르지 않습니다");
  if (!app.shell.navigate_webview(*label, parsed->href))
    return Error("the web view refused the address");
  show_tabs(app);
  return {};
}

Result<void> tab_activate_task(App& app, uint32_t id) { return activate_tab(app, id); }

Result<void> tab_close_task(App& app, uint32_t id) {
  if (auto status = main_window(app); !status.ok()) return status;
  close_tab(app, id);
  return {};
}

Result<void> set_overlay_task(App& app, const std::string& kind) {
  // An unknown word maps to None. None with no tabs open becomes Feed, so an empty window still
  // shows something.
  const Overlay mapped = overlay_from_word(kind).value_or(Overlay::None);
  const bool no_tabs = app.state.tab_list().empty();
  app.state.set_overlay(mapped == Overlay::None && no_tabs ? Overlay::Feed : mapped);
  if (auto status = main_window(app); !status.ok()) return status;
  layout_webviews(app);
  emit_state(app);
  return {};
}

Result<void> nav_task(App& app, HistoryStep step) {
  auto label = active_tab_webview(app);
  // Having no active view is not an error here; the step is simply skipped.
  if (!label) return {};
  if (!step_tab_history(app, tab_id_of_label(*label), step))
    return Error("the history step could not be posted");
  return {};
}

std::optional<std::string> rewrite_host_for_mode(const std::string& text, TabMode new_mode) {
  auto parsed = parse_url(text);
  if (!parsed || !parsed->has_host()) return std::nullopt;
  std::string host = *parsed->host;
  std::string new_host;
  if (new_mode == TabMode::Mobile) {
    host = ascii_lower(host);
    if (host.size() <= 1 || host.rfind("m.", 0) == 0 ||
        !is_domain_or_subdomain(host, endpoints::kPortalDomain))
      return std::nullopt;
    new_host = "m." + (host.rfind("www.", 0) == 0 ? host.substr(4) : host);
  } else {
    // Going back to Pc needs an "m." prefix and removes it, so "m.x.com" becomes "x.com"; this
    // branch does not lowercase.
    if (host.size() <= 1 || host.rfind("m.", 0) != 0) return std::nullopt;
    new_host = host.substr(2);
  }
  auto rewritten = with_host(*parsed, new_host);
  if (!rewritten) return std::nullopt;
  return rewritten->href;
}

Result<void> toggle_desktop_task(App& app) {
  auto tab = active_tab(app.state);
  if (!tab) return Error("열린 탭이 없습니다");
  if (auto status = main_window(app); !status.ok()) return status;
  if (!app.shell.has_webview(tab->label)) return Error("탭을 찾을 수 없습니다");
  const TabMode mode = tab->mode == TabMode::Mobile ? TabMode::Pc : TabMode::Mobile;
  // Portal pages get no agent of their own, so the view's agent stays as it is for them.
  if (auto ua = user_agent_for(mode, tab->url)) {
    if (!app.shell.set_user_agent(tab->label, *ua)) return Error("the user agent could not be set");
  }
  // The cast relies on TabModeChange holding TabMode's values, since AppState::update_tab casts
  // them back.
  update_tab(app.state, tab->id, std::nullopt, std::nullopt, std::nullopt,
             static_cast<TabModeChange>(mode));
  // The tab is reloaded one way or another so that the new mode takes effect: first by moving to
  // the rewritten host, then by loading the stored address again after a failed or uncommitted
  // load, and otherwise by a plain reload.
  if (auto rewritten = rewrite_host_for_mode(tab->url, mode)) {
    auto parsed = parse_url(*rewritten);
    if (!parsed) return Error("주소 변환 실패");
    if (!app.shell.navigate_webview(tab->label, parsed->href))
      return Error("the web view refused the address");
  } else if (auto again = address_to_load_again(*tab)) {
    if (!app.shell.navigate_webview(tab->label, *again))
      return Error("the web view refused the address");
  } else {
    app.shell.eval(tab->label, "location.reload()");
  }
  show_tabs(app);
  return {};
}

Result<void> front_ready_task(App& app) {
  // Taking the address empties it, so only the first ready signal opens the tab.
  const std::optional<std::string> pending = app.state.take_pending_url();
  if (!pending) return {};
  log_info(LogTag::Start) << "탭 생성 " << *pending;
  if (auto status = main_window(app); !status.ok()) return status;
  auto result = create_tab(app, *pending, TabMode::Mobile);
  // A failure to create the tab is only logged, and the task still reports success.
  if (!result.ok()) log_error(LogTag::Start) << "탭 생성 실패: " << result.error().message();
  return {};
}

}  // namespace pallimo
