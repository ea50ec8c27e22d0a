/*
 * Checks the views built from a Db: the source a cid names, which rooms get a summary row and what
 * it holds, the order rows sort in, their JSON form, and the saved, trash, unread and flag calls
 * that go through a locked Store. Posts are built with fields derived from their id, so expected
 * rows can be written out by hand. store_.dirty() shows whether a call counted as a change.
 */
#include "store/views.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace pallimo {
namespace {

// url, title and img are the id behind fixed prefixes: post("2", 20) has title "t 2" and img
// "i/2", which is what a summary shows as preview and img.
Item post(std::string id, std::int64_t ts, Kind kind = Kind::Board) {
  Item item;
  item.id = id;
  item.url = "u/" + id;
  item.title = "t " + id;
  item.kind = kind;
  item.img = "i/" + id;
  item.ts = ts;
  return item;
}

// Flags go in the order read, saved, deleted, set on a copy of the post.
Item with(Item item, bool read, bool saved, bool deleted) {
  item.read = read;
  item.saved = saved;
  item.deleted = deleted;
  return item;
}

std::vector<std::string> cids(const std::vector<RoomSummary>& rows) {
  std::vector<std::string> out;
  for (const RoomSummary& row : rows) out.push_back(row.cid);
  return out;
}

// Rows are named cid/id because the same id can sit in several rooms.
std::vector<std::string> post_ids(const std::vector<ItemRow>& rows) {
  std::vector<std::string> out;
  for (const ItemRow& row : rows) out.push_back(row.cid + "/" + row.item.id);
  return out;
}

// A missing row fails the test and yields a default summary, so the caller's comparison fails as
// well.
RoomSummary row_of(const Db& db, const std::string& cid, bool hidden) {
  for (RoomSummary& row : room_summaries(db, hidden)) {
    if (row.cid == cid) return row;
  }
  ADD_FAILURE() << "no row for " << cid;
  return {};
}

// Prefixes match case-sensitively. "__mine__" must be the whole cid, and "blog:" or "sub:" must
// start it, even with nothing after. Anything else, the empty cid included, is cafe.
TEST(ViewsRoomSource, FromTheCidAlone) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"__mine__", "mine"}, {"__mine__x", "cafe"}, {"blog:abc", "blog"}, {"blog:", "blog"},
      {"blog", "cafe"},     {"BLOG:abc", "cafe"},  {"sub:b1", "sub"},    {"sub:", "sub"},
      {"sub", "cafe"},      {"", "cafe"},          {"xblog:a", "cafe"},  {"12345", "cafe"},
  };
  for (auto [cid, source] : cases) EXPECT_EQ(room_source(cid), source) << cid;
}

// A name is needed when it is empty or exactly the cid; "C" for cid "c" counts as a name.
TEST(ViewsRoomSource, RoomNeedsName) {
  EXPECT_TRUE(room_needs_name(Room{"c", "", false, {}}));
  EXPECT_TRUE(room_needs_name(Room{"c", "c", false, {}}));
  EXPECT_FALSE(room_needs_name(Room{"c", "C", false, {}}));
  EXPECT_FALSE(room_needs_name(Room{"c", "카페", false, {}}));
}

// Rows come only from rooms whose hidden flag matches. A visible room also needs a post that is
// not deleted, while hidden rooms show even when empty or all deleted.
TEST(ViewsRoomSummaries, WhichRoomsHaveARow) {
  Db db;
  db.rooms["visible"] = Room{"visible", "v", false, {post("1", 10)}};
  db.rooms["only-deleted"] =
      Room{"only-deleted", "", false, {with(post("1", 10), false, false, true)}};
  db.rooms["empty"] = Room{"empty", "", false, {}};
  db.rooms["hidden-empty"] = Room{"hidden-empty", "", true, {}};
  db.rooms["hidden-deleted"] =
      Room{"hidden-deleted",
           "",
           true,
           {with(post("1", 10), false, false, true), with(post("2", 11), false, true, true)}};

  auto visible = cids(room_summaries(db, false));
  EXPECT_EQ(visible, std::vector<std::string>{"visible"});
  auto hidden = cids(room_summaries(db, true));
  std::sort(hidden.begin(), hidden.end());
  EXPECT_EQ(hidden, (std::vector<std::string>{"hidden-deleted", "hidden-empty"}));

  // With no live post, the preview, kind, img and ts stay empty or zero and the name falls back to
  // the cid. Total still counts both deleted posts.
  EXPECT_EQ(row_of(db, "hidden-deleted", true),
            (RoomSummary{"hidden-deleted", "hidden-deleted", "", "", "", "cafe", 0, 0, 2}));
}

// Post 3 at ts 30 is deleted, so post 2 at ts 20 supplies preview, kind label, img and ts. Only
// post 1 is live and unread, and total counts all three.
TEST(ViewsRoomSummaries, RowShowsNewestPostThatIsNotDeleted) {
  Db db;
  db.rooms["blog:x"] = Room{"blog:x",
                            "",
                            false,
                            {with(post("1", 10, Kind::Keyword), false, false, false),
                             with(post("2", 20, Kind::Blog), true, false, false),
                             with(post("3", 30, Kind::Mine), false, false, true)}};
  EXPECT_EQ(row_of(db, "blog:x", false),
            (RoomSummary{"blog:x", "blog:x", "t 2", "이웃새글", "i/2", "blog", 20, 1, 3}));
}

// Posts 2 and 4 are unread, the saved one included. The deleted post and the read post are not,
// yet total is 4.
TEST(ViewsRoomSummaries, UnreadSkipsDeletedButTotalCountsThem) {
  Db db;
  db.rooms["c"] =
      Room{"c",
           "카페",
           false,
           {with(post("1", 1), false, false, true), with(post("2", 2), false, false, false),
            with(post("3", 3), true, false, false), with(post("4", 4), false, true, false)}};
  RoomSummary row = row_of(db, "c", false);
  EXPECT_EQ(row.unread, 2u);
  EXPECT_EQ(row.total, 4u);
  EXPECT_EQ(row.name, "카페");
}

// __mine__ leads, and the rest sort by ts descending with equal ts keeping input order: b, then a,
// c, d at 5, then none1 and none2 at 0.
TEST(ViewsRoomSummaries, OrderIsMineFirstThenNewestFirstAndStable) {
  auto row = [](std::string cid, std::int64_t ts) {
    RoomSummary summary;
    summary.cid = std::move(cid);
    summary.ts = ts;
    return summary;
  };
  std::vector<RoomSummary> rows = {row("a", 5),        row("none1", 0), row("b", 9), row("c", 5),
                                   row("__mine__", 1), row("none2", 0), row("d", 5)};
  sort_room_summaries(rows);
  EXPECT_EQ(cids(rows),
            (std::vector<std::string>{"__mine__", "b", "a", "c", "d", "none1", "none2"}));
}

// Keys come in one fixed order. The quotes in preview are escaped, Korean text is written as is,
// ts stays signed and total keeps all 64 bits.
TEST(ViewsRoomSummaries, WrittenAsNineKeys) {
  std::vector<RoomSummary> rows = {RoomSummary{"__mine__", "내 활동", "\"인용\"", "내 활동", "",
                                               "mine", -1, 0, 18446744073709551615u},
                                   RoomSummary{"c", "c", "", "", "", "cafe", 0, 0, 0}};
  EXPECT_EQ(
      write_room_summaries(rows),
      R"([{"cid":"__mine__","name":"내 활동","preview":"\"인용\"","kind":"내 활동","img":"",)"
      R"("src":"mine","ts":-1,"unread":0,"total":18446744073709551615},)"
      R"({"cid":"c","name":"c","preview":"","kind":"","img":"","src":"cafe","ts":0,"unread":0,"total":0}])");
  EXPECT_EQ(write_room_summaries({}), "[]");
}

// forget_changes saves to no path so dirty() reads clean again. stored reads a post by room and
// index and throws through at() when either is absent.
class ViewsStoreFixture : public testing::Test {
 protected:
  void install(Db db) { lock_store(store_).db() = std::move(db); }
  void forget_changes() { save_store(store_, std::nullopt); }
  const Item& stored(const std::string& cid, std::size_t index) {
    return lock_store(store_).usable()->rooms.at(cid).items.at(index);
  }
  Store store_;
};

// Saved takes the saved posts that are not deleted, hidden rooms included, oldest first, with the
// two at ts 30 in room order. Trash takes every deleted post, saved or not. Reading leaves the
// store clean.
TEST_F(ViewsStoreFixture, CollectionsPickTheirPostsOldestFirst) {
  Db db;
  db.rooms["c"] = Room{
      "c",
      "",
      false,
      {with(post("saved", 30), false, true, false), with(post("both", 10), true, true, true),
       with(post("deleted", 20), false, false, true), with(post("plain", 5), false, false, false),
       with(post("saved-same-ts-1", 30), false, true, false)}};
  db.rooms["sub:h"] =
      Room{"sub:h", "숨은 방", true, {with(post("hidden-saved", 1), false, true, false)}};
  install(db);

  auto saved = feed_saved(store_);
  EXPECT_EQ(post_ids(saved),
            (std::vector<std::string>{"sub:h/hidden-saved", "c/saved", "c/saved-same-ts-1"}));
  EXPECT_EQ(saved[0].room, "숨은 방");
  EXPECT_EQ(saved[0].src, "sub");
  EXPECT_EQ(saved[1].room, "c");  // no name: the cid

  auto trash = feed_trash(store_);
  EXPECT_EQ(post_ids(trash), (std::vector<std::string>{"c/both", "c/deleted"}));
  EXPECT_FALSE(store_.dirty());
}

// A guard left by an exception poisons the store. Reads then give empty or zero, and
// set_item_flags records nothing, though the Db holds a trashed post.
TEST_F(ViewsStoreFixture, CollectionsOfAnEmptyOrPoisonedStoreAreEmpty) {
  EXPECT_TRUE(feed_saved(store_).empty());
  EXPECT_TRUE(feed_trash(store_).empty());
  EXPECT_EQ(unread_count(store_), 0u);
  Db db;
  db.rooms["c"] = Room{"c", "", false, {with(post("1", 1), false, true, true)}};
  install(db);
  try {
    auto guard = lock_store(store_);
    throw std::runtime_error("fails inside");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(feed_trash(store_).empty());
  EXPECT_EQ(unread_count(store_), 0u);
  set_item_flags(store_, "c", "1", false, false);
  EXPECT_FALSE(store_.dirty());
}

// Room fields come first, then the post's, with kind written by name and the empty body and meta
// still present.
TEST_F(ViewsStoreFixture, ItemRowsWrittenFlat) {
  ItemRow row{"blog:x", "블로그", with(post("1", 7, Kind::Blog), true, true, false), "blog"};
  EXPECT_EQ(
      write_item_rows({row}),
      R"([{"cid":"blog:x","room":"블로그","src":"blog","id":"1","url":"u/1","title":"t 1",)"
      R"("kind":"Blog","body":"","img":"i/1","meta":"","ts":7,"read":true,"saved":true,"deleted":false}])");
  EXPECT_EQ(write_item_rows({}), "[]");
}

// A flag given no value is left alone. A post that is found marks the store dirty; a missing room,
// a missing post or a cid differing in case marks nothing.
TEST_F(ViewsStoreFixture, SetItemFlags) {
  Db db;
  db.rooms["c"] = Room{"c", "", false, {post("1", 1), post("dup", 2), post("dup", 3)}};
  install(db);

  set_item_flags(store_, "c", "1", true, std::nullopt);
  EXPECT_TRUE(stored("c", 0).saved);
  EXPECT_FALSE(stored("c", 0).read);
  EXPECT_TRUE(store_.dirty());

  set_item_flags(store_, "c", "1", std::nullopt, true);  // deleting marks read
  EXPECT_TRUE(stored("c", 0).deleted);
  EXPECT_TRUE(stored("c", 0).read);
  EXPECT_TRUE(stored("c", 0).saved);

  set_item_flags(store_, "c", "1", std::nullopt, false);  // restoring leaves it read
  EXPECT_FALSE(stored("c", 0).deleted);
  EXPECT_TRUE(stored("c", 0).read);

  set_item_flags(store_, "c", "dup", false, true);  // only the first with that id
  EXPECT_TRUE(stored("c", 1).deleted);
  EXPECT_FALSE(stored("c", 2).deleted);

  forget_changes();
  set_item_flags(store_, "c", "1", std::nullopt,
                 std::nullopt);  // found: a change even if nothing moved
  EXPECT_TRUE(store_.dirty());

  forget_changes();
  set_item_flags(store_, "missing", "1", true, true);
  set_item_flags(store_, "c", "missing", true, true);
  set_item_flags(store_, "C", "1", true, true);
  EXPECT_FALSE(store_.dirty());
}

// Unread counts posts that are neither read nor deleted in every room: both posts in hidden room h
// plus saved post 3 in c make 3.
TEST_F(ViewsStoreFixture, UnreadCountCoversHiddenRooms) {
  Db db;
  db.rooms["h"] = Room{"h", "", true, {post("1", 1), post("2", 2)}};
  db.rooms["c"] =
      Room{"c",
           "",
           false,
           {with(post("1", 1), true, false, false), with(post("2", 2), false, false, true),
            with(post("3", 3), false, true, false)}};
  install(db);
  EXPECT_EQ(unread_count(store_), 3u);
}

}  // namespace
}  // namespace pallimo
