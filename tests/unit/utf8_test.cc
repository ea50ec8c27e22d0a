#include "util/utf8.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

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
      {"\xC2\x80", 2},
      {"\xDF\xBF", 2},
      {"\xC1\xBF", 0},  // overlong
      {"\xC2", 0},
      {"\xC2\x41", 0},
      {"\x80", 0},  // a lone continuation
      {"\xE0\xA0\x80", 3},
      {"\xE0\x9F\xBF", 0},  // overlong
      {"\xED\x9F\xBF", 3},
      {"\xED\xA0\x80", 0},  // a surrogate
      {"\xEF\xBF\xBF", 3},
      {"\xE1\x80", 0},
      {"\xE1\x80\x41", 0},
      {"\xF0\x90\x80\x80", 4},
      {"\xF0\x8F\xBF\xBF", 0},  // overlong
      {"\xF4\x8F\xBF\xBF", 4},
      {"\xF4\x90\x80\x80", 0},  // above U+10FFFF
      {"\xF5\x80\x80\x80", 0},
      {"\xF1\x80\x80", 0},
      {"\xFF", 0},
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
      {"A", 0, U'A', 1},          {"가", 0, U'가', 3},        {"x😀", 1, U'😀', 4},
      {"é", 0, U'é', 2},          {"\xE1\x80", 0, 0xFFFD, 1},  // cut short: one byte at a time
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
  EXPECT_EQ(first_chars("a\xFF"
                        "b",
                        2),
            "a\xFF");
}

TEST(Utf8CutBytes, EndsBetweenCharacters) {
  const std::string text = "ab가😀";  // 2 + 3 + 4 bytes
  const std::pair<std::size_t, std::string_view> cases[] = {
      {0, ""},     {2, "ab"},   {3, "ab"},    {4, "ab"},
      {5, "ab가"}, {8, "ab가"}, {9, "ab가😀"}, {50, "ab가😀"},
  };
  for (const auto& [bytes, kept] : cases) EXPECT_EQ(cut_utf8_bytes(text, bytes), kept) << bytes;
}

// A character beyond the BMP takes two units and is kept whole or not at all.
TEST(CutUtf16, KeepsWholeCharacters) {
  struct Case {
    std::string text;
    size_t units;
    std::string want;
  } cases[] = {
      {"abc", 2, "ab"},
      {"가나다", 2, "가나"},
      {"a😀b", 2, "a"},  // the pair would be split
      {"a😀b", 3, "a😀"},
      {"😀", 1, ""},
      {"😀", 2, "😀"},
      {"", 5, ""},
      {"abc", 0, ""},
      {"abc", 3, "abc"},
      {"가", 3, "가"},
      {"😀", 4, "😀"},
      {"\xFF\xFE", 2, "\xFF\xFE"},  // a stray byte counts as one unit
      {"a\xFF", 1, "a"},
      {"\xFF\xFE\xFD", 2, "\xFF\xFE"},
      {"가", 1, "가"},  // fewer units than bytes
  };
  for (const Case& c : cases)
    EXPECT_EQ(cut_utf16(c.text, c.units), c.want) << c.text << " " << c.units;
}

// The Encoding Standard's UTF-8 decoder as the standard writes it, a byte
// at a time, as the oracle for sanitize_utf8.
std::u32string standard_decode(std::string_view bytes) {
  std::u32string out;
  char32_t code = 0;
  int needed = 0, seen = 0;
  unsigned char lower = 0x80, upper = 0xBF;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (needed == 0) {
      ++i;
      if (byte <= 0x7F) {
        out += byte;
      } else if (byte >= 0xC2 && byte <= 0xDF) {
        needed = 1;
        code = byte & 0x1F;
      } else if (byte >= 0xE0 && byte <= 0xEF) {
        if (byte == 0xE0) lower = 0xA0;
        if (byte == 0xED) upper = 0x9F;
        needed = 2;
        code = byte & 0xF;
      } else if (byte >= 0xF0 && byte <= 0xF4) {
        if (byte == 0xF0) lower = 0x90;
        if (byte == 0xF4) upper = 0x8F;
        needed = 3;
        code = byte & 0x7;
      } else {
        out += U'\uFFFD';
      }
      continue;
    }
    if (byte < lower || byte > upper) {  // the byte is read again
      code = 0;
      needed = seen = 0;
      lower = 0x80;
      upper = 0xBF;
      out += U'\uFFFD';
      continue;
    }
    ++i;
    lower = 0x80;
    upper = 0xBF;
    code = (code << 6) | (byte & 0x3F);
    if (++seen == needed) {
      out += code;
      code = 0;
      needed = seen = 0;
    }
  }
  if (needed != 0) out += U'\uFFFD';
  return out;
}

std::u32string code_points(std::string_view text) {
  std::u32string out;
  for (std::size_t at = 0, length = 0; at < text.size(); at += length)
    out += decode_utf8_at(text, at, length);
  return out;
}

// Every string of up to three bytes from the bytes where the rules change,
// and longer random ones: the same characters as the standard's decoder,
// written as well-formed UTF-8.
TEST(Utf8Sanitize, AgreesWithTheStandardsDecoder) {
  const unsigned char edges[] = {0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1,
                                 0xC2, 0xDF, 0xE0, 0xE1, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  auto check = [](const std::string& bytes) {
    const std::string clean = sanitize_utf8(bytes);
    for (std::size_t at = 0; at < clean.size();) {
      const auto lead = static_cast<unsigned char>(clean[at]);
      const std::size_t length = lead < 0x80 ? 1 : sequence_length(clean.substr(at));
      ASSERT_NE(length, 0u) << ::testing::PrintToString(bytes);
      at += length;
    }
    ASSERT_EQ(code_points(clean), standard_decode(bytes)) << ::testing::PrintToString(bytes);
  };
  std::vector<std::string> texts = {""};
  for (int length = 1; length <= 3; ++length) {
    std::vector<std::string> longer;
    for (const std::string& text : texts) {
      if (static_cast<int>(text.size()) != length - 1) continue;
      for (unsigned char b : edges) longer.push_back(text + static_cast<char>(b));
    }
    for (const std::string& text : longer) {
      check(text);
      check("a" + text + "z");
    }
    texts.insert(texts.end(), longer.begin(), longer.end());
  }
  std::mt19937 random(5);
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    const int length = static_cast<int>(random() % 40);
    for (int j = 0; j < length; ++j) {
      text += random() % 3 == 0 ? "가😀"[random() % 7]
                                : static_cast<char>(edges[random() % std::size(edges)]);
    }
    check(text);
  }
}

TEST(Utf8Sanitize, WellFormedTextIsUnchanged) {
  const std::string text = "ASCII, 한글, é, 😀 and \x7F";
  EXPECT_EQ(sanitize_utf8(text), text);
  EXPECT_EQ(sanitize_utf8(""), "");
  // A maximal bad prefix is one replacement; the byte that ends it starts
  // the next character.
  EXPECT_EQ(sanitize_utf8("\xF0\x9F\x98"
                          "A"),
            "\xEF\xBF\xBD"
            "A");
  EXPECT_EQ(sanitize_utf8("\xF0\x9F\xF0\x9F\x98\x80"),
            "\xEF\xBF\xBD"
            "😀");
}

TEST(Utf8Sanitize, MalformedSequencesBecomeReplacementCharacters) {
  const auto bad = [](int n) {
    std::string replacements;
    for (int i = 0; i < n; ++i) replacements += "\xEF\xBF\xBD";
    return replacements;
  };
  const struct {
    std::string in, want;
  } cases[] = {
      {"", ""},
      {"abc", "abc"},
      {"\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80!"},
      // Cut short, by the end or by a byte that can't go on: one for all.
      {"\xC3", bad(1)},
      {"\xE2\x82", bad(1)},
      {"\xE2\x82x", bad(1) + "x"},
      {"\xF0\x9F\x98", bad(1)},
      {"\x80x", bad(1) + "x"},  // a continuation byte with no lead
      // Overlong forms: one for every byte.
      {"\xC0\xAF", bad(2)},
      {"\xC1\xBF", bad(2)},
      {"\xE0\x80\xAF", bad(3)},
      {"\xF0\x80\x80\xAF", bad(4)},
      // Surrogates, encoded: alone, and a pair written as two of them.
      {"\xED\xA0\x80", bad(3)},
      {"\xED\xBF\xBF", bad(3)},
      {"\xED\xA0\xBD\xED\xB8\x80", bad(6)},
      // Beyond U+10FFFF.
      {"\xF4\x90\x80\x80", bad(4)},
      {"\xF5", bad(1)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sanitize_utf8(c.in), c.want) << ::testing::PrintToString(c.in);
}

}  // namespace
}  // namespace pallimo
