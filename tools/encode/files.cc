/*
 * Handles the file system side of putting a finished corpus in place. A ScratchDir is created
 * beside the final path and filled, then replace_dir moves it to the target, runs the caller's
 * publish step and undoes the move if that fails. replace_dir neither inspects the target nor
 * flushes the built files, so check_replaceable and sync_flat_dir belong before it. Functions that
 * can fail return false and put a message in *error.
 */
#include "tools/encode/files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "cl/component_names.h"
#include "cl/file_replace.h"

namespace zel::encode {

namespace {

// Reads errno, so it must run before any other call that could change it.
std::string system_error_message(const std::string &what, const std::string &path) {
  return what + " " + path + ": " + strerror(errno);
}

// Works on the text alone: "corpus" gives ".", "/corpus" gives "/". With a trailing slash,
// "/data/corpus/" would give "/data/corpus" itself, so callers pass paths without one.
std::string parent_dir(const std::string &path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

bool make_dirs(const std::string &dir, std::string *error) {
  std::error_code ec;
  // create_directories also returns false, without an error, when the directory is already there;
  // the second test accepts that.
  if (std::filesystem::create_directories(dir, ec) || std::filesystem::is_directory(dir))
    return true;
  if (!ec || std::filesystem::exists(dir)) {
    *error = dir + " exists and is not a directory";
  } else {
    *error = "cannot create directory " + dir + ": " + ec.message();
  }
  return false;
}

// Purely lexical, so the path need not exist and links and ".." stay. In /home, "./data/" becomes
// "/home/data", and "." or "" becomes "/home".
std::string absolute_path(const std::string &path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (!p.empty() && p[0] == '/') return p;
  std::error_code ec;
  std::string base = std::filesystem::current_path(ec).string();
  if (ec) return p;
  while (p.starts_with("./")) p = p.substr(2);
  if (p == "." || p.empty()) return base;
  return base + "/" + p;
}

std::string canonical_path(const std::string &path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  // Resolves links in the part of the path that exists and keeps the rest, so it also works for a
  // directory not yet created.
  if (!ec) p = std::filesystem::weakly_canonical(p, ec);
  // On failure (a component that cannot be examined) the lexical form is
  // the best there is.
  std::string s = (ec ? std::filesystem::path(absolute_path(path)).lexically_normal() : p).string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

bool is_component_file_name(const std::string &name) {
  return cl::component_of_file(name) != CID_INVALID;
}

bool check_replaceable(const std::string &dir, std::string *error) {
  struct stat st;
  // lstat does not follow links, so a link to a directory is refused below rather than replaced.
  if (lstat(dir.c_str(), &st) != 0) return true;
  if (!S_ISDIR(st.st_mode)) {
    *error = dir + " exists and is not a directory";
    return false;
  }
  DIR *d = opendir(dir.c_str());
  if (d == nullptr) {
    *error = system_error_message("cannot read directory", dir);
    return false;
  }
  std::string stranger;
  while (struct dirent *e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat fst;
    std::string full = dir + "/" + name;
    // A subdirectory or link counts as a stranger even if it has a component's name. An empty
    // directory passes.
    if (lstat(full.c_str(), &fst) != 0 || !S_ISREG(fst.st_mode) || !is_component_file_name(name)) {
      stranger = name;
      break;
    }
  }
  closedir(d);
  if (stranger.empty()) return true;
  *error = dir + " holds \"" + stranger +
           "\", which is not a corpus file; not replacing that directory (choose an empty or "
           "new --data directory)";
  return false;
}

void remove_dir(const std::string &dir) {
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

bool sync_path(const std::string &path, std::string *error) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // EINVAL means this kind of file cannot be synced, which is not treated as a failure.
  bool ok = fd >= 0 && (fsync(fd) == 0 || errno == EINVAL);
  // The message is built before close, which could change errno.
  if (!ok) *error = system_error_message("cannot flush to disk", path);
  if (fd >= 0) close(fd);
  return ok;
}

bool sync_flat_dir(const std::string &dir, std::string *error) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && !sync_path(it->path(), error)) return false;
  }
  // The loop also ends when opening or stepping fails; ec tells that from a complete walk. The
  // directory itself is synced last, after its files.
  if (ec) {
    *error = "cannot read directory " + dir + ": " + ec.message();
    return false;
  }
  return sync_path(dir, error);
}

ScratchDir::~ScratchDir() {
  if (!path_.empty()) remove_dir(path_);
}

bool ScratchDir::Create(const std::string &final_path, const char *tag, std::string *error) {
  std::string templ = final_path + "." + tag + "-XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs a writable buffer ending in NUL. Being
  // beside final_path keeps the later rename on the same file system.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) {
    *error = system_error_message("cannot create a directory beside", final_path);
    return false;
  }
  path_ = buf.data();
  return true;
}

bool replace_dir(ScratchDir *built_dir, const std::string &target,
                 const std::function<bool(std::string *)> &publish, std::string *error) {
  const std::string built = built_dir->path();
  // Where the old corpus is once the new one is in place ("" if there was
  // none), and how to undo the move.
  std::string old;
  // The lambdas capture by reference and rely on built and old, which live as long as this
  // function runs.
  std::function<bool()> undo;
  struct stat st;
  if (lstat(target.c_str(), &st) != 0) {
    if (rename(built.c_str(), target.c_str()) != 0) {
      *error = system_error_message("cannot move the new corpus to", target);
      return false;
    }
    undo = [&] { return rename(target.c_str(), built.c_str()) == 0; };
  } else if (renameat2(AT_FDCWD, built.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
    // After the exchange the scratch name holds the old corpus, and a second exchange restores
    // both.
    old = built;
    undo = [&] {
      return renameat2(AT_FDCWD, built.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0;
    };
  } else {
    // No atomic exchange on this file system: move the old corpus aside first.
    old = built + ".old";
    if (rename(target.c_str(), old.c_str()) != 0) {
      *error = system_error_message("cannot move the old corpus out of", target);
      return false;
    }
    if (rename(built.c_str(), target.c_str()) != 0) {
      *error = system_error_message("cannot move the new corpus to", target);
      // Between the two renames nothing exists at target, so a failed second one puts the old
      // corpus back at once.
      rename(old.c_str(), target.c_str());
      return false;
    }
    undo = [&] {
      // The new corpus must leave target before the old one can take the name again.
      return rename(target.c_str(), built.c_str()) == 0 && rename(old.c_str(), target.c_str()) == 0;
    };
  }
  // The old corpus is deleted only once the move is on the disk: else a
  // crash could leave |target| naming the old directory, emptied.
  std::string parent = parent_dir(target);
  // publish runs only after the move has been synced, and its failure leads to the undo below.
  if (sync_path(parent, error) && publish(error)) {
    built_dir->Release();
    if (!old.empty()) remove_dir(old);
    return true;
  }
  if (!undo()) {
    // Nothing more is moved or deleted: the scratch directory may now hold
    // the old corpus.
    built_dir->Release();
    *error += old.empty() ? "; the new corpus stays in " + target
                          : "; the old corpus could not be put back (it is in " + old + ")";
  }
  // A separate string keeps a failure here from overwriting the error that caused the undo.
  std::string ignored;
  sync_path(parent, &ignored);
  return false;
}

bool write_temp_file(const std::string &path, const std::string &text, std::string *temp,
                     std::string *error) {
  // A short write counts as failure. The name returned in *temp is what commit_file later moves to
  // path.
  auto write = [&](FILE *file) { return fwrite(text.data(), 1, text.size(), file) == text.size(); };
  return cl::write_temporary_file(path, 0644, write, temp, error);
}

bool commit_file(const std::string &temp, const std::string &path, std::string *error) {
  return cl::commit_file(temp, path, error);
}

QuietStderr::QuietStderr() {
  // Text buffered so far still goes to the real standard error. The redirection works on
  // descriptor 2, so it silences the whole process, libraries included.
  fflush(stderr);
  saved_ = dup(2);
  int null = open("/dev/null", O_WRONLY);
  if (null >= 0) {
    dup2(null, 2);
    close(null);
  }
}

QuietStderr::~QuietStderr() {
  // Flushed before the switch back, so that text buffered while quiet goes to the null device.
  fflush(stderr);
  if (saved_ >= 0) {
    dup2(saved_, 2);
    close(saved_);
  }
}

bool read_whole_file(const std::string &path, std::string *text, std::string *error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = system_error_message("cannot read", path);
    return false;
  }
  std::ostringstream s;
  // For an empty file this sets the stream's fail bit, but s.str() is then "" and the read still
  // succeeds.
  s << in.rdbuf();
  *text = s.str();
  return true;
}

}  // namespace zel::encode
