#include "util/utf8.h"

namespace pallimo {

// The UTF-8 decoder of the Encoding Standard: each maximal invalid prefix
// becomes one U+FFFD.
std::string sanitize_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    size_t need = 0;
    unsigned char lower = 0x80, upper = 0xBF;
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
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
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    size_t seen = 0;
    while (seen < need && i + 1 + seen < s.size()) {
      const unsigned char c = static_cast<unsigned char>(s[i + 1 + seen]);
      if (c < lower || c > upper) break;
      lower = 0x80;
      upper = 0xBF;
      ++seen;
    }
    if (seen == need) {
      out.append(s.substr(i, need + 1));
    } else {
      out += "\xEF\xBF\xBD";
    }
    i += 1 + seen;
  }
  return out;
}

}  // namespace pallimo
