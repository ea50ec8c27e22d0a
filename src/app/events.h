// The events the program sends its UI page, all to the UI web view.
#pragma once

#include "app/app.h"

namespace pallimo {

// Sends "tl://state" with the whole UI state.
void emit_state(App& app);
// Sends "tl://feed" with the number of posts neither read nor deleted.
void emit_feed(App& app);

}  // namespace pallimo
