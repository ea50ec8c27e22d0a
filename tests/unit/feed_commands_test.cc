#include "commands/feed_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "store/store.h"
#include "support/app_fixture.h"
#include "support/log_capture.h"

namespace pallimo {
namespace {

// The positional flags are read, saved and deleted, in that order. URL and title are derived from
// the id so that the JSON replies can be predicted.
Item post(const std::string& id, int64_t ts, bool read = false, bool saved = false,
          bool deleted = false) {
  Item item;
  item.id = id;
  item.url = "https://m.cafe/" + id;
  item.title = "t" + id;
  item.ts = ts;
  item.read = read;
  item.saved = saved;
  item.deleted = deleted;
  return item;
}

Sub sub(const std::string& id) {
  Sub s;
  s.id = id;
  s.site = "dcinside";
  s.url = "https://gall.dcinside.com/board/lists?id=" + id;
  return s;
}

struct FeedCommands : testing::StoreFileFixture {
  // The room's name is left empty and any room already under cid is replaced. The listings then
  // show the cid where the name is empty.
  void add_room(const std::string& cid, std::vector<Item> items, bool hidden = false) {
    db().rooms[cid] = Room{cid, "", hidden, std::move(items)};
  }
  Item& item(const std::string& cid, size_t index) { return db().rooms.at(cid).items.at(index); }
  // The payloads of "tl://feed" sent since the last call.
  std::vector<std::string> feed_events() {
    std::vector<std::string> out;
    // Every emitted event is expected to carry the chrome label. Clearing the list afterwards
    // makes each call see only events since the last one.
    for (const auto& e : shell.emitted) {
      EXPECT_EQ(e.label, "chrome");
      if (e.event == "tl://feed") out.push_back(e.payload);
    }
    shell.emitted.clear();
    return out;
  }
  using Strings = std::vector<std::string>;
};

// --- subscriptions -------------------------------------------------------------

TEST_F(FeedCommands, SubsWithoutListOnlyReads) {
  db().subs = {sub("b1")};
  // Passing no list only reads: fields the sub doesn't set come out as empty strings and zeros,
  // nothing is written and no event is sent.
  EXPECT_EQ(cmd_subs(app, std::nullopt),
            R"([{"id":"b1","site":"dcinside","url":"https://gall.dcinside.com/board/lists?id=b1",)"
            R"("name":"","mode":"","keyword":"","author":"","min_comments":0,"min_likes":0,)"
            R"("min_views":0}])");
  EXPECT_FALSE(saved());
  EXPECT_TRUE(feed_events().empty());
}

TEST_F(FeedCommands, SubsWithListReplacesUnaltered) {
  db().subs = {sub("old")};
  // The list is kept as given, duplicate included, and the reply is exactly what write_sub_list
  // makes of it. Writing it emits "0".
  const std::vector<Sub> given = {sub("b2"), sub("b1"), sub("b2")};
  std::string expected;
  write_sub_list(expected, given);
  EXPECT_EQ(cmd_subs(app, given), expected);
  EXPECT_EQ(db().subs, given) << "order and duplicates kept";
  EXPECT_TRUE(saved());
  EXPECT_EQ(feed_events(), Strings{"0"});

  // The same list again still rewrites the file; a read afterwards gives it back.
  EXPECT_EQ(cmd_subs(app, given), expected);
  EXPECT_TRUE(saved());
  EXPECT_EQ(cmd_subs(app, std::nullopt), expected);
  EXPECT_FALSE(saved());

  EXPECT_EQ(cmd_subs(app, std::vector<Sub>{}), "[]");
  EXPECT_TRUE(db().subs.empty());
  EXPECT_TRUE(saved());
}

TEST_F(FeedCommands, SubsOnUnusableStoreDropsTheListButStillEmits) {
  // With the Db reset, the given list is dropped rather than creating a Db. The reply is "[]",
  // nothing is written, and "0" is still emitted.
  lock_store(app.store).db().reset();
  EXPECT_EQ(cmd_subs(app, std::vector<Sub>{sub("b1")}), "[]");
  EXPECT_FALSE(saved());
  EXPECT_EQ(feed_events(), Strings{"0"});
  EXPECT_FALSE(lock_store(app.store).db().has_value());

  // A restored Db that is then poisoned behaves the same: no write, an empty reply, and the event
  // all the same.
  lock_store(app.store).db() = Db{};
  poison();
  EXPECT_EQ(cmd_subs(app, std::vector<Sub>{sub("b1")}), "[]");
  EXPECT_FALSE(saved());
  EXPECT_EQ(feed_events(), Strings{"0"});
}

// --- scan requests -------------------------------------------------------------

TEST_F(FeedCommands, ScanSubQueuesTheBoardAndTheLastOneWins) {
  // Each call replaces the queued priority with "sub:" plus the id and raises scan_now.
  EXPECT_EQ(cmd_scan_sub(app, "b1"), "null");
  EXPECT_EQ(app.watch.queued_priority(), "sub:b1");
  EXPECT_TRUE(app.watch.scan_now.load());
  EXPECT_EQ(cmd_scan_sub(app, "b2"), "null");
  EXPECT_EQ(app.watch.queued_priority(), "sub:b2");
  // Not looked up among the subscriptions, nothing saved or sent.
  EXPECT_FALSE(saved());
  EXPECT_TRUE(shell.emitted.empty());
}

TEST_F(FeedCommands, ScanNowOnlyRaisesTheFlag) {
  EXPECT_EQ(cmd_feed_scan_now(app), "null");
  EXPECT_TRUE(app.watch.scan_now.load());
  EXPECT_FALSE(app.watch.queued_priority().has_value());
  EXPECT_TRUE(shell.emitted.empty());
}

// --- reading -----------------------------------------------------------------------

TEST_F(FeedCommands, RoomsListsByHiddenFlagMineFirst) {
  add_room("cafeA", {post("1", 10)});
  add_room("cafeB", {post("2", 30, true)});
  add_room("__mine__", {post("3", 5)});
  add_room("gone", {post("4", 50, false, false, true)});
  add_room("shy", {post("5", 40, false, false, true)}, true);

  // Passing nullopt lists the same rooms as false: the rooms that are not hidden.
  EXPECT_EQ(cmd_feed_rooms(app, std::nullopt), cmd_feed_rooms(app, false));
  // __mine__ comes first with src "mine", then the other rooms by latest post, newest first (cafeB
  // at 30, cafeA at 10). A room whose only post is deleted is left out. In these rows, preview, ts
  // and unread come from posts not deleted, while total counts every post, so shy shows total 1
  // and unread 0.
  EXPECT_EQ(cmd_feed_rooms(app, std::nullopt),
            R"([{"cid":"__mine__","name":"__mine__","preview":"t3","kind":"게시판","img":"",)"
            R"("src":"mine","ts":5,"unread":1,"total":1},)"
            R"({"cid":"cafeB","name":"cafeB","preview":"t2","kind":"게시판","img":"",)"
            R"("src":"cafe","ts":30,"unread":0,"total":1},)"
            R"({"cid":"cafeA","name":"cafeA","preview":"t1","kind":"게시판","img":"",)"
            R"("src":"cafe","ts":10,"unread":1,"total":1}])");
  // A hidden room is listed although every post of it is deleted.
  EXPECT_EQ(cmd_feed_rooms(app, true),
            R"([{"cid":"shy","name":"shy","preview":"","kind":"","img":"",)"
            R"("src":"cafe","ts":0,"unread":0,"total":1}])");
  EXPECT_TRUE(shell.emitted.empty());
  EXPECT_FALSE(saved());
}

TEST_F(FeedCommands, ItemsOfARoomLeaveOutDeletedPosts) {
  add_room("shy", {post("1", 1), post("2", 2, true, true, true), post("3", 3, true)}, true);
  // Post 2 is deleted, so it is left out although it is also read and saved.
  EXPECT_EQ(cmd_feed_items(app, "shy"),
            R"([{"id":"1","url":"https://m.cafe/1","title":"t1","kind":"Board","body":"","img":"",)"
            R"("meta":"","ts":1,"read":false,"saved":false,"deleted":false},)"
            R"({"id":"3","url":"https://m.cafe/3","title":"t3","kind":"Board","body":"","img":"",)"
            R"("meta":"","ts":3,"read":true,"saved":false,"deleted":false}])");
  EXPECT_EQ(cmd_feed_items(app, "nowhere"), "[]");
  // Room lookup is by exact cid, so "SHY" does not find "shy".
  EXPECT_EQ(cmd_feed_items(app, "SHY"), "[]");
}

TEST_F(FeedCommands, ReadersOfAnEmptyOrPoisonedStoreGiveEmptyLists) {
  add_room("c", {post("1", 1, false, true, false), post("2", 2, false, false, true)});
  lock_store(app.store).db().reset();
  // The first pass runs with the Db reset, the second with a restored Db that is then poisoned.
  // Every reader must give "[]" in both.
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(cmd_feed_rooms(app, std::nullopt), "[]");
    EXPECT_EQ(cmd_feed_rooms(app, true), "[]");
    EXPECT_EQ(cmd_feed_items(app, "c"), "[]");
    EXPECT_EQ(cmd_feed_saved(app), "[]");
    EXPECT_EQ(cmd_feed_trash(app), "[]");
    EXPECT_EQ(cmd_subs(app, std::nullopt), "[]");
    lock_store(app.store).db() = Db{};
    add_room("c", {post("1", 1, false, true, false)});
    poison();
  }
}

TEST_F(FeedCommands, SavedAndTrashCollections) {
  // Post 1 is saved and not deleted, so it goes only to the saved list. Post 2 is saved and
  // deleted, so it goes only to the trash. Each entry carries the room's cid, name and src.
  add_room("c", {post("1", 3, false, true), post("2", 1, false, true, true), post("3", 2)});
  db().rooms["c"].name = "방";
  EXPECT_EQ(
      cmd_feed_saved(app),
      R"([{"cid":"c","room":"방","src":"cafe","id":"1","url":"https://m.cafe/1","title":"t1",)"
      R"("kind":"Board","body":"","img":"","meta":"","ts":3,"read":false,"saved":true,)"
      R"("deleted":false}])");
  EXPECT_EQ(
      cmd_feed_trash(app),
      R"([{"cid":"c","room":"방","src":"cafe","id":"2","url":"https://m.cafe/2","title":"t2",)"
      R"("kind":"Board","body":"","img":"","meta":"","ts":1,"read":false,"saved":true,)"
      R"("deleted":true}])");
}

// --- changing ----------------------------------------------------------------------

TEST_F(FeedCommands, ReadMarksEveryPostOfTheRoomDeletedOnesToo) {
  add_room("c", {post("1", 1), post("2", 2, false, false, true)});
  add_room("d", {post("3", 3)});
  // Both posts of c are marked read, the deleted one included, while room d stays untouched.
  EXPECT_EQ(cmd_feed_read(app, "c"), "null");
  EXPECT_TRUE(item("c", 0).read);
  EXPECT_TRUE(item("c", 1).read);
  EXPECT_FALSE(item("d", 0).read);
  EXPECT_TRUE(saved());
  EXPECT_EQ(feed_events(), Strings{"1"});

  // Nothing left to mark, or no such room: no write, the event all the same.
  EXPECT_EQ(cmd_feed_read(app, "c"), "null");
  EXPECT_FALSE(saved());
  EXPECT_EQ(feed_events(), Strings{"1"});
  EXPECT_EQ(cmd_feed_read(app, "nowhere"), "null");
  EXPECT_FALSE(saved());
  EXPECT_EQ(feed_events(), Strings{"1"});
}

TEST_F(FeedCommands, ReadAllLeavesHiddenRoomsUnread) {
  add_room("c", {post("1", 1), post("2", 2, false, false, true)});
  add_room("shy", {post("3", 3)}, true);
  // Visible rooms are marked read, deleted posts included; shy is hidden and keeps its unread
  // post.
  EXPECT_EQ(cmd_feed_read_all(app), "null");
  EXPECT_TRUE(item("c", 0).read);
  EXPECT_TRUE(item("c", 1).read);
  EXPECT_FALSE(item("shy", 0).read);
  EXPECT_TRUE(saved());
  EXPECT_EQ(feed_events(), Strings{"1"});

  EXPECT_EQ(cmd_feed_read_all(app), "null");
  EXPECT_FALSE(saved()) << "nothing changed";
  EXPECT_EQ(feed_events(), Strings{"1"});
}

TEST_F(FeedCommands, HideSetsTheFlagAndAlwaysRewrites) {
  add_room("c", {post("1", 1)});
  EXPECT_EQ(cmd_feed_hide(app, "c", true), "null");
  EXPECT_TRUE(db().rooms["c"].hidden);
  EXPECT_TRUE(saved());
  // Setting hidden to the value it already has still writes and emits.
  EXPECT_EQ(cmd_feed_hide(app, "c", true), "null");
  EXPECT_TRUE(saved()) << "the same value still counts as a change";
  EXPECT_EQ(cmd_feed_hide(app, "c", false), "null");
  EXPECT_FALSE(db().rooms["c"].hidden);
  EXPECT_TRUE(saved());
  EXPECT_EQ(feed_events(), (Strings{"1", "1", "1"}));

  EXPECT_EQ(cmd_feed_hide(app, "nowhere", true), "null");
  EXPECT_FALSE(saved());
  EXPECT_EQ(feed_events(), Strings{"1"});
  // An unknown cid creates no room, writes nothing and still emits "1".
  EXPECT_EQ(db().rooms.count("nowhere"), 0u);
}

TEST_F(FeedCommands, SaveFlagsOnePostAndRewritesWheneverItIsFound) {
  add_room("c", {post("1", 1), post("1", 2), post("2", 3)});
  // Two posts share id "1": only the first is flagged, and its read flag is left alone. A post
  // that is found is rewritten even when its flag doesn't change, while an unknown post or room is
  // not written. Every call emits "3".
  EXPECT_EQ(cmd_feed_save(app, "c", "1", true), "null");
  EXPECT_TRUE(item("c", 0).saved);
  EXPECT_FALSE(item("c", 1).saved) << "only the first post with that id";
  EXPECT_FALSE(item("c", 0).read);
  EXPECT_TRUE(saved());
  EXPECT_EQ(cmd_feed_save(app, "c", "2", false), "null");
  EXPECT_TRUE(saved()) << "a post never saved, found all the same";

  const std::pair<std::string, std::string> unknown[] = {{"c", "9"}, {"x", "1"}};
  for (const auto& [cid, id] : unknown) {
    EXPECT_EQ(cmd_feed_save(app, cid, id, true), "null");
    EXPECT_FALSE(saved()) << cid << "/" << id;
  }
  EXPECT_EQ(feed_events(), (Strings{"3", "3", "3", "3"}));
}

TEST_F(FeedCommands, DeleteMarksReadAndRestoreKeepsItRead) {
  add_room("c", {post("1", 1, false, true), post("2", 2)});
  // Deleting also marks the post read and keeps it saved, so items() leaves it out until it is
  // restored.
  EXPECT_EQ(cmd_feed_delete(app, "c", "1", true), "null");
  EXPECT_TRUE(item("c", 0).deleted);
  EXPECT_TRUE(item("c", 0).read);
  EXPECT_TRUE(item("c", 0).saved);
  EXPECT_TRUE(saved());
  EXPECT_EQ(feed_events(), Strings{"1"});
  EXPECT_EQ(cmd_feed_items(app, "c").find(R"("id":"1")"), std::string::npos);

  EXPECT_EQ(cmd_feed_delete(app, "c", "1", false), "null");
  EXPECT_FALSE(item("c", 0).deleted);
  EXPECT_TRUE(item("c", 0).read);
  EXPECT_TRUE(saved());
  EXPECT_NE(cmd_feed_items(app, "c").find(R"("id":"1")"), std::string::npos);

  EXPECT_EQ(cmd_feed_delete(app, "c", "9", true), "null");
  EXPECT_FALSE(saved());
}

TEST_F(FeedCommands, TrashEmptyRemovesDeletedPostsEverywhereAndKeepsRooms) {
  add_room("c", {post("1", 1), post("2", 2, true, false, true), post("3", 3)});
  add_room("shy", {post("4", 4, true, false, true)}, true);
  add_room("clean", {post("5", 5)});
  // Deleted posts go from every room, hidden ones too, but rooms stay even when left empty. A
  // second call finds nothing, so it does not write but still emits "3".
  EXPECT_EQ(cmd_feed_trash_empty(app), "null");
  ASSERT_EQ(db().rooms["c"].items.size(), 2u);
  EXPECT_EQ(item("c", 0).id, "1");
  EXPECT_EQ(item("c", 1).id, "3");
  EXPECT_TRUE(db().rooms["shy"].items.empty());
  EXPECT_EQ(db().rooms.size(), 3u);
  EXPECT_TRUE(saved());
  EXPECT_EQ(feed_events(), Strings{"3"});

  EXPECT_EQ(cmd_feed_trash_empty(app), "null");
  EXPECT_FALSE(saved());
  EXPECT_EQ(feed_events(), Strings{"3"});
}

TEST_F(FeedCommands, ChangesOnAnUnusableStoreStillEmitAndReplyNull) {
  add_room("c", {post("1", 1, false, false, true)});
  // Each of the six changes replies "null", writes nothing and emits "0", and the store is left
  // not dirty.
  poison();
  EXPECT_EQ(cmd_feed_read(app, "c"), "null");
  EXPECT_EQ(cmd_feed_read_all(app), "null");
  EXPECT_EQ(cmd_feed_hide(app, "c", true), "null");
  EXPECT_EQ(cmd_feed_save(app, "c", "1", true), "null");
  EXPECT_EQ(cmd_feed_delete(app, "c", "1", false), "null");
  EXPECT_EQ(cmd_feed_trash_empty(app), "null");
  EXPECT_FALSE(saved());
  EXPECT_EQ(feed_events(), Strings(6, "0"));
  EXPECT_FALSE(app.store.dirty());
}

TEST_F(FeedCommands, SavedFileReadsBackTheChange) {
  add_room("c", {post("1", 1)});
  cmd_feed_hide(app, "c", true);
  // A second App on the same shell loads the store from the fixture's folder; the capture swallows
  // its log lines. The reloaded room shows that the hidden flag reached the file.
  App reloaded{shell};
  testing::capture_log_out();
  load_store(reloaded.store, dir.path());
  testing::captured_log_out();
  auto guard = lock_store(reloaded.store);
  ASSERT_NE(guard.usable(), nullptr);
  EXPECT_TRUE(guard.usable()->rooms.at("c").hidden);
}

}  // namespace
}  // namespace pallimo
