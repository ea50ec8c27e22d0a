#include "util/utf8.h"

#include <simdjson.h>

namespace pallimo {

namespace {

// The length of the maximal invalid prefix at `p`, a byte that starts no
// well-formed sequence: the lead byte and the continuation bytes after it
// that could still have belonged to a sequence.
std::size_t invalid_prefix_length(const unsigned char* p, const unsigned char* end) {
  const unsigned char b = p[0];
  std::size_t need = 0;
  unsigned char lower = 0x80, upper = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    if (b == 0xE0) lower = 0xA0;
    if (b == 0xED) upper = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    if (b == 0xF0) lower = 0x90;
    if (b == 0xF4) upper = 0x8F;
  } else {
    return 1;
  }
  std::size_t seen = 0;
  while (seen < need && p + 1 + seen < end) {
    const unsigned char c = p[1 + seen];
    if (c < lower || c > upper) break;
    lower = 0x80;
    upper = 0xBF;
    ++seen;
  }
  return 1 + seen;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  // The implementation is chosen once; the free function looks it up on
  // every call, which costs more than checking a short text.
  // The first call is what makes the library pick it.
  static const simdjson::implementation* const checker = [] {
    [[maybe_unused]] const bool picked = simdjson::validate_utf8("", 0);
    return static_cast<const simdjson::implementation*>(simdjson::get_active_implementation());
  }();
  return checker->validate_utf8(bytes.data(), bytes.size());
}

// The UTF-8 decoder of the Encoding Standard: each maximal invalid prefix
// becomes one U+FFFD. Well-formed runs are copied whole: nearly every text
// is well-formed, and it is called on every value of every report.
std::string sanitize_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  const auto* run = p;
  while (p < end) {
    if (*p < 0x80) {
      ++p;
    } else if (const std::size_t length = utf8_sequence_length(p, end)) {
      p += length;
    } else {
      out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
      out += "\xEF\xBF\xBD";
      p += invalid_prefix_length(p, end);
      run = p;
    }
  }
  out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
  return out;
}

char32_t decode_utf8_at(std::string_view s, std::size_t at, std::size_t& len) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + at;
  const auto* end = reinterpret_cast<const unsigned char*>(s.data()) + s.size();
  len = 1;
  if (p[0] < 0x80) return p[0];
  const std::size_t need = utf8_sequence_length(p, end);
  if (need == 0) return 0xFFFD;
  char32_t c = p[0] & (0x3F >> (need - 1));
  for (std::size_t i = 1; i < need; ++i) c = (c << 6) | (p[i] & 0x3F);
  len = need;
  return c;
}

std::size_t utf8_char_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0, len = 0; at < text.size(); at += len, ++count)
    decode_utf8_at(text, at, len);
  return count;
}

std::string first_chars(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t n = 0, len = 0; n < count && at < text.size(); ++n, at += len)
    decode_utf8_at(text, at, len);
  return std::string(text.substr(0, at));
}

std::string_view cut_utf8_bytes(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  while (bytes > 0 && is_utf8_continuation(text[bytes])) --bytes;
  return text.substr(0, bytes);
}

std::string cut_utf16(std::string_view text, std::size_t units) {
  return std::string(text.substr(0, utf16_cut_length(text, units)));
}

std::size_t utf16_cut_length(std::string_view text, std::size_t units) {
  // No character has more UTF-16 units than UTF-8 bytes.
  if (text.size() <= units) return text.size();
  std::size_t at = 0, used = 0;
  while (at < text.size()) {
    std::size_t len = 0;
    const char32_t c = decode_utf8_at(text, at, len);
    const std::size_t cost = c > 0xFFFF ? 2 : 1;
    if (used + cost > units) break;
    used += cost;
    at += len;
  }
  return at;
}

}  // namespace pallimo
