// Start-up: the setup step that the shell runs once on the event-loop thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/app.h"

namespace pallimo {

// Gives an error text when the program can't go on.
std::optional<std::string> setup(App& app);

}  // namespace pallimo
