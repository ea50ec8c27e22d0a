// Build-time tool: turns the web pages and the page scripts into C++ data.
//
//   embed_assets WEB_DIR OUT.cc          the web root: Brotli-compressed files,
//                                        style elements given the nonce
//                                        placeholder, script hashes for the
//                                        content-security policy
//   embed_assets --text DIR OUT.cc       plain text files (the page scripts),
//                                        their "// include:" lines filled in
#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kNoncePlaceholder = "__PALLIMO_STYLE_NONCE__";

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The engine hashes a script's text after the HTML parser has turned every
// CR LF into LF, so the hash is taken over that form.
std::string normalise_newlines(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
    out += s[i];
  }
  return out;
}

std::string sha256_source(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  std::string norm = normalise_newlines(text);
  EVP_Digest(norm.data(), norm.size(), digest, &len, EVP_sha256(), nullptr);
  unsigned char b64[128];
  int n = EVP_EncodeBlock(b64, digest, static_cast<int>(len));
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<size_t>(n)) + "'";
}

bool tag_at(const std::string& lower_html, size_t pos, const std::string& name) {
  if (lower_html.compare(pos, name.size() + 1, "<" + name) != 0) return false;
  size_t after = pos + name.size() + 1;
  if (after >= lower_html.size()) return false;
  char c = lower_html[after];
  return c == '>' || c == '/' || std::isspace(static_cast<unsigned char>(c));
}

// Gives each style element the nonce placeholder and collects the hashes of
// the inline scripts that have text.
std::string rewrite_html(const std::string& html, std::vector<std::string>& hashes) {
  std::string low = lower(html);
  std::string out;
  out.reserve(html.size() + 64);
  size_t i = 0;
  while (i < html.size()) {
    if (html[i] == '<' && tag_at(low, i, "style")) {
      out += html.substr(i, 6);
      out += std::string(" nonce=\"") + kNoncePlaceholder + "\"";
      i += 6;
      continue;
    }
    if (html[i] == '<' && tag_at(low, i, "script")) {
      size_t tag_end = html.find('>', i);
      if (tag_end == std::string::npos) break;
      std::string attrs = low.substr(i, tag_end - i);
      size_t close = low.find("</script", tag_end);
      if (close == std::string::npos) close = html.size();
      std::string text = html.substr(tag_end + 1, close - tag_end - 1);
      bool external = attrs.find(" src=") != std::string::npos ||
                      attrs.find("\tsrc=") != std::string::npos ||
                      attrs.find("\nsrc=") != std::string::npos;
      if (!external && !text.empty()) hashes.push_back(sha256_source(text));
      out += html.substr(i, close - i);
      i = close;
      continue;
    }
    out += html[i++];
  }
  return out;
}

std::string brotli(const std::string& in) {
  size_t out_size = BrotliEncoderMaxCompressedSize(in.size());
  if (out_size == 0) out_size = in.size() + 1024;
  std::string out(out_size, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, in.size(),
                             reinterpret_cast<const uint8_t*>(in.data()), &out_size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    std::cerr << "embed_assets: brotli failed\n";
    std::exit(1);
  }
  out.resize(out_size);
  return out;
}

std::string mime_of(const fs::path& p) {
  std::string ext = lower(p.extension().string());
  if (ext == ".html") return "text/html; charset=utf-8";
  if (ext == ".js") return "text/javascript; charset=utf-8";
  if (ext == ".css") return "text/css; charset=utf-8";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".png") return "image/png";
  if (ext == ".ico") return "image/x-icon";
  return "application/octet-stream";
}

std::string c_string(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 32 || c >= 127) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void write_bytes(std::ostream& os, const std::string& name, const std::string& data) {
  os << "const unsigned char " << name << "[] = {";
  for (size_t i = 0; i < data.size(); ++i) {
    if (i % 20 == 0) os << "\n";
    os << static_cast<unsigned>(static_cast<unsigned char>(data[i])) << ",";
  }
  os << "0};\n";
}

std::vector<fs::path> files_under(const fs::path& dir) {
  std::vector<fs::path> files;
  if (!fs::is_directory(dir)) return files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

void write_if_changed(const fs::path& out_path, const std::string& content) {
  if (fs::exists(out_path) && read_file(out_path) == content) return;
  std::ofstream out(out_path, std::ios::binary);
  out << content;
}

int embed_web(const fs::path& root, const fs::path& out_path) {
  std::ostringstream os;
  os << "// Generated by embed_assets. Do not edit.\n#include \"config/assets.h\"\n"
     << "namespace pallimo {\nnamespace {\n";
  std::vector<std::string> global_hashes;
  struct Entry {
    std::string key, mime, hashes;
    size_t raw_size;
  };
  std::vector<Entry> entries;
  auto files = files_under(root);
  for (size_t n = 0; n < files.size(); ++n) {
    const fs::path& p = files[n];
    std::string key = "/" + fs::relative(p, root).generic_string();
    std::string content = read_file(p);
    std::vector<std::string> page_hashes;
    std::string ext = lower(p.extension().string());
    if (ext == ".html") content = rewrite_html(content, page_hashes);
    if (ext == ".js") global_hashes.push_back(sha256_source(content));
    std::string joined;
    for (const auto& h : page_hashes) joined += (joined.empty() ? "" : " ") + h;
    write_bytes(os, "asset" + std::to_string(n), brotli(content));
    entries.push_back({key, mime_of(p), joined, content.size()});
  }
  os << "const EmbeddedAsset kAssets[] = {\n";
  for (size_t n = 0; n < entries.size(); ++n) {
    os << "  {" << c_string(entries[n].key) << ", " << c_string(entries[n].mime) << ", asset" << n
       << ", sizeof(asset" << n << ") - 1, " << entries[n].raw_size << ", "
       << c_string(entries[n].hashes) << "},\n";
  }
  os << "  {nullptr, nullptr, nullptr, 0, 0, nullptr}};\n}  // namespace\n";
  std::string joined;
  for (const auto& h : global_hashes) joined += (joined.empty() ? "" : " ") + h;
  os << "const EmbeddedAsset* embedded_assets() { return kAssets; }\n"
     << "size_t embedded_asset_count() { return " << entries.size() << "; }\n"
     << "const char* global_script_hashes() { return " << c_string(joined) << "; }\n"
     << "const char* style_nonce_placeholder() { return " << c_string(kNoncePlaceholder)
     << "; }\n}  // namespace pallimo\n";
  write_if_changed(out_path, os.str());
  return 0;
}

// A line "// include: NAME" (leading blanks allowed) becomes the text of
// NAME from the same folder: the scripts share helpers, yet each one the
// program evaluates is whole. Included files are not embedded by themselves.
std::string expand_includes(const std::string& text, const fs::path& dir) {
  static const std::string kMark = "// include: ";
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    size_t next = end == std::string::npos ? text.size() : end + 1;
    std::string_view line(text.data() + pos, next - pos);
    size_t lead = line.find_first_not_of(' ');
    if (lead != std::string_view::npos && line.substr(lead).starts_with(kMark)) {
      std::string name(line.substr(lead + kMark.size()));
      while (!name.empty() && (name.back() == '\n' || name.back() == '\r' || name.back() == ' '))
        name.pop_back();
      if (name.empty() || name.find('/') != std::string::npos || !fs::is_regular_file(dir / name)) {
        std::cerr << "embed_assets: no file to include: " << name << "\n";
        std::exit(1);
      }
      out += read_file(dir / name);
    } else {
      out.append(line);
    }
    pos = next;
  }
  return out;
}

int embed_text(const fs::path& root, const fs::path& out_path) {
  std::ostringstream os;
  os << "// Generated by embed_assets. Do not edit.\n#include \"config/assets.h\"\n"
     << "namespace pallimo {\nnamespace {\n";
  std::vector<fs::path> files;
  for (const auto& f : files_under(root))
    if (!f.filename().string().ends_with(".inc.js")) files.push_back(f);
  std::vector<std::string> keys;
  for (size_t n = 0; n < files.size(); ++n) {
    std::string content = expand_includes(read_file(files[n]), files[n].parent_path());
    write_bytes(os, "text" + std::to_string(n), content);
    keys.push_back(fs::relative(files[n], root).generic_string());
  }
  os << "const EmbeddedText kTexts[] = {\n";
  for (size_t n = 0; n < keys.size(); ++n)
    os << "  {" << c_string(keys[n]) << ", reinterpret_cast<const char*>(text" << n
       << "), sizeof(text" << n << ") - 1},\n";
  os << "  {nullptr, nullptr, 0}};\n}  // namespace\n"
     << "const EmbeddedText* embedded_page_scripts() { return kTexts; }\n"
     << "size_t embedded_page_script_count() { return " << keys.size() << "; }\n"
     << "}  // namespace pallimo\n";
  write_if_changed(out_path, os.str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--text") return embed_text(argv[2], argv[3]);
  if (argc == 3) return embed_web(argv[1], argv[2]);
  std::cerr << "usage: embed_assets [--text] DIR OUT.cc\n";
  return 2;
}
