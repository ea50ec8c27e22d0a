// Pushing the UI state and the feed count to the UI page.
#pragma once

#include "app/app.h"

namespace pallimo {

// Every event of the program goes to the UI web view.
inline constexpr const char* chrome_target() { return "chrome"; }

// Sends "tl://state" with the whole UI state.
void emit_state(App& app);

}  // namespace pallimo
