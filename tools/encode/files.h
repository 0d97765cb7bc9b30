// File system steps of zel-encode: building a corpus in a scratch directory
// beside its final place and moving it in only when it is complete.
#ifndef ZEL_TOOLS_ENCODE_FILES_H_
#define ZEL_TOOLS_ENCODE_FILES_H_

#include <functional>
#include <string>

namespace zel::encode {

// Creates |dir| and missing parents. False with *error.
bool make_dirs(const std::string &dir, std::string *error);

// An absolute form of |path| (which need not exist; its parent must).
std::string absolute_path(const std::string &path);

// |path| made absolute, with symbolic links, "." and ".." resolved as far as
// it exists and the rest normalised, and without a trailing "/": different
// spellings of one place give the same string, also for directories that
// are still to be created.
std::string canonical_path(const std::string &path);

// True if |name| is a file name zel-encode writes into a data directory.
bool is_component_file_name(const std::string &name);

// Checks that |dir| can be replaced: missing, or a directory holding only
// component files (so a mistyped --data never deletes other data).
bool check_replaceable(const std::string &dir, std::string *error);

// Removes |dir| and everything in it (symbolic links are not followed).
void remove_dir(const std::string &dir);

// Flushes |path| (a file or a directory, whose entries are then durable) to
// the disk with fsync. A file system that cannot sync counts as synced.
bool sync_path(const std::string &path, std::string *error);
// Flushes the plain files in |dir| and then |dir| itself: after that a
// rename that publishes them cannot outlive a crash that their data does not.
bool sync_flat_dir(const std::string &dir, std::string *error);

// A fresh directory beside |final_path| (same file system, so that the
// final move is a rename). Removed again by the destructor unless
// Release()d.
class ScratchDir {
 public:
  ScratchDir() = default;
  ~ScratchDir();
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;
  bool Create(const std::string &final_path, const char *tag, std::string *error);
  const std::string &path() const { return path_; }
  void Release() { path_.clear(); }

 private:
  std::string path_;
};

// Moves the complete directory of |built| (synced) to |target|, replacing
// an existing one in a single step where the file system allows it
// (renameat2 with RENAME_EXCHANGE), syncs their parent and then calls
// |publish| (which commits the registry file, say). On success |built| is
// released and the old |target| removed. If a step fails, the old |target|
// is put back and |built| holds the new corpus again (to be removed with
// it), and the result is false with *error.
bool replace_dir(ScratchDir *built, const std::string &target,
                 const std::function<bool(std::string *)> &publish, std::string *error);

// Writes |text| to a new temporary file beside |path| (*temp receives its
// name) and syncs it; commit_file() then renames it to |path| in one step (the
// caller syncs the directory once everything is in place).
bool write_temp_file(const std::string &path, const std::string &text, std::string *temp,
                     std::string *error);
bool commit_file(const std::string &temp, const std::string &path, std::string *error);

// Sends standard error to /dev/null while it lives: the library reports
// every file it maps there, which is noise while a whole corpus is read.
class QuietStderr {
 public:
  QuietStderr();
  ~QuietStderr();
  QuietStderr(const QuietStderr &) = delete;
  QuietStderr &operator=(const QuietStderr &) = delete;

 private:
  int saved_;
};

bool read_whole_file(const std::string &path, std::string *text, std::string *error);

}  // namespace zel::encode

#endif  // ZEL_TOOLS_ENCODE_FILES_H_
