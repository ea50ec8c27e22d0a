#include "watch/bridge.h"

#include <charconv>
#include <algorithm>
#include <cstdio>
#include <iostream>

#include "config/config.h"
#include "shell_logic/events.h"
#include "shell_logic/layout.h"
#include "shell_logic/tabs.h"
#include "store/store.h"
#include "store/views.h"
#include "watch/intake.h"
#include "watch/watch_page.h"

namespace pallimo {

namespace {

FeedReport read_report(const CommandUrl& url) {
  FeedReport r;
  r.k = query_letter(url, 'k');
  r.c = query_letter(url, 'c');
  r.n = query_letter(url, 'n');
  r.s = query_letter(url, 's');
  r.u = query_letter(url, 'u');
  r.t = query_letter(url, 't');
  r.b = query_letter(url, 'b');
  r.i = query_letter(url, 'i');
  r.au = query_value(url, "au");
  r.tk = query_value(url, "tk");
  r.cc = query_int(url, "cc");
  r.vc = query_int(url, "vc");
  r.rc = query_int(url, "rc");
  return r;
}

void name_room(App& app, const FeedReport& r) {
  std::cout << "[감시] 이름 확인: " << r.c << " → " << r.n << std::endl;
  if (r.n.empty()) return;
  auto guard = lock_store(app.store);
  Db* db = guard.usable();
  if (!db) return;
  auto it = db->rooms.find(r.c);
  if (it == db->rooms.end() || !room_needs_name(it->second)) return;
  it->second.name = r.n;
  guard.raise_dirty();
}

void rename_sub(App& app, const FeedReport& r) {
  if (r.n.empty()) return;
  const std::string id = strip_prefix_repeatedly(r.c, "sub:");
  auto guard = lock_store(app.store);
  Db* db = guard.usable();
  if (!db) return;
  bool changed = false;
  for (Sub& sub : db->subs) {
    if (sub.id == id && sub.name != r.n) {
      sub.name = r.n;
      changed = true;
    }
  }
  auto it = db->rooms.find(r.c);
  if (it != db->rooms.end() && it->second.name != r.n) {
    it->second.name = r.n;
    changed = true;
  }
  if (!changed) return;
  std::cout << "[구독] 이름 갱신: " << r.c << " → " << r.n << std::endl;
  guard.raise_dirty();
}

void handle_feed(App& app, const CommandUrl& url) {
  FeedReport r = read_report(url);
  // Only the current step's own script may report, about its own source.
  if (!admit_watch_report(app, r)) return;
  if (r.k == "count" || r.k == "empty") {
    std::cout << "[감시] " << r.n << " 스캔 " << (r.k == "count" ? r.u : "0건") << std::endl;
    app.watch.scan_new_count.store(0);
  } else if (r.k == "done") {
    mark_source_seen(app, r.n);
  } else if (r.k == "name") {
    name_room(app, r);
  } else if (r.k == "subname") {
    rename_sub(app, r);
  } else if (r.k == "new" || r.k == "mine") {
    intake_post(app, r);
  }
}

void handle_nav(App& app, uint32_t tab_id, const CommandUrl& url) {
  const std::string d = query_letter(url, 'd');
  const std::string label = "content-" + std::to_string(tab_id);
  if (!app.shell.has_window(MAIN_WINDOW) || !app.shell.has_webview(label)) return;
  if (d == "back")
    step_tab_history(app, tab_id, 0);
  else if (d == "forward")
    step_tab_history(app, tab_id, 1);
  else if (d == "reload")
    step_tab_history(app, tab_id, 2);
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

bool is_command_scheme(const std::string& url) {
  if (url.size() < 7) return false;
  std::string head = url.substr(0, 7);
  for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return head == "tl-cmd:";
}

}  // namespace

bool handle_command_url(App& app, uint32_t tab_id, const std::string& text, Sender sender) {
  const CommandUrl url = parse_command_url(text);
  if (url.valid ? url.scheme != "tl-cmd" : !is_command_scheme(text)) return true;
  if (!url.valid || !url.host) return false;
  const std::string& host = *url.host;
  // A page can navigate to any command URL itself, from any of its frames;
  // only the feed's token-bearing reports and what our own scripts send
  // through their channel are acted on.
  const bool ours = sender == Sender::OwnScript;
  if (host == "feed") {
    if (tab_id == 0) handle_feed(app, url);
  } else if (host == "log") {
    if (ours) std::cout << log_line(query_letter(url, 'm')) << std::endl;
  } else if (host == "nav") {
    if (ours) handle_nav(app, tab_id, url);
  } else if (host == "meta") {
    if (ours) handle_meta(app, tab_id, url);
  }
  return false;
}

bool handle_navigation(App& app, uint32_t tab_id, const std::string& text) {
  return handle_command_url(app, tab_id, text, Sender::Page);
}

bool on_watch_navigation(App& app, const std::string& url) { return handle_navigation(app, 0, url); }

void on_watch_report(App& app, const std::string& message) {
  handle_command_url(app, 0, message, Sender::OwnScript);
}

void on_tab_report(App& app, uint32_t tab_id, const std::string& message) {
  handle_command_url(app, tab_id, message, Sender::OwnScript);
}

std::string log_line(std::string_view text) {
  std::string out;
  size_t end = std::min(text.size(), LONGEST_LOG_LINE);
  // Cut between characters, never inside one.
  while (end < text.size() && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  const std::string_view cut = text.substr(0, end);
  for (size_t i = 0; i < cut.size(); ++i) {
    const auto c = static_cast<unsigned char>(cut[i]);
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  if (text.size() > cut.size()) out += "…";
  return out;
}

}  // namespace pallimo

namespace pallimo {

bool route_navigation(App& app, const std::string& label, const std::string& url) {
  if (label == "watch") return on_watch_navigation(app, url);
  // Our own pages never leave our own origin: not for a link dropped onto
  // the top bar, nor for anything else.
  if (label == config::kChromeLabel || label == config::kToastLabel)
    return url.rfind(std::string(config::kAppOrigin) + "/", 0) == 0;
  static const std::string tab_prefix = "content-";
  if (label.rfind(tab_prefix, 0) != 0) return true;
  const std::string digits = label.substr(tab_prefix.size());
  uint32_t id = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  if (ec != std::errc() || end != digits.data() + digits.size() || id == 0) return true;
  return handle_navigation(app, id, url);
}

}  // namespace pallimo
