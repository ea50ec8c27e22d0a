// What the browser part of the program currently is: the open tabs, the
// active one, the overlay of the UI page and a start address waiting for the
// page to be ready. Lives in memory only.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pallimo {

enum class TabMode : uint8_t { Mobile = 0, Pc = 1 };

// An operation that may leave a tab's mode as it is takes this instead.
enum class TabModeChange : uint8_t { Mobile = 0, Pc = 1, Keep = 2 };

enum class Overlay : uint8_t { None = 0, Feed = 1, Tabs = 2, Menu = 3, Launcher = 4 };

const char* overlay_word(Overlay overlay);
std::optional<Overlay> overlay_from_word(const std::string& word);

struct Tab {
  uint32_t id = 0;
  std::string label;
  std::string url;
  std::string title;
  std::string favicon;
  TabMode mode = TabMode::Mobile;
  // Its last load failed: the engine shows an error page, and a reload
  // loads the address again.
  bool load_failed = false;
};

struct UiState {
  std::vector<Tab> tabs;
  uint32_t active = 0;
  Overlay overlay = Overlay::Feed;
};

// Each field behind its own lock. Whoever holds several takes them in the
// order tabs, active, overlay.
struct AppState {
  std::mutex tabs_mutex;
  std::vector<Tab> tabs;
  std::mutex pending_url_mutex;
  std::optional<std::string> pending_url;
  std::mutex active_mutex;
  uint32_t active = 0;
  std::mutex next_id_mutex;
  uint32_t next_id = 0;
  std::mutex overlay_mutex;
  Overlay overlay = Overlay::Feed;

  Overlay get_overlay();
  void set_overlay(Overlay value);
  uint32_t get_active();
  void set_active(uint32_t id);
  std::vector<Tab> tab_list();
};

// The caller holds the tabs lock.
std::vector<Tab> clone_tabs(const std::vector<Tab>& tabs);
std::optional<Tab> find_tab(AppState& state, uint32_t id);
std::optional<Tab> active_tab(AppState& state);
void update_tab(AppState& state, uint32_t id, std::optional<std::string> url,
                std::optional<std::string> title, std::optional<std::string> favicon,
                TabModeChange mode);
void set_tab_load_failed(AppState& state, uint32_t id, bool failed);
UiState ui_state_snapshot(AppState& state);
std::string write_ui_state(const UiState& ui);

}  // namespace pallimo
