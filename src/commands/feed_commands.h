// The commands through which the UI reads and changes the feed and the
// board subscriptions, and asks the watcher to look at once. Each takes its
// arguments already read and returns its reply as compact JSON text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "store/records.h"

namespace pallimo {

// Replaces the subscriptions when a list is given; replies with the stored list.
std::string cmd_subs(App& app, std::optional<std::vector<Sub>> set);
// Queues the board "sub:{id}" as the watcher's next source.
std::string cmd_scan_sub(App& app, const std::string& id);
std::string cmd_feed_scan_now(App& app);

std::string cmd_feed_rooms(App& app, std::optional<bool> hidden);
std::string cmd_feed_items(App& app, const std::string& cid);
std::string cmd_feed_saved(App& app);
std::string cmd_feed_trash(App& app);

std::string cmd_feed_read(App& app, const std::string& cid);
std::string cmd_feed_read_all(App& app);
std::string cmd_feed_hide(App& app, const std::string& cid, bool on);
std::string cmd_feed_save(App& app, const std::string& cid, const std::string& id, bool on);
std::string cmd_feed_delete(App& app, const std::string& cid, const std::string& id, bool on);
std::string cmd_feed_trash_empty(App& app);

}  // namespace pallimo
