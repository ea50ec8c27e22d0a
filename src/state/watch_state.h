// The watcher's process-wide state, kept in the application object.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "state/feed_report.h"

namespace pallimo {

// How far the page of the watcher's current step got (see watch/watch_page.h).
enum class PageState {
  None,       // no step is under way
  Asked,      // the navigation was asked for; the engine has not started it
  Loading,    // the step's load started, nothing of its document shown yet
  Committed,  // the step's document is arriving; its script may run
  Loaded,     // the step's document has loaded all it asked for
  Failed,     // refused, an HTTP error, or another document took the view
};

// One post as the popup card shows it.
struct Notice {
  std::string room, kind, title, body, img, url;
};

struct WatchPage {
  // The step's source key: "cafe", "blog", "sub:" + id, "mine", or a blog
  // room's id for the blog-name step.
  std::string source;
  uint64_t navigation = 0;
  // Where the view went for the step: asked for, then where its redirects
  // and the page's own moves led.
  std::string url;
  // The load the engine reports now is one of the page's own moves, which
  // the engine reports without the step's navigation id.
  bool following = false;
  // The address the step asked for: the site its page must stay on.
  std::string asked;
  // The blank page's navigation while the view leaves the last step's page;
  // the next step's navigation waits for it, since the engine can't say
  // which of two loads under way each of its reports is about.
  uint64_t leaving = 0;
  // The page being left, for the line that says it would not let go.
  std::string left_url;
  PageState state = PageState::None;
  std::string why;  // Failed: the reason, for the log
  // The open scan's token; empty while no scan is open.
  std::string token;
  // The open scan's rows, the newest kMaxReportRows of them, filed when
  // the scan has said all it has.
  std::deque<FeedReport> rows;
};

// Each lock is taken here only, and never together with another (nor with
// the store's).
class WatchState {
 public:
  // The next source to watch, queued by a command; taking it leaves none.
  void queue_priority(std::string source);
  std::optional<std::string> take_priority();
  std::optional<std::string> queued_priority();

  // Sources whose first report has completed; the set exists from the first.
  void mark_seen(const std::string& source);
  bool seen(const std::string& source);

  // Ends the wait between cycles at its next round.
  std::atomic<bool> scan_now{false};
  // Posts of the current report filed as new from a seen source.
  std::atomic<uint64_t> scan_new_count{0};
  // The popup's generation and the count of further posts it mentions.
  std::atomic<uint64_t> popup_gen{0};
  std::atomic<uint32_t> popup_extra{0};
  // The post on the card while the card shows, so that further posts can
  // update its count; event-loop thread only.
  std::optional<Notice> popup_card;
  // The current step's page; event-loop thread only.
  WatchPage page;
  // What the watch thread may wait for, as the event loop last left the
  // page: the step's own navigation is under way and has not committed; the
  // open scan waits for its document to be parsed.
  std::atomic<bool> page_on_its_way{false};
  std::atomic<bool> scan_waits_for_parse{false};
  // By blog room, the cycle in which its name was last looked up; the
  // watch thread's only.
  std::map<std::string, uint32_t> blog_name_tries;

 private:
  std::mutex priority_mutex_;
  std::optional<std::string> priority_source_;
  std::mutex seen_mutex_;
  std::optional<std::set<std::string>> seen_sources_;
};

}  // namespace pallimo
