// The labels by which the core and the platform name the program's windows
// and web views, and its one tray icon.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace pallimo {

inline constexpr const char* kMainWindow = "main";
inline constexpr const char* kChromeView = "chrome";  // the UI web view, in "main"
inline constexpr const char* kWatchView = "watch";    // the hidden watcher, in "main"
inline constexpr const char* kToastWindow = "toast";  // the popup window and its web view
inline constexpr const char* kTrayIcon = "main";      // the program's one tray icon
inline constexpr std::string_view kTabLabelPrefix = "content-";

// "content-{id}", the web view of a site tab.
inline std::string tab_label(uint32_t id) {
  return std::string(kTabLabelPrefix) + std::to_string(id);
}

// The tab id of a "content-{id}" label; 0 for every other label.
inline uint32_t tab_id_of_label(std::string_view label) {
  if (!label.starts_with(kTabLabelPrefix)) return 0;
  const char* begin = label.data() + kTabLabelPrefix.size();
  const char* end = label.data() + label.size();
  uint32_t id = 0;
  auto [at, ec] = std::from_chars(begin, end, id);
  return ec == std::errc() && at == end ? id : 0;
}

}  // namespace pallimo
