/*
 * Tests the stored-data reader. read_db turns a JSON document into a Db, and read_sub_list,
 * read_sub and read_win_state read subscriptions and window state. Each record is accepted either
 * as an object with named fields in any order or as a positional array. The reader is strict: a
 * field named twice in a record, a missing required field, a wrong type, an integer outside int64,
 * bad UTF-8 or trailing text refuses the whole input rather than one record. The helpers turn
 * results into optionals, and the last tests check the reasons given for refusals and that
 * write_db's output reads back equal.
 */
#include "store/record_reader.h"

#include <gtest/gtest.h>
#include <simdjson.h>

#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "store/record_writer.h"
#include "support/posts.h"

namespace pallimo {
namespace {

using namespace std::string_literals;

using testing::board_sub;

// The Db a document gives, or nothing when it is refused.
std::optional<Db> db_of(std::string_view json) {
  // The reason for a refusal is dropped here; ARefusedDocumentSaysWhy reads it straight from
  // read_db.
  auto db = read_db(json);
  if (!db.ok()) return std::nullopt;
  return std::move(*db);
}

// Subscriptions as the commands' arguments carry them.
std::optional<std::vector<Sub>> subs_of(std::string_view json) {
  // The parsed root refers into the parser, so the parser must outlive every read of the root.
  simdjson::dom::parser parser;
  auto root = parse_json(parser, json);
  std::vector<Sub> subs;
  // A root that isn't a list, or a list with any entry that fails, gives nothing.
  if (!root.ok() || !read_sub_list(*root, subs)) return std::nullopt;
  return subs;
}

std::optional<Sub> sub_of(std::string_view json) {
  simdjson::dom::parser parser;
  auto root = parse_json(parser, json);
  Sub sub;
  if (!root.ok() || !read_sub(*root, sub)) return std::nullopt;
  return sub;
}

// --- Reader: items inside a whole document ------------------------------------

std::string doc_with_item(std::string_view item_json) {
  // Puts the item alone in room "r", under the same key and cid, so only the item can make the
  // document fail.
  return R"({"rooms":{"r":{"cid":"r","name":"","hidden":false,"items":[)" + std::string(item_json) +
         "]}}}";
}

std::optional<Item> read_single_item(std::string_view item_json) {
  auto db = db_of(doc_with_item(item_json));
  if (!db) return std::nullopt;
  return db->rooms.at("r").items.at(0);
}

TEST(RecordReader, ItemFormsThatRead) {
  // Item fields in order, as both forms show: id, url, title, kind, body, img, meta, ts, then the
  // read, saved and deleted flags.
  const Item full{"i", "u", "t", Kind::Board, "b", "g", "m", 7, true, true, true};
  Item bare{"i", "u", "t", Kind::Board, "", "", "", 7};
  struct Case {
    std::string_view name;
    std::string_view json;
    Item expected;
  };
  Item negative = bare;
  negative.ts = -42;
  // JSON -0 is accepted as the integer 0, unlike 1.0, which is refused below.
  Item minus_zero = bare;
  minus_zero.ts = 0;
  Item lowest = bare;
  lowest.ts = std::numeric_limits<std::int64_t>::min();
  Item highest = bare;
  highest.ts = std::numeric_limits<std::int64_t>::max();
  Item member = bare;
  member.kind = Kind::Member;
  // Arrays of 8 and 11 elements both read. Keys match case-sensitively, so "Id" is skipped as
  // unknown. Unknown values are skipped whatever their depth, even a number too big for any
  // integer. A kind may also be an object whose single key is the name, with the value null.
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

TEST(RecordReader, ItemFormsThatFailTheWholeDocument) {
  struct Case {
    std::string_view name;
    std::string json;
  };
  // Refused here: arrays of 7 or 12 elements; a field given twice; a missing ts or kind; a ts that
  // is not an integer literal inside int64, such as 1.0, 1e2 or 2^63; null for ts, body or read; 1
  // as a flag; a kind in the wrong case; a tagged kind without exactly one key set to null;
  // strings with bad UTF-8, unpaired surrogates or raw control characters.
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
  // The document is refused as a whole, so db_of gives nothing rather than a room without the
  // item.
  for (const Case& c : cases) EXPECT_FALSE(db_of(doc_with_item(c.json))) << c.name;
}

// --- Reader: documents --------------------------------------------------------

TEST(RecordReader, DocumentsThatRead) {
  // A Db reads from an object, or from an array led by the rooms object and then mute, os_toast,
  // onboarded, notif_size, channels and subs in that order. A room reads from an object or from
  // [cid, name, hidden, items]. Blanks around the document and unknown top-level keys are fine,
  // and notif_size keeps its case.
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
  for (std::string_view json : cases) EXPECT_TRUE(db_of(json)) << json;
}

TEST(RecordReader, DocumentsThatFail) {
  // Refused here: nothing, or only blanks; no rooms; anything after the document, including a
  // second document, a form feed, a no-break space or a NUL; wrong types and nulls; rooms given
  // twice; a non-string channel; a Db array of 8; a room array of 3 or 5; a room object without
  // name or with cid twice; an unclosed document or a trailing comma.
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
  for (std::string_view json : cases) EXPECT_FALSE(db_of(json)) << json;
}

TEST(RecordReader, OneBadItemFailsEveryRoom) {
  auto db = db_of(R"({"rooms":{"good":["good","",false,[["a","u","t","Board","","","",1]]],)"
                  R"("bad":["bad","",false,[["a","u","t","board","","","",1]]]}})");
  // The bad lower-case kind sits in the second room, yet the first room is lost too: no partial Db
  // comes back.
  EXPECT_FALSE(db);
}

TEST(RecordReader, RepeatedRoomKeyKeepsTheLaterRoom) {
  // A repeated room key is not refused like a repeated field: the later room replaces the earlier
  // one, leaving two rooms.
  auto db = db_of(R"({"rooms":{"r":["r","first",false,[]],"x":["x","",false,[]],)"
                  R"("r":["r","second",true,[]]}})");
  ASSERT_TRUE(db);
  EXPECT_EQ(db->rooms.size(), 2u);
  EXPECT_EQ(db->rooms.at("r").name, "second");
  EXPECT_TRUE(db->rooms.at("r").hidden);
}

TEST(RecordReader, RepeatedRoomKeyStillChecksTheEarlierRoom) {
  // The replaced room is still checked: its 3-element array refuses the document.
  EXPECT_FALSE(db_of(R"({"rooms":{"r":["r","first",false],"r":["r","second",false,[]]}})"));
}

TEST(RecordReader, RoomKeyAndCidAreKeptApart) {
  const std::string json =
      R"({"rooms":{"key":{"cid":"other","name":"","hidden":false,"items":[]}},"mute":false,)"
      R"("os_toast":false,"onboarded":false,"notif_size":"","channels":[],"subs":[]})";
  auto db = db_of(json);
  ASSERT_TRUE(db);
  EXPECT_EQ(db->rooms.at("key").cid, "other");
  // write_db writes the object form with every field in this order, so the exact text comes back
  // and key "key" stays apart from cid "other".
  EXPECT_EQ(write_db(*db), json);
}

TEST(RecordReader, DbArrayFormTakesDefaults) {
  // A 5-element array: the fields given are read, and channels and subs fall back to empty.
  auto db = db_of(R"([{},true,false,true,"large"])");
  ASSERT_TRUE(db);
  EXPECT_TRUE(db->mute);
  EXPECT_FALSE(db->os_toast);
  EXPECT_TRUE(db->onboarded);
  EXPECT_EQ(db->notif_size, "large");
  EXPECT_TRUE(db->channels.empty());
  EXPECT_TRUE(db->subs.empty());
}

TEST(RecordReader, EscapesDecode) {
  auto db = db_of(R"({"rooms":{},"notif_size":"\"\\\/\b\f\n\r\t\u0000\u00e9\ud83d\ude00"})");
  ASSERT_TRUE(db);
  EXPECT_EQ(db->notif_size, "\"\\/\b\f\n\r\t"s + '\0' + "é😀");
}

TEST(RecordReader, NestingDeeperThanTheParserAllowsFails) {
  // 5000 nested arrays under an unknown key go past the parser's depth limit and refuse the
  // document, while 500 stay within it.
  std::string deep = R"({"rooms":{},"x":)" + std::string(5000, '[') + std::string(5000, ']') + "}";
  EXPECT_FALSE(db_of(deep));
  std::string fine = R"({"rooms":{},"x":)" + std::string(500, '[') + std::string(500, ']') + "}";
  EXPECT_TRUE(db_of(fine));
}

TEST(RecordReader, LargeGarbageFails) {
  // Builds 100 MiB of random bytes, filled eight at a time from a seeded generator.
  std::string garbage(100u << 20, '\0');
  std::mt19937_64 random(1);
  for (std::size_t i = 0; i + 8 <= garbage.size(); i += 8) {
    std::uint64_t word = random();
    std::memcpy(&garbage[i], &word, 8);
  }
  garbage[0] = '{';  // past the first-byte check, into the parser
  EXPECT_FALSE(db_of(garbage));
  // A first byte other than '{' or '[' is refused before any parsing.
  garbage[0] = '\x89';
  EXPECT_FALSE(db_of(garbage));
  // Well-formed UTF-8 but no document: an endless array of numbers.
  std::string numbers = "[";
  numbers.reserve(4u << 20);
  while (numbers.size() < (4u << 20)) numbers += "1,";
  EXPECT_FALSE(db_of(numbers));
}

TEST(RecordReader, SubForms) {
  const Sub bare = board_sub("b1", "theqoo", "https://theqoo.net/hot");
  // Objects may carry unknown keys. The array form can run to ten elements, keeping negative
  // numbers and the int64 maximum.
  auto list = subs_of(R"([["b1","theqoo","https://theqoo.net/hot"],)"
                      R"({"url":"https://theqoo.net/hot","site":"theqoo","id":"b1","x":1},)"
                      R"(["b2","ppomppu","u","n","popular","k","a",-1,0,9223372036854775807]])");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0], bare);
  EXPECT_EQ((*list)[1], bare);
  EXPECT_EQ((*list)[2], (Sub{"b2", "ppomppu", "u", "n", "popular", "k", "a", -1, 0,
                             std::numeric_limits<std::int64_t>::max()}));

  // Refused here: arrays of 2 or 11; an object without url; min_likes of 1.5; a null name; id
  // given twice; a bare object where a list is wanted; two lists; a null entry.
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
  for (std::string_view json : failing) EXPECT_FALSE(subs_of(json)) << json;

  EXPECT_EQ(sub_of(R"({"id":"b1","site":"theqoo","url":"https://theqoo.net/hot"})"), bare);
  // read_sub holds a single Sub to the same rules.
  EXPECT_FALSE(sub_of(R"({"id":"b1","site":"theqoo"})"));
}

TEST(RecordReader, WinStateForms) {
  struct Case {
    std::string_view json;
    std::optional<WinState> expected;
  };
  // Window state is four doubles, x, y, w and h, so any JSON number is taken, even ones outside
  // every integer type, and 7.7e2 gives 770. The array must hold exactly four numbers and the
  // object each key once; strings, nulls and trailing text are refused.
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

TEST(RecordReader, OversizedIntegersInsideStringsAreLeftAlone) {
  // The widening of oversized integers must not touch text that only looks
  // like one, escaped quotes included.
  auto db = db_of(
      R"({"rooms":{},"notif_size":"\"123456789012345678901234567890","n":123456789012345678901234567890})");
  // The digits inside the string, after an escaped quote, keep their text; the same digits outside
  // a string, under key n, are skipped as an unknown value.
  ASSERT_TRUE(db);
  EXPECT_EQ(db->notif_size, "\"123456789012345678901234567890");
}

TEST(RecordReader, ARefusedDocumentSaysWhy) {
  // Checks run from first byte to UTF-8 to JSON syntax to record shapes, each with its own
  // message. The JSON message goes on with the parser's own words, so only its start is compared.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "it does not begin with '{' or '['"},
      {"  \"rooms\"", "it does not begin with '{' or '['"},
      {"{\"rooms\":{}}\xff", "it is not valid UTF-8"},
      {"{\"rooms\":{}", "invalid JSON: "},
      {"{\"rooms\":[]}", "a record is missing a required field or has one of the wrong type"},
  };
  for (const auto& [json, reason] : cases) {
    auto db = read_db(json);
    ASSERT_FALSE(db.ok()) << json;
    EXPECT_TRUE(db.error().message().starts_with(reason)) << json << ": " << db.error().message();
  }
  // The same reason when the parser reads the file's bytes in place.
  std::string padded = "{\"rooms\":{\"\xff\":[]}}";
  // The 64 spare bytes of capacity let the in-place reading apply; this time the bad byte sits
  // inside a room key.
  padded.reserve(padded.size() + 64);
  ASSERT_FALSE(read_db(padded).ok());
  EXPECT_EQ(read_db(padded).error().message(), "it is not valid UTF-8");
}

// --- Round trip ---------------------------------------------------------------

TEST(RecordReader, WrittenDbReadsBackEqual) {
  Db db;
  db.os_toast = true;
  db.notif_size = "simple";
  db.channels = {"blog"};
  // Built to test the writer's escaping: every control character from 0 to 31 plus quote,
  // backslash and slash in a title, a four-byte emoji, a hidden room with no items, and a Sub.
  std::string every_control;
  for (char c = 0; c < 32; ++c) every_control += c;
  db.rooms["__mine__"] =
      Room{"__mine__",
           "내 활동",
           false,
           {Item{"1", "u", every_control + "\"\\/", Kind::Mine, "", "", "", 1},
            Item{"2", "u", "😀", Kind::Etc, "b", "i", "m", 2, true, true, false}}};
  db.rooms["blog:x"] = Room{"blog:x", "", true, {}};
  db.subs = {Sub{"b", "fmkorea", "u", "", "author", "", "닉", 0, 0, 0}};
  auto back = db_of(write_db(db));
  ASSERT_TRUE(back);
  // Compares the whole Db, so any field lost or changed by writing and reading back fails the
  // test.
  EXPECT_EQ(*back, db);
}

}  // namespace
}  // namespace pallimo
