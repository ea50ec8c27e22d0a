// The display, as the start needs it: the toolkit aborts the process when
// it has none, hangs on a Wayland socket that never answers, and ends it
// without a word when the display goes away; each is told first, in a line
// of ours, with exit code 1.
#pragma once

#include "util/error.h"

namespace pallimo {

// Chooses the toolkit's backend (X11 where the session has it, unless the
// user chose) and asks whether that display can be reached, before the
// toolkit starts (which must be the one to start GTK: it keeps the C
// locale of numbers). An error gives the reason none can.
Result<void> reach_display();
// Once the toolkit has its display: from here on a lost X display ends the
// process with a line of ours and exit code 1 ("팔리모 실행 실패: …" until
// start_done). The connection reach_display asked with is closed here.
void watch_display();
// Setup is done: a display lost from now on ends a running program.
void start_done();
bool still_starting();

}  // namespace pallimo
