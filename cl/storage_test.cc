/*
 * Runs the blob storage routines against real files in a scratch directory: loading by mapping or
 * by malloc, freeing, saving, measuring files and streaming big-endian integers. The fixture owns
 * one blob, initialised before and freed after each of its tests, so a test has to leave that blob
 * in a state mfree accepts. The routines report on stderr, and gtest allows one stderr capture at
 * a time, so every CaptureStderr is closed by GetCapturedStderr before the next one starts. Where
 * a test compares a whole message, its exact wording and line breaks are part of what is checked.
 */
#include "cl/storage.h"

#include <errno.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "cl/corpus_test_util.h"

namespace {

using ::testing::HasSubstr;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override { init_mblob(&blob_); }
  // Also runs after a failed ASSERT has left the test early, so a loaded blob is still released.
  void TearDown() override { mfree(&blob_); }

  cl::testing::ScratchDir dir_;
  MemBlob blob_;
};

TEST_F(StorageTest, MapsFileAndCountsWholeItems) {
  for (int method : {MEMBLOB_MMAPPED, MEMBLOB_MALLOCED}) {
    SCOPED_TRACE(method);
    // The explicit length 10 is needed because the data starts with NUL bytes. The literal is
    // split after \x02 because the hex escape would otherwise swallow the letters that follow.
    std::string path = dir_.write("ten", std::string("\x00\x00\x01\x02"
                                                     "abcdef",
                                                     10));
    CaptureStderr();
    ASSERT_EQ(1, read_file_into_blob(path.c_str(), method, 4, &blob_));
    std::string trace = method == MEMBLOB_MMAPPED ? "HALVO: mmapfile()<storage>: file="
                                                  : "HALVO: mallocfile()<storage>: file=";
    EXPECT_EQ(trace + path + " mode=rb", GetCapturedStderr());
    EXPECT_EQ(10, blob_.size);
    // 10 bytes hold two whole 4-byte items; the 2 bytes left over count in size but not in
    // nr_items.
    EXPECT_EQ(2, blob_.nr_items);
    EXPECT_EQ(4, blob_.item_size);
    EXPECT_EQ(method, blob_.allocation_method);
    EXPECT_EQ(0, blob_.writeable);
    EXPECT_STREQ(path.c_str(), blob_.fname);
    // The bytes 00 00 01 02 read as big-endian give 1 * 256 + 2 = 258.
    EXPECT_EQ(258, cl::blob_int(blob_, 0));
    // Resets the blob for the next method, and makes the later mfree in TearDown a silent no-op.
    mfree(&blob_);
    EXPECT_EQ(nullptr, blob_.data);
    EXPECT_EQ(MEMBLOB_UNALLOCATED, blob_.allocation_method);
    EXPECT_EQ(nullptr, blob_.fname);
  }
}

TEST_F(StorageTest, EmptyFileMapsWithNoItems) {
  std::string path = dir_.write("empty", "");
  CaptureStderr();
  ASSERT_EQ(1, read_file_into_blob(path.c_str(), MEMBLOB_MMAPPED, 4, &blob_));
  GetCapturedStderr();
  // mmap refuses a length of zero, so an empty file cannot simply be mapped at its own size. The
  // non-null pointer tells a loaded empty file from a blob that was never filled.
  EXPECT_NE(nullptr, blob_.data);
  EXPECT_EQ(0, blob_.size);
  EXPECT_EQ(0, blob_.nr_items);
}

TEST_F(StorageTest, BitItemsCountEightPerByte) {
  std::string path = dir_.write("bits", "abc");
  CaptureStderr();
  // Item size 0 selects single bits: 3 bytes * 8 = 24 items.
  ASSERT_EQ(1, read_file_into_blob(path.c_str(), MEMBLOB_MMAPPED, 0, &blob_));
  GetCapturedStderr();
  EXPECT_EQ(24, blob_.nr_items);
}

TEST_F(StorageTest, MissingFileReportsReasonAndLeavesBlobUnallocated) {
  std::string path = dir_.file("absent");
  struct Case {
    int method;
    // The trace ends without a newline, so the error text follows "rb" directly. The paged method
    // is refused before any trace is printed.
    std::string expected;
  } cases[] = {
      {MEMBLOB_MMAPPED, "HALVO: mmapfile()<storage>: file=" + path +
                            " mode=rbmmapfile()<storage>: Can't open file " + path +
                            " ... \n\tReason: " + strerror(ENOENT) + "\n"},
      {MEMBLOB_MALLOCED, "HALVO: mallocfile()<storage>: file=" + path +
                             " mode=rbstorage:mallocfile():\n  can't open " + path + " -- " +
                             strerror(ENOENT) + "\n"},
      {MEMBLOB_PAGED, "storage:read_file_into_blob():\n  allocation method 3 is not supported\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.method);
    CaptureStderr();
    EXPECT_EQ(0, read_file_into_blob(path.c_str(), c.method, 4, &blob_));
    EXPECT_EQ(c.expected, GetCapturedStderr());
    // A failed load must leave nothing behind, since the next case reuses the blob without freeing
    // it.
    EXPECT_EQ(nullptr, blob_.data);
    EXPECT_EQ(MEMBLOB_UNALLOCATED, blob_.allocation_method);
    EXPECT_EQ(0, blob_.nr_items);
  }
}

TEST_F(StorageTest, UnsupportedModes) {
  std::string path = dir_.write("f", "abcd");
  CaptureStderr();
  // The file exists, so only the mode can cause the refusal. One capture spans both calls, and the
  // expected text joins their messages in call order.
  EXPECT_EQ(nullptr, mmapfile(path.c_str(), &blob_, "a"));
  EXPECT_EQ(nullptr, mallocfile(path.c_str(), &blob_, "w"));
  EXPECT_EQ("HALVO: mmapfile()<storage>: file=" + path +
                " mode=ammapfile()<storage>: Mode 'a' is not supported ...\n"
                "HALVO: mallocfile()<storage>: file=" +
                path + " mode=wstorage:mallocfile():\n  mode w is not supported\n",
            GetCapturedStderr());
}

TEST_F(StorageTest, WriteModeCreatesAFileOfTheGivenSize) {
  std::string path = dir_.file("created");
  // In write mode the size is an input: it sets the length of the new file, so it must be filled
  // in before the call.
  blob_.size = 6;
  CaptureStderr();
  char *space = static_cast<char *>(mmapfile(path.c_str(), &blob_, "wb"));
  GetCapturedStderr();
  ASSERT_NE(nullptr, space);
  memcpy(space, "abcdef", 6);
  // mfree goes by the pointer and the method together, so both are set before it is asked to
  // release the mapping.
  blob_.data = space;
  blob_.allocation_method = MEMBLOB_MMAPPED;
  mfree(&blob_);
  EXPECT_EQ(6, file_length(path.c_str()));
  CaptureStderr();
  // Loading with the other method shows that bytes stored through the mapping reached the file.
  ASSERT_EQ(1, read_file_into_blob(path.c_str(), MEMBLOB_MALLOCED, 1, &blob_));
  GetCapturedStderr();
  EXPECT_EQ(0, memcmp(blob_.data, "abcdef", 6));
}

TEST_F(StorageTest, MfreeOfOddBlobs) {
  // Never filled: silent.
  CaptureStderr();
  mfree(&blob_);
  EXPECT_EQ("", GetCapturedStderr());

  // Data without a method is not ours to free.
  char data[4];
  blob_.data = data;
  CaptureStderr();
  mfree(&blob_);
  EXPECT_EQ("storage:mfree():\n  Blob flag is UNALLOCATED, but data present -- no free\n",
            GetCapturedStderr());
  // The pointer is dropped but the stack array is not freed.
  EXPECT_EQ(nullptr, blob_.data);

  // A method without data is left as it is.
  blob_.allocation_method = MEMBLOB_MMAPPED;
  CaptureStderr();
  mfree(&blob_);
  EXPECT_EQ("storage:mfree():\n  No data, but Blob flag isn't UNALLOCATED\n", GetCapturedStderr());
  EXPECT_EQ(MEMBLOB_MMAPPED, blob_.allocation_method);
  // Restored so that the mfree in TearDown does not print the same complaint again.
  blob_.allocation_method = MEMBLOB_UNALLOCATED;
}

TEST_F(StorageTest, FileLength) {
  EXPECT_EQ(3, file_length(dir_.write("three", "abc").c_str()));
  EXPECT_EQ(-1, file_length(dir_.file("absent").c_str()));
}

TEST_F(StorageTest, IntegerStreamsAreBigEndian) {
  std::string path = dir_.file("ints");
  FILE *out = fopen(path.c_str(), "wb");
  // 258 exposes the byte order, -1 the sign, and 0x7FFFFFFF is the largest positive value.
  int values[] = {258, -1, 0x7FFFFFFF};
  NwriteInt(1, out);
  NwriteInts(values, 3, out);
  // Closing flushes stdio's buffer; before that the file may still be short.
  fclose(out);
  CaptureStderr();
  ASSERT_EQ(1, read_file_into_blob(path.c_str(), MEMBLOB_MALLOCED, 4, &blob_));
  GetCapturedStderr();
  const unsigned char *bytes = cl::blob_bytes(blob_);
  EXPECT_EQ(0, memcmp(bytes, "\x00\x00\x00\x01\x00\x00\x01\x02", 8));

  FILE *in = fopen(path.c_str(), "rb");
  int first, rest[3];
  NreadInt(&first, in);
  NreadInts(rest, 3, in);
  fclose(in);
  EXPECT_EQ(1, first);
  EXPECT_EQ(258, rest[0]);
  EXPECT_EQ(-1, rest[1]);
  EXPECT_EQ(0x7FFFFFFF, rest[2]);
}

// Two bytes cannot supply a 4-byte integer, and NreadInt then exits with status 1 instead of
// returning. EXPECT_EXIT runs the block in a child process, so the test program survives.
TEST(StorageDeathTest, ShortReadEndsTheProcess) {
  cl::testing::ScratchDir dir;
  std::string path = dir.write("short", "ab");
  EXPECT_EXIT(
      {
        FILE *in = fopen(path.c_str(), "rb");
        int v;
        NreadInt(&v, in);
      },
      ::testing::ExitedWithCode(1), "File read error");
}

TEST_F(StorageTest, WriteFileFromBlob) {
  int host[] = {258, -2};
  MemBlob src;
  init_mblob(&src);
  src.data = host;
  src.size = sizeof host;
  // The data is a borrowed stack array, marked as malloced only to get past the allocation check.
  // This blob must never reach mfree, which is why it is separate from the fixture's.
  src.allocation_method = MEMBLOB_MALLOCED;

  std::string converted = dir_.file("converted");
  // The last argument 1 converts to big-endian on the way out, so the values read back as 258 and
  // -2 below; 0 writes the bytes as they are in memory.
  ASSERT_EQ(1, write_file_from_blob(converted.c_str(), &src, 1));
  std::string raw = dir_.file("raw");
  ASSERT_EQ(1, write_file_from_blob(raw.c_str(), &src, 0));
  CaptureStderr();
  ASSERT_EQ(1, read_file_into_blob(converted.c_str(), MEMBLOB_MMAPPED, 4, &blob_));
  GetCapturedStderr();
  EXPECT_EQ(258, cl::blob_int(blob_, 0));
  EXPECT_EQ(-2, cl::blob_int(blob_, 1));
  // Only the length is compared, because the raw byte order depends on the host.
  EXPECT_EQ(8, file_length(raw.c_str()));

  struct Case {
    const char *name;
    void *data;
    int method;
    std::string path;
    std::string expected;
  } cases[] = {
      {"no data", nullptr, MEMBLOB_MALLOCED, dir_.file("x"),
       "storage:write_file_from_blob():\n  no data in blob, nothing to write...\n"},
      {"unallocated", host, MEMBLOB_UNALLOCATED, dir_.file("x"),
       "storage:write_file_from_blob():\n  tried to write unallocated blob...\n"},
      {"paged", host, MEMBLOB_PAGED, dir_.file("x"),
       "storage:write_file_from_blob():\n  unsupported allocation method 3...\n"},
      {"unwritable", host, MEMBLOB_MALLOCED, dir_.file("no/such/dir"),
       "storage:write_file_from_blob():\n  Can't open output file " + dir_.file("no/such/dir") +
           "\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The size stays at 8 throughout, so the first case is refused for its null pointer and not
    // for being empty.
    src.data = c.data;
    src.allocation_method = c.method;
    CaptureStderr();
    EXPECT_EQ(0, write_file_from_blob(c.path.c_str(), &src, 1));
    EXPECT_EQ(c.expected, GetCapturedStderr());
  }
}

TEST(StorageFullDiskTest, ShortWriteIsAFailure) {
  // Writes to this Linux device fail as if the disk were full; systems without it skip the test.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  char bytes[64] = {};
  MemBlob src;
  init_mblob(&src);
  src.data = bytes;
  src.size = sizeof bytes;
  src.allocation_method = MEMBLOB_MALLOCED;
  CaptureStderr();
  // 64 bytes fit in stdio's usual buffer, so the error may surface only when the stream is flushed
  // or closed, and must still give 0.
  EXPECT_EQ(0, write_file_from_blob("/dev/full", &src, 0));
  EXPECT_THAT(GetCapturedStderr(), HasSubstr("Can't write output file /dev/full"));
}

}  // namespace
