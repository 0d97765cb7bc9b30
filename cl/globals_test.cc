/*
 * Pins down the exact error texts and the way the setters treat out-of-range values. Output to
 * stderr is captured and compared literally, so a change of wording fails here. Settings and
 * cl_errno are globals shared by all tests in the process, so the tests put back what they change.
 */
#include "cl/globals.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Pairs each code with its text, which catches a message inserted or moved out of step with the
// enumeration. The last rows probe the edges: -20 is the first code past the table, 1 is the first
// positive one, and the smallest int has no positive counterpart to index with.
TEST(ErrorStringTest, EveryCodeHasItsMessage) {
  const struct {
    int code;
    const char *message;
  } kCases[] = {
      {CDA_OK, "CL: No error"},
      {CDA_NULL_ATTRIBUTE, "CL: NULL passed as attribute argument of function"},
      {CDA_WRONG_ATTRIBUTE_TYPE, "CL: function called with illegal attribute type"},
      {CDA_ID_OUT_OF_RANGE, "CL: id is out of range"},
      {CDA_POSITION_OUT_OF_RANGE, "CL: position is out of range"},
      {CDA_INDEX_OUT_OF_RANGE, "CL: index is out of range"},
      {CDA_NO_SUCH_STRING, "CL: no such string encoded"},
      {CDA_ILLEGAL_PATTERN, "CL: illegal regular expression/illegal pattern"},
      {CDA_NO_STRUCTURE, "CL: no structure defined for this position"},
      {CDA_NO_ALIGNMENT, "CL: no alignment defined for this position"},
      {CDA_REMOTE_ERROR, "CL: error during access of remote data"},
      {CDA_NO_DATA, "CL: can't load and/or create necessary data"},
      {CDA_DYNAMIC_ARGS, "CL: error in arguments of dynamic call"},
      {CDA_NO_MEMORY, "CL: not enough memory"},
      {CDA_UNSPECIFIED, "CL: unspecified error"},
      {CDA_NOT_IMPLEMENTED, "CL: unimplemented feature/not yet implemented"},
      {CDA_BAD_REGEX, "CL: bad regular expression"},
      {CDA_BAD_FEATURE_SET, "CL: invalid feature set (syntax error)"},
      {CDA_BUFFER_OVERFLOW, "CL: internal buffer overflow"},
      {CDA_INCONSISTENT_DATA, "CL: internal data inconsistency"},
      {-20, "CL: ILLEGAL ERROR NUMBER"},
      {1, "CL: ILLEGAL ERROR NUMBER"},
      {-2147483647 - 1, "CL: ILLEGAL ERROR NUMBER"},
  };
  for (const auto &c : kCases) EXPECT_STREQ(cl_error_string(c.code), c.message) << c.code;
}

TEST(ErrorStringTest, ClErrorPrintsMessageThenContext) {
  // Kept so that the error code set for this test does not leak into others.
  int saved = cl_errno;
  cl_errno = CDA_ID_OUT_OF_RANGE;
  CaptureStderr();
  cl_error("lookup");
  // The second call sets no code of its own, so the expected output also shows that printing
  // leaves cl_errno unchanged.
  cl_error(nullptr);
  EXPECT_EQ(GetCapturedStderr(), "CL: id is out of range: lookup\nCL: id is out of range\n");
  cl_errno = saved;
}

TEST(SettingsTest, DebugLevelRejectsUnknownLevels) {
  cl_set_debug_level(2);
  EXPECT_EQ(cl_debug, 2);
  // The nearest values on either side of the valid range 0 to 2.
  for (int bad : {3, -1}) {
    // Capturing restarts for each value because fetching the text ends the capture.
    CaptureStderr();
    cl_set_debug_level(bad);
    EXPECT_EQ(GetCapturedStderr(),
              "cl_set_debug_level(): non-existent level #" + std::to_string(bad) + " (ignored)\n");
    // Still 2 from the call before the loop: a rejected level must not overwrite the one in force.
    EXPECT_EQ(cl_debug, 2);
  }
  cl_set_debug_level(0);
  EXPECT_EQ(cl_debug, 0);
}

TEST(SettingsTest, OptimizeAndMemoryLimitAreNormalised) {
  // Any non-zero state is stored as 1, so 7 must not come back as 7.
  cl_set_optimize(7);
  EXPECT_EQ(cl_optimize, 1);
  cl_set_optimize(0);
  EXPECT_EQ(cl_optimize, 0);
  cl_set_memory_limit(-5);
  EXPECT_EQ(cl_memory_limit, 0);
  cl_set_memory_limit(300);
  EXPECT_EQ(cl_memory_limit, 300);
  // Puts the limit back to its initial 0, meaning no limit, for whatever runs next.
  cl_set_memory_limit(0);
}

}  // namespace
