/*
 * Text helpers: UTF-8 trimming by Unicode white space, byte-set trimming, locale-free ASCII case
 * folding and comparison, ICU root-locale lower-casing, and repeated prefix stripping.
 */
#include "util/text.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cstdint>

#include "util/utf8.h"

namespace pallimo {

namespace {

// Covers tab to carriage return, space, NEL, no-break space, Ogham space, the U+2000 to U+200A
// spaces, the line and paragraph separators, narrow no-break space, medium mathematical space and
// ideographic space.
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

std::string trim_unicode_space(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    size_t len;
    // decode_utf8_at reports in len how many bytes the character took, which moves begin to the
    // next character.
    if (!is_unicode_space(decode_utf8_at(text, begin, len))) break;
    begin += len;
  }
  // Walk forward from the first kept character, remembering where the last
  // non-space character ended: UTF-8 can't be decoded backwards safely.
  size_t end = begin;
  for (size_t at = begin; at < text.size();) {
    size_t len;
    char32_t c = decode_utf8_at(text, at, len);
    at += len;
    if (!is_unicode_space(c)) end = at;
  }
  return std::string(text.substr(begin, end - begin));
}

std::string trim_bytes(std::string_view text, std::string_view bytes) {
  const size_t begin = text.find_first_not_of(bytes);
  if (begin == std::string_view::npos) return {};
  // find_last_not_of cannot be npos here, because begin already found a kept byte.
  return std::string(text.substr(begin, text.find_last_not_of(bytes) + 1 - begin));
}

// Only 'A' to 'Z' change; bytes of multi-byte UTF-8 characters pass through unchanged.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         equals_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

std::string unicode_lower(std::string_view text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale keeps language-specific rules such as Turkish dotted and dotless i out of the
  // mapping.
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string strip_prefix_repeatedly(std::string_view text, std::string_view prefix) {
  while (!prefix.empty() && text.starts_with(prefix)) text.remove_prefix(prefix.size());
  return std::string(text);
}

}  // namespace pallimo
