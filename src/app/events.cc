/*
 * Pushes updates to the chrome web view: a fresh UI state snapshot, or the unread count written as
 * decimal text.
 */
#include "app/events.h"

#include <string>

#include "shell/labels.h"
#include "store/views.h"

namespace pallimo {

void emit_state(App& app) {
  app.shell.emit_to(kChromeView, "tl://state", write_ui_state(ui_state_snapshot(app.state)));
}

void emit_feed(App& app) {
  const uint64_t count = unread_count(app.store);
  app.shell.emit_to(kChromeView, "tl://feed", std::to_string(count));
}

}  // namespace pallimo
