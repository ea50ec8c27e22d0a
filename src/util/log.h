// The program's diagnostic lines: one line each, opening with the bracketed
// tag of its area; progress goes to standard output, failures to standard
// error. There is no log file. Tests replace where the lines go.
#pragma once

#include <functional>
#include <sstream>
#include <string>
#include <string_view>

namespace pallimo {

enum class LogTag {
  None,       // the text of a page script's "log" report, as it is
  Store,      // [저장소]
  Start,      // [시작]
  Watch,      // [감시]
  Sub,        // [구독]
  Notice,     // [알림]
  Popup,      // [알림창]
  Command,    // [명령]
  Settings,   // [설정]
  Open,       // [열기]
  Login,      // [로그인]
  NewWindow,  // [새창]
  Download,   // [내려받기]
  Front,      // [front], the UI page's own lines
};

enum class LogLevel { Info, Error };

std::string_view log_tag_text(LogTag tag);

// Where whole lines go (without their line feed). Setting none restores
// the standard streams; gives the sink that was set.
using LogSink = std::function<void(LogLevel level, const std::string& line)>;
LogSink set_log_sink(LogSink sink);

// One line, written as a stream and handed on when the statement ends:
//   log_info(LogTag::Watch) << counter << "판 시작 · " << url;
class LogLine {
 public:
  LogLine(LogLevel level, LogTag tag);
  ~LogLine();
  LogLine(const LogLine&) = delete;
  LogLine& operator=(const LogLine&) = delete;

  template <class T>
  LogLine& operator<<(const T& value) {
    text_ << value;
    return *this;
  }

 private:
  LogLevel level_;
  std::ostringstream text_;
};

inline LogLine log_info(LogTag tag) { return LogLine(LogLevel::Info, tag); }
inline LogLine log_error(LogTag tag) { return LogLine(LogLevel::Error, tag); }

}  // namespace pallimo
