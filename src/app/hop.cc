/*
 * The spawned thread only posts the task to the event loop and ends; the task runs there later,
 * holding its own copies of log_name and the flag, and a post the loop refuses is logged instead.
 */
#include "app/hop.h"

#include <utility>

#include "util/log.h"

namespace pallimo {

void hop(App& app, std::string log_name, std::function<Result<void>()> task,
         bool reports_own_failures) {
  app.spawn([&app, log_name, task = std::move(task), reports_own_failures] {
    const bool posted = app.shell.run_on_loop([log_name, task, reports_own_failures] {
      const Result<void> status = task();
      if (!status.ok() && !reports_own_failures)
        log_error(LogTag::Command) << log_name << " 실패: " << status.error().message();
    });
    if (!posted) log_error(LogTag::Command) << log_name << " 전달 실패: the event loop is gone";
  });
}

}  // namespace pallimo
