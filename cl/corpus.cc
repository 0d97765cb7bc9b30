/*
 * Turns a corpus name and a colon-separated registry path into a shared, counted Corpus and frees
 * it when its last reference goes. A load searches the loaded list first; on a miss it opens the
 * registry file, has the registry parser build the object, checks the access clauses and puts the
 * result at the front of the list. List and counts are changed without locking, so loads and
 * releases must not overlap between threads. Property lookups, access checks and printing walk the
 * linked lists that hang off the object.
 */
#include "cl/corpus.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <string>
#include <string_view>

#include "cl/access.h"
#include "cl/attributes.h"
#include "cl/memory.h"
#include "cl/registry.h"
#include "cl/strings.h"

#ifndef ZEL_DEFAULT_REGISTRY
#define ZEL_DEFAULT_REGISTRY "/usr/local/share/varn/registry"
#endif

extern "C" {
// Links the corpora through their next fields. cl_new_corpus adds an entry with load count 1, and
// cl_delete_corpus removes it when the count reaches 0.
Corpus *loaded_corpora = nullptr;
}

namespace {

// Longest registry file name tried; longer candidates are skipped.
constexpr size_t kMaxCandidate = 8191;

using cl::or_null;

// A directory entry of a registry path: "?" marks an optional directory and
// is dropped when a directory name follows it.
std::string_view registry_entry(std::string_view entry) {
  // "?/corp/reg" becomes "/corp/reg", while a lone "?" has no name after it and stays as it is.
  if (entry.size() >= 2 && entry[0] == '?' && entry[1] != ':') entry.remove_prefix(1);
  return entry;
}

// Calls visit(entry) for each non-empty entry of a colon-separated path
// until it returns true.
template <typename Visit>
bool for_each_registry_entry(std::string_view path, Visit visit) {
  while (true) {
    size_t colon = path.find(':');
    // Without a further colon the length is npos, so substr takes the whole rest as the last
    // entry.
    std::string_view entry = registry_entry(path.substr(0, colon));
    if (!entry.empty() && visit(entry)) return true;
    // Must come before the step to the next entry: npos + 1 wraps to 0, which would remove nothing
    // and repeat the last entry forever.
    if (colon == std::string_view::npos) return false;
    path.remove_prefix(colon + 1);
  }
}

// A corpus name may only select a file inside a registry directory.
bool plain_file_name(const char *name) {
  return name[0] != '\0' && strchr(name, '/') == nullptr && strcmp(name, ".") != 0 &&
         strcmp(name, "..") != 0;
}

// Expects a lower-cased registry_name, since the comparison is exact. The list order decides, not
// the path order: with path "A:B" and only B's corpus loaded, B's object is returned without
// looking into A.
Corpus *find_loaded_corpus(const char *registry_path, const char *registry_name) {
  for (Corpus *c = loaded_corpora; c != nullptr; c = c->next) {
    if (c->registry_name == nullptr || c->registry_dir == nullptr ||
        strcmp(c->registry_name, registry_name) != 0) {
      continue;
    }
    std::string_view dir(c->registry_dir);
    // Whole entries are compared as text, so "/reg" and "/reg/" count as different directories.
    if (for_each_registry_entry(registry_path, [&](std::string_view e) { return e == dir; })) {
      return c;
    }
  }
  return nullptr;
}

void unlink_corpus(Corpus *corpus) {
  // link is the address of the pointer that leads to the current element, so removing the head
  // needs no case of its own.
  for (Corpus **link = &loaded_corpora; *link != nullptr; link = &(*link)->next) {
    if (*link == corpus) {
      *link = corpus->next;
      // Going on would be wrong: *link may be null now, and the loop step reads (*link)->next.
      return;
    }
  }
}

bool in_loaded_list(Corpus *corpus) {
  for (Corpus *c = loaded_corpora; c != nullptr; c = c->next) {
    if (c == corpus) return true;
  }
  return false;
}

void report_not_authorized(Corpus *corpus) {
  fprintf(stderr, "User ``%s'' is not authorized to access corpus ``%s''\n", "(unknown)",
          or_null(corpus->name));
}

}  // namespace

extern "C" {

const char *cl_standard_registry(void) {
  // The static initializer runs once. The value is copied because a later setenv could invalidate
  // getenv's string. A variable that is set but empty is used as it is, without falling back to
  // the default.
  static const char *registry = [] {
    const char *env = getenv("CORPUS_REGISTRY");
    return cl_strdup(env != nullptr ? env : ZEL_DEFAULT_REGISTRY);
  }();
  return registry;
}

FILE *find_corpus_registry(const char *registry_path, const char *name, char **real_registry_dir) {
  *real_registry_dir = nullptr;
  if (name == nullptr) return nullptr;
  if (registry_path == nullptr) registry_path = cl_standard_registry();
  // Lower-cased in a copy, so the caller's string stays unchanged.
  std::string lower(name);
  cl_id_tolower(lower.data());
  if (!plain_file_name(lower.c_str())) return nullptr;

  FILE *found = nullptr;
  for_each_registry_entry(registry_path, [&](std::string_view dir) {
    std::string candidate(dir);
    // Empty entries are never visited, so back() has a character to read.
    if (candidate.back() != '/') candidate += '/';
    candidate += lower;
    // Returning false moves the search on to the next directory instead of ending it.
    if (candidate.size() > kMaxCandidate) return false;
    FILE *fd = fopen(candidate.c_str(), "r");
    if (fd == nullptr) return false;
    struct stat st;
    // On Linux, fopen with "r" also succeeds for a directory, so the type is checked on the open
    // descriptor.
    if (fstat(fileno(fd), &st) < 0 || S_ISDIR(st.st_mode)) {
      fclose(fd);
      return false;
    }
    found = fd;
    *real_registry_dir = cl_strdup(std::string(dir).c_str());
    return true;
  });
  return found;
}

Corpus *cl_new_corpus(const char *registry_path, const char *name) {
  if (name == nullptr) return nullptr;
  if (registry_path == nullptr) registry_path = cl_standard_registry();
  std::string lower(name);
  cl_id_tolower(lower.data());
  if (!cl_id_validate(lower.c_str())) {
    fprintf(stderr, "cl_new_corpus: <%s> is not a valid corpus name\n", name);
  }

  // Looked up before any file is opened, so a hit costs no parsing and ignores later changes to
  // the registry file.
  if (Corpus *loaded = find_loaded_corpus(registry_path, lower.c_str())) {
    loaded->nr_of_loads++;
    return loaded;
  }

  char *dir = nullptr;
  FILE *fd = find_corpus_registry(registry_path, lower.c_str(), &dir);
  if (fd == nullptr) {
    fprintf(stderr, "cl_new_corpus: can't locate <%s> in %s\n", name, registry_path);
    return nullptr;
  }
  Corpus *corpus = cl::parse_registry(fd, dir, lower.c_str());
  fclose(fd);

  // Checked before the corpus is linked, so a refused one never becomes visible to later loads.
  if (corpus != nullptr && !check_access_conditions(corpus)) {
    cl_delete_corpus(corpus);
    corpus = nullptr;
  }
  if (corpus != nullptr) {
    corpus->registry_dir = dir;
    // The corpus owns the string now; clearing dir turns the free below into a no-op. After a
    // failed parse or a refusal, that free releases it.
    dir = nullptr;
    corpus->registry_name = cl_strdup(lower.c_str());
    corpus->nr_of_loads = 1;
    corpus->next = loaded_corpora;
    loaded_corpora = corpus;
    // A differing ID only causes a warning; the registry file name remains the key for later
    // loads.
    if (corpus->id != nullptr && strcmp(corpus->id, lower.c_str()) != 0) {
      fprintf(stderr, "CL warning: ID field '%s' does not match name of registry file %s/%s\n",
              corpus->id, corpus->registry_dir, lower.c_str());
    }
  }
  free(dir);
  // Follows the refusal branch, where cl_delete_corpus still reads cl::creg_corpus.
  cl::reset_registry_parser();
  return corpus;
}

int cl_delete_corpus(Corpus *corpus) {
  if (corpus == nullptr || corpus->nr_of_loads <= 0) return 1;
  // With a count of 3, two calls return here and the third goes on to free the object.
  if (--corpus->nr_of_loads > 0) return 1;
  if (in_loaded_list(corpus)) {
    unlink_corpus(corpus);
  } else if (corpus != cl::creg_corpus) {
    fprintf(stderr, "cl_delete_corpus: corpus %s is not in the list of loaded corpora\n",
            or_null(corpus->registry_name));
  }
  while (corpus->attributes != nullptr) cl_delete_attribute(corpus->attributes);
  // free ignores null, so clauses absent from the registry file need no test.
  free(corpus->id);
  free(corpus->name);
  free(corpus->path);
  free(corpus->info);
  free(corpus->admin);
  FreeIDList(&corpus->groups);
  FreeIDList(&corpus->users);
  FreeIDList(&corpus->hosts);
  free(corpus->registry_dir);
  free(corpus->registry_name);
  for (CorpusProperty *p = corpus->properties; p != nullptr;) {
    // Read before the node holding it is freed.
    CorpusProperty *next = p->next;
    free(p->name);
    free(p->value);
    free(p);
    p = next;
  }
  free(corpus);
  return 1;
}

// Names are compared with case. The returned string belongs to the corpus and dies with it.
const char *cl_corpus_property(Corpus *corpus, const char *name) {
  if (corpus == nullptr || name == nullptr) return nullptr;
  for (CorpusProperty *p = corpus->properties; p != nullptr; p = p->next) {
    if (strcmp(p->name, name) == 0) return p->value;
  }
  return nullptr;
}

CorpusProperty *cl_first_corpus_property(Corpus *corpus) {
  return corpus != nullptr ? corpus->properties : nullptr;
}

CorpusProperty *cl_next_corpus_property(CorpusProperty *prop) {
  return prop != nullptr ? prop->next : nullptr;
}

void add_corpus_property(Corpus *corpus, char *name, char *value) {
  cl::add_corpus_property(corpus, name, value, cl_corpus_property(corpus, name) != nullptr);
}

CorpusCharset cl_corpus_charset(Corpus *corpus) {
  return corpus != nullptr ? static_cast<CorpusCharset>(corpus->charset) : unknown_charset;
}

cl_string_list cl_corpus_list_attributes(Corpus *corpus, int type_mask) {
  // Created before the null test, so callers get a list they can walk and free even without a
  // corpus.
  cl_string_list names = cl_new_string_list();
  if (corpus == nullptr) return names;
  for (Attribute *a = corpus->attributes; a != nullptr; a = a->next) {
    if (a->type & type_mask) cl_string_list_append(names, cl_strdup(a->name));
  }
  return names;
}

int check_access_conditions(Corpus *corpus) {
  // The mere presence of a USER or GROUP list refuses the corpus, whoever runs the process; HOST
  // is looked at only when both are absent.
  if (corpus->users != nullptr || corpus->groups != nullptr) {
    fprintf(stderr,
            "CL Error: Sorry, user/group access restrictions are disabled due to "
            "incompatibilities.\n");
    perror("getpwuid(getuid()): can't get user information");
    report_not_authorized(corpus);
    return 0;
  }
  if (corpus->hosts != nullptr) {
    struct utsname host;
    if (uname(&host) < 0) {
      perror("uname(2)");
      report_not_authorized(corpus);
      return 0;
    }
    // The node name must equal a listed host exactly, including case.
    if (!memberIDList(host.nodename, corpus->hosts)) {
      report_not_authorized(corpus);
      return 0;
    }
  }
  return 1;
}

// An empty list yields 0, so a caller for whom no list means no restriction must test for null
// first.
int memberIDList(const char *name, IDList list) {
  for (; list != nullptr; list = list->next) {
    if (strcmp(list->string, name) == 0) return 1;
  }
  return 0;
}

void FreeIDList(IDList *list) {
  while (*list != nullptr) {
    // Saved first, because the node is gone once the list head moves on.
    IDBuf *next = (*list)->next;
    free((*list)->string);
    free(*list);
    *list = next;
  }
}

void describe_corpus(Corpus *corpus) {
  printf("\n\n-------------------- CORPUS SETUP ---------------------\n\n");
  printf("ID:\t%s\n", or_null(corpus->id));
  printf("Name:\t%s\n", or_null(corpus->name));
  printf("Path:\t%s\n", or_null(corpus->path));
  printf("Info:\t%s\n", or_null(corpus->info));
  printf("\nRegistry Directory:\t%s\n", or_null(corpus->registry_dir));
  printf("Registry Name:     \t%s\n\n", or_null(corpus->registry_name));
  printf("Attributes:\n");
  for (Attribute *a = corpus->attributes; a != nullptr; a = a->next) describe_attribute(a);
  printf("\n\n------------------------- END -------------------------\n\n");
}

}  // extern "C"

namespace cl {

void add_corpus_property(Corpus *corpus, char *name, char *value, bool redefinition) {
  // The first definition wins. The warning has to be printed before name is freed, and the caller
  // must not use either string afterwards.
  if (redefinition) {
    fprintf(stderr, "REGISTRY WARNING (%s/%s): re-defintion of property '%s' (ignored)\n",
            creg_dir.c_str(), creg_name.c_str(), name);
    free(name);
    free(value);
    return;
  }
  CorpusProperty *prop = static_cast<CorpusProperty *>(cl_malloc(sizeof(CorpusProperty)));
  prop->name = name;
  prop->value = value;
  prop->next = corpus->properties;
  corpus->properties = prop;
  // Reached only for a first definition, so a repeated charset property leaves corpus->charset
  // alone.
  if (strcmp(name, "charset") == 0) corpus->charset = cl_charset_from_name(value);
}

}  // namespace cl
