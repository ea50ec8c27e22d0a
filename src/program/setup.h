// Start-up: the setup step that the shell runs once on the event-loop thread.
#pragma once

#include <string>
#include <vector>

#include "app/app.h"
#include "util/error.h"

namespace pallimo {

// Fails when the program can't go on.
Result<void> setup(App& app);

}  // namespace pallimo
