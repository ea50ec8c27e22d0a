#include "program/routing.h"

#include "config/config.h"
#include "shell/labels.h"
#include "shell_logic/tabs.h"
#include "watch/bridge.h"

namespace pallimo {

bool handle_navigation(App& app, uint32_t tab_id, const std::string& url) {
  return tab_id == 0 ? on_watch_navigation(app, url) : filter_tab_navigation(app, tab_id, url);
}

bool route_navigation(App& app, const std::string& label, const std::string& url) {
  if (label == kWatchView) return on_watch_navigation(app, url);
  // Our own pages never leave our own origin: not for a link dropped onto
  // the top bar, nor for anything else.
  if (label == kChromeView || label == kToastWindow)
    return url.rfind(std::string(config::kAppOrigin) + "/", 0) == 0;
  if (uint32_t id = tab_id_of_label(label)) return handle_navigation(app, id, url);
  return true;
}

void route_report(App& app, const std::string& label, const std::string& message) {
  if (label == kWatchView)
    on_watch_report(app, message);
  else if (uint32_t id = tab_id_of_label(label))
    on_tab_report(app, id, message);
}

}  // namespace pallimo
