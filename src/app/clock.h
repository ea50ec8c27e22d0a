// The sleeps of the watcher and the popup go through this, so tests run the
// rotation without waiting.
#pragma once

#include <chrono>
#include <thread>

namespace pallimo {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

class RealClock : public Clock {
 public:
  void sleep_for(std::chrono::milliseconds duration) override {
    std::this_thread::sleep_for(duration);
  }
};

}  // namespace pallimo
