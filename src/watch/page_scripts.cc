/*
 * Builds the scripts the watcher runs in its page by filling embedded templates. String contents
 * go through js_string_body, while code values (link patterns, regex literals and layout arrays
 * from the tables) go in as they are. fill_report adds the run's token and the two shared cut
 * lengths to every report script. board_selectors and board_markup look up kBoardSites by exact
 * site key, and board_script joins both into one scan.
 */
#include "watch/page_scripts.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <span>
#include <utility>
#include <vector>

#include "config/assets.h"
#include "config/endpoints.h"
#include "store/room_ids.h"
#include "util/utf8.h"
#include "watch/watch_page.h"

namespace pallimo {

namespace {

// A host as it stands inside a regular-expression literal: dots (and any
// other special character) literal.
std::string regex_literal_host(std::string_view host) {
  // Every character of the set gets a backslash, "/" included so the host can't close the /.../
  // literal: "a.b/c" becomes "a\.b\/c".
  std::string out;
  for (char c : host) {
    if (std::string_view(R"(\^$.|?*+()[]{}/)").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// One pass over the template: a replacement is never searched again, so a
// value can't smuggle in another placeholder.
using Placeholders = std::vector<std::pair<std::string_view, std::string>>;

// Names are tried only where the template has an underscore, in list order, and the first that
// matches wins; the value is appended and the name skipped, so output is never read again.
// "x__CID__y" with __CID__ = "sub:1" gives "xsub:1y".
std::string fill(std::string_view tmpl, const Placeholders& values) {
  std::string out;
  out.reserve(tmpl.size() + 256);
  size_t i = 0;
  while (i < tmpl.size()) {
    bool replaced = false;
    if (tmpl[i] == '_') {
      for (const auto& [name, value] : values) {
        if (tmpl.compare(i, name.size(), name) == 0) {
          out += value;
          i += name.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += tmpl[i++];
  }
  return out;
}

// A regex literal from the tables, or null.
std::string regex_or_null(std::string_view literal) {
  return literal.empty() ? "null" : std::string(literal);
}

// The markup rows of one site as a script array literal of objects, one per
// layout in table order: texts as quoted strings, patterns as regex literals.
std::string layouts_literal(std::span<const BoardMarkup> rows) {
  // out starts as "[", so a size above 1 means an object is already in and needs a comma; an empty
  // span gives "[]".
  std::string out = "[";
  for (const BoardMarkup& m : rows) {
    if (out.size() > 1) out += ",";
    out += "\n    {";
    const std::pair<const char*, std::string_view> texts[] = {
        {"page", m.page},        {"row", m.row},
        {"notPost", m.not_post}, {"numCell", m.number_cell},
        {"links", m.more_links}, {"notLink", m.not_link},
        {"title", m.title},      {"notTitle", m.not_title},
        {"w", m.writer},         {"c", m.comments},
        {"v", m.views},          {"r", m.likes},
        {"notV", m.not_views}};
    for (const auto& [key, value] : texts)
      out += std::string(key) + ": '" + js_string_body(value) + "', ";
    // The regex fields are code, not strings: an empty one becomes null, and name_side becomes a
    // boolean.
    out += "idRe: " + regex_or_null(m.more_id_re) + ", boardRe: " + regex_or_null(m.board_re) +
           ", nameSep: " + regex_or_null(m.name_sep) +
           ", nameAfter: " + (m.name_side == NameSide::After ? "true" : "false") +
           ", siteName: " + regex_or_null(m.site_name) + "}";
  }
  return out + "]";
}

void append_escape(std::string& out, uint32_t unit) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(unit));
  out += buf;
}

}  // namespace

// ASCII bytes go through the switch below; a byte of 0x80 or more starts a sequence that
// utf8_sequence_length checks.
std::string js_string_body(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = bytes + text.size();
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char b = bytes[i];
    if (b >= 0x80) {
      size_t len = utf8_sequence_length(bytes + i, end);
      if (len == 0) {
        append_escape(out, 0xFFFD);
        ++i;
        continue;
      }
      // U+2028 and U+2029 end a line inside a script string literal.
      if (len == 3 && b == 0xE2 && bytes[i + 1] == 0x80 && (bytes[i + 2] & 0xFE) == 0xA8)
        append_escape(out, bytes[i + 2] == 0xA8 ? 0x2028 : 0x2029);
      else
        out.append(text.substr(i, len));
      i += len;
      continue;
    }
    switch (b) {
      case '"': out += "\\\""; break;
      case '\'': out += "\\'"; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '<':
      case '>': append_escape(out, b); break;
      default:
        if (b < 0x20)
          append_escape(out, b);
        else
          out += static_cast<char>(b);
    }
    ++i;
  }
  return out;
}

namespace {

const BoardSite* board_site(std::string_view site) {
  for (const auto& row : kBoardSites)
    if (row.site == site) return &row;
  return nullptr;
}

}  // namespace

// The reference points into static tables; unknown keys get kOtherBoardSelectors, which the
// "navercafe" row also uses.
const BoardSelectors& board_selectors(std::string_view site) {
  const BoardSite* row = board_site(site);
  return row ? *row->selectors : kOtherBoardSelectors;
}

// An unknown site gets an empty span, which layouts_literal turns into "[]".
std::span<const BoardMarkup> board_markup(std::string_view site) {
  const BoardSite* row = board_site(site);
  return row ? row->layouts : std::span<const BoardMarkup>();
}

std::string cafe_link_pattern() {
  // Group 1 is the id after the escaped host, group 2 the number after the next slash.
  return "/" + regex_literal_host(endpoints::kCafeHost) + R"(\/([A-Za-z0-9_-]+)\/(\d+)/)";
}

std::string blog_link_pattern() {
  return "/" + regex_literal_host(endpoints::kBlogHost) +
         R"(\/(?:PostView\.naver\?blogId=([A-Za-z0-9_-]+)[\s\S]*?logNo=(\d+)|([A-Za-z0-9_-]+)\/(\d+))/)";
}

// A report script filled: its own values, its one-time token, and the cuts
// its helpers share with the program's (watch/watch_page.h).
std::string fill_report(std::string_view tmpl, std::string_view token, Placeholders values) {
  // values is taken by copy so these can be appended after the caller's own; the token is escaped,
  // the two counts are plain numbers.
  values.push_back({"__TOKEN__", js_string_body(token)});
  values.push_back({"__TEXT_UNITS__", std::to_string(kReportTextUnits)});
  values.push_back({"__NAME_UNITS__", std::to_string(kReportNameUnits)});
  return fill(tmpl, values);
}

std::string_view scroll_script() { return page_script("scroll.js"); }
std::string_view feed_report_template() { return page_script("feed_report.js"); }
std::string_view board_scan_template() { return page_script("board_scan.js"); }
std::string_view own_activity_template() { return page_script("own_activity.js"); }
std::string_view blog_name_template() { return page_script("blog_name.js"); }

std::string report_script(std::string_view match, std::string_view kinds, std::string_view prefix,
                          std::string_view defkind, std::string_view src, std::string_view token) {
  // match and kinds are code and go in raw; prefix, defkind and src are escaped as texts.
  return fill_report(feed_report_template(), token,
                     {{"__MATCH__", std::string(match)},
                      {"__KINDS__", std::string(kinds)},
                      {"__PREFIX__", js_string_body(prefix)},
                      {"__DEFKIND__", js_string_body(defkind)},
                      {"__SRC__", js_string_body(src)}});
}

std::string cafe_report_script(std::string_view token) {
  return report_script(cafe_link_pattern(), kCafeKinds, "", "게시판", "cafe", token);
}

std::string blog_report_script(std::string_view token) {
  // The blog feed has no row labels to try, so its kinds are the empty array literal.
  return report_script(blog_link_pattern(), "[]", kBlogRoomPrefix, "블로그", "blog", token);
}

std::string own_activity_script(std::string_view token) {
  return fill_report(own_activity_template(), token, {});
}

std::string board_script(const Sub& sub, std::string_view token) {
  const BoardSelectors& row = board_selectors(sub.site);
  // __IDRE__ is the only raw value here, a regex literal from the table; the room id is
  // sub_room(sub.id).
  return fill_report(board_scan_template(), token,
                     {{"__CID__", js_string_body(sub_room(sub.id))},
                      {"__LINKSEL__", js_string_body(row.link)},
                      {"__IDRE__", std::string(row.id_re)},
                      {"__W__", js_string_body(row.writer)},
                      {"__C__", js_string_body(row.comments)},
                      {"__V__", js_string_body(row.views)},
                      {"__R__", js_string_body(row.likes)},
                      {"__LAYOUTS__", layouts_literal(board_markup(sub.site))}});
}

std::string when_parsed_script(std::string_view scan, std::string_view source,
                               std::string_view token, std::chrono::milliseconds bound,
                               std::chrono::milliseconds settle) {
  // Filled with fill directly, so this script gets no __TEXT_UNITS__ or __NAME_UNITS__; __SCAN__
  // is a script already filled and goes in as code.
  return fill(page_script("when_parsed.js"), {{"__SRC__", js_string_body(source)},
                                              {"__TOKEN__", js_string_body(token)},
                                              {"__BOUND_MS__", std::to_string(bound.count())},
                                              {"__SETTLE_MS__", std::to_string(settle.count())},
                                              {"__SCAN__", std::string(scan)}});
}

std::string blog_name_script(std::string_view cid, std::string_view token) {
  return fill_report(blog_name_template(), token, {{"__CID__", js_string_body(cid)}});
}

}  // namespace pallimo
