/*
 * Checks the Db and WinState writer: a compact document with every member in a fixed order, the
 * same bytes whether written whole or in parts, invalid UTF-8 replaced, and doubles in shortest
 * form. Several tests read the output back with read_db or read_win_state, so they also tie the
 * writer to the reader's rules.
 */
#include "store/record_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "store/record_reader.h"
#include "util/json_writer.h"

namespace pallimo {
namespace {

// Wraps append_json_string so a case compares just the quoted literal it produces, quotes
// included.
std::string json_string(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

// A default Db still writes each of its seven members at its default, with no blanks between
// tokens.
TEST(RecordWriter, EmptyDbIsCompactWithEveryMember) {
  EXPECT_EQ(write_db(Db{}),
            R"({"rooms":{},"mute":false,"os_toast":false,"onboarded":false,"notif_size":"",)"
            R"("channels":[],"subs":[]})");
}

// The expected text fixes the member order and writes ts -5 as a signed integer. The room is
// written under its map key "key", and its cid "cid-differs" is kept as a separate member.
TEST(RecordWriter, FullDbInFieldOrder) {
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
TEST(RecordWriter, InPartsTheSameBytesAsWhole) {
  Db db;
  db.channels = {"cafe"};
  for (int r = 0; r < 5; ++r) {
    // Room names hold an escaped quote and titles a newline, so escapes must survive the split
    // into parts. Room r gets r*3 items (0 to 12), and room 2 is hidden.
    Room room{"room" + std::to_string(r), "방 \"" + std::to_string(r) + "\"", r == 2, {}};
    for (int i = 0; i < r * 3; ++i) {
      room.items.push_back(
          Item{std::to_string(i), "https://x/" + std::to_string(i), "제목\n", Kind::Blog});
    }
    db.rooms[room.cid] = room;
  }
  db.subs.push_back(Sub{"b1", "theqoo", "https://theqoo/hot"});
  const std::string whole = write_db(db);
  // With a one-byte limit every room already exceeds it, and 1 MiB exceeds the whole document.
  for (std::size_t part_size : {std::size_t{1}, std::size_t{300}, std::size_t{1} << 20}) {
    std::string buffer, joined;
    std::vector<std::string> parts;
    write_db(buffer, db, part_size, [&](std::string& part) {
      parts.push_back(part);
      joined += part;
      part.clear();
    });
    EXPECT_EQ(joined, whole) << part_size;
    // Writing in parts also records the full document's size in document_size.
    EXPECT_EQ(db.document_size.get(), whole.size());
    if (part_size == 1) {
      // A one-byte limit flushes after each room, so five rooms give five parts ending in the
      // room's "]}" plus one last part with the rest and the subs.
      EXPECT_EQ(parts.size(), db.rooms.size() + 1);
      for (std::size_t i = 0; i + 1 < parts.size(); ++i)
        EXPECT_TRUE(parts[i].ends_with("]}")) << parts[i];
    }
    if (part_size == std::size_t{1} << 20) {
      EXPECT_EQ(parts.size(), 1u);
    }
  }
}

// A Db remembers the size of the document it came from, for the next save
// to reserve; the bytes written never depend on it.
TEST(RecordWriter, SizeOfThePreviousDocumentOnlyReserves) {
  Db small;
  small.rooms["r"] = Room{"r", "방", false, {Item{"1", "u", "제목", Kind::Board, "", "", "", 1}}};
  auto db = read_db(write_db(small));
  ASSERT_TRUE(db.ok());
  // read_db stores the size of the text it read, here the size of small's document.
  EXPECT_EQ(db->document_size.get(), write_db(small).size());
  for (int i = 0; i < 2000; ++i) {
    db->rooms["r"].items.push_back(
        Item{std::to_string(i), "u", std::string(100, 'x') + "\"", Kind::Etc});
  }
  Db fresh = *db;
  fresh.document_size.set(0);
  std::string grown;
  write_db(grown, *db);
  // The reservation was sized for small's document and is far too short now, yet the bytes match
  // the unreserved write.
  EXPECT_EQ(grown, write_db(fresh));
  EXPECT_EQ(db->document_size.get(), grown.size());
  // Far larger than what is written now: the same bytes again.
  db->rooms["r"].items.resize(1);
  // resize(1) keeps the original item "1", so db equals small again while document_size still
  // holds the 2001-item size.
  EXPECT_EQ(write_db(*db), write_db(small));
  EXPECT_EQ(*db, small);  // the size is no part of the value
}

TEST(RecordWriter, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  // This is U+FFFD in UTF-8. The cases show one replacement per byte that cannot start or continue
  // a valid sequence, so the three bytes of an encoded surrogate give three.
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
    // read_db rejects invalid UTF-8, so a readable result shows the writer left none in the
    // document.
    EXPECT_TRUE(read_db(write_db(db)).ok());
  }
}

TEST(RecordWriter, DoublesAreShortestWithPointZeroForWholeNumbers) {
  struct Case {
    double value;
    std::string_view written;
  };
  // Whole values, zero and minus zero gain ".0", and 1e20 switches to exponent form.
  // 1366.6666666666667 keeps all 17 significant digits.
  const Case cases[] = {
      {520, "520.0"}, {0, "0.0"},   {-0.0, "-0.0"},  {-8, "-8.0"},
      {0.1, "0.1"},   {1.5, "1.5"}, {1e20, "1e+20"}, {1366.6666666666667, "1366.6666666666667"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(write_win_state({c.value, 0, 1, 1}),
              "{\"x\":" + std::string(c.written) + ",\"y\":0.0,\"w\":1.0,\"h\":1.0}");
  }
}

TEST(RecordWriter, DoublesReadBackBitForBit) {
  // A fixed seed keeps the 2000 cases the same on every run.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> spread(-1e6, 1e6);
  for (int i = 0; i < 2000; ++i) {
    // The values cover about ±1e6 and thirds with long binary fractions. The ldexp scaling gives
    // tiny numbers below 1e-6, and 1e300/(i+1) gives huge magnitudes.
    WinState state{spread(random), spread(random) / 3, std::ldexp(spread(random), -40),
                   1e300 / (i + 1)};
    auto back = read_win_state(write_win_state(state));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, state);
  }
}

}  // namespace
}  // namespace pallimo
