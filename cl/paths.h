// Path helpers: the home directory in file names, the elements of a path
// list, and paths quoted for registry files.
//
// A file name the user types may start with "~", alone or before "/", for
// the home directory, the value of the environment variable HOME.  An unset
// or empty HOME means there is no home directory; a "~" then stays as it is
// (or, for a caller that needs the directory, the name cannot be used).
//
// The home-directory helpers read the environment on every call and keep no
// state; cl_path_get_component keeps its position in a process-global
// iterator, so iterations must not overlap.

#ifndef CL_PATHS_H_
#define CL_PATHS_H_

#ifdef __cplusplus
extern "C" {
#endif

// Replaces every backslash by a slash in place.
void cl_path_adjust_os(char *path);
// Leaves the path as it is (slashes are the independent form).
void cl_path_adjust_independent(char *path);
// Tokenizer over the colon-separated elements of a path list: a non-NULL
// path starts a new iteration (the list is modified in place), NULL goes
// on; empty elements are skipped; NULL at the end.
char *cl_path_get_component(char *path);
// A newly allocated copy of path, quoted as a registry string when it holds
// anything but [-/0-9A-Z_a-z] (plus '.' or '\' after the first position).
char *cl_path_registry_quote(const char *path);

#ifdef __cplusplus
}  // extern "C"

#include <string>
#include <string_view>

namespace cl {

// The home directory: $HOME when it is set and not empty, else NULL.
const char *home_directory();

// Whether path starts with the home-directory sign "~" alone or before "/"
// ("~user" is not such a start).
bool has_home_prefix(std::string_view path);

// path with its leading "~" (see has_home_prefix) replaced by the home
// directory.  Returns false and leaves *expanded alone when path has no
// such start or there is no home directory.
bool expand_home(std::string_view path, std::string *expanded);

}  // namespace cl

#endif  // __cplusplus

#endif  // CL_PATHS_H_
