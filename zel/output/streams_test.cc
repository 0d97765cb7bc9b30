/*
 * Checks the opening and closing of command streams against real files, shell commands and a
 * pseudo-terminal. StreamsTest gives the tests a scratch directory and default options; PagerTest
 * adds a terminal in place of descriptor 1, because open_stream considers the pager only when
 * stdout is a terminal. The code under test reads process-wide state: option variables,
 * tested_pager, the environment, the current directory and descriptor 1. Fixtures and tests
 * therefore set what they depend on before opening a stream, and tests close a stream before
 * reading the file behind it.
 */
#include "zel/output/streams.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "cl/charsets.h"
#include "tests/support/environment.h"
#include "tests/support/files.h"
#include "tests/support/output.h"
#include "zel/front/init.h"
#include "zel/front/options.h"
#include "zel/output/messages.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using zel::testing::read_file;
using zel::testing::SavedEnv;
using zel::testing::stderr_of;
using zel::testing::write_file;

// Writes an executable script.
void write_script(const fs::path &path, const std::string &text) {
  write_file(path, text);
  // popen passes the path to the shell, which can run the script directly only with an execute bit
  // set.
  chmod(path.c_str(), 0755);
}

class StreamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    which_app = ZEL_APP_SERVER;
    set_default_option_values();
    // Comes after the defaults, so pipes are allowed whatever the defaults leave; tests of
    // insecure mode switch it on themselves.
    insecure = 0;
  }
  void TearDown() override {
    insecure = 0;
    set_default_option_values();
  }
  // Returns a string by value; callers keep it in a local because Redir and InputRedir only borrow
  // the name pointer.
  std::string Path(const char *name) const { return (dir_ / name).string(); }

  // Must stay declared before dir_, whose initialiser reads it; members are initialised in
  // declaration order.
  zel::testing::ScratchDir scratch_{"streams"};
  const fs::path dir_{scratch_.path()};
};

TEST_F(StreamsTest, FilesAreWrittenAndAppended) {
  std::string path = Path("out.txt");
  // Both passes use one path: "w" creates the file with one line and "a" adds the second, so a
  // mode that was ignored would leave a single line.
  for (const char *mode : {"w", "a"}) {
    Redir rd = {path.data(), mode, nullptr, 0, 0};
    ASSERT_EQ(open_stream(&rd, ascii), 1) << mode;
    EXPECT_EQ(rd.is_pipe, 0);
    fputs("line\n", rd.stream);
    EXPECT_EQ(close_stream(&rd), 1);
    EXPECT_EQ(rd.stream, nullptr);
  }
  EXPECT_EQ(read_file(path), "line\nline\n");

  // fopen creates no directories, so the open fails and leaves rd.stream NULL.
  std::string missing = Path("no/such/dir/out.txt");
  Redir bad = {missing.data(), "w", nullptr, 0, 0};
  EXPECT_EQ(open_stream(&bad, ascii), 0);
  EXPECT_EQ(close_stream(&bad), 1);  // nothing open
}

TEST_F(StreamsTest, PipesRunTheCommandOutsideInsecureMode) {
  std::string out = Path("sorted.txt");
  // The blanks before the bar are skipped, so this is still a pipe and the shell receives "sort >
  // ...".
  std::string redirection = "  |sort > " + out;
  for (const char *mode : {"w", "a"}) {
    Redir rd = {redirection.data(), mode, nullptr, 0, 0};
    ASSERT_EQ(open_stream(&rd, ascii), 1);
    EXPECT_EQ(rd.is_pipe, 1);
    EXPECT_EQ(rd.is_pager, 0);
    fputs("b\na\n", rd.stream);
    // pclose waits for sort to finish, so the output file is complete when it is read. The second
    // pass gives the same text, as the shell's ">" truncates whatever the mode.
    EXPECT_EQ(close_stream(&rd), 1);
    EXPECT_EQ(read_file(out), "a\nb\n") << mode;
  }

  // The open succeeds because the shell itself starts; exit status 3 becomes visible only when
  // pclose collects it.
  std::string failing = "|exit 3";
  Redir rd = {failing.data(), "w", nullptr, 0, 0};
  ASSERT_EQ(open_stream(&rd, ascii), 1);
  EXPECT_EQ(close_stream(&rd), 0);  // the command's failure is reported
}

TEST_F(StreamsTest, InsecureModeStartsNoCommand) {
  insecure = 1;
  std::string marker = Path("marker");
  std::string redirection = "|touch " + marker;
  Redir rd = {redirection.data(), "w", nullptr, 0, 0};
  // Cleared first, so that the EPERM below must have been set by this call.
  errno = 0;
  EXPECT_EQ(open_stream(&rd, ascii), 0);
  EXPECT_EQ(rd.stream, nullptr);
  EXPECT_EQ(errno, EPERM);  // not a stale "No such file or directory"

  std::string input = "touch " + marker + " |";
  InputRedir in = {input.data(), nullptr, 0};
  errno = 0;
  EXPECT_EQ(open_input_stream(&in), 0);
  EXPECT_EQ(in.file, nullptr);
  EXPECT_EQ(errno, EPERM);
  // Both commands would have created the marker, so its absence shows that neither the output nor
  // the input side ran one.
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(StreamsTest, ASingleBarIsAFileName) {
  fs::path saved = fs::current_path();
  // The name "|" is relative, so the test moves into the scratch directory to have the file
  // created there.
  fs::current_path(dir_);
  char bar[] = "|";
  Redir rd = {bar, "w", nullptr, 0, 0};
  EXPECT_EQ(open_stream(&rd, ascii), 1);
  EXPECT_EQ(rd.is_pipe, 0);
  fputs("x", rd.stream);
  EXPECT_EQ(close_stream(&rd), 1);
  fs::current_path(saved);
  EXPECT_EQ(read_file(dir_ / "|"), "x");
}

TEST_F(StreamsTest, InputSources) {
  std::string words = Path("words.txt");
  write_file(words, "alpha\nbeta\n");

  // Blanks after the bar are trimmed before the last character is tested, and the command passed
  // to popen ends just before the bar.
  std::string command = "cat " + words + " |  ";
  InputRedir pipe_in = {command.data(), nullptr, 0};
  ASSERT_EQ(open_input_stream(&pipe_in), 1);
  EXPECT_EQ(pipe_in.is_pipe, 1);
  char line[64];
  ASSERT_NE(fgets(line, sizeof line, pipe_in.file), nullptr);
  EXPECT_STREQ(line, "alpha\n");
  EXPECT_EQ(close_input_stream(&pipe_in), 1);

  InputRedir file_in = {words.data(), nullptr, 0};
  ASSERT_EQ(open_input_stream(&file_in), 1);
  EXPECT_EQ(file_in.is_pipe, 0);
  ASSERT_NE(fgets(line, sizeof line, file_in.file), nullptr);
  EXPECT_STREQ(line, "alpha\n");
  EXPECT_EQ(close_input_stream(&file_in), 1);

  std::string missing = Path("missing.txt");
  InputRedir missing_in = {missing.data(), nullptr, 0};
  EXPECT_EQ(open_input_stream(&missing_in), 0);

  // Standard input is never closed.
  InputRedir std_in = {nullptr, nullptr, 0};
  ASSERT_EQ(open_input_stream(&std_in), 1);
  EXPECT_EQ(std_in.file, stdin);
  EXPECT_EQ(close_input_stream(&std_in), 1);
  // F_GETFD fails with -1 on a closed descriptor, so any other result shows that stdin survived
  // the close.
  EXPECT_NE(fcntl(fileno(stdin), F_GETFD), -1);
}

TEST_F(StreamsTest, OpenFileExpandsHome) {
  SavedEnv saved_home("HOME");
  write_file(dir_ / "x", "home file");
  setenv("HOME", dir_.c_str(), 1);
  // For "$Home/x" the prefix is 5 characters long, which leaves "/x" to be appended to HOME; for
  // "~/x" it is 1, with the same result.
  for (const char *path : {"~/x", "$HOME/x", "$home/x", "$Home/x"}) {
    FILE *file = open_file(path, "r");
    ASSERT_NE(file, nullptr) << path;
    char text[16] = {};
    EXPECT_NE(fgets(text, sizeof text, file), nullptr);
    EXPECT_STREQ(text, "home file");
    fclose(file);
  }
  // Only a whole "~" or "$HOME" component is expanded.
  EXPECT_EQ(open_file("~x", "r"), nullptr);
  // The character after "$HOME" is neither "/" nor the end, so the path is taken literally and no
  // such file exists.
  EXPECT_EQ(open_file("$HOMEx", "r"), nullptr);

  EXPECT_EQ(open_file(nullptr, "r"), nullptr);
  EXPECT_EQ(open_file("", "r"), nullptr);
  // The file "~/x" exists at this point, so NULL can only come from the mode check.
  EXPECT_EQ(open_file("~/x", ""), nullptr);
  EXPECT_EQ(open_file("~/x", nullptr), nullptr);

  // An expanded path that would have to be cut is refused: a cut path names
  // another file.
  std::string long_path = "~/" + std::string(2100, 'a');
  EXPECT_EQ(open_file(long_path.c_str(), "w"), nullptr);

  unsetenv("HOME");
  EXPECT_EQ(open_file("~/x", "r"), nullptr);
  // An empty HOME counts as unset; otherwise "$HOME/x" would turn into "/x" in the root directory.
  setenv("HOME", "", 1);
  EXPECT_EQ(open_file("$HOME/x", "r"), nullptr);
}

TEST_F(StreamsTest, TemporaryFiles) {
  char first[TEMP_FILENAME_BUFSIZE];
  char second[TEMP_FILENAME_BUFSIZE];
  // Both files are open in one process and share the pid part of the name, so only the suffix from
  // mkstemp tells them apart.
  FILE *a = open_temporary_file(first);
  FILE *b = open_temporary_file(second);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_THAT(first, StartsWith("/tmp/zelt."));
  EXPECT_STRNE(first, second);
  fputs("data", a);
  fclose(a);
  fclose(b);
  EXPECT_EQ(read_file(first), "data");
  struct stat info;
  ASSERT_EQ(stat(first, &info), 0);
  // The mask drops the file type bits and leaves the permissions.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  unlink(first);
  unlink(second);
}

// Runs open_stream with stdout on a pseudo-terminal, where paging applies.
class PagerTest : public StreamsTest {
 protected:
  void SetUp() override {
    StreamsTest::SetUp();
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    // Some build sandboxes have no devpts; paging needs a terminal.
    if (master_ < 0) GTEST_SKIP() << "no pseudo-terminal available";
    // The terminal side can be opened only after grantpt and unlockpt.
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    terminal_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal_, 0);
    // Text still buffered belongs to the real stdout and has to leave before descriptor 1 is
    // replaced.
    fflush(stdout);
    saved_stdout_ = dup(STDOUT_FILENO);
    dup2(terminal_, STDOUT_FILENO);
    // Forgetting the last tested pager makes each test go through the probe again.
    free(tested_pager);
    tested_pager = nullptr;
  }
  void TearDown() override {
    // GoogleTest calls TearDown after a skip in SetUp too; no descriptor was saved then, so there
    // is nothing to restore.
    if (master_ < 0) {
      StreamsTest::TearDown();
      return;
    }
    // Flushed while descriptor 1 is still the terminal, so that leftovers do not reach the
    // restored stdout.
    fflush(stdout);
    dup2(saved_stdout_, STDOUT_FILENO);
    close(saved_stdout_);
    close(terminal_);
    close(master_);
    StreamsTest::TearDown();
  }
  // A pager script that copies its input to a file.
  std::string FakePager(const char *name) {
    std::string script = Path(name);
    // The probe runs this script as well and leaves an empty paged.txt; the real run truncates and
    // fills it.
    write_script(script, "#!/bin/sh\ncat > " + Path("paged.txt") + "\n");
    return script;
  }
  void SetPager(const std::string &command) {
    // pager holds a malloc'd string that is released with free, hence strdup rather than a pointer
    // into command.
    free(pager);
    pager = strdup(command.c_str());
  }
  // open_stream without a name, capturing the diagnostics.
  std::string OpenDefault(Redir *rd, int charset = ascii) {
    return stderr_of([&] { open_stream(rd, charset); });
  }

  int master_ = -1;
  int terminal_ = -1;
  int saved_stdout_ = -1;
  SavedEnv saved_path_{"PATH"};
  SavedEnv saved_charset_{"LESSCHARSET"};
};

TEST_F(PagerTest, OutputGoesThroughThePager) {
  std::string command = FakePager("pager.sh");
  SetPager(command);
  // Starts with a value that neither charset maps to, so that the change is visible.
  setenv("LESSCHARSET", "latin1", 1);
  Redir rd = {nullptr, "w", nullptr, 0, 0};
  OpenDefault(&rd, utf8);
  ASSERT_NE(rd.stream, nullptr);
  EXPECT_EQ(rd.is_pipe, 1);
  EXPECT_EQ(rd.is_pager, 1);
  fputs("concordance\n", rd.stream);
  EXPECT_EQ(close_stream(&rd), 1);
  EXPECT_EQ(read_file(Path("paged.txt")), "concordance\n");
  EXPECT_STREQ(tested_pager, command.c_str());
  EXPECT_STREQ(getenv("LESSCHARSET"), "utf-8");

  // This command equals tested_pager, so no probe runs, but the charset variable is still updated
  // on each open.
  FILE *pipe = open_pager(command.c_str(), latin1);
  ASSERT_NE(pipe, nullptr);
  pclose(pipe);
  EXPECT_STREQ(getenv("LESSCHARSET"), "iso8859");
}

TEST_F(PagerTest, FailingPagerFallsBackToMore) {
  FakePager("more");
  // The scratch directory comes first so that the fake "more" is found; the system directories
  // still supply "false" and "cat".
  setenv("PATH", (dir_.string() + ":/usr/bin:/bin").c_str(), 1);
  SetPager("false");
  Redir rd = {nullptr, "w", nullptr, 0, 0};
  std::string err = OpenDefault(&rd);
  EXPECT_THAT(err, HasSubstr("Could not start pager 'false', trying fallback 'more'."));
  ASSERT_NE(rd.stream, nullptr);
  EXPECT_EQ(rd.is_pager, 1);
  // The fallback replaces the option itself, so later commands start "more" directly.
  EXPECT_STREQ(pager, "more");
  fputs("via more\n", rd.stream);
  EXPECT_EQ(close_stream(&rd), 1);
  EXPECT_EQ(read_file(Path("paged.txt")), "via more\n");
}

TEST_F(PagerTest, WithoutAnyPagerPagingIsSwitchedOff) {
  fs::create_directory(dir_ / "empty");
  // The shell still starts but finds neither pager in the empty directory, so both probes end with
  // a nonzero status.
  setenv("PATH", (dir_ / "empty").c_str(), 1);
  SetPager("zel-no-such-pager");
  Redir rd = {nullptr, "w", nullptr, 0, 0};
  std::string err = OpenDefault(&rd);
  EXPECT_THAT(err, HasSubstr("Could not start fallback pager 'more'. Paging disabled."));
  EXPECT_STREQ(last_zel_error_message, "Could not start fallback pager 'more'. Paging disabled.\n");
  EXPECT_EQ(rd.stream, stdout);
  EXPECT_EQ(rd.is_pipe, 0);
  EXPECT_EQ(paging, 0);
  EXPECT_EQ(close_stream(&rd), 1);
}

TEST_F(PagerTest, NoPagerInInsecureModeOrWithoutTerminal) {
  SetPager(FakePager("pager.sh"));
  insecure = 1;
  Redir rd = {nullptr, "w", nullptr, 0, 0};
  std::string err = OpenDefault(&rd);
  EXPECT_THAT(err, HasSubstr("Insecure mode, paging not allowed."));
  EXPECT_EQ(rd.stream, stdout);
  // Even a probe would have created this file, so insecure mode must be checked before the pager
  // is tried.
  EXPECT_FALSE(fs::exists(Path("paged.txt")));

  insecure = 0;
  // With insecure mode off again, only the terminal check can keep the pager away: /dev/null is
  // not a terminal.
  int null_fd = open("/dev/null", O_WRONLY);
  dup2(null_fd, STDOUT_FILENO);
  close(null_fd);
  OpenDefault(&rd);
  EXPECT_EQ(rd.stream, stdout);
  EXPECT_EQ(rd.is_pager, 0);
  EXPECT_FALSE(fs::exists(Path("paged.txt")));
}

}  // namespace
