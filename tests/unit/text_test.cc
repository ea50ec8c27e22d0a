/*
 * Tests trim_unicode_space, which strips Unicode white space encoded in UTF-8, and trim_bytes,
 * which strips a given set of bytes from both ends.
 */
#include "util/text.h"

#include <gtest/gtest.h>

namespace pallimo {
namespace {

// Only whole UTF-8 sequences count. A lone 0x85 byte is kept, while its two-byte form is trimmed,
// and inner spaces stay.
TEST(TrimUnicodeSpace, TrimsEveryWhiteSpaceCharacterAtBothEnds) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {" \t\n\v\f\rabc\r\n", "abc"},
      {"\u00a0\u3000\u2028가 나\u2003\u205f", "가 나"},
      {"a\u00a0b", "a\u00a0b"},
      {"\x85x", "\x85x"},  // a stray continuation byte is not white space
      {"\xc2\x85x\xc2\x85", "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(trim_unicode_space(c.in), c.want) << c.in;
}

// The second argument is a set of bytes. Trimming stops at the first byte outside the set, from
// either end.
TEST(TrimBytes, TrimsOnlyTheGivenBytesAtBothEnds) {
  struct Case {
    const char* in;
    const char* bytes;
    const char* want;
  } cases[] = {
      {"", " \t", ""},
      {" \t ", " \t", ""},
      {"\t a b \t", " \t", "a b"},
      {"\na\r", " \t", "\na\r"},
      {"\u00a0a\u00a0", " \t", "\u00a0a\u00a0"},
      {". .a. b. .", ". ", "a. b"},
      {"..a..", ".", "a"},
      {" .a. ", ".", " .a. "},
  };
  for (const Case& c : cases) EXPECT_EQ(trim_bytes(c.in, c.bytes), c.want) << c.in;
}

}  // namespace
}  // namespace pallimo
