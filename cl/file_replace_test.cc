/*
 * Takes one file in a scratch directory through a successful replacement, a failing writer, a
 * failing rename and an uncreatable temporary, checking contents and leftovers on the way.
 */
#include "cl/file_replace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/files.h"

namespace {

using ::testing::HasSubstr;

TEST(FileReplaceTest, ReplacesTheWholeFileOrNothing) {
  zel::testing::ScratchDir dir("replace");
  std::string path = dir.write("f", "old");
  std::string error;
  auto write_new = [](FILE *f) { return fputs("new", f) >= 0; };
  ASSERT_TRUE(cl::replace_file(path, 0640, write_new, &error)) << error;
  EXPECT_EQ("new", zel::testing::read_file(path));
  struct stat st;
  ASSERT_EQ(0, stat(path.c_str(), &st));
  // The mode must match exactly, whatever the umask.
  EXPECT_EQ(0640u, st.st_mode & 0777);

  // A failing writer leaves the old file and no temporary behind.
  auto fail = [](FILE *f) { return fputs("partial", f) >= 0 && false; };
  EXPECT_FALSE(cl::replace_file(path, 0644, fail, &error));
  EXPECT_THAT(error, HasSubstr("cannot write " + path));
  EXPECT_EQ("new", zel::testing::read_file(path));
  // The single entry left is the target itself.
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir.path()), {}));

  // The temporary waits under its own name until committed.
  std::string temp;
  ASSERT_TRUE(cl::write_temporary_file(path, 0644, write_new, &temp, &error)) << error;
  EXPECT_NE(path, temp);
  EXPECT_EQ("new", zel::testing::read_file(temp));
  // The missing directory makes the rename fail, after which the temporary must be gone.
  EXPECT_FALSE(cl::commit_file(temp, dir.file("missing/f"), &error));
  EXPECT_FALSE(std::filesystem::exists(temp));

  // Here creating the temporary already fails, yet the error names the target path.
  EXPECT_FALSE(cl::replace_file(dir.file("missing/f"), 0644, write_new, &error));
  EXPECT_THAT(error, HasSubstr("cannot write " + dir.file("missing/f")));
}

}  // namespace
