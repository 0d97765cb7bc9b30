// Test helpers for what code prints: run a piece of code and take what it
// wrote to standard error or standard output, to check it or to keep it
// out of the test log.
//
// REQUIRES: no capture of the same stream is running (GoogleTest captures
// one at a time); the code run must not use ASSERT_* (it would return from
// the function run, not from the test).

#ifndef ZEL_TESTS_SUPPORT_OUTPUT_H_
#define ZEL_TESTS_SUPPORT_OUTPUT_H_

#include <functional>
#include <string>

namespace zel::testing {

// What run() writes to stderr.
std::string stderr_of(const std::function<void()> &run);

// What run() writes to stdout.
std::string stdout_of(const std::function<void()> &run);

}  // namespace zel::testing

#endif  // ZEL_TESTS_SUPPORT_OUTPUT_H_
