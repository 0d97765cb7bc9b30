#include "zel/output/streams.h"

#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cl/charsets.h"
#include "cl/memory.h"
#include "cl/paths.h"
#include "zel/front/options.h"
#include "zel/front/options_util.h"
#include "zel/output/messages.h"

char *tested_pager = nullptr;

namespace zel {
bool remote_session = false;
}  // namespace zel

namespace {

constexpr size_t kMaxExpandedPath = 2047;
constexpr const char *kFallbackPager = "more";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A probe starts the pager on empty input and waits for it, so that a
// missing or broken pager is found before any output is lost in it.
bool pager_starts(const char *cmd) {
  FILE *probe = popen(cmd, "w");
  return probe && pclose(probe) == 0;
}

void set_pager_charset(int charset) {
  if (!less_charset_variable || !*less_charset_variable || charset == ascii) return;
  const char *value = charset == utf8 ? "utf-8" : "iso8859";
  const char *current = getenv(less_charset_variable);
  if (!current || strcmp(current, value) != 0) setenv(less_charset_variable, value, 1);
}

// The pager, or its fallback; NULL (and paging off) when neither starts.
FILE *start_paging(int charset) {
  FILE *stream = open_pager(pager, charset);
  if (stream) return stream;
  zelmessage(ZEL_MSG_WARNING, "Could not start pager '%s', trying fallback '%s'.\n", pager,
             kFallbackPager);
  stream = open_pager(kFallbackPager, charset);
  if (stream) {
    zel::replace_string(&pager, cl_strdup(kFallbackPager));
    return stream;
  }
  zelmessage(ZEL_MSG_WARNING, "Could not start fallback pager '%s'. Paging disabled.\n",
             kFallbackPager);
  paging = 0;
  return nullptr;
}

// The length of the home-directory sign path starts with: "~" (as
// cl::has_home_prefix has it) or "$home" in any case, alone or before "/";
// 0 for none.
size_t home_prefix_length(const char *path) {
  if (cl::has_home_prefix(path)) return 1;
  if (strncasecmp(path, "$home", 5) == 0 && (path[5] == '\0' || path[5] == '/')) return 5;
  return 0;
}

}  // namespace

int open_stream(Redir *rd, int charset) {
  if (!rd) return 0;
  rd->stream = nullptr;
  rd->is_pipe = 0;
  rd->is_pager = 0;

  if (rd->name) {
    const char *start = rd->name;
    while (is_blank(*start)) start++;
    if (start[0] == '|' && start[1] != '\0') {
      if (insecure) {
        errno = EPERM;  // so that the caller's report says why
        return 0;
      }
      // Pipes are written, whatever the mode: ">> |cmd" appends to nothing.
      fflush(stdout);
      rd->stream = popen(start + 1, "w");
      rd->is_pipe = rd->stream != nullptr;
    } else {
      rd->stream = open_file(rd->name, rd->mode);
    }
  } else if (paging && pager && *pager && isatty(fileno(stdout))) {
    if (insecure) {
      zelmessage(ZEL_MSG_ERROR, "Insecure mode, paging not allowed.\n");
      rd->stream = stdout;
    } else if (FILE *stream = start_paging(charset)) {
      rd->stream = stream;
      rd->is_pipe = 1;
      rd->is_pager = 1;
    } else {
      rd->stream = stdout;
    }
  } else {
    rd->stream = stdout;
  }
  return rd->stream != nullptr;
}

int close_stream(Redir *rd) {
  if (!rd || !rd->stream) return 1;
  int ok = 1;
  if (rd->stream == stdout)
    ok = fflush(stdout) == 0;
  else if (rd->is_pipe)
    ok = pclose(rd->stream) == 0;
  else
    ok = fclose(rd->stream) == 0;
  rd->stream = nullptr;
  rd->is_pipe = 0;
  return ok;
}

int open_input_stream(InputRedir *rd) {
  if (!rd) return 0;
  rd->file = nullptr;
  rd->is_pipe = 0;
  if (!rd->name) {
    rd->file = stdin;
    rd->is_pipe = 1;
    return 1;
  }
  size_t end = strlen(rd->name);
  while (end > 0 && is_blank(rd->name[end - 1])) end--;
  if (end > 1 && rd->name[end - 1] == '|') {
    if (insecure) {
      errno = EPERM;
      return 0;
    }
    std::string command(rd->name, end - 1);
    rd->file = popen(command.c_str(), "r");
    rd->is_pipe = rd->file != nullptr;
  } else {
    rd->file = open_file(rd->name, "r");
  }
  return rd->file != nullptr;
}

int close_input_stream(InputRedir *rd) {
  if (!rd || !rd->file) return 1;
  int ok = 1;
  if (rd->file != stdin) ok = (rd->is_pipe ? pclose(rd->file) : fclose(rd->file)) == 0;
  rd->file = nullptr;
  rd->is_pipe = 0;
  return ok;
}

FILE *open_file(const char *path, const char *mode) {
  if (!path || !*path || !mode || !*mode) return nullptr;
  size_t prefix = home_prefix_length(path);
  if (prefix == 0) return zel::open_command_file(path, mode);

  const char *home = cl::home_directory();
  if (!home) return nullptr;
  std::string expanded = std::string(home) + (path + prefix);
  // A cut path would name a different file; refuse it instead.
  if (expanded.size() > kMaxExpandedPath) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  return zel::open_command_file(expanded.c_str(), mode);
}

namespace zel {

FILE *open_command_file(const char *path, const char *mode) {
  if (remote_session) {
    errno = EACCES;
    return nullptr;
  }
  return fopen(path, mode);
}

}  // namespace zel

FILE *open_pager(const char *cmd, int charset) {
  if (!cmd || !*cmd) return nullptr;
  if (!tested_pager || strcmp(tested_pager, cmd) != 0) {
    if (!pager_starts(cmd)) return nullptr;
    zel::replace_string(&tested_pager, cl_strdup(cmd));
  }
  set_pager_charset(charset);
  fflush(stdout);
  return popen(cmd, "w");
}

FILE *open_temporary_file(char *tmp_name_buffer) {
  // mkstemp creates the file exclusively with mode 0600, so no other user
  // can plant or read it between naming and opening.
  char name[TEMP_FILENAME_BUFSIZE];
  snprintf(name, sizeof name, "/tmp/zelt.%d.XXXXXX", static_cast<int>(getpid()));
  int fd = mkstemp(name);
  FILE *file = fd >= 0 ? fdopen(fd, "w") : nullptr;
  if (!file) {
    perror("open_temporary_file(): can't create temporary file");
    if (fd >= 0) {
      close(fd);
      unlink(name);
    }
    return nullptr;
  }
  memcpy(tmp_name_buffer, name, strlen(name) + 1);
  return file;
}
