// UTF-8: well-formedness (shared by the store writer, the script filler,
// the address parser and the form decoder), decoding, counting and cutting
// between characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pallimo {

// Length of the well-formed UTF-8 sequence at `p` (lead byte >= 0x80), or 0
// when it is not one (overlong forms, surrogates and code points above
// U+10FFFF included), following the table of RFC 3629.
inline std::size_t utf8_sequence_length(const unsigned char* p, const unsigned char* end) {
  auto is_continuation = [](unsigned char c) { return (c & 0xC0) == 0x80; };
  const unsigned char c = p[0];
  const std::size_t left = static_cast<std::size_t>(end - p);
  if (c >= 0xC2 && c <= 0xDF) {
    return left >= 2 && is_continuation(p[1]) ? 2 : 0;
  }
  if (c >= 0xE0 && c <= 0xEF) {
    if (left < 3 || !is_continuation(p[2])) return 0;
    const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
    const unsigned char hi = c == 0xED ? 0x9F : 0xBF;
    return p[1] >= lo && p[1] <= hi ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (left < 4 || !is_continuation(p[2]) || !is_continuation(p[3])) return 0;
    const unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
    const unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;
    return p[1] >= lo && p[1] <= hi ? 4 : 0;
  }
  return 0;
}

// Whether the bytes are well-formed UTF-8 throughout.
bool is_valid_utf8(std::string_view bytes);

// Replaces every malformed UTF-8 sequence by U+FFFD, each maximal invalid
// prefix by one, as the Encoding Standard's UTF-8 decoder does.
std::string sanitize_utf8(std::string_view bytes);

inline bool is_utf8_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The code point that starts at `at`, its byte length in `len`; a
// malformed byte reads as U+FFFD of length 1.
char32_t decode_utf8_at(std::string_view text, std::size_t at, std::size_t& len);

// The number of characters (Unicode scalar values; a malformed byte counts
// as one).
std::size_t utf8_char_count(std::string_view text);
// The first `count` characters.
std::string first_chars(std::string_view text, std::size_t count);
// The longest start of at most `bytes` bytes that ends between characters.
std::string_view cut_utf8_bytes(std::string_view text, std::size_t bytes);
// The first `units` UTF-16 code units (a character beyond the BMP takes
// two), never splitting a character.
std::string cut_utf16(std::string_view text, std::size_t units);
// The byte length of that start, for cutting a text where it stands.
std::size_t utf16_cut_length(std::string_view text, std::size_t units);

}  // namespace pallimo
