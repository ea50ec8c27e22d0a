// The hop of work that touches web views: the caller goes on at once, and
// the work runs on the event loop afterwards, posted from a short-lived
// thread of its own (a post from the loop itself would run at once).
#pragma once

#include <functional>
#include <string>

#include "app/app.h"
#include "util/error.h"

namespace pallimo {

// Runs `task` so; its error is printed as "[명령] {log_name} 실패: {error}"
// unless the task reports its own failures.
void hop(App& app, std::string log_name, std::function<Result<void>()> task,
         bool reports_own_failures = false);

}  // namespace pallimo
