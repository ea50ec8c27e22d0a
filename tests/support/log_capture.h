// What the core logs, caught for a test the way a test would catch the
// standard streams: start catching one, then take what came (which stops
// it). Lines not being caught still reach the streams.
#pragma once

#include <string>

namespace pallimo::testing {

void capture_log_out();          // info lines (standard output)
void capture_log_err();          // error lines (standard error)
std::string captured_log_out();  // each line with its line feed
std::string captured_log_err();

}  // namespace pallimo::testing
