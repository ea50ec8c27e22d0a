/*
 * Parses and serialises hosts and applies percent-encoding and percent-decoding the way the URL
 * Standard does. parse_host chooses the path. A bracketed host goes through parse_ipv6 and
 * serialize_ipv6. An opaque host is checked byte by byte and escaped. Any other host is
 * percent-decoded, then turned into ASCII by domain_to_ascii (lower-casing, or ICU's UTS #46 for
 * non-ASCII), then checked by checked_domain. If its last label is a number, parse_ipv4 rewrites
 * it as a dotted address. The only state kept between calls is the ICU converter, which is opened
 * on the first non-ASCII domain.
 */
#include "util/url_host.h"

#include <unicode/uidna.h>

#include <array>
#include <cstdint>
#include <vector>

namespace pallimo {

namespace {

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

int hex_value(unsigned char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes below 0x20 and above 0x7E, DEL included, are in every set. Several cases reuse an earlier
// set and add their own bytes: Path builds on Query, and Userinfo builds on Path.
bool in_set(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;
  switch (set) {
    case EncodeSet::C0Control: return false;
    case EncodeSet::Fragment: return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::Query: return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::SpecialQuery: return in_set(c, EncodeSet::Query) || c == '\'';
    case EncodeSet::Path:
      return in_set(c, EncodeSet::Query) || c == '?' || c == '^' || c == '`' || c == '{' ||
             c == '}';
    case EncodeSet::Userinfo:
      return in_set(c, EncodeSet::Path) || c == '/' || c == ':' || c == ';' || c == '=' ||
             c == '@' || (c >= '[' && c <= '^') || c == '|';
  }
  // Reached only for a value that is none of the enumerators; such a value encodes every byte.
  return true;
}

bool is_forbidden_host_byte(unsigned char c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|': return true;
    default: return false;
  }
}

// A '%' here is one that decoding left or produced. For example, "a%25b" decodes to "a%b", and
// that domain then fails.
bool is_forbidden_domain_byte(unsigned char c) {
  return is_forbidden_host_byte(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// A number part of an IPv4 address: decimal, 0x-prefixed hexadecimal or
// 0-prefixed octal. Values beyond 32 bits stay above 2^32 so that they fail
// later, however long the digits run.
std::optional<uint64_t> parse_ipv4_number(std::string_view part) {
  // An empty part fails, so "1..2" is no IPv4 address.
  if (part.empty()) return std::nullopt;
  unsigned radix = 10;
  // "0x" alone leaves nothing to read and gives 0. "0x1F" gives 31 and "010" gives 8. A lone "0"
  // is shorter than two bytes and stays decimal.
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    radix = 8;
  }
  // The clamp keeps a long run of digits above 2^32 without overflowing 64 bits, so the range
  // check in parse_ipv4 still rejects it.
  constexpr uint64_t kCap = uint64_t{1} << 40;
  uint64_t value = 0;
  for (char ch : part) {
    const int digit = hex_value(static_cast<unsigned char>(ch));
    // hex_value also accepts letters, so this test is what rejects '9' in octal and 'a' in
    // decimal.
    if (digit < 0 || static_cast<unsigned>(digit) >= radix) return std::nullopt;
    value = value * radix + static_cast<unsigned>(digit);
    if (value > kCap) value = kCap;
  }
  return value;
}

// Always yields at least one part. "a.b." gives "a", "b", "", and "" gives one empty part.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

bool ends_in_a_number(std::string_view domain) {
  auto parts = split_dots(domain);
  // A trailing dot, as in "1.2.3.4.", is ignored. A host that is only "" is not numeric.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  bool all_digits = !last.empty();
  for (char c : last) all_digits = all_digits && is_digit(static_cast<unsigned char>(c));
  // "0x" counts as a number, so "foo.0x" is sent to parse_ipv4, where "foo" then fails.
  return all_digits || parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view domain) {
  auto parts = split_dots(domain);
  // The size check keeps a lone empty part, which then fails in parse_ipv4_number.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<uint64_t> numbers;
  for (std::string_view part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  // The last number fills the bytes the others leave. With one number it must be below 2^32; with
  // four numbers, below 256.
  if (numbers.back() >= (uint64_t{1} << (8 * (5 - numbers.size())))) return std::nullopt;
  uint64_t address = numbers.back();
  for (size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!out.empty()) out += '.';
    out += std::to_string((address >> shift) & 0xFF);
  }
  return out;
}

std::optional<std::array<uint16_t, 8>> parse_ipv6(std::string_view in) {
  std::array<uint16_t, 8> address{};
  size_t piece = 0, p = 0;
  std::optional<size_t> compress;
  // Reading past the end gives -1, so the scans below need no separate bounds checks.
  auto at = [&](size_t i) -> int { return i < in.size() ? static_cast<unsigned char>(in[i]) : -1; };
  // A leading colon must begin "::". compress marks the piece index where the gap of zero pieces
  // sits.
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (at(p) != -1) {
    if (piece == 8) return std::nullopt;
    // A colon where a piece should start is the second half of "::". A second "::" fails.
    if (at(p) == ':') {
      if (compress) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0, length = 0;
    // At most four hex digits are read. A fifth is neither '.' nor ':' and fails at the check
    // below.
    while (length < 4 && at(p) != -1 && hex_value(static_cast<unsigned char>(at(p))) >= 0) {
      value = value * 16 + static_cast<unsigned>(hex_value(static_cast<unsigned char>(at(p))));
      ++p;
      ++length;
    }
    // The digits just read as hex were really the first IPv4 number. They are read again as
    // decimal, and the IPv4 part needs two free pieces.
    if (at(p) == '.') {
      // An IPv4 address in the last two pieces.
      if (length == 0) return std::nullopt;
      p -= length;
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != -1) {
        std::optional<unsigned> v4;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4)
            ++p;
          else
            return std::nullopt;
        }
        if (at(p) == -1 || !is_digit(static_cast<unsigned char>(at(p)))) return std::nullopt;
        while (at(p) != -1 && is_digit(static_cast<unsigned char>(at(p)))) {
          const unsigned number = static_cast<unsigned>(at(p) - '0');
          // A leading zero fails: "01" is refused, while "0" alone is accepted.
          if (!v4)
            v4 = number;
          else if (*v4 == 0)
            return std::nullopt;
          else
            v4 = *v4 * 10 + number;
          if (*v4 > 255) return std::nullopt;
          ++p;
        }
        address[piece] = static_cast<uint16_t>(address[piece] * 0x100 + *v4);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    // A colon at the very end, as in "1:", fails.
    if (at(p) == ':') {
      ++p;
      if (at(p) == -1) return std::nullopt;
    } else if (at(p) != -1) {
      return std::nullopt;
    }
    address[piece++] = static_cast<uint16_t>(value);
  }
  // The pieces after the gap move to the end. For "1::2", compress is 1 and piece is 2, so one
  // swap turns [1,2,0,…] into [1,0,0,0,0,0,0,2].
  if (compress) {
    size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const std::array<uint16_t, 8>& address) {
  // The first longest run of two or more zero pieces is written "::".
  size_t best_start = 8, best_len = 1;
  for (size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_len) {
      best_start = i;
      best_len = j - i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  for (size_t i = 0; i < 8; ++i) {
    if (i == best_start) {
      // Within the address a single ':' is enough, because the previous piece already wrote its
      // own colon. For example, [1,0,0,0,0,0,0,0] becomes "[1::]".
      out += i == 0 ? "::" : ":";
      i += best_len - 1;
      continue;
    }
    bool leading = true;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (address[i] >> shift) & 0xF;
      // Leading zeros are dropped, but the last digit is always written, so 0 becomes "0".
      if (leading && digit == 0 && shift != 0) continue;
      leading = false;
      out += kHex[digit];
    }
    if (i != 7) out += ':';
  }
  return out + "]";
}

// Forbidden host bytes fail. '%' passes unchanged, and other control or non-ASCII bytes are
// written as %XX.
std::optional<std::string> parse_opaque_host(std::string_view input) {
  std::string out;
  for (char c : input) {
    if (is_forbidden_host_byte(static_cast<unsigned char>(c))) return std::nullopt;
    percent_encode_byte(out, static_cast<unsigned char>(c), EncodeSet::C0Control);
  }
  return out;
}

std::optional<std::string> checked_domain(std::string domain) {
  // An empty domain, such as one from "%" escapes that decode to nothing, fails.
  if (domain.empty()) return std::nullopt;
  for (char c : domain)
    if (is_forbidden_domain_byte(static_cast<unsigned char>(c))) return std::nullopt;
  return domain;
}

}  // namespace

void percent_encode_byte(std::string& out, unsigned char byte, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Example: with the Query set, a space becomes "%20"; hex digits are upper case.
  if (!in_set(byte, set)) {
    out += static_cast<char>(byte);
    return;
  }
  out += '%';
  out += kHex[byte >> 4];
  out += kHex[byte & 15];
}

void percent_encode_run(std::string& out, std::string_view text, EncodeSet set) {
  // plain is where the pending run of unencoded bytes starts. The run is flushed before each
  // escape and once more after the loop.
  size_t plain = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (!in_set(byte, set)) continue;
    out.append(text, plain, i - plain);
    percent_encode_byte(out, byte, set);
    plain = i + 1;
  }
  out.append(text, plain, text.size() - plain);
}

void append_percent_decoded(std::string& out, std::string_view text, bool plus_is_blank) {
  // The decoded text is never longer: it is written in place and cut after.
  const size_t start = out.size();
  out.resize(start + text.size());
  char* to = out.data() + start;
  const char* from = text.data();
  const char* const end = from + text.size();
  while (from < end) {
    const char c = *from;
    // An escape needs '%' and two more bytes. "%4" at the end or "%zz" is copied literally. With
    // plus_is_blank, "a%41+" becomes "aA ".
    if (c == '%' && end - from > 2) {
      const int high = hex_value(static_cast<unsigned char>(from[1]));
      const int low = hex_value(static_cast<unsigned char>(from[2]));
      if (high >= 0 && low >= 0) {
        *to++ = static_cast<char>(high * 16 + low);
        from += 3;
        continue;
      }
    }
    *to++ = c == '+' && plus_is_blank ? ' ' : c;
    ++from;
  }
  out.resize(static_cast<size_t>(to - out.data()));
}

std::string percent_decode(std::string_view text) {
  std::string out;
  append_percent_decoded(out, text);
  return out;
}

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  // An ASCII domain is only lower-cased, whatever UTS #46 would say of its
  // "xn--" labels: sites with invalid Punycode in their names must load.
  bool ascii = true;
  for (char c : domain) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    std::string lowered(domain);
    for (char& c : lowered)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return checked_domain(std::move(lowered));
  }
  // CheckHyphens, UseSTD3ASCIIRules and VerifyDnsLength are off in the URL
  // Standard; ICU reports those findings as errors, so they are masked.
  static const UIDNA* idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    return uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                               UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
                           &status);
  }();
  constexpr uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  if (!idna) return std::nullopt;
  // This first buffer is only a guess. On overflow, ICU reports the length it needs and the call
  // is retried once. A second overflow ends in none.
  std::string out(domain.size() * 2 + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length =
        uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                               static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<size_t>(length), '\0');
      continue;
    }
    // Errors outside the mask, such as Bidi or ContextJ findings, make the domain invalid.
    if (U_FAILURE(status) || (info.errors & ~kIgnored) != 0) return std::nullopt;
    out.resize(static_cast<size_t>(length));
    return checked_domain(std::move(out));
  }
  return std::nullopt;
}

std::optional<std::string> parse_host(std::string_view input, bool opaque) {
  // A bracketed IPv6 address is accepted even for opaque hosts. A lone "[" fails.
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return serialize_ipv6(*address);
  }
  if (opaque) return parse_opaque_host(input);
  // Decoding comes first, so "%41" turns into "A" and then into "a".
  auto ascii = domain_to_ascii(percent_decode(input));
  if (!ascii) return std::nullopt;
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

}  // namespace pallimo
