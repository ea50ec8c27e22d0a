#include "support/watch_scan.h"

#include "command_url/query.h"
#include "program/routing.h"
#include "watch/bridge.h"
#include "watch/intake.h"
#include "watch/watch_page.h"

namespace pallimo::testing {

std::string open_test_scan(App& app, const std::string& source) {
  WatchPage& page = app.watch.page;
  page = WatchPage{};
  page.source = source;
  page.navigation = 1;
  page.url = "https://example.invalid/" + source;
  page.state = PageState::Loaded;
  page.token = "test-token-" + source;
  return page.token;
}

std::string report_source(const std::string& query) {
  const CommandUrl url = parse_command_url("tl-cmd://feed/?" + query);
  const std::string k = query_letter(url, 'k');
  if (k == "new") return source_key(query_letter(url, 'c'));
  if (k == "mine") return "mine";
  if (k == "name" || k == "subname") return query_letter(url, 'c');
  return query_letter(url, 'n');
}

bool send_watch_report(App& app, const std::string& query) {
  const std::string source = report_source(query);
  WatchPage& page = app.watch.page;
  if (page.token.empty() || page.source != source) open_test_scan(app, source);
  const bool go_on = handle_navigation(app, 0, "tl-cmd://feed/?" + query + "&tk=" + page.token);
  file_scan_rows(app);
  return go_on;
}

}  // namespace pallimo::testing
