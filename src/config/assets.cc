/*
 * Serves the embedded pages: serve_asset strips query and fragment, maps the root to /index.html,
 * finds the asset by exact path and Brotli-decompresses it to the size recorded at build time. For
 * HTML it replaces every style nonce placeholder with one fresh nonce and builds the page's
 * content-security policy from the configured policy, the global and per-page script hashes and
 * that nonce.
 */
#include "config/assets.h"

#include <brotli/decode.h>

#include <random>

#include "config/config.h"

namespace pallimo {

std::string_view page_script(std::string_view name) {
  const EmbeddedText* texts = embedded_page_scripts();
  for (size_t i = 0; i < embedded_page_script_count(); ++i)
    if (name == texts[i].name) return {texts[i].text, texts[i].size};
  // An unknown name gives an empty view, the same as an empty script.
  return {};
}

std::optional<std::string> brotli_decompress(const unsigned char* data, size_t size,
                                             size_t expected_size) {
  // The buffer is sized up front; output that doesn't fill it exactly counts as damaged data.
  std::string out(expected_size, '\0');
  size_t out_size = expected_size;
  if (BrotliDecoderDecompress(size, data, &out_size, reinterpret_cast<uint8_t*>(out.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      out_size != expected_size)
    return std::nullopt;
  return out;
}

std::string build_page_policy(std::string_view base_policy, std::string_view global_hashes,
                              std::string_view page_hashes, std::string_view nonce) {
  std::string policy(base_policy);
  if (!nonce.empty()) {
    // The nonce joins the configured style sources, at the end of that directive.
    size_t at = policy.find("style-src");
    if (at != std::string::npos) {
      // For example "default-src 'self'; style-src 'self'" with nonce abc becomes "default-src
      // 'self'; style-src 'self' 'nonce-abc'".
      size_t end = policy.find(';', at);
      if (end == std::string::npos) end = policy.size();
      policy.insert(end, " 'nonce-" + std::string(nonce) + "'");
    } else {
      policy += "; style-src 'nonce-" + std::string(nonce) + "'";
    }
  }
  // Without a nonce the style sources stay as configured; script-src is added in every case.
  policy += "; script-src 'self'";
  if (!global_hashes.empty()) policy += " " + std::string(global_hashes);
  if (!page_hashes.empty()) policy += " " + std::string(page_hashes);
  return policy;
}

namespace {

std::string fresh_nonce() {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device rd;
  std::string nonce;
  // 24 characters from the 62-letter alphabet, one random_device call each.
  for (int i = 0; i < 24; ++i) nonce += kAlphabet[rd() % (sizeof kAlphabet - 1)];
  return nonce;
}

}  // namespace

std::optional<AssetResponse> serve_asset(std::string_view path) {
  size_t cut = path.find_first_of("?#");
  if (cut != std::string_view::npos) path = path.substr(0, cut);
  if (path.empty() || path == "/") path = "/index.html";
  const EmbeddedAsset* assets = embedded_assets();
  for (size_t i = 0; i < embedded_asset_count(); ++i) {
    const EmbeddedAsset& a = assets[i];
    if (path != a.path) continue;
    auto body = brotli_decompress(a.data, a.size, a.raw_size);
    if (!body) return std::nullopt;
    AssetResponse r{a.mime, std::move(*body), {}};
    // A prefix test, so a type with parameters such as a charset still matches.
    if (r.mime.rfind("text/html", 0) == 0) {
      std::string placeholder = style_nonce_placeholder();
      std::string nonce;
      for (size_t at = r.body.find(placeholder); at != std::string::npos;
           at = r.body.find(placeholder, at)) {
        // Made on the first match only: a page without the placeholder gets no nonce in its
        // policy, and every placeholder in one page shares the same nonce.
        if (nonce.empty()) nonce = fresh_nonce();
        r.body.replace(at, placeholder.size(), nonce);
        // Searching resumes after the inserted nonce, so it is never rescanned.
        at += nonce.size();
      }
      r.csp = build_page_policy(config::kContentSecurityPolicy, global_script_hashes(),
                                a.page_script_hashes, nonce);
    }
    return r;
  }
  return std::nullopt;
}

}  // namespace pallimo
