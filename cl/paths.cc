/*
 * Expands a leading tilde from HOME, splits colon-separated lists in place and quotes paths for
 * registry text. The prefix test guards the expansion, which then also needs a home directory. The
 * tokenizer carries its position between calls in one file-level pointer.
 */
#include "cl/paths.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "cl/memory.h"

namespace {

bool is_registry_id_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '/' || c == '_';
}

// Start of the unread rest of the list, inside the caller's buffer, which must outlive the
// iteration; null when none is in progress.
char *path_iterator = nullptr;

}  // namespace

namespace cl {

const char *home_directory() {
  const char *home = std::getenv("HOME");
  return home != nullptr && *home != '\0' ? home : nullptr;
}

bool has_home_prefix(std::string_view path) {
  return !path.empty() && path[0] == '~' && (path.size() == 1 || path[1] == '/');
}

bool expand_home(std::string_view path, std::string *expanded) {
  if (!has_home_prefix(path)) return false;
  const char *home = home_directory();
  if (home == nullptr) return false;
  expanded->assign(home);
  // Keeps the slash after the tilde: HOME "/home/u" with "~/x" gives "/home/u/x".
  expanded->append(path.substr(1));
  return true;
}

}  // namespace cl

extern "C" {

void cl_path_adjust_os(char *path) {
  for (; *path; path++)
    if (*path == '\\') *path = '/';
}

void cl_path_adjust_independent(char *path) { (void)path; }

char *cl_path_get_component(char *path) {
  if (path != nullptr) path_iterator = path;
  if (path_iterator == nullptr) return nullptr;
  while (*path_iterator == ':') path_iterator++;
  if (*path_iterator == '\0') {
    path_iterator = nullptr;
    return nullptr;
  }
  char *component = path_iterator;
  char *end = strchr(component, ':');
  // The last component has no colon to overwrite; the iterator then becomes null, so the next NULL
  // call reports the end.
  if (end != nullptr) {
    *end = '\0';
    path_iterator = end + 1;
  } else {
    path_iterator = nullptr;
  }
  return component;
}

char *cl_path_registry_quote(const char *path) {
  // A bare word must read back as the same identifier; an all-digit word
  // would be read as a number and lose its leading zeros, and an empty one
  // would vanish, so both are quoted too.
  bool bare = is_registry_id_char(path[0]);
  bool all_digits = true;
  for (const char *p = path; *p; p++) {
    if (!(*p >= '0' && *p <= '9')) all_digits = false;
    // A dot or backslash counts only after the first character: "v1.2" stays bare, ".hidden" is
    // quoted.
    if (p > path && !(is_registry_id_char(*p) || *p == '.' || *p == '\\')) bare = false;
  }
  if (bare && !all_digits) return cl_strdup(path);
  std::string quoted = "\"";
  for (const char *p = path; *p; p++) {
    if (*p == '"' || *p == '\\') quoted += '\\';
    quoted += *p;
  }
  quoted += '"';
  return cl_strdup(quoted.c_str());
}

}  // extern "C"
