// A clock whose sleeps return at once and are recorded.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

#include "app/clock.h"

namespace pallimo::testing {

// Records each requested sleep under a mutex and returns without waiting, so timed retries cost
// nothing. The on_sleep hook runs after the lock is released, letting a test act at a sleep; total
// sums every recorded duration.
class FakeClock : public Clock {
 public:
  void sleep_for(std::chrono::milliseconds d) override {
    std::function<void()> hook;
    {
      std::lock_guard lock(mutex_);
      sleeps.push_back(d);
      hook = on_sleep;
    }
    if (hook) hook();
  }
  std::chrono::milliseconds total() {
    std::lock_guard lock(mutex_);
    std::chrono::milliseconds sum{0};
    for (auto d : sleeps) sum += d;
    return sum;
  }
  std::vector<std::chrono::milliseconds> sleeps;
  std::function<void()> on_sleep;

 private:
  std::mutex mutex_;
};

}  // namespace pallimo::testing
