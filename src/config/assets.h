// The web pages and page scripts carried inside the executable, and the
// answer the program gives when one of its own pages is requested.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pallimo {

struct EmbeddedAsset {
  const char* path;  // "/index.html"
  const char* mime;
  const unsigned char* data;  // Brotli-compressed
  size_t size;
  size_t raw_size;
  const char* page_script_hashes;  // space-separated hash sources, may be ""
};

struct EmbeddedText {
  const char* name;  // file name below the scripts folder
  const char* text;
  size_t size;
};

// Generated at build time.
const EmbeddedAsset* embedded_assets();
size_t embedded_asset_count();
const char* global_script_hashes();
const char* style_nonce_placeholder();
const EmbeddedText* embedded_page_scripts();
size_t embedded_page_script_count();

// A page script by file name ("report.js"); empty when there is none.
std::string_view page_script(std::string_view name);

struct AssetResponse {
  std::string mime;
  std::string body;
  std::string csp;  // set for HTML pages only
};

// The content-security policy of one page: the configured policy, script
// sources of 'self' plus the script hashes, and the style nonces after the
// configured style sources.
std::string build_page_policy(std::string_view base_policy, std::string_view global_hashes,
                              std::string_view page_hashes, std::string_view nonce);

// Looks a request path up ("/index.html", query and fragment ignored) and
// answers with the decompressed file; HTML pages get a fresh style nonce and
// their policy. None for a path outside the embedded files.
std::optional<AssetResponse> serve_asset(std::string_view path);

// Brotli-decompresses; none when the data is damaged.
std::optional<std::string> brotli_decompress(const unsigned char* data, size_t size,
                                             size_t expected_size);

}  // namespace pallimo
