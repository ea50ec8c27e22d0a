#include "util/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace pallimo {
namespace {

std::size_t sequence_length(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  return utf8_sequence_length(p, p + bytes.size());
}

// The edges of RFC 3629's table: the first and last lead byte of each
// length, the narrowed second byte after E0, ED, F0 and F4, and sequences
// cut short by the end of the text.
TEST(Utf8SequenceLength, EdgesOfTheWellFormedTable) {
  const std::pair<std::string_view, std::size_t> cases[] = {
      {"\xC2\x80", 2},         {"\xDF\xBF", 2},          {"\xC1\xBF", 0},  // overlong
      {"\xC2", 0},             {"\xC2\x41", 0},          {"\x80", 0},      // a lone continuation
      {"\xE0\xA0\x80", 3},     {"\xE0\x9F\xBF", 0},                        // overlong
      {"\xED\x9F\xBF", 3},     {"\xED\xA0\x80", 0},                        // a surrogate
      {"\xEF\xBF\xBF", 3},     {"\xE1\x80", 0},          {"\xE1\x80\x41", 0},
      {"\xF0\x90\x80\x80", 4}, {"\xF0\x8F\xBF\xBF", 0},                    // overlong
      {"\xF4\x8F\xBF\xBF", 4}, {"\xF4\x90\x80\x80", 0},                    // above U+10FFFF
      {"\xF5\x80\x80\x80", 0}, {"\xF1\x80\x80", 0},      {"\xFF", 0},
  };
  for (const auto& [bytes, length] : cases) {
    EXPECT_EQ(sequence_length(bytes), length) << ::testing::PrintToString(std::string(bytes));
  }
}

TEST(Utf8Decode, CodePointsAndOneReplacementPerBadByte) {
  struct Case {
    std::string_view text;
    std::size_t at;
    char32_t code;
    std::size_t length;
  };
  const Case cases[] = {
      {"A", 0, U'A', 1},
      {"가", 0, U'가', 3},
      {"x😀", 1, U'😀', 4},
      {"é", 0, U'é', 2},
      {"\xE1\x80", 0, 0xFFFD, 1},  // cut short: one byte at a time
      {"\xC0\xAF", 1, 0xFFFD, 1},
  };
  for (const Case& c : cases) {
    std::size_t length = 0;
    EXPECT_EQ(decode_utf8_at(c.text, c.at, length), c.code) << c.text;
    EXPECT_EQ(length, c.length) << c.text;
  }
}

TEST(Utf8Count, CharactersNotBytes) {
  EXPECT_EQ(utf8_char_count(""), 0u);
  EXPECT_EQ(utf8_char_count("abc"), 3u);
  EXPECT_EQ(utf8_char_count("한글😀"), 3u);
  EXPECT_EQ(utf8_char_count("a\xFF\xFE"), 3u);  // each bad byte counts as one
}

TEST(Utf8FirstChars, NeverSplitsACharacter) {
  const std::string title = "가나다라마😀abc";
  EXPECT_EQ(first_chars(title, 0), "");
  EXPECT_EQ(first_chars(title, 2), "가나");
  EXPECT_EQ(first_chars(title, 6), "가나다라마😀");
  EXPECT_EQ(first_chars(title, 100), title);
  EXPECT_EQ(first_chars("a\xFF" "b", 2), "a\xFF");
}

TEST(Utf8CutBytes, EndsBetweenCharacters) {
  const std::string text = "ab가😀";  // 2 + 3 + 4 bytes
  const std::pair<std::size_t, std::string_view> cases[] = {
      {0, ""}, {2, "ab"}, {3, "ab"}, {4, "ab"}, {5, "ab가"}, {8, "ab가"}, {9, "ab가😀"}, {50, "ab가😀"},
  };
  for (const auto& [bytes, kept] : cases) EXPECT_EQ(cut_utf8_bytes(text, bytes), kept) << bytes;
}

TEST(Utf8Sanitize, WellFormedTextIsUnchanged) {
  const std::string text = "ASCII, 한글, é, 😀 and \x7F";
  EXPECT_EQ(sanitize_utf8(text), text);
  EXPECT_EQ(sanitize_utf8(""), "");
  // A maximal bad prefix is one replacement; the byte that ends it starts
  // the next character.
  EXPECT_EQ(sanitize_utf8("\xF0\x9F\x98" "A"), "\xEF\xBF\xBD" "A");
  EXPECT_EQ(sanitize_utf8("\xF0\x9F\xF0\x9F\x98\x80"), "\xEF\xBF\xBD" "😀");
}

}  // namespace
}  // namespace pallimo
