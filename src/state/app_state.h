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
  // A document of its own has arrived; until then the engine has no page
  // to reload.
  bool committed = false;
};

struct UiState {
  std::vector<Tab> tabs;
  uint32_t active = 0;
  Overlay overlay = Overlay::Feed;
};

// The removal of a tab: its web view's label, and whether no tab is left.
struct RemovedTab {
  std::string label;
  bool now_empty = false;
};

// Each field behind its own lock, taken only here and, where two are held,
// in the order tabs, active, overlay.
class AppState {
 public:
  Overlay get_overlay();
  void set_overlay(Overlay value);
  uint32_t get_active();
  void set_active(uint32_t id);

  // Hands out the next tab id: the first is 1, none is handed out twice.
  uint32_t next_tab_id();
  // The last id handed out; 0 before the first.
  uint32_t last_tab_id();
  void add_tab(Tab tab);
  // Removes a tab; when it was the active one, the tab that now stands in
  // its place becomes active, else the new last one, else none (0).
  std::optional<RemovedTab> remove_tab(uint32_t id);
  std::vector<Tab> tab_list();
  std::optional<Tab> tab(uint32_t id);
  void update_tab(uint32_t id, std::optional<std::string> url, std::optional<std::string> title,
                  std::optional<std::string> favicon, TabModeChange mode);
  void set_tab_load_failed(uint32_t id, bool failed);
  void set_tab_committed(uint32_t id);

  void set_pending_url(std::string url);
  std::optional<std::string> pending_url();
  // Gives the start address waiting for the page, leaving none.
  std::optional<std::string> take_pending_url();

  UiState snapshot();

 private:
  std::mutex tabs_mutex_;
  std::vector<Tab> tabs_;
  std::mutex active_mutex_;
  uint32_t active_ = 0;
  std::mutex overlay_mutex_;
  Overlay overlay_ = Overlay::Feed;
  std::mutex pending_url_mutex_;
  std::optional<std::string> pending_url_;
  std::mutex next_id_mutex_;
  uint32_t next_id_ = 0;
};

std::vector<Tab> clone_tabs(const std::vector<Tab>& tabs);
std::optional<Tab> find_tab(AppState& state, uint32_t id);
std::optional<Tab> active_tab(AppState& state);
void update_tab(AppState& state, uint32_t id, std::optional<std::string> url,
                std::optional<std::string> title, std::optional<std::string> favicon,
                TabModeChange mode);
void set_tab_load_failed(AppState& state, uint32_t id, bool failed);
void set_tab_committed(AppState& state, uint32_t id);
UiState ui_state_snapshot(AppState& state);
std::string write_ui_state(const UiState& ui);

}  // namespace pallimo
