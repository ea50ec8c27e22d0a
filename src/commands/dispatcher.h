// The command dispatcher: the UI's named commands, their arguments read
// and typed, one reply each, and the hop of web-view work to the event loop.
#pragma once

#include <string>
#include <vector>

#include "app/app.h"

namespace pallimo {

// False when the name matches no command; the call is then not answered.
bool invoke_handler(App& app, Invoke& call);

// Every command's name, in order.
std::vector<std::string> command_names();

}  // namespace pallimo
