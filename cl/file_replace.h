// Replacing a file in one step: the new contents go to a temporary file
// beside it (same directory, so the same file system), which is synced and
// then renamed over the old name.  Readers see the old file or the whole
// new one, never a part; after a crash the name holds one of the two.
//
// The directory entry of the rename is not synced here: a caller that
// publishes several files syncs their directory once, after the last
// commit (sync_path() in the encoder).
//
// Errors are texts "cannot write PATH: REASON".

#ifndef CL_FILE_REPLACE_H_
#define CL_FILE_REPLACE_H_

#ifdef __cplusplus

#include <stdio.h>
#include <sys/types.h>

#include <functional>
#include <string>

namespace cl {

// Writes a new file "PATH.zel-tmp-XXXXXX" with permissions mode through
// write (which returns false on failure), flushes it to the disk and sets
// *temp to its name.  On failure nothing is left behind and the result is
// false with *error.  A file system that cannot sync counts as synced.
bool write_temporary_file(const std::string &path, mode_t mode,
                          const std::function<bool(FILE *)> &write, std::string *temp,
                          std::string *error);

// Renames temp to path; on failure removes temp and sets *error.
bool commit_file(const std::string &temp, const std::string &path, std::string *error);

// write_temporary_file() and then commit_file().
bool replace_file(const std::string &path, mode_t mode, const std::function<bool(FILE *)> &write,
                  std::string *error);

}  // namespace cl

#endif  // __cplusplus

#endif  // CL_FILE_REPLACE_H_
