// GoogleTest checks of a Result: a failure shows the error's text.
#pragma once

#include <gtest/gtest.h>

#include "util/error.h"

namespace pallimo::testing {

inline ::testing::AssertionResult Succeeded(const Result<void>& status) {
  if (status.ok()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "failed: " << status.error().message();
}

template <typename T>
::testing::AssertionResult Succeeded(const Result<T>& result) {
  return Succeeded(result.status());
}

}  // namespace pallimo::testing
