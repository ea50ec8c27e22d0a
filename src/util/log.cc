/*
 * Each LogLine builds its text in its own stream. When the LogLine is destroyed, the finished line
 * goes, under one mutex, to the sink set_log_sink installed or else to the standard streams.
 */
#include "util/log.h"

#include <iostream>
#include <mutex>
#include <utility>

namespace pallimo {

namespace {

// Lines come from several threads; each goes out whole.
std::mutex& sink_mutex() {
  // Function-local statics are made on first use, and that is thread-safe from any thread.
  static std::mutex mutex;
  return mutex;
}

LogSink& current_sink() {
  static LogSink sink;
  return sink;
}

void write_to_streams(LogLevel level, const std::string& line) {
  std::ostream& out = level == LogLevel::Info ? std::cout : std::cerr;
  // std::endl flushes, so the line is out before the call returns.
  out << line << std::endl;
}

}  // namespace

std::string_view log_tag_text(LogTag tag) {
  switch (tag) {
    case LogTag::None: return "";
    case LogTag::Store: return "[저장소]";
    case LogTag::Start: return "[시작]";
    case LogTag::Watch: return "[감시]";
    case LogTag::Sub: return "[구독]";
    case LogTag::Notice: return "[알림]";
    case LogTag::Popup: return "[알림창]";
    case LogTag::Command: return "[명령]";
    case LogTag::Settings: return "[설정]";
    case LogTag::Open: return "[열기]";
    case LogTag::Login: return "[로그인]";
    case LogTag::NewWindow: return "[새창]";
    case LogTag::Download: return "[내려받기]";
    case LogTag::Front: return "[front]";
  }
  // Reached only for a value outside the enumerators.
  return "";
}

LogSink set_log_sink(LogSink sink) {
  std::lock_guard lock(sink_mutex());
  return std::exchange(current_sink(), std::move(sink));
}

LogLine::LogLine(LogLevel level, LogTag tag) : level_(level) {
  if (tag != LogTag::None) text_ << log_tag_text(tag) << ' ';
}

LogLine::~LogLine() {
  // The text is finished before the lock is taken. The sink is then called with the mutex held, so
  // lines never interleave and a sink must not log itself.
  const std::string line = text_.str();
  std::lock_guard lock(sink_mutex());
  if (current_sink())
    current_sink()(level_, line);
  else
    write_to_streams(level_, line);
}

}  // namespace pallimo
