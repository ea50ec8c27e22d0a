/*
 * Holds the shell's shared UI state: the tab list, the active tab id, the overlay, the tab id
 * counter and an address waiting to open. Each of these has its own mutex, so any thread can read
 * or change one of them. Where more than one lock is needed, remove_tab and snapshot take the tabs
 * lock before the active lock, and the overlay lock last. write_ui_state turns a snapshot into
 * JSON for the page.
 */
#include "state/app_state.h"

#include <algorithm>
#include <utility>

#include "store/records.h"

namespace pallimo {

const char* overlay_word(Overlay overlay) {
  switch (overlay) {
    case Overlay::None: return "none";
    case Overlay::Feed: return "feed";
    case Overlay::Tabs: return "tabs";
    case Overlay::Menu: return "menu";
    case Overlay::Launcher: return "launcher";
  }
  // Reached only for a value that is not one of the listed enumerators.
  return "none";
}

// The match is exact and case-sensitive, so "Feed" gives none.
std::optional<Overlay> overlay_from_word(const std::string& word) {
  for (Overlay o : {Overlay::None, Overlay::Feed, Overlay::Tabs, Overlay::Menu, Overlay::Launcher})
    if (word == overlay_word(o)) return o;
  return std::nullopt;
}

Overlay AppState::get_overlay() {
  std::lock_guard lock(overlay_mutex_);
  return overlay_;
}

void AppState::set_overlay(Overlay value) {
  std::lock_guard lock(overlay_mutex_);
  overlay_ = value;
}

uint32_t AppState::get_active() {
  std::lock_guard lock(active_mutex_);
  return active_;
}

void AppState::set_active(uint32_t id) {
  std::lock_guard lock(active_mutex_);
  active_ = id;
}

uint32_t AppState::next_tab_id() {
  std::lock_guard lock(next_id_mutex_);
  // Pre-incrementing makes each call return a new id, one more than the last, and never the
  // counter's starting value.
  return ++next_id_;
}

// Reads the last id handed out without advancing the counter.
uint32_t AppState::last_tab_id() {
  std::lock_guard lock(next_id_mutex_);
  return next_id_;
}

void AppState::add_tab(Tab tab) {
  std::lock_guard lock(tabs_mutex_);
  tabs_.push_back(std::move(tab));
}

std::optional<RemovedTab> AppState::remove_tab(uint32_t id) {
  std::lock_guard tabs_lock(tabs_mutex_);
  auto it = std::find_if(tabs_.begin(), tabs_.end(), [id](const Tab& t) { return t.id == id; });
  if (it == tabs_.end()) return std::nullopt;
  RemovedTab removed{it->label, false};
  const size_t at = static_cast<size_t>(it - tabs_.begin());
  tabs_.erase(it);
  // The active lock is taken while the tabs lock is still held, the same order as in snapshot,
  // which keeps the two from deadlocking each other.
  std::lock_guard active_lock(active_mutex_);
  if (active_ == id)
    active_ = at < tabs_.size() ? tabs_[at].id : tabs_.empty() ? 0 : tabs_.back().id;
  removed.now_empty = tabs_.empty();
  return removed;
}

std::vector<Tab> AppState::tab_list() {
  std::lock_guard lock(tabs_mutex_);
  return clone_tabs(tabs_);
}

std::optional<Tab> AppState::tab(uint32_t id) {
  std::lock_guard lock(tabs_mutex_);
  for (const Tab& t : tabs_)
    if (t.id == id) return t;
  return std::nullopt;
}

void AppState::update_tab(uint32_t id, std::optional<std::string> url,
                          std::optional<std::string> title, std::optional<std::string> favicon,
                          TabModeChange mode) {
  std::lock_guard lock(tabs_mutex_);
  for (Tab& t : tabs_) {
    if (t.id != id) continue;
    // Fields given as none stay as they are, and an unknown id changes nothing.
    if (url) t.url = std::move(*url);
    if (title) t.title = std::move(*title);
    if (favicon) t.favicon = std::move(*favicon);
    if (mode != TabModeChange::Keep) t.mode = static_cast<TabMode>(mode);
    return;
  }
}

void AppState::set_tab_load_failed(uint32_t id, bool failed) {
  std::lock_guard lock(tabs_mutex_);
  // Unlike update_tab, this keeps looping after a match, so every tab with that id is set.
  for (Tab& t : tabs_)
    if (t.id == id) t.load_failed = failed;
}

void AppState::set_tab_committed(uint32_t id) {
  std::lock_guard lock(tabs_mutex_);
  for (Tab& t : tabs_)
    if (t.id == id) t.committed = true;
}

void AppState::set_pending_url(std::string url) {
  std::lock_guard lock(pending_url_mutex_);
  pending_url_ = std::move(url);
}

std::optional<std::string> AppState::pending_url() {
  std::lock_guard lock(pending_url_mutex_);
  return pending_url_;
}

std::optional<std::string> AppState::take_pending_url() {
  std::lock_guard lock(pending_url_mutex_);
  // exchange leaves the slot empty, so only one caller gets the address.
  return std::exchange(pending_url_, std::nullopt);
}

UiState AppState::snapshot() {
  UiState ui;
  // All three locks are held together, so tabs, active and overlay come from one moment.
  std::lock_guard tabs_lock(tabs_mutex_);
  ui.tabs = clone_tabs(tabs_);
  std::lock_guard active_lock(active_mutex_);
  ui.active = active_;
  std::lock_guard overlay_lock(overlay_mutex_);
  ui.overlay = overlay_;
  return ui;
}

std::vector<Tab> clone_tabs(const std::vector<Tab>& tabs) { return tabs; }

std::optional<Tab> find_tab(AppState& state, uint32_t id) { return state.tab(id); }

// The active id is read and the tab looked up under separate locks, so a removal between the two
// steps can yield none.
std::optional<Tab> active_tab(AppState& state) { return state.tab(state.get_active()); }

void update_tab(AppState& state, uint32_t id, std::optional<std::string> url,
                std::optional<std::string> title, std::optional<std::string> favicon,
                TabModeChange mode) {
  state.update_tab(id, std::move(url), std::move(title), std::move(favicon), mode);
}

void set_tab_load_failed(AppState& state, uint32_t id, bool failed) {
  state.set_tab_load_failed(id, failed);
}

void set_tab_committed(AppState& state, uint32_t id) { state.set_tab_committed(id); }

UiState ui_state_snapshot(AppState& state) { return state.snapshot(); }

// Writes {"tabs":[{id,label,url,title,favicon,mode}],"active":n,"overlay":word}; any mode other
// than Pc is written as "mobile".
std::string write_ui_state(const UiState& ui) {
  JsonWriter w;
  w.begin_object().key("tabs").begin_array();
  for (const Tab& t : ui.tabs) {
    w.begin_object().key("id").number(t.id).key("label").string(t.label).key("url").string(t.url);
    w.key("title").string(t.title).key("favicon").string(t.favicon);
    w.key("mode").string(t.mode == TabMode::Pc ? "pc" : "mobile").end_object();
  }
  w.end_array().key("active").number(ui.active).key("overlay").string(overlay_word(ui.overlay));
  return w.end_object().take();
}

}  // namespace pallimo
