/*
 * Checks the allocation wrappers in two halves: requests that can succeed run in the test process
 * and must match the C library, while impossible ones run in death-test child processes, whose
 * exit status and stderr text are compared.
 */
#include "cl/memory.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace {

TEST(MemoryTest, WrappersBehaveLikeTheCLibrary) {
  char *p = static_cast<char *>(cl_malloc(0));
  ASSERT_NE(p, nullptr);  // never NULL, even for an empty request
  p = static_cast<char *>(cl_realloc(p, 10));
  // Ten bytes are the nine digits plus the terminating NUL, so the comparison after growing to
  // 4000 bytes shows that the contents were kept.
  memcpy(p, "123456789", 10);
  p = static_cast<char *>(cl_realloc(p, 4000));
  EXPECT_STREQ(p, "123456789");
  free(p);

  int *zeros = static_cast<int *>(cl_calloc(100, sizeof(int)));
  for (int i = 0; i < 100; i++) EXPECT_EQ(zeros[i], 0);
  free(zeros);

  void *fresh = cl_realloc(nullptr, 16);  // NULL block allocates
  EXPECT_NE(fresh, nullptr);
  EXPECT_EQ(cl_realloc(fresh, 0), nullptr);  // not a failure

  char *copy = cl_strdup("corpus");
  EXPECT_STREQ(copy, "corpus");
  free(copy);
}

#if defined(__SANITIZE_ADDRESS__)
#define ZEL_UNDER_ASAN 1
#else
#define ZEL_UNDER_ASAN 0
#endif

TEST(MemoryDeathTest, ExhaustedMemoryEndsTheProcessWithTheRequest) {
  if (ZEL_UNDER_ASAN) GTEST_SKIP() << "AddressSanitizer intercepts impossible allocations";
  // With a 64-bit size_t this is 9223372036854775807, the number the expected messages contain.
  const size_t huge = SIZE_MAX / 2;
  EXPECT_EXIT(cl_malloc(huge), testing::ExitedWithCode(1),
              "CL: Out of memory\\. \\(killed\\)\nCL: \\[cl_malloc\\(9223372036854775807\\)\\]");
  // Four times huge exceeds SIZE_MAX, so the total is not representable; the expected message
  // names both factors.
  EXPECT_EXIT(cl_calloc(huge, 4), testing::ExitedWithCode(1),
              "CL: \\[cl_calloc\\(9223372036854775807\\*4 bytes\\)\\]");
  EXPECT_EXIT(
      {
        void *block = cl_malloc(8);
        cl_realloc(block, huge);
      },
      testing::ExitedWithCode(1),
      "CL: \\[cl_realloc\\(block at 0x[0-9a-f]+ to 9223372036854775807 bytes\\)\\]");
}

}  // namespace
