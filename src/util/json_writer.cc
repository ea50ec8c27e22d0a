#include "util/json_writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "util/utf8.h"

namespace pallimo {

namespace {

// Bytes that are copied as they are: printable ASCII except '"' and '\'.
constexpr std::array<bool, 256> make_plain_table() {
  std::array<bool, 256> table{};
  for (int c = 0x20; c < 0x80; ++c) table[c] = true;
  table['"'] = false;
  table['\\'] = false;
  return table;
}
constexpr std::array<bool, 256> kPlainByte = make_plain_table();

void append_escape(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (c) {
    case '"': out.append("\\\""); return;
    case '\\': out.append("\\\\"); return;
    case '\b': out.append("\\b"); return;
    case '\t': out.append("\\t"); return;
    case '\n': out.append("\\n"); return;
    case '\f': out.append("\\f"); return;
    case '\r': out.append("\\r"); return;
    default: {
      const char unicode[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(unicode, sizeof unicode);
    }
  }
}

#if !defined(__SSE2__)
constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// True when one of the eight bytes of `chunk` is a control below 32, '"' or
// backslash: the bytes a JSON string can't hold as they are; with
// `high_too`, also a byte of 0x80 or more.
bool chunk_is_special(std::uint64_t chunk, bool high_too) {
  auto has_zero_byte = [](std::uint64_t v) { return ((v - kOnes) & ~v & kHighs) != 0; };
  const bool below_32 = ((chunk - kOnes * 0x20) & ~chunk & kHighs) != 0;
  return below_32 || has_zero_byte(chunk ^ (kOnes * '"')) ||
         has_zero_byte(chunk ^ (kOnes * '\\')) || (high_too && (chunk & kHighs) != 0);
}
#endif

// The first byte in [p, end) that a JSON string can't hold as it is or,
// with `high_too`, that is not ASCII.
const char* find_special(const char* p, const char* end, bool high_too) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i last_control = _mm_set1_epi8(0x1F);
  const int high_mask = high_too ? 0xFFFF : 0;
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Unsigned v <= 0x1F: the maximum with 0x1F is 0x1F itself.
    const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(v, last_control), last_control);
    const __m128i hit =
        _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
    // A byte's sign bit is its high bit.
    const int mask = _mm_movemask_epi8(hit) | (_mm_movemask_epi8(v) & high_mask);
    if (mask) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
#else
  for (; end - p >= 8; p += 8) {
    std::uint64_t chunk;
    std::memcpy(&chunk, p, 8);
    if (chunk_is_special(chunk, high_too)) break;
  }
#endif
  for (; p < end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == '"' || c == '\\' || (high_too && c >= 0x80)) return p;
  }
  return end;
}

// Text with bytes that are not UTF-8: each such byte becomes U+FFFD, since
// one stray byte would make the whole store unreadable next time.
void append_escaped_repairing(std::string& out, std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  const auto* run = p;
  auto flush = [&](const unsigned char* upto) {
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(upto - run));
  };
  while (p < end) {
    const unsigned char c = *p;
    if (kPlainByte[c]) {
      ++p;
    } else if (c >= 0x80) {
      if (std::size_t length = utf8_sequence_length(p, end)) {
        p += length;
      } else {
        flush(p);
        out.append("\xEF\xBF\xBD");
        run = ++p;
      }
    } else {
      flush(p);
      append_escape(out, c);
      run = ++p;
    }
  }
  flush(p);
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  const std::size_t start = out.size();
  const char* p = text.data();
  const char* end = p + text.size();
  // One pass copies the runs between escapes. At the first byte that is not
  // ASCII the rest of the text is checked as UTF-8, once, so ASCII text
  // (addresses, ids) is never checked apart.
  bool checked = false;
  while (true) {
    const char* stop = find_special(p, end, !checked);
    out.append(p, static_cast<std::size_t>(stop - p));
    if (stop == end) break;
    const auto c = static_cast<unsigned char>(*stop);
    if (c >= 0x80) {
      if (!is_valid_utf8(std::string_view(stop, static_cast<std::size_t>(end - stop)))) {
        out.resize(start);
        append_escaped_repairing(out, text);
        break;
      }
      checked = true;
      p = stop;
      continue;
    }
    append_escape(out, c);
    p = stop + 1;
  }
  out.push_back('"');
}

void append_json_int(std::string& out, std::int64_t value) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void append_json_bool(std::string& out, bool value) { out.append(value ? "true" : "false"); }

void append_json_double(std::string& out, double value) {
  if (!std::isfinite(value)) {
    // Geometry is always finite; this only keeps the document valid JSON.
    out.append("0.0");
    return;
  }
  char buffer[40];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string_view digits(buffer, static_cast<std::size_t>(result.ptr - buffer));
  out.append(digits);
  // Exponent forms ("1e+20") are whole JSON numbers already.
  if (digits.find_first_of(".e") == std::string_view::npos) out.append(".0");
}

JsonWriter& JsonWriter::begin_object() {
  value_start();
  out_.push_back('{');
  first_.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::end_object() {
  out_.push_back('}');
  first_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::begin_array() {
  value_start();
  out_.push_back('[');
  first_.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::end_array() {
  out_.push_back(']');
  first_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  value_start();
  append_json_string(out_, name);
  out_.push_back(':');
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
  value_start();
  append_json_string(out_, text);
  return *this;
}

JsonWriter& JsonWriter::number(std::int64_t value) {
  value_start();
  append_json_int(out_, value);
  return *this;
}

JsonWriter& JsonWriter::number(std::uint64_t value) {
  value_start();
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out_.append(buffer, result.ptr);
  return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
  value_start();
  append_json_bool(out_, value);
  return *this;
}

JsonWriter& JsonWriter::raw(std::string_view json) {
  value_start();
  out_.append(json);
  return *this;
}

void JsonWriter::value_start() {
  // A member's value follows its key without a comma; any other value or
  // key after the first in its container gets one.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (first_.empty()) return;
  if (!first_.back()) out_.push_back(',');
  first_.back() = false;
}

}  // namespace pallimo
