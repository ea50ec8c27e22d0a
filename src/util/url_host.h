// Hosts and percent-encoding as the URL Standard has them: the pieces of
// the address parser that the web engine and we must agree on byte for byte.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pallimo {

// The URL Standard's percent-encode sets, each a superset of the one above it.
enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

// Appends `byte`, as %XX when it is in `set`. Bytes above 0x7E (every
// byte of a non-ASCII UTF-8 sequence) are in every set.
void percent_encode_byte(std::string& out, unsigned char byte, EncodeSet set);
// The same for every byte of text, with the runs that need no encoding
// appended whole.
void percent_encode_run(std::string& out, std::string_view text, EncodeSet set);

// Every %XX with two hex digits becomes its byte; any other "%" stays.
std::string percent_decode(std::string_view text);
// The same, appended to `out`; with `plus_is_blank`, as a form is read, a
// "+" of the text (not one escaped as %2B) becomes a blank.
void append_percent_decoded(std::string& out, std::string_view text, bool plus_is_blank = false);

// The host parser: the serialised host (a lower-case ASCII domain, a dotted
// IPv4 address, a bracketed IPv6 address, or an opaque host for schemes
// that are not special), or none when the text is no valid host. `opaque`
// is true for schemes that are not special.
std::optional<std::string> parse_host(std::string_view input, bool opaque);

// UTS #46 ToASCII with the URL Standard's flags (not strict), then the
// forbidden domain code point check.
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace pallimo
