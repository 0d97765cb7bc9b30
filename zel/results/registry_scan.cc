// Filling the corpus list from directories: the registry files of the
// registry path become system corpora, the subcorpus files of the local
// corpus directory saved subcorpora.

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cl/memory.h"
#include "cl/paths.h"
#include "zel/front/options.h"
#include "zel/output/messages.h"
#include "zel/output/traces.h"
#include "zel/results/corpuslist.h"

namespace {

// Limits of the paths a scan accepts.
constexpr size_t kMaxPathList = 8191;
constexpr size_t kMaxFileName = 2047;

std::string ascii_upper(std::string_view text) {
  std::string result(text);
  for (char &c : result) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return result;
}

void remove_saved_entries(int type) {
  for (CorpusList *cl = FirstCorpusFromList(); cl != nullptr; cl = NextCorpusFromList(cl)) {
    if (cl->type == type && cl->saved) cl->type = TEMP;
  }
  drop_temp_corpora();
}

// Whether the directory entry path may be read as a registry or subcorpus
// file.
bool is_readable_file(const std::string &path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) &&
         access(path.c_str(), R_OK) == 0;
}

// One file of a listed directory; true if it became (or already was) an
// entry.
bool accept_file(int type, const char *directory, const char *file) {
  if (type == SUB) {
    const char *colon = strchr(file, ':');
    if (colon == nullptr) return false;
    std::string mother(file, colon - file);
    // An unsaved subcorpus of that name is newer than its file: the file
    // must not hide it.
    if (LoadedCorpus(colon + 1, mother.c_str(), SUB) != nullptr) return true;
    CorpusList *cl = NewCL();
    cl->mother_name = cl_strdup(mother.c_str());
    cl->name = cl_strdup(colon + 1);
    cl->type = SUB;
    cl->saved = 1;
    cl->local_dir = cl_strdup(directory);
    zel::push_corpus(cl);
    return true;
  }
  std::string name = ascii_upper(file);
  if (LoadedCorpus(name.c_str(), nullptr, SYSTEM) != nullptr) return true;
  CorpusList *cl = GetSystemCorpus(name.c_str(), directory);
  if (cl == nullptr) {
    zelmessage(ZEL_MSG_WARNING, "corpmanag: load_corpusnames: System corpus not found: %s",
               name.c_str());
    return false;
  }
  zel::push_corpus(cl);
  return true;
}

int list_directory(int type, const char *directory, bool optional) {
  GError *error = nullptr;
  GDir *dir = g_dir_open(directory, 0, &error);
  if (dir == nullptr) {
    if (!optional && !silent) {
      fprintf(stderr, "opendir(%s): %s\n", directory, error ? error->message : "failed");
      zelmessage(ZEL_MSG_WARNING, "Couldn't open directory %s (continuing)", directory);
    }
    if (error) g_error_free(error);
    return 0;
  }
  int accepted = 0;
  while (const char *file = g_dir_read_name(dir)) {
    zel::trace("load_corpusnames: read registry file: %s\n", file);
    std::string path = std::string(directory) + "/" + file;
    if (strpbrk(file, ".~") != nullptr || path.size() > kMaxFileName || !is_readable_file(path)) {
      zel::trace("load_corpusnames: ignoring: %s\n", file);
      continue;
    }
    if (accept_file(type, directory, file)) ++accepted;
  }
  g_dir_close(dir);
  return accepted;
}

}  // namespace

int load_corpusnames(int type) {
  if (type != SYSTEM && type != SUB) return 0;
  const char *path =
      type == SYSTEM ? (registry ? registry : cl_standard_registry()) : LOCAL_CORP_PATH;
  // The corpora of the entries removed here stay loaded when no new entry
  // takes them over: attributes the host opened may still point into them.
  std::vector<Corpus *> old_corpora;
  if (type == SYSTEM) {
    for (CorpusList *cl = FirstCorpusFromList(); cl != nullptr; cl = NextCorpusFromList(cl)) {
      if (cl->type == SYSTEM && cl->saved && cl->corpus) old_corpora.push_back(cl->corpus);
    }
  }
  remove_saved_entries(type);
  if (path == nullptr) return 0;
  if (strlen(path) > kMaxPathList) {
    zelmessage(ZEL_MSG_WARNING, "Path list too long, ignored: %.64s...", path);
    return 0;
  }
  std::string path_list(path);
  int accepted = 0;
  for (char *dir = cl_path_get_component(path_list.data()); dir != nullptr;
       dir = cl_path_get_component(nullptr)) {
    bool optional = dir[0] == '?';
    accepted += list_directory(type, optional ? dir + 1 : dir, optional);
  }
  for (Corpus *corpus : old_corpora) {
    if (corpus->nr_of_loads > 1) cl_delete_corpus(corpus);
  }
  return accepted;
}

int check_available_corpora(int type) {
  int found = 0;
  switch (type) {
    case SYSTEM:
    case SUB:
      found = load_corpusnames(type);
      break;
    case UNDEF:
      // Saved subcorpora are listed whenever there is a directory for them,
      // not only when no system corpus was found, so that a subcorpus saved
      // beside its corpora is found again at the next start.
      found = load_corpusnames(SYSTEM);
      if (LOCAL_CORP_PATH != nullptr) found += load_corpusnames(SUB);
      break;
    default:
      return 0;
  }
  set_current_corpus(nullptr, 0);
  return found;
}

int CorpusLoadDescriptors(int type) { return check_available_corpora(type); }
