#include "state/app_state.h"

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
  return "none";
}

std::optional<Overlay> overlay_from_word(const std::string& word) {
  for (Overlay o : {Overlay::None, Overlay::Feed, Overlay::Tabs, Overlay::Menu, Overlay::Launcher})
    if (word == overlay_word(o)) return o;
  return std::nullopt;
}

Overlay AppState::get_overlay() {
  std::lock_guard lock(overlay_mutex);
  return overlay;
}

void AppState::set_overlay(Overlay value) {
  std::lock_guard lock(overlay_mutex);
  overlay = value;
}

uint32_t AppState::get_active() {
  std::lock_guard lock(active_mutex);
  return active;
}

void AppState::set_active(uint32_t id) {
  std::lock_guard lock(active_mutex);
  active = id;
}

std::vector<Tab> AppState::tab_list() {
  std::lock_guard lock(tabs_mutex);
  return clone_tabs(tabs);
}

std::vector<Tab> clone_tabs(const std::vector<Tab>& tabs) { return tabs; }

std::optional<Tab> find_tab(AppState& state, uint32_t id) {
  std::lock_guard lock(state.tabs_mutex);
  for (const Tab& t : state.tabs)
    if (t.id == id) return t;
  return std::nullopt;
}

std::optional<Tab> active_tab(AppState& state) {
  uint32_t id = state.get_active();
  return find_tab(state, id);
}

void update_tab(AppState& state, uint32_t id, std::optional<std::string> url,
                std::optional<std::string> title, std::optional<std::string> favicon,
                TabModeChange mode) {
  std::lock_guard lock(state.tabs_mutex);
  for (Tab& t : state.tabs) {
    if (t.id != id) continue;
    if (url) t.url = std::move(*url);
    if (title) t.title = std::move(*title);
    if (favicon) t.favicon = std::move(*favicon);
    if (mode != TabModeChange::Keep) t.mode = static_cast<TabMode>(mode);
    return;
  }
}

void set_tab_load_failed(AppState& state, uint32_t id, bool failed) {
  std::lock_guard lock(state.tabs_mutex);
  for (Tab& t : state.tabs)
    if (t.id == id) t.load_failed = failed;
}

UiState ui_state_snapshot(AppState& state) {
  UiState ui;
  std::lock_guard tabs_lock(state.tabs_mutex);
  ui.tabs = clone_tabs(state.tabs);
  std::lock_guard active_lock(state.active_mutex);
  ui.active = state.active;
  std::lock_guard overlay_lock(state.overlay_mutex);
  ui.overlay = state.overlay;
  return ui;
}

std::string write_ui_state(const UiState& ui) {
  std::string out = "{\"tabs\":[";
  bool first = true;
  for (const Tab& t : ui.tabs) {
    if (!first) out += ',';
    first = false;
    out += "{\"id\":" + std::to_string(t.id) + ",\"label\":";
    append_json_string(out, t.label);
    out += ",\"url\":";
    append_json_string(out, t.url);
    out += ",\"title\":";
    append_json_string(out, t.title);
    out += ",\"favicon\":";
    append_json_string(out, t.favicon);
    out += ",\"mode\":";
    out += t.mode == TabMode::Pc ? "\"pc\"" : "\"mobile\"";
    out += '}';
  }
  out += "],\"active\":" + std::to_string(ui.active) + ",\"overlay\":\"";
  out += overlay_word(ui.overlay);
  out += "\"}";
  return out;
}

}  // namespace pallimo
