#include "util/text.h"

#include <cstdint>

namespace pallimo {

namespace {

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Decodes the code point starting at `at`; `len` gets its byte length. A
// malformed byte counts as one non-space character.
char32_t decode_at(std::string_view s, size_t at, size_t& len) {
  unsigned char b = static_cast<unsigned char>(s[at]);
  len = 1;
  if (b < 0x80) return b;
  size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
  if (need == 0 || at + need > s.size()) return 0xFFFD;
  char32_t c = b & (0x3F >> (need - 1));
  for (size_t i = 1; i < need; ++i) {
    unsigned char cb = static_cast<unsigned char>(s[at + i]);
    if ((cb & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (cb & 0x3F);
  }
  len = need;
  return c;
}

}  // namespace

std::string trim_unicode_space(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    size_t len;
    if (!is_unicode_space(decode_at(text, begin, len))) break;
    begin += len;
  }
  // Walk forward from the first kept character, remembering where the last
  // non-space character ended: UTF-8 can't be decoded backwards safely.
  size_t end = begin;
  for (size_t at = begin; at < text.size();) {
    size_t len;
    char32_t c = decode_at(text, at, len);
    at += len;
    if (!is_unicode_space(c)) end = at;
  }
  return std::string(text.substr(begin, end - begin));
}

}  // namespace pallimo
