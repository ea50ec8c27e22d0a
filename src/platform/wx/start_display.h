// The display, as the start needs it: the toolkit aborts the process when
// it has none, or when it goes away, so both are told first, in a line of
// ours, with exit code 1.
#pragma once

#include <optional>
#include <string>

namespace pallimo {

// Whether a display can be reached, asked before the toolkit starts (which
// must be the one to start GTK: it keeps the C locale of numbers); gives
// the reason when none can.
std::optional<std::string> display_problem();
// Once the toolkit has its display: from here until start_done a lost
// display ends the process with "팔리모 실행 실패: …" and exit code 1. The
// connection display_problem asked with is closed here.
void watch_display_while_starting();
// Setup is done: a lost display is the toolkit's to handle again.
void start_done();
bool still_starting();

}  // namespace pallimo
