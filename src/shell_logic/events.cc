#include "shell_logic/events.h"

namespace pallimo {

void emit_state(App& app) {
  app.shell.emit_to(chrome_target(), "tl://state", write_ui_state(ui_state_snapshot(app.state)));
}

}  // namespace pallimo
