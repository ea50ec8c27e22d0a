/*
 * Makes a site's suggested name into one file name, short enough for a numbered copy and a part
 * file. It also builds numbered candidates for a name already taken, and reads a
 * Content-Disposition header for its file name and for path separators.
 */
#include "util/download_name.h"

#include "util/text.h"
#include "util/url_host.h"
#include "util/utf8.h"

namespace pallimo {

namespace {

// A header's blanks: white space beyond them stays part of a name.
constexpr std::string_view kBlanks = " \t";

}  // namespace

std::string safe_download_name(std::string_view suggested) {
  std::string name = sanitize_utf8(suggested);
  for (char& c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // Control bytes, DEL and both path separators become '_', so the name cannot point into
    // another folder.
    if (byte < 0x20 || byte == 0x7F || c == '/' || c == '\\') c = '_';
  }
  // A leading dot would hide the file, and "." or ".." name no file.
  name = trim_bytes(name, ". ");
  if (name.empty()) return "download";
  if (name.size() > kLongestDownloadName) {
    const size_t dot = name.rfind('.');
    // An extension is kept only when it is at most 16 bytes with its dot. A 300-byte name ending
    // in ".pdf" keeps 229 bytes of stem plus ".pdf", 233 in all.
    const std::string ext =
        dot != std::string::npos && name.size() - dot <= 16 ? name.substr(dot) : "";
    name = std::string(cut_utf8_bytes(name, kLongestDownloadName - ext.size())) + ext;
  }
  return name;
}

std::string numbered_name(const std::string& name, int i) {
  if (i == 0) return name;
  const size_t dot = name.rfind('.');
  // A dot at the start is no extension: ".bashrc" becomes ".bashrc (1)", and "a.tar.gz" becomes
  // "a.tar (1).gz".
  const bool has_ext = dot != std::string::npos && dot > 0;
  const std::string stem = has_ext ? name.substr(0, dot) : name;
  const std::string ext = has_ext ? name.substr(dot) : "";
  return stem + " (" + std::to_string(i) + ")" + ext;
}

std::optional<std::string> attachment_file_name(std::string_view header) {
  std::optional<std::string> plain, extended;
  size_t at = header.find(';');
  while (at != std::string_view::npos) {
    ++at;
    // One parameter: name=value, the value a token or a quoted string.
    size_t eq = header.find('=', at);
    if (eq == std::string_view::npos) break;
    std::string name = trim_bytes(header.substr(at, eq - at), kBlanks);
    name = ascii_lower(name);
    size_t i = eq + 1;
    while (i < header.size() && header[i] == ' ') ++i;
    std::string value;
    if (i < header.size() && header[i] == '"') {
      for (++i; i < header.size() && header[i] != '"'; ++i) {
        if (header[i] == '\\' && i + 1 < header.size()) ++i;
        value += header[i];
      }
      // i stands on the closing quote or the end, so a ';' inside the quoted value does not end
      // the parameter.
      at = header.find(';', i);
    } else {
      at = header.find(';', i);
      value = trim_bytes(
          header.substr(i, at == std::string_view::npos ? std::string_view::npos : at - i),
          kBlanks);
    }
    if (name == "filename") plain = value;
    if (name == "filename*") {
      // charset'language'percent-encoded
      const size_t first = value.find('\''),
                   second = first == std::string::npos ? first : value.find('\'', first + 1);
      if (second != std::string::npos)
        extended = percent_decode(std::string_view(value).substr(second + 1));
    }
  }
  // filename* wins whatever the order; a repeated parameter keeps its last value.
  return extended ? extended : plain;
}

bool needs_own_fetch(std::string_view content_disposition) {
  const size_t params = content_disposition.find(';');
  if (params == std::string_view::npos) return false;
  // Only the parameters after the first ';' are searched, and "%2F" counts as a separator too.
  const std::string_view rest = content_disposition.substr(params);
  return rest.find('/') != std::string_view::npos ||
         percent_decode(rest).find('/') != std::string::npos;
}

}  // namespace pallimo
