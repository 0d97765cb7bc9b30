// Path helpers: the home directory in file names.
//
// A file name the user types may start with "~", alone or before "/", for
// the home directory, the value of the environment variable HOME.  An unset
// or empty HOME means there is no home directory; a "~" then stays as it is
// (or, for a caller that needs the directory, the name cannot be used).
//
// The helpers read the environment on every call and keep no state.

#ifndef CL_PATHS_H_
#define CL_PATHS_H_

#ifdef __cplusplus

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
