// Feed reports as the watcher's own scripts send them: from a scan opened
// on the step's loaded page, carrying that scan's token.
#pragma once

#include <string>

#include "app/app.h"

namespace pallimo::testing {

// Opens a scan for `source` as a step whose page has loaded would; gives
// its token.
std::string open_test_scan(App& app, const std::string& source);

// The source a report speaks for: `n` of count, empty and done, the source
// of `c` for new, "mine" for mine, `c` for name and subname.
std::string report_source(const std::string& query);

// Sends "tl-cmd://feed/?" + query from "watch" inside a scan of the source
// it names (opened when another one is open), with the scan's token; gives
// the filter's verdict. A post it reports is filed at once, as a scan's
// rows are when it closes.
bool send_watch_report(App& app, const std::string& query);

}  // namespace pallimo::testing
