/*
 * Brackets the call of run with GoogleTest's capture of one stream; the text is fetched once run
 * has returned.
 */
#include "tests/support/output.h"

#include <gtest/gtest.h>

namespace zel::testing {

std::string stderr_of(const std::function<void()> &run) {
  ::testing::internal::CaptureStderr();
  run();
  return ::testing::internal::GetCapturedStderr();
}

std::string stdout_of(const std::function<void()> &run) {
  ::testing::internal::CaptureStdout();
  run();
  return ::testing::internal::GetCapturedStdout();
}

}  // namespace zel::testing
