/*
 * Tests the records module from both sides: the writer's compact JSON, the reader's accepted and
 * rejected forms, round trips and find_sub. Items, rooms, a Db, subs and window states read from
 * either an object keyed by member name or a positional array, and optional or trailing members
 * take defaults. The reader fails the whole document on any bad part, such as a repeated member, a
 * wrong type, an out-of-range integer, invalid UTF-8 or trailing text. Each failing case therefore
 * needs to break only one thing inside an otherwise valid document.
 */
#include "store/records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace pallimo {
namespace {

using namespace std::string_literals;

// Builds a Sub with only id, site and url set, the members a sub read cannot leave out, so every
// other member keeps its default.
Sub board_sub(std::string id, std::string site, std::string url) {
  Sub sub;
  sub.id = std::move(id);
  sub.site = std::move(site);
  sub.url = std::move(url);
  return sub;
}

// --- Writer -----------------------------------------------------------------

std::string json_string(std::string_view text) {
  // Starts empty so the result is just the quoted literal that append_json_string appends.
  std::string out;
  append_json_string(out, text);
  return out;
}

TEST(RecordsWriter, EmptyDbIsCompactWithEveryMember) {
  EXPECT_EQ(write_db(Db{}),
            R"({"rooms":{},"mute":false,"os_toast":false,"onboarded":false,"notif_size":"",)"
            R"("channels":[],"subs":[]})");
}

// Item and Sub are built positionally, so the expected text also shows which position maps to
// which member name.
TEST(RecordsWriter, FullDbInFieldOrder) {
  Db db;
  db.mute = true;
  db.onboarded = true;
  db.notif_size = "large";
  db.channels = {"cafe", "blog"};
  Item item{"p1", "https://m.cafe/1", "제목", Kind::Keyword, "본문", "", "댓글 3", -5, true, false,
            true};
  db.rooms["key"] = Room{"cid-differs", "방", true, {item}};
  db.subs.push_back(Sub{"b1", "dcinside", "https://gall/x", "갤", "popular", "", "", 1, 2, 3});
  EXPECT_EQ(
      write_db(db),
      R"({"rooms":{"key":{"cid":"cid-differs","name":"방","hidden":true,"items":[)"
      R"({"id":"p1","url":"https://m.cafe/1","title":"제목","kind":"Keyword","body":"본문",)"
      R"("img":"","meta":"댓글 3","ts":-5,"read":true,"saved":false,"deleted":true}]}},)"
      R"("mute":true,"os_toast":false,"onboarded":true,"notif_size":"large",)"
      R"("channels":["cafe","blog"],)"
      R"("subs":[{"id":"b1","site":"dcinside","url":"https://gall/x","name":"갤",)"
      R"("mode":"popular","keyword":"","author":"","min_comments":1,"min_likes":2,"min_views":3}]})");
}

// The save writes the document in parts; any part size gives the bytes of
// the whole, and a part ends only between rooms.
TEST(RecordsWriter, InPartsTheSameBytesAsWhole) {
  Db db;
  db.channels = {"cafe"};
  for (int r = 0; r < 5; ++r) {
    // Each room name carries a quote to escape, and room r holds r*3 items, so room 0 is empty and
    // room 4 has 12.
    Room room{"room" + std::to_string(r), "방 \"" + std::to_string(r) + "\"", r == 2, {}};
    for (int i = 0; i < r * 3; ++i) {
      room.items.push_back(
          Item{std::to_string(i), "https://x/" + std::to_string(i), "제목\n", Kind::Blog});
    }
    db.rooms[room.cid] = room;
  }
  db.subs.push_back(Sub{"b1", "theqoo", "https://theqoo/hot"});
  const std::string whole = write_db(db);
  for (std::size_t part_size : {std::size_t{1}, std::size_t{300}, std::size_t{1} << 20}) {
    std::string buffer, joined;
    std::vector<std::string> parts;
    // The callback copies each finished part and then clears it. joined must equal whole for every
    // part size, so no byte is lost or repeated at a split.
    write_db(buffer, db, part_size, [&](std::string& part) {
      parts.push_back(part);
      joined += part;
      part.clear();
    });
    EXPECT_EQ(joined, whole) << part_size;
    EXPECT_EQ(db.document_size.get(), whole.size());
    if (part_size == 1) {
      // At one byte every room overflows the limit, giving one part per room ending in "]}" and a
      // last part with the rest of the document.
      EXPECT_EQ(parts.size(), db.rooms.size() + 1);
      for (std::size_t i = 0; i + 1 < parts.size(); ++i)
        EXPECT_TRUE(parts[i].ends_with("]}")) << parts[i];
    }
    // A limit above the document's size leaves a single part.
    if (part_size == std::size_t{1} << 20) {
      EXPECT_EQ(parts.size(), 1u);
    }
  }
}

// A Db remembers the size of the document it came from, for the next save
// to reserve; the bytes written never depend on it.
TEST(RecordsWriter, SizeOfThePreviousDocumentOnlyReserves) {
  Db small;
  small.rooms["r"] = Room{"r", "방", false, {Item{"1", "u", "제목", Kind::Board, "", "", "", 1}}};
  auto db = read_db(write_db(small));
  ASSERT_TRUE(db);
  // read_db records the size of the text it came from.
  EXPECT_EQ(db->document_size.get(), write_db(small).size());
  for (int i = 0; i < 2000; ++i) {
    db->rooms["r"].items.push_back(
        Item{std::to_string(i), "u", std::string(100, 'x') + "\"", Kind::Etc});
  }
  Db fresh = *db;
  fresh.document_size.set(0);
  std::string grown;
  write_db(grown, *db);
  // The reservation from the small document is far too short for grown, and the bytes still match
  // the write that reserves nothing.
  EXPECT_EQ(grown, write_db(fresh));
  EXPECT_EQ(db->document_size.get(), grown.size());
  // Far larger than what is written now: the same bytes again.
  db->rooms["r"].items.resize(1);
  // resize(1) leaves the original item "1", so db matches small again while its document_size
  // still holds the larger size.
  EXPECT_EQ(write_db(*db), write_db(small));
  EXPECT_EQ(*db, small);  // the size is no part of the value
}

TEST(RecordsWriter, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  // Each byte that cannot begin or continue a valid UTF-8 sequence becomes one U+FFFD.
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string text;
    std::string written;
  };
  const Case cases[] = {
      {"a\xff"
       "b",
       "\"a" + fffd + "b\""},
      {"\xc0\xaf", "\"" + fffd + fffd + "\""},                        // overlong '/'
      {"\xed\xa0\x80", "\"" + fffd + fffd + fffd + "\""},             // encoded surrogate
      {"x\xe1\x84", "\"x" + fffd + fffd + "\""},                      // cut short at the end
      {"\xf4\x90\x80\x80", "\"" + fffd + fffd + fffd + fffd + "\""},  // above U+10FFFF
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json_string(c.text), c.written);
    // Whatever went in, the document reads back.
    Db db;
    db.notif_size = c.text;
    // read_db rejects invalid UTF-8, so a readable result shows none was written.
    EXPECT_TRUE(read_db(write_db(db)).has_value());
  }
}

TEST(RecordsWriter, DoublesAreShortestWithPointZeroForWholeNumbers) {
  struct Case {
    double value;
    std::string_view written;
  };
  // Whole values gain ".0", minus zero keeps its sign, 1e20 switches to exponent form, and
  // 1366.6666666666667 keeps 17 digits.
  const Case cases[] = {
      {520, "520.0"}, {0, "0.0"},   {-0.0, "-0.0"},  {-8, "-8.0"},
      {0.1, "0.1"},   {1.5, "1.5"}, {1e20, "1e+20"}, {1366.6666666666667, "1366.6666666666667"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(write_win_state({c.value, 0, 1, 1}),
              "{\"x\":" + std::string(c.written) + ",\"y\":0.0,\"w\":1.0,\"h\":1.0}");
  }
}

TEST(RecordsWriter, DoublesReadBackBitForBit) {
  // Seed 7 fixes the sequence, so a failure repeats on every run.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> spread(-1e6, 1e6);
  for (int i = 0; i < 2000; ++i) {
    // ldexp(..., -40) scales values below 1e-6, and 1e300/(i+1) spans huge magnitudes, beside
    // plain values and thirds.
    WinState state{spread(random), spread(random) / 3, std::ldexp(spread(random), -40),
                   1e300 / (i + 1)};
    auto back = read_win_state(write_win_state(state));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, state);
  }
}

TEST(RecordsWriter, KindMemberAndLabels) {
  std::string out;
  // write_kind writes the whole "kind" member, key and colon included, with nothing before it.
  write_kind(out, Kind::Mine);
  EXPECT_EQ(out, R"("kind":"Mine")");
  const std::pair<Kind, std::string_view> labels[] = {
      {Kind::Board, "게시판"}, {Kind::Keyword, "키워드"}, {Kind::Member, "멤버"},
      {Kind::Mine, "내 활동"}, {Kind::Blog, "이웃새글"},  {Kind::Etc, "새 글"},
  };
  // kind_name and kind_from_name must undo each other for every kind listed.
  for (auto [kind, label] : labels) {
    EXPECT_EQ(kind_label(kind), label);
    EXPECT_EQ(kind_from_name(kind_name(kind)), kind);
  }
  // Names match exactly: a lower-case initial, a trailing space or empty text gives nothing.
  EXPECT_FALSE(kind_from_name("board"));
  EXPECT_FALSE(kind_from_name("Board "));
  EXPECT_FALSE(kind_from_name(""));
}

// --- Reader: items inside a whole document ------------------------------------

std::string doc_with_item(std::string_view item_json) {
  // Puts the item in room "r" of a document holding only rooms, so every other Db member is left
  // to its default.
  return R"({"rooms":{"r":{"cid":"r","name":"","hidden":false,"items":[)" + std::string(item_json) +
         "]}}}";
}

// Returns nothing when the whole document fails. The rest of the document is fixed, so such a
// failure comes from the item.
std::optional<Item> read_single_item(std::string_view item_json) {
  auto db = read_db(doc_with_item(item_json));
  if (!db) return std::nullopt;
  return db->rooms.at("r").items.at(0);
}

TEST(RecordsReader, ItemFormsThatRead) {
  // full sets every member, while bare sets only id, url, title, kind and ts and leaves the rest
  // at their defaults. That equals the 8-member array with three empty strings.
  const Item full{"i", "u", "t", Kind::Board, "b", "g", "m", 7, true, true, true};
  Item bare{"i", "u", "t", Kind::Board, "", "", "", 7};
  struct Case {
    std::string_view name;
    std::string_view json;
    Item expected;
  };
  Item negative = bare;
  negative.ts = -42;
  Item minus_zero = bare;
  // "-0" reads as the integer 0, not as a double.
  minus_zero.ts = 0;
  Item lowest = bare;
  // The int64 limits read exactly, and one step past either fails in the next test.
  lowest.ts = std::numeric_limits<std::int64_t>::min();
  Item highest = bare;
  highest.ts = std::numeric_limits<std::int64_t>::max();
  Item member = bare;
  member.kind = Kind::Member;
  // Arrays of 8 and 11 both read, since the three trailing booleans are optional. Object keys may
  // come in any order, and unknown keys, "Id" included because of its case, are skipped whatever
  // they hold. kind may also be a one-key object naming the kind with null as the value.
  const Case cases[] = {
      {"object",
       R"({"id":"i","url":"u","title":"t","kind":"Board","body":"b","img":"g","meta":"m",)"
       R"("ts":7,"read":true,"saved":true,"deleted":true})",
       full},
      {"any key order",
       R"({"deleted":true,"ts":7,"kind":"Board","title":"t","saved":true,"url":"u",)"
       R"("read":true,"meta":"m","img":"g","body":"b","id":"i"})",
       full},
      {"array of 11", R"(["i","u","t","Board","b","g","m",7,true,true,true])", full},
      {"array of 8", R"(["i","u","t","Board","","","",7])", bare},
      {"defaults left out", R"({"id":"i","url":"u","title":"t","kind":"Board","ts":7})", bare},
      {"unknown key skipped",
       R"({"id":"i","extra":{"deep":[1,2.5,null,{"x":"y"}]},"url":"u",)"
       R"("title":"t","kind":"Board","ts":7,"Id":"case differs"})",
       bare},
      {"unknown key with a huge number",
       R"({"id":"i","url":"u","title":"t","kind":"Board","ts":7,)"
       R"("n":123456789012345678901234567890})",
       bare},
      {"tagged kind", R"({"id":"i","url":"u","title":"t","kind":{"Member":null},"ts":7})", member},
      {"negative ts", R"(["i","u","t","Board","","","",-42])", negative},
      {"minus zero is an integer", R"(["i","u","t","Board","","","",-0])", minus_zero},
      {"lowest int64", R"(["i","u","t","Board","","","",-9223372036854775808])", lowest},
      {"highest int64", R"(["i","u","t","Board","","","",9223372036854775807])", highest},
  };
  for (const Case& c : cases) {
    auto item = read_single_item(c.json);
    ASSERT_TRUE(item.has_value()) << c.name;
    EXPECT_EQ(*item, c.expected) << c.name;
  }
}

TEST(RecordsReader, ItemFormsThatFailTheWholeDocument) {
  struct Case {
    std::string_view name;
    std::string json;
  };
  // An array of 7 or 12 fails, as does a repeated key or a missing ts or kind. ts must be an
  // integer literal inside int64, so 1.0 and 1e2 fail. null never stands in for a value, and kind
  // must be an exact name or a one-key tagged object holding null. Strings must be valid UTF-8
  // with paired surrogates and no raw control characters.
  const Case cases[] = {
      {"array of 7", R"(["i","u","t","Board","","",""])"},
      {"array of 12", R"(["i","u","t","Board","","","",7,false,false,false,false])"},
      {"ts twice", R"({"id":"i","url":"u","title":"t","kind":"Board","ts":7,"ts":7})"},
      {"body twice",
       R"({"id":"i","url":"u","title":"t","kind":"Board","ts":7,"body":"","body":""})"},
      {"missing ts", R"({"id":"i","url":"u","title":"t","kind":"Board"})"},
      {"missing kind", R"({"id":"i","url":"u","title":"t","ts":7})"},
      {"ts 1.0", R"(["i","u","t","Board","","","",1.0])"},
      {"ts 1e2", R"(["i","u","t","Board","","","",1e2])"},
      {"ts 2^63", R"(["i","u","t","Board","","","",9223372036854775808])"},
      {"ts -2^63-1", R"(["i","u","t","Board","","","",-9223372036854775809])"},
      {"ts 2^64", R"(["i","u","t","Board","","","",18446744073709551616])"},
      {"ts huge", R"(["i","u","t","Board","","","",123456789012345678901234567890])"},
      {"ts as text", R"(["i","u","t","Board","","","","7"])"},
      {"ts null", R"(["i","u","t","Board","","","",null])"},
      {"body null", R"({"id":"i","url":"u","title":"t","kind":"Board","ts":7,"body":null})"},
      {"read null", R"({"id":"i","url":"u","title":"t","kind":"Board","ts":7,"read":null})"},
      {"read as 1", R"(["i","u","t","Board","","","",7,1])"},
      {"id as number", R"([1,"u","t","Board","","","",7])"},
      {"kind lower case", R"(["i","u","t","board","","","",7])"},
      {"kind unknown", R"(["i","u","t","Other","","","",7])"},
      {"kind as number", R"(["i","u","t",0,"","","",7])"},
      {"kind in an array", R"(["i","u","t",["Board"],"","","",7])"},
      {"tagged kind with a value", R"(["i","u","t",{"Board":1},"","","",7])"},
      {"tagged kind with two members", R"(["i","u","t",{"Board":null,"Mine":null},"","","",7])"},
      {"tagged kind empty", R"(["i","u","t",{},"","","",7])"},
      {"item as text", R"("item")"},
      {"lone high surrogate", R"(["i","u","\ud800","Board","","","",7])"},
      {"lone high surrogate then text", R"(["i","u","\ud800abc","Board","","","",7])"},
      {"lone low surrogate", R"(["i","u","\udc00","Board","","","",7])"},
      {"two high surrogates", R"(["i","u","\ud800\ud800","Board","","","",7])"},
      {"invalid UTF-8", "[\"i\",\"u\",\"\xff\",\"Board\",\"\",\"\",\"\",7]"},
      {"encoded surrogate", "[\"i\",\"u\",\"\xed\xa0\x80\",\"Board\",\"\",\"\",\"\",7]"},
      {"raw control in a string", "[\"i\",\"u\",\"a\nb\",\"Board\",\"\",\"\",\"\",7]"},
  };
  // Each case must fail read_db itself, not just drop the item.
  for (const Case& c : cases) EXPECT_FALSE(read_db(doc_with_item(c.json))) << c.name;
}

// --- Reader: documents --------------------------------------------------------

TEST(RecordsReader, DocumentsThatRead) {
  // A Db reads as an object with at least rooms, or as an array whose first member is the rooms
  // object, with JSON blanks around it. A room may be a 4-member array, hidden may be left out,
  // notif_size is taken as given, and unknown members are skipped.
  const std::string_view cases[] = {
      R"({"rooms":{}})",
      R"([{}])",
      R"([{},true,false,true,"large",["cafe"],[]])",
      " \t\r\n{\"rooms\":{}} \t\r\n",
      R"({"rooms":{"r":["r","n",false,[]]}})",
      R"({"rooms":{"r":{"cid":"r","name":"n","items":[]}}})",  // hidden left out of the object
      R"({"rooms":{},"notif_size":"Large"})",
      R"({"rooms":{},"future":{"a":[1,2,3]}})",
  };
  for (std::string_view json : cases) EXPECT_TRUE(read_db(json)) << json;
}

TEST(RecordsReader, DocumentsThatFail) {
  // rooms is required and must be an object. Anything after the value fails, whether a second
  // document, a comma, a form feed, a no-break space or a NUL. A Db array of 8 fails, as does an
  // empty one. A room array of 3 or 5 fails, as does a room object without name.
  const std::string_view cases[] = {
      "",
      "   ",
      "{}",  // rooms is required
      "[]",
      "null",
      R"({"rooms":{}} {})",
      R"({"rooms":{}}x)",
      R"({"rooms":{}},)",
      R"({"rooms":{}}null)",
      "{\"rooms\":{}}\f",  // form feed is no JSON blank
      "{\"rooms\":{}}\xc2\xa0",
      std::string_view("{\"rooms\":{}}\0", 13),
      R"({"rooms":[]})",
      R"({"rooms":null})",
      R"({"rooms":{},"mute":null})",
      R"({"rooms":{},"mute":"true"})",
      R"({"rooms":{},"rooms":{}})",
      R"({"rooms":{},"channels":["cafe",1]})",
      R"({"rooms":{},"channels":"cafe"})",
      R"({"rooms":{},"notif_size":null})",
      R"([{},false,false,false,"",[],[],0])",  // 8 elements
      R"({"rooms":{"r":["r","n",[]]}})",       // room of 3
      R"({"rooms":{"r":["r","n",false,[],1]}})",
      R"({"rooms":{"r":{"cid":"r","items":[]}}})",
      R"({"rooms":{"r":{"cid":"r","name":"n","hidden":false,"items":[],"cid":"r"}}})",
      R"({"rooms":{"r":{"cid":"r","name":"n","hidden":null,"items":[]}}})",
      R"({"rooms":{"r":"room"}})",
      R"({"rooms":{}})"
      "\n"
      R"({"rooms":{}})",
      R"({"rooms":{})",
      R"({"rooms":{},})",
  };
  for (std::string_view json : cases) EXPECT_FALSE(read_db(json)) << json;
}

TEST(RecordsReader, OneBadItemFailsEveryRoom) {
  // The good room is valid on its own, and the bad one differs only in its lower-case kind. The
  // whole read fails, and no partial Db comes back.
  auto db = read_db(R"({"rooms":{"good":["good","",false,[["a","u","t","Board","","","",1]]],)"
                    R"("bad":["bad","",false,[["a","u","t","board","","","",1]]]}})");
  EXPECT_FALSE(db);
}

TEST(RecordsReader, RepeatedRoomKeyKeepsTheLaterRoom) {
  // A repeated member inside one item or room fails, but a repeated room key is allowed: the later
  // room replaces the earlier one instead of adding a third.
  auto db = read_db(R"({"rooms":{"r":["r","first",false,[]],"x":["x","",false,[]],)"
                    R"("r":["r","second",true,[]]}})");
  ASSERT_TRUE(db);
  EXPECT_EQ(db->rooms.size(), 2u);
  EXPECT_EQ(db->rooms.at("r").name, "second");
  EXPECT_TRUE(db->rooms.at("r").hidden);
}

TEST(RecordsReader, RepeatedRoomKeyStillChecksTheEarlierRoom) {
  // The first "r" is a room of 3 members, so the read fails even though a valid room later takes
  // its key.
  EXPECT_FALSE(read_db(R"({"rooms":{"r":["r","first",false],"r":["r","second",false,[]]}})"));
}

TEST(RecordsReader, RoomKeyAndCidAreKeptApart) {
  const std::string json =
      R"({"rooms":{"key":{"cid":"other","name":"","hidden":false,"items":[]}},"mute":false,)"
      R"("os_toast":false,"onboarded":false,"notif_size":"","channels":[],"subs":[]})";
  auto db = read_db(json);
  ASSERT_TRUE(db);
  EXPECT_EQ(db->rooms.at("key").cid, "other");
  // Writing gives back the exact input bytes, so the writer names the room by its map key and
  // writes cid as an ordinary member.
  EXPECT_EQ(write_db(*db), json);
}

TEST(RecordsReader, DbArrayFormTakesDefaults) {
  // The positional order is rooms, mute, os_toast, onboarded, notif_size, channels, subs, and the
  // two left out become empty lists.
  auto db = read_db(R"([{},true,false,true,"large"])");
  ASSERT_TRUE(db);
  EXPECT_TRUE(db->mute);
  EXPECT_FALSE(db->os_toast);
  EXPECT_TRUE(db->onboarded);
  EXPECT_EQ(db->notif_size, "large");
  EXPECT_TRUE(db->channels.empty());
  EXPECT_TRUE(db->subs.empty());
}

TEST(RecordsReader, EscapesDecode) {
  auto db = read_db(R"({"rooms":{},"notif_size":"\"\\\/\b\f\n\r\t\u0000\u00e9\ud83d\ude00"})");
  ASSERT_TRUE(db);
  // The s suffix builds a std::string, so the appended '\0' is kept in the comparison.
  EXPECT_EQ(db->notif_size, "\"\\/\b\f\n\r\t"s + '\0' + "é😀");
}

TEST(RecordsReader, NestingDeeperThanTheParserAllowsFails) {
  // 5000 nested arrays fail and 500 read, so the depth limit lies between them.
  std::string deep = R"({"rooms":{},"x":)" + std::string(5000, '[') + std::string(5000, ']') + "}";
  EXPECT_FALSE(read_db(deep));
  std::string fine = R"({"rooms":{},"x":)" + std::string(500, '[') + std::string(500, ']') + "}";
  EXPECT_TRUE(read_db(fine));
}

TEST(RecordsReader, LargeGarbageFails) {
  // 100 MiB of seeded random bytes, filled eight bytes at a time.
  std::string garbage(100u << 20, '\0');
  std::mt19937_64 random(1);
  for (std::size_t i = 0; i + 8 <= garbage.size(); i += 8) {
    std::uint64_t word = random();
    std::memcpy(&garbage[i], &word, 8);
  }
  garbage[0] = '{';  // past the first-byte check, into the parser
  EXPECT_FALSE(read_db(garbage));
  // With the first byte changed away from '{', the same text must still fail.
  garbage[0] = '\x89';
  EXPECT_FALSE(read_db(garbage));
  // Well-formed UTF-8 but no document: an endless array of numbers.
  std::string numbers = "[";
  // About 4 MiB of "1," with no closing bracket is valid UTF-8 but never a complete value.
  numbers.reserve(4u << 20);
  while (numbers.size() < (4u << 20)) numbers += "1,";
  EXPECT_FALSE(read_db(numbers));
}

TEST(RecordsReader, SubForms) {
  // Arrays of 3 and 10 members read, and an object needs id, site and url in any order, with
  // unknown keys skipped. The three minimum counts accept negatives and the int64 maximum.
  const Sub bare = board_sub("b1", "theqoo", "https://theqoo.net/hot");
  auto list =
      read_sub_list_json(R"([["b1","theqoo","https://theqoo.net/hot"],)"
                         R"({"url":"https://theqoo.net/hot","site":"theqoo","id":"b1","x":1},)"
                         R"(["b2","ppomppu","u","n","popular","k","a",-1,0,9223372036854775807]])");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0], bare);
  EXPECT_EQ((*list)[1], bare);
  EXPECT_EQ((*list)[2], (Sub{"b2", "ppomppu", "u", "n", "popular", "k", "a", -1, 0,
                             std::numeric_limits<std::int64_t>::max()}));

  // The list must be one JSON array of subs. An array of 2 or 11, a missing url, a non-integer
  // count, a null name, a repeated key, a second value or a null entry each fail the whole list.
  const std::string_view failing[] = {
      R"([["b1","theqoo"]])",
      R"([["b1","theqoo","u","n","all","","",0,0,0,0]])",
      R"([{"id":"b1","site":"theqoo"}])",
      R"([{"id":"b1","site":"theqoo","url":"u","min_likes":1.5}])",
      R"([{"id":"b1","site":"theqoo","url":"u","name":null}])",
      R"([{"id":"b1","site":"theqoo","url":"u","id":"b2"}])",
      R"({"id":"b1","site":"theqoo","url":"u"})",  // a list is an array
      R"([] [])",
      R"([null])",
  };
  for (std::string_view json : failing) EXPECT_FALSE(read_sub_list_json(json)) << json;

  // read_sub_json reads a single sub object by the same rules and also needs url.
  EXPECT_EQ(read_sub_json(R"({"id":"b1","site":"theqoo","url":"https://theqoo.net/hot"})"), bare);
  EXPECT_FALSE(read_sub_json(R"({"id":"b1","site":"theqoo"})"));
}

TEST(RecordsReader, WinStateForms) {
  struct Case {
    std::string_view json;
    std::optional<WinState> expected;
  };
  // Window members are doubles, so any JSON number reads, including integers beyond both the int64
  // and uint64 limits. Either form needs exactly four members, with no repeats, strings, nulls or
  // trailing text.
  const Case cases[] = {
      {R"({"x":100,"y":-20,"w":1180.5,"h":7.7e2})", WinState{100, -20, 1180.5, 770}},
      {R"([1,2,3,4])", WinState{1, 2, 3, 4}},
      {R"({"h":4,"w":3,"y":2,"x":1,"z":"skipped"})", WinState{1, 2, 3, 4}},
      {R"([18446744073709551615,-9223372036854775809,1e300,123456789012345678901234567890])",
       WinState{18446744073709551615.0, -9223372036854775809.0, 1e300,
                123456789012345678901234567890.0}},
      {R"([1,2,3])", std::nullopt},
      {R"([1,2,3,4,5])", std::nullopt},
      {R"({"x":1,"y":2,"w":3})", std::nullopt},
      {R"({"x":1,"y":2,"w":3,"h":4,"x":1})", std::nullopt},
      {R"({"x":"1","y":2,"w":3,"h":4})", std::nullopt},
      {R"({"x":null,"y":2,"w":3,"h":4})", std::nullopt},
      {R"({"x":1,"y":2,"w":3,"h":4}])", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(read_win_state(c.json), c.expected) << c.json;
}

TEST(RecordsReader, OversizedIntegersInsideStringsAreLeftAlone) {
  // The widening of oversized integers must not touch text that only looks
  // like one, escaped quotes included.
  auto db = read_db(
      R"({"rooms":{},"notif_size":"\"123456789012345678901234567890","n":123456789012345678901234567890})");
  // The escaped quote must not be taken as the end of the string, or the digits after it would be
  // scanned as a number.
  ASSERT_TRUE(db);
  EXPECT_EQ(db->notif_size, "\"123456789012345678901234567890");
}

// --- Round trip and helpers -----------------------------------------------------

TEST(RecordsRoundTrip, WrittenDbReadsBackEqual) {
  // Covers every control byte, a quote, backslash and slash, an emoji, a hidden room with an empty
  // name, and a sub with mostly empty text, all of which must survive a write and a read.
  Db db;
  db.os_toast = true;
  db.notif_size = "simple";
  db.channels = {"blog"};
  std::string every_control;
  // c counts 0 to 31, adding each control byte once.
  for (char c = 0; c < 32; ++c) every_control += c;
  db.rooms["__mine__"] =
      Room{"__mine__",
           "내 활동",
           false,
           {Item{"1", "u", every_control + "\"\\/", Kind::Mine, "", "", "", 1},
            Item{"2", "u", "😀", Kind::Etc, "b", "i", "m", 2, true, true, false}}};
  db.rooms["blog:x"] = Room{"blog:x", "", true, {}};
  db.subs = {Sub{"b", "fmkorea", "u", "", "author", "", "닉", 0, 0, 0}};
  auto back = read_db(write_db(db));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, db);
}

TEST(RecordsHelpers, FindSubGivesTheFirstExactMatch) {
  // "B2" does not match "b2" and a prefix does not match, and of the two "b1" entries the first
  // wins.
  std::vector<Sub> subs = {board_sub("b1", "a", "first"), board_sub("B2", "a", "upper"),
                           board_sub("b1", "a", "second")};
  EXPECT_EQ(find_sub(subs, "b1")->url, "first");
  EXPECT_FALSE(find_sub(subs, "b2"));
  EXPECT_FALSE(find_sub(subs, "b"));
  EXPECT_FALSE(find_sub({}, "b1"));
}

}  // namespace
}  // namespace pallimo
