// Post intake: a "new" or "mine" report becomes an item of its room, and
// the first posts of a report from a known source are announced.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "app/app.h"
#include "state/feed_report.h"

namespace pallimo {

inline constexpr uint64_t kNoticesPerReport = 3;
inline constexpr const char* kMineRoomName = "내 소식";

// The wire keys of the report's texts and counts, as above.
inline constexpr std::pair<const char*, std::string FeedReport::*> kFeedTextKeys[] = {
    {"k", &FeedReport::kind},  {"c", &FeedReport::room},  {"n", &FeedReport::name},
    {"s", &FeedReport::label}, {"u", &FeedReport::url},   {"t", &FeedReport::title},
    {"b", &FeedReport::body},  {"i", &FeedReport::image}, {"au", &FeedReport::author},
    {"tk", &FeedReport::token}};
inline constexpr std::pair<const char*, int64_t FeedReport::*> kFeedCountKeys[] = {
    {"cc", &FeedReport::comments},
    {"vc", &FeedReport::views},
    {"rc", &FeedReport::likes},
    {"p", &FeedReport::partial}};

void intake_post(App& app, const FeedReport& report);
std::string source_key(const std::string& cid);
void mark_source_seen(App& app, const std::string& key);
bool source_seen(App& app, const std::string& key);

}  // namespace pallimo
