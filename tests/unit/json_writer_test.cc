#include "util/json_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace pallimo {
namespace {

using namespace std::string_literals;

std::string json_string(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

// --- Strings ------------------------------------------------------------------

TEST(JsonString, Escapes) {
  struct Case {
    std::string text;
    std::string written;
  };
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"a/b", R"("a/b")"},  // the slash stays
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {"\x01\x1f\x0b", R"("\u0001\u001f\u000b")"},
      {"nul:"s + '\0' + "!", R"("nul:\u0000!")"},
      {"\x7f", "\"\x7f\""},  // DEL is not a control below 32
      {"한글 😀 é", "\"한글 😀 é\""},
      {"", R"("")"},
  };
  for (const Case& c : cases) EXPECT_EQ(json_string(c.text), c.written) << c.written;
}

// The scan for bytes to escape goes by blocks: an escape on either side of
// a block's edge, or in the short tail after the last block, is still found.
TEST(JsonString, EscapesAreFoundAtEveryPlace) {
  const std::pair<char, std::string> escapes[] = {
      {'"', "\\\""}, {'\\', "\\\\"}, {'\n', "\\n"}, {'\x1f', "\\u001f"}, {'\0', "\\u0000"}};
  for (const std::string filler : {"a", "가"}) {
    for (std::size_t length = 1; length <= 40; ++length) {
      for (std::size_t at = 0; at < length; ++at) {
        for (const auto& [byte, escaped] : escapes) {
          std::string text, written = "\"";
          for (std::size_t i = 0; i < length; ++i) {
            text += i == at ? std::string(1, byte) : filler;
            written += i == at ? escaped : filler;
          }
          written += '"';
          ASSERT_EQ(json_string(text), written) << "length " << length << ", at " << at;
        }
      }
    }
  }
}

// The writer checks UTF-8 only from the first byte that is not ASCII on,
// and starts again from the beginning to repair a text that fails. A bad
// byte after escapes, after good non-ASCII text, on either side of a
// block's edge or in the tail: the escapes stay and only the bad byte goes.
TEST(JsonString, BadByteAnywhereAfterEscapesIsRepairedAlone) {
  const std::string fffd = "\xEF\xBF\xBD";
  for (const std::string lead : {"a\"", "가\n", "\\가"}) {
    const std::string lead_written = lead == "a\"" ? "a\\\"" : lead == "가\n" ? "가\\n" : "\\\\가";
    for (std::size_t at = 0; at <= 40; ++at) {
      const std::string text = lead + std::string(at, 'x') + "\xFF" + "z\"";
      const std::string written = "\"" + lead_written + std::string(at, 'x') + fffd + "z\\\"\"";
      ASSERT_EQ(json_string(text), written) << lead << " then " << at;
    }
  }
}

TEST(JsonString, AppendsAfterWhatIsThere) {
  std::string out = "[1,";
  append_json_string(out, "\xFF");
  EXPECT_EQ(out, "[1,\"\xEF\xBF\xBD\"");
}

TEST(JsonInt, WholeSignedRange) {
  const std::pair<std::int64_t, std::string_view> cases[] = {
      {0, "0"},
      {-1, "-1"},
      {1'700'000'000, "1700000000"},
      {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
  };
  for (const auto& [value, written] : cases) {
    std::string out = "x";
    append_json_int(out, value);
    EXPECT_EQ(out, "x" + std::string(written));
  }
}

// --- JsonWriter ---------------------------------------------------------------

TEST(JsonWriter, CommasOnlyBetweenMembersAndElementsAtEveryDepth) {
  JsonWriter w;
  w.begin_object()
      .key("tabs")
      .begin_array()
      .begin_object()
      .key("id")
      .number(1)
      .key("title")
      .string("첫 \"탭\"")
      .end_object()
      .begin_object()
      .end_object()
      .begin_array()
      .end_array()
      .end_array()
      .key("active")
      .number(std::uint32_t{4'000'000'000})
      .key("pc")
      .boolean(false)
      .key("raw")
      .raw(R"({"a":[1]})")
      .key("min")
      .number(std::numeric_limits<std::int64_t>::min())
      .end_object();
  EXPECT_EQ(w.text(),
            R"({"tabs":[{"id":1,"title":"첫 \"탭\""},{},[]],"active":4000000000,"pc":false,)"
            R"("raw":{"a":[1]},"min":-9223372036854775808})");
}

TEST(JsonWriter, TopLevelValuesAndEscapedKeys) {
  EXPECT_EQ(JsonWriter().string("a\nb").take(), R"("a\nb")");
  EXPECT_EQ(JsonWriter().number(std::uint64_t{18446744073709551615u}).take(),
            "18446744073709551615");
  EXPECT_EQ(JsonWriter().begin_array().number(-1).number(2).end_array().take(), "[-1,2]");
  EXPECT_EQ(JsonWriter().begin_object().key("a\"b").boolean(true).end_object().take(),
            R"({"a\"b":true})");
}

}  // namespace
}  // namespace pallimo
