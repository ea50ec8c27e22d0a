#include "commands/shortcut.h"

#include <array>
#include <string>
#include <system_error>

#include "app/app.h"
#include "commands/desktop_services.h"
#include "shell_logic/catalogue.h"
#include "shell_logic/tabs.h"
#include "util/atomic_file.h"
#include "util/paths.h"
#include "util/text.h"
#include "util/utf8.h"

namespace pallimo {

namespace {

// Where a page title stops naming its page, in this order.
constexpr std::array<std::string_view, 9> kTitleSeparators = {" : ", " | ", " - ", " – ", " — ",
                                                              " (",  "(",   " ::", ":"};

constexpr size_t kLongestName = 60;
constexpr const char* kFallbackName = "팔리모 바로가기";
constexpr const char* kShortcutComment = "팔리모로 열기";
// The line by which a launcher is known as one this program wrote: only
// such a file is replaced by a launcher of the same name.
constexpr std::string_view kOwnMark = "X-Pallimo-Launcher=true";
// "NAME.desktop", then "NAME (2).desktop" up to this number.
constexpr int kMostNumbers = 99;

// Device names that older systems still refuse as file names.
bool is_reserved_name(std::string_view name) {
  for (std::string_view reserved : {"CON", "PRN", "AUX", "NUL"})
    if (equals_ignoring_ascii_case(name, reserved)) return true;
  if (name.size() != 4 || name[3] < '1' || name[3] > '9') return false;
  return equals_ignoring_ascii_case(name.substr(0, 3), "COM") ||
         equals_ignoring_ascii_case(name.substr(0, 3), "LPT");
}

std::string title_name(const std::string& title) {
  const std::string t = trim_unicode_space(title);
  size_t cut = t.size();
  for (std::string_view separator : kTitleSeparators) cut = std::min(cut, t.find(separator));
  std::string head = trim_unicode_space(std::string_view(t).substr(0, cut));
  return utf8_char_count(head) < 2 ? t : head;
}

bool is_usable_folder(const std::filesystem::path& path) {
  std::error_code failed;
  // A symbolic link to a folder doesn't count.
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(path, failed))) return false;
  const std::string text = path.string();
  return sanitize_utf8(text) == text;
}

std::string launcher_entry(const std::string& name, const std::string& exec) {
  return "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + desktop_string_value(name) +
         "\nComment=" + kShortcutComment + "\nExec=" + exec + "\n" + desktop_icon_line() +
         "Terminal=false\n" + std::string(kOwnMark) + "\n";
}

// A regular file (a link is not one) whose entry carries our mark.
bool is_own_launcher(const std::filesystem::path& path) {
  std::error_code failed;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, failed)))
    return false;
  const auto text = read_whole_file(path);
  if (!text) return false;
  size_t start = 0;
  while (start < text->size()) {
    size_t end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    if (std::string_view(*text).substr(start, end - start) == kOwnMark) return true;
    start = end + 1;
  }
  return false;
}

// Writes the launcher at the first of its names that is free or holds a
// launcher of ours, never over a file of the user's nor through a link.
Result<std::filesystem::path> write_launcher(const std::filesystem::path& folder,
                                             const std::string& name, const std::string& entry) {
  for (int number = 1; number <= kMostNumbers; ++number) {
    const std::string numbered = number == 1 ? name : name + " (" + std::to_string(number) + ")";
    const std::filesystem::path file = folder / (numbered + ".desktop");
    // Desktops start only launchers that are executable.
    auto made = write_new_file(file, entry, 0755);
    if (!made.ok()) return made.error();
    if (*made) return file;
    if (!is_own_launcher(file)) continue;
    // It keeps the permissions it has.
    if (auto written = replace_file_atomic(file, entry); !written.ok()) return written.error();
    return file;
  }
  return Error("같은 이름의 파일이 이미 너무 많습니다: " + (folder / (name + ".desktop")).string());
}

}  // namespace

std::string sanitize_file_name(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    // Beyond the twelve, every control character: a NUL would cut the path
    // short and the rest can't go into the launcher's Name line.
    if (byte < 0x20 || byte == 0x7F || std::string_view("\\/:*?\"<>|").find(c) != std::string::npos)
      c = ' ';
  }
  return out;
}

std::string trim_dots(std::string_view text) { return trim_bytes(text, "."); }

std::string shortcut_name(const std::string& url, const std::string& title) {
  std::string name;
  if (const Community* row = community_by_url(url))
    name = row->name;
  else
    name = title_name(title);
  if (trim_unicode_space(name).empty()) name = host_or_url(url);

  name = sanitize_file_name(sanitize_utf8(name));
  // Until nothing changes: a name left starting with "." (". .x") would be
  // a hidden file, a launcher nobody sees.
  for (std::string before; before != name;) {
    before = name;
    name = trim_unicode_space(trim_dots(trim_unicode_space(name)));
  }
  name = first_chars(name, kLongestName);  // the cut is not trimmed again

  if (name.empty()) return kFallbackName;
  if (is_reserved_name(trim_unicode_space(std::string_view(name).substr(0, name.find('.')))))
    name += " 바로가기";
  return name;
}

std::optional<std::filesystem::path> desktop_folder() {
  std::optional<std::filesystem::path> folder;
  if (auto answer = run_for_output({"xdg-user-dir", "DESKTOP"})) {
    if (answer->ends_with('\n')) answer->pop_back();
    if (answer->starts_with('/')) folder = *answer;
  }
  if (!folder) {
    const auto home = home_folder();
    if (!home) return std::nullopt;
    folder = *home / "Desktop";
  }
  if (!is_usable_folder(*folder)) return std::nullopt;
  return folder;
}

Result<std::string> cmd_create_shortcut(App& app) {
  const auto tab = active_tab(app.state);
  if (!tab) return Error("열린 탭이 없습니다");
  // An address a launcher can't carry whole (a control character, broken
  // UTF-8) is no address to start from either.
  if ((!tab->url.starts_with("http://") && !tab->url.starts_with("https://")) ||
      !desktop_exec_value({tab->url}))
    return Error("주소가 올바르지 않습니다");

  const auto program = running_program_path();
  if (!program.ok()) return Error("실행 파일 경로를 못 찾음: " + program.error().message());

  const auto folder = desktop_folder();
  if (!folder) return Error("바탕화면 폴더를 찾을 수 없습니다");

  const std::string name = shortcut_name(tab->url, tab->title);
  const auto exec = desktop_exec_value({program->string(), "--site", tab->url});
  if (!exec)
    return Error("바로가기 생성 실패: 실행 파일 경로에 쓸 수 없는 문자가 있습니다: " +
                 program->string());

  auto file = write_launcher(*folder, name, launcher_entry(name, *exec));
  if (!file.ok()) return Error("바로가기 저장 실패: " + file.error().message());
  return file->string();
}

}  // namespace pallimo
