// Start-up: the setup step that the shell runs once on the event-loop thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/app.h"

namespace pallimo {

// The start address after the first "--site", when it is a web address.
std::optional<std::string> site_arg(const std::vector<std::string>& args);

// Gives an error text when the program can't go on.
std::optional<std::string> setup(App& app);

}  // namespace pallimo
