#include "support/log_capture.h"

#include <iostream>
#include <mutex>

#include "util/log.h"

namespace pallimo::testing {

namespace {

struct Capture {
  std::mutex mutex;
  bool out = false, err = false;
  std::string out_text, err_text;
};

Capture& capture() {
  static Capture c;
  return c;
}

void install() {
  set_log_sink([](LogLevel level, const std::string& line) {
    Capture& c = capture();
    std::lock_guard lock(c.mutex);
    const bool info = level == LogLevel::Info;
    if (info ? c.out : c.err)
      (info ? c.out_text : c.err_text) += line + "\n";
    else
      (info ? std::cout : std::cerr) << line << std::endl;
  });
}

std::string take(bool info) {
  Capture& c = capture();
  std::lock_guard lock(c.mutex);
  (info ? c.out : c.err) = false;
  std::string text;
  text.swap(info ? c.out_text : c.err_text);
  return text;
}

void start(bool info) {
  install();
  Capture& c = capture();
  std::lock_guard lock(c.mutex);
  (info ? c.out : c.err) = true;
  (info ? c.out_text : c.err_text).clear();
}

}  // namespace

void capture_log_out() { start(true); }
void capture_log_err() { start(false); }
std::string captured_log_out() { return take(true); }
std::string captured_log_err() { return take(false); }

}  // namespace pallimo::testing
