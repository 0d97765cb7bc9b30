/*
 * Checks how subcorpora are written to files, listed from a directory and loaded again, using real
 * files in a scratch directory. File contents are put together byte by byte in the tests, so the
 * layout is compared with something other than the code that writes it. Reading takes two steps: a
 * listing creates an entry for a file, and a later findcorpus or access_corpus brings in its data
 * or rejects it. The corpus list and the options are process-global, so the fixture sets the
 * directory before each test and releases the entries afterwards.
 */
#include "zel/results/subcorpus_files.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cl/memory.h"
#include "zel/front/options.h"
#include "zel/output/messages.h"
#include "zel/results/corpuslist_test_util.h"

namespace {

namespace fs = std::filesystem;
using zel::testing::kTestRegistry;
using zel::testing::list_corpora_quietly;
using zel::testing::read_file;
using zel::testing::stderr_of;
using zel::testing::write_file;

// Bytes of a subcorpus file, put together by hand.
class Bytes {
 public:
  // Copies the value in the byte order of the host, the order the expected and the hand-made files
  // share. The returned reference lets a whole file be written as one chain of calls.
  Bytes &Int(int32_t v) {
    data_.append(reinterpret_cast<const char *>(&v), 4);
    return *this;
  }
  // The closing NUL is part of the file and counts towards the padding: "/reg" takes 5 bytes, not
  // 4.
  Bytes &Text(const std::string &s) {
    data_ += s;
    data_.push_back('\0');
    return *this;
  }
  Bytes &Zeros(int n) {
    data_.append(n, '\0');
    return *this;
  }
  const std::string &data() const { return data_; }

 private:
  std::string data_;
};

// Compares addresses only and never reads through entry, so it can be asked about a pointer whose
// entry may already have left the list.
bool is_listed(const CorpusList *entry) {
  for (CorpusList *cl = FirstCorpusFromList(); cl; cl = NextCorpusFromList(cl)) {
    if (cl == entry) return true;
  }
  return false;
}

class SubcorpusFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(set_string_option_value("Registry", kTestRegistry.c_str()), nullptr);
    ASSERT_EQ(set_string_option_value("LocalCorpusDirectory", dir_.c_str()), nullptr);
    // The tests rely on entries staying unsaved until they ask for a save themselves.
    auto_save = 0;
  }
  void TearDown() override {
    release_system_corpora();
    // The directory belongs to this fixture object, so the global option must not keep naming it
    // after the test.
    set_string_option_value("LocalCorpusDirectory", nullptr);
  }

  // The header of a file whose mother corpus is in the test registry.
  static Bytes MiniHeader(int32_t magic, const std::string &mother = "MINI") {
    const std::string registry_dir = kTestRegistry.string();
    Bytes b;
    b.Int(magic).Text(registry_dir).Text(mother);
    // Fills the two strings up to a multiple of four bytes. A registry path of 20 characters with
    // "MINI" takes 21 + 5 = 26 bytes, which leaves 2 over and needs 2 zeros; the outer % 4 turns a
    // remainder of 0 into no padding instead of four bytes.
    b.Zeros(static_cast<int>((4 - (registry_dir.size() + 1 + mother.size() + 1) % 4) % 4));
    return b;
  }

  // Must stay declared before dir_, which is initialized from its path.
  zel::testing::ScratchDir scratch_{"subcorpora"};
  const fs::path dir_{scratch_.path()};
};

TEST_F(SubcorpusFilesTest, SavedLayout) {
  CorpusList *cl = NewCL();
  cl->name = cl_strdup("Two");
  cl->mother_name = cl_strdup("SAMPLE");
  cl->registry = cl_strdup("/reg");
  cl->type = SUB;
  cl->loaded = 1;
  cl->needs_update = 1;
  cl->size = 2;
  cl->range = static_cast<Range *>(cl_malloc(2 * sizeof(Range)));
  cl->range[0] = {3, 4};
  cl->range[1] = {10, 12};
  // Without a file name the path comes from LocalCorpusDirectory plus mother and subcorpus name,
  // here "SAMPLE:Two".
  ASSERT_EQ(save_subcorpus(cl, nullptr), 1);
  EXPECT_TRUE(cl->saved);
  EXPECT_FALSE(cl->needs_update);
  // "/reg" and "SAMPLE" with their NULs take 12 bytes: no padding.
  Bytes expected;
  expected.Int(SUBCORPUS_MAGIC).Text("/reg").Text("SAMPLE").Int(2).Int(3).Int(4).Int(10).Int(12);
  // Counts of the optional arrays, none of which this entry has. The total is 4 bytes of magic, 12
  // of text, 4 of size, 16 of ranges and 12 of counts, 48 in all.
  expected.Int(0).Int(0).Int(0);
  std::string written = read_file(dir_ / "SAMPLE:Two");
  EXPECT_EQ(written.size(), 48u);
  EXPECT_EQ(written, expected.data());
  EXPECT_EQ(check_stamp(dir_.c_str(), "SAMPLE:Two"), 1);
  EXPECT_EQ(fs::directory_iterator(dir_)->path().filename(), "SAMPLE:Two");  // nothing left over

  // An empty subcorpus ends with its size.
  cl->size = 0;
  // Both flags are reset because a saved, unchanged entry would report success without writing the
  // file that is read below.
  cl->needs_update = 1;
  cl->saved = 0;
  ASSERT_EQ(save_subcorpus(cl, (dir_ / "empty").c_str()), 1);
  Bytes empty;
  empty.Int(SUBCORPUS_MAGIC).Text("/reg").Text("SAMPLE").Int(0);
  EXPECT_EQ(read_file(dir_ / "empty"), empty.data());

  // Saved and unmodified entries need nothing; a system corpus is never saved.
  EXPECT_EQ(save_subcorpus(cl, "/nonexistent/dir/x"), 1);
  cl->type = SYSTEM;
  EXPECT_EQ(save_subcorpus(cl, nullptr), 0);
  initialize_cl(cl, 1);
  std::free(cl);
}

TEST_F(SubcorpusFilesTest, SaveFailuresKeepTheEntryUnsaved) {
  list_corpora_quietly(UNDEF);
  CorpusList *sub = duplicate_corpus(findcorpus("MINI", SYSTEM, 0), "Sub", 0);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(stderr_of([&] { EXPECT_EQ(save_subcorpus(sub, "/nonexistent/dir/MINI:Sub"), 0); }),
            "cannot open output file /nonexistent/dir/MINI:Sub\n");
  EXPECT_FALSE(sub->saved);

  set_string_option_value("LocalCorpusDirectory", nullptr);
  EXPECT_EQ(save_subcorpus(sub, nullptr), 0);
  EXPECT_STREQ(last_zel_error_message,
               "Directory for private subcorpora isn't set, can't save Sub");
  // A second unsaved entry, so that the check on the messages below can tell one report per run
  // from one per entry.
  duplicate_corpus(sub, "Other", 0);
  strcpy(last_zel_error_message, "");
  std::string messages = stderr_of(save_unsaved_subcorpora);
  EXPECT_STREQ(last_zel_error_message, "Can't save unsaved subcorpora, directory is not set");
  // First and last occurrence coincide, so the text does not repeat for the second entry.
  EXPECT_EQ(messages.find("directory is not set"), messages.rfind("directory is not set"));
}

TEST_F(SubcorpusFilesTest, SavedInOneProcessFoundAndLoadedInAnother) {
  // The child builds and saves the subcorpus in its own memory. The parent has listed nothing yet,
  // so whatever it finds later must come from the file.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    list_corpora_quietly(UNDEF);
    CorpusList *sub = duplicate_corpus(findcorpus("MINI", SYSTEM, 0), "Saved", 0);
    // Drops the array that came with the duplicate before one with room for three ranges takes its
    // place.
    std::free(sub->range);
    sub->size = 3;
    sub->range = static_cast<Range *>(cl_malloc(3 * sizeof(Range)));
    sub->range[0] = {0, 4};
    sub->range[1] = {5, 12};
    sub->range[2] = {18, 22};
    sub->targets = static_cast<int *>(cl_malloc(3 * sizeof(int)));
    sub->targets[0] = 1, sub->targets[1] = -1, sub->targets[2] = 19;
    sub->sortidx = static_cast<int *>(cl_malloc(3 * sizeof(int)));
    sub->sortidx[0] = 2, sub->sortidx[1] = 0, sub->sortidx[2] = 1;
    save_unsaved_subcorpora();
    // Ends the child without returning into the test runner, which would otherwise run on in both
    // processes; the exit status carries the result to the parent.
    _exit(sub->saved ? 0 : 1);
  }
  int status = 0;
  // Waiting here guarantees that the file is complete before the parent lists the directory.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  list_corpora_quietly(UNDEF);
  CorpusList *found = LoadedCorpus("Saved", "MINI", SUB);
  ASSERT_NE(found, nullptr);
  EXPECT_TRUE(found->saved);
  EXPECT_FALSE(found->loaded);
  EXPECT_EQ(findcorpus("MINI:Saved", SUB, 0), found);  // loads on first access
  EXPECT_TRUE(found->loaded);
  EXPECT_FALSE(found->needs_update);
  ASSERT_EQ(found->size, 3);
  EXPECT_EQ(found->range[2].start, 18);
  EXPECT_EQ(found->range[2].end, 22);
  EXPECT_EQ(std::vector<int>(found->targets, found->targets + 3), (std::vector<int>{1, -1, 19}));
  EXPECT_EQ(std::vector<int>(found->sortidx, found->sortidx + 3), (std::vector<int>{2, 0, 1}));
  EXPECT_EQ(found->keywords, nullptr);
  CorpusList *mini = findcorpus("MINI", SYSTEM, 0);
  EXPECT_EQ(found->corpus, mini->corpus);
  EXPECT_EQ(found->mother_size, 23);
  EXPECT_EQ(std::string(found->abs_path), (dir_ / "MINI:Saved").string());
}

TEST_F(SubcorpusFilesTest, OlderFormatHasRangesOnly) {
  // This format stores no size: the ranges run to the end of the file, so six numbers after the
  // header make three ranges.
  Bytes old = MiniHeader(SUBCORPUS_MAGIC_OLD);
  old.Int(0).Int(1).Int(5).Int(9).Int(13).Int(13);
  write_file(dir_ / "MINI:Old", old.data());
  list_corpora_quietly(UNDEF);
  CorpusList *cl = findcorpus("MINI:Old", SUB, 0);
  ASSERT_NE(cl, nullptr);
  EXPECT_EQ(cl->size, 3);
  EXPECT_EQ(cl->range[1].start, 5);
  EXPECT_EQ(cl->targets, nullptr);
  EXPECT_EQ(cl->sortidx, nullptr);
}

TEST_F(SubcorpusFilesTest, UnloadableFilesRemoveTheirEntry) {
  // Each file breaks one rule. Truncated promises 5 ranges, 40 bytes, but holds 8 bytes; Outside
  // ends at 23 although the last token of MINI is 22; BadCount announces 7 values with 8 bytes
  // left; BadSort has index 4 for a single range.
  const struct {
    const char *name;
    Bytes bytes;
    const char *message;
  } cases[] = {
      {"Magic", Bytes().Int(0x12345678).Text("x"), "Magic number incorrect in"},
      {"Swapped", Bytes().Int(static_cast<int32_t>(__builtin_bswap32(SUBCORPUS_MAGIC))).Text("x"),
       "other byte order"},
      {"Truncated", MiniHeader(SUBCORPUS_MAGIC).Int(5).Int(0).Int(1), "does not fit"},
      {"Outside", MiniHeader(SUBCORPUS_MAGIC).Int(1).Int(20).Int(23).Int(0).Int(0).Int(0),
       "range outside the corpus"},
      {"Unordered",
       MiniHeader(SUBCORPUS_MAGIC).Int(2).Int(5).Int(6).Int(1).Int(2).Int(0).Int(0).Int(0),
       "out of order"},
      {"BadCount", MiniHeader(SUBCORPUS_MAGIC).Int(1).Int(0).Int(1).Int(7).Int(0).Int(0),
       "block does not fit"},
      {"BadSort", MiniHeader(SUBCORPUS_MAGIC).Int(1).Int(0).Int(1).Int(1).Int(4).Int(0).Int(0),
       "sort index"},
      {"Gone", MiniHeader(SUBCORPUS_MAGIC, "GONE").Int(0), nullptr},
  };
  for (const auto &c : cases) write_file(dir_ / (std::string("MINI:") + c.name), c.bytes.data());
  list_corpora_quietly(UNDEF);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    CorpusList *cl = LoadedCorpus(c.name, "MINI", SUB);
    // Listing makes an entry even for a damaged file; the contents are judged on first access.
    ASSERT_NE(cl, nullptr);
    std::string messages = stderr_of([&] { EXPECT_EQ(access_corpus(cl), 0); });
    if (c.message) {
      EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
    }
    // The failed access has taken the entry out of the list, so cl must not be used after this
    // point.
    EXPECT_EQ(LoadedCorpus(c.name, "MINI", SUB), nullptr);
  }
  // Gone has to stay the last case, because this variable holds only the latest error.
  EXPECT_NE(std::string(last_zel_error_message).find("Can't access mother corpus GONE"),
            std::string::npos);
  EXPECT_EQ(check_stamp(dir_.c_str(), "MINI:Magic"), 0);
  EXPECT_EQ(check_stamp(dir_.c_str(), "MINI:Old-nosuch"), 0);
}

TEST_F(SubcorpusFilesTest, FileDoesNotHideANewerUnsavedSubcorpus) {
  Bytes file = MiniHeader(SUBCORPUS_MAGIC);
  file.Int(1).Int(0).Int(1).Int(0).Int(0).Int(0);
  write_file(dir_ / "MINI:Last", file.data());
  list_corpora_quietly(UNDEF);
  // Takes the place of the entry listed from the file, so name and file exist side by side when
  // the directory is listed again.
  CorpusList *unsaved = duplicate_corpus(findcorpus("MINI", SYSTEM, 0), "Last", 1);
  ASSERT_NE(unsaved, nullptr);
  ASSERT_FALSE(unsaved->saved);
  list_corpora_quietly(SUB);
  EXPECT_EQ(LoadedCorpus("Last", "MINI", SUB), unsaved);
  EXPECT_TRUE(is_listed(unsaved));
}

}  // namespace
