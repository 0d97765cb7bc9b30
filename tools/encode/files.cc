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

std::string SystemError(const std::string &what, const std::string &path) {
  return what + " " + path + ": " + strerror(errno);
}

std::string Parent(const std::string &path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

bool MakeDirs(const std::string &dir, std::string *error) {
  std::error_code ec;
  if (std::filesystem::create_directories(dir, ec) || std::filesystem::is_directory(dir))
    return true;
  if (!ec || std::filesystem::exists(dir)) {
    *error = dir + " exists and is not a directory";
  } else {
    *error = "cannot create directory " + dir + ": " + ec.message();
  }
  return false;
}

std::string AbsolutePath(const std::string &path) {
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

std::string CanonicalPath(const std::string &path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  if (!ec) p = std::filesystem::weakly_canonical(p, ec);
  // On failure (a component that cannot be examined) the lexical form is
  // the best there is.
  std::string s = (ec ? std::filesystem::path(AbsolutePath(path)).lexically_normal() : p).string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

bool IsComponentFileName(const std::string &name) {
  return cl::component_of_file(name) != CID_INVALID;
}

bool CheckReplaceable(const std::string &dir, std::string *error) {
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0) return true;
  if (!S_ISDIR(st.st_mode)) {
    *error = dir + " exists and is not a directory";
    return false;
  }
  DIR *d = opendir(dir.c_str());
  if (d == nullptr) {
    *error = SystemError("cannot read directory", dir);
    return false;
  }
  std::string stranger;
  while (struct dirent *e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat fst;
    std::string full = dir + "/" + name;
    if (lstat(full.c_str(), &fst) != 0 || !S_ISREG(fst.st_mode) || !IsComponentFileName(name)) {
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

void RemoveDir(const std::string &dir) {
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

bool SyncPath(const std::string &path, std::string *error) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  bool ok = fd >= 0 && (fsync(fd) == 0 || errno == EINVAL);
  if (!ok) *error = SystemError("cannot flush to disk", path);
  if (fd >= 0) close(fd);
  return ok;
}

bool SyncFlatDir(const std::string &dir, std::string *error) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && !SyncPath(it->path(), error)) return false;
  }
  if (ec) {
    *error = "cannot read directory " + dir + ": " + ec.message();
    return false;
  }
  return SyncPath(dir, error);
}

ScratchDir::~ScratchDir() {
  if (!path_.empty()) RemoveDir(path_);
}

bool ScratchDir::Create(const std::string &final_path, const char *tag, std::string *error) {
  std::string templ = final_path + "." + tag + "-XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) {
    *error = SystemError("cannot create a directory beside", final_path);
    return false;
  }
  path_ = buf.data();
  return true;
}

bool ReplaceDir(ScratchDir *built_dir, const std::string &target,
                const std::function<bool(std::string *)> &publish, std::string *error) {
  const std::string built = built_dir->path();
  // Where the old corpus is once the new one is in place ("" if there was
  // none), and how to undo the move.
  std::string old;
  std::function<bool()> undo;
  struct stat st;
  if (lstat(target.c_str(), &st) != 0) {
    if (rename(built.c_str(), target.c_str()) != 0) {
      *error = SystemError("cannot move the new corpus to", target);
      return false;
    }
    undo = [&] { return rename(target.c_str(), built.c_str()) == 0; };
  } else if (renameat2(AT_FDCWD, built.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
    old = built;
    undo = [&] {
      return renameat2(AT_FDCWD, built.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0;
    };
  } else {
    // No atomic exchange on this file system: move the old corpus aside first.
    old = built + ".old";
    if (rename(target.c_str(), old.c_str()) != 0) {
      *error = SystemError("cannot move the old corpus out of", target);
      return false;
    }
    if (rename(built.c_str(), target.c_str()) != 0) {
      *error = SystemError("cannot move the new corpus to", target);
      rename(old.c_str(), target.c_str());
      return false;
    }
    undo = [&] {
      return rename(target.c_str(), built.c_str()) == 0 && rename(old.c_str(), target.c_str()) == 0;
    };
  }
  // The old corpus is deleted only once the move is on the disk: else a
  // crash could leave |target| naming the old directory, emptied.
  std::string parent = Parent(target);
  if (SyncPath(parent, error) && publish(error)) {
    built_dir->Release();
    if (!old.empty()) RemoveDir(old);
    return true;
  }
  if (!undo()) {
    // Nothing more is moved or deleted: the scratch directory may now hold
    // the old corpus.
    built_dir->Release();
    *error += old.empty() ? "; the new corpus stays in " + target
                          : "; the old corpus could not be put back (it is in " + old + ")";
  }
  std::string ignored;
  SyncPath(parent, &ignored);
  return false;
}

bool WriteTempFile(const std::string &path, const std::string &text, std::string *temp,
                   std::string *error) {
  auto write = [&](FILE *file) { return fwrite(text.data(), 1, text.size(), file) == text.size(); };
  return cl::write_temporary_file(path, 0644, write, temp, error);
}

bool CommitFile(const std::string &temp, const std::string &path, std::string *error) {
  return cl::commit_file(temp, path, error);
}

QuietStderr::QuietStderr() {
  fflush(stderr);
  saved_ = dup(2);
  int null = open("/dev/null", O_WRONLY);
  if (null >= 0) {
    dup2(null, 2);
    close(null);
  }
}

QuietStderr::~QuietStderr() {
  fflush(stderr);
  if (saved_ >= 0) {
    dup2(saved_, 2);
    close(saved_);
  }
}

bool ReadWholeFile(const std::string &path, std::string *text, std::string *error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = SystemError("cannot read", path);
    return false;
  }
  std::ostringstream s;
  s << in.rdbuf();
  *text = s.str();
  return true;
}

}  // namespace zel::encode
