#include "zel/results/corpuslist.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "cl/attributes.h"
#include "cl/globals.h"
#include "cl/ilist.h"
#include "cl/memory.h"
#include "cl/positional.h"
#include "cl/strings.h"
#include "cl/structural.h"
#include "zel/front/options.h"
#include "zel/output/messages.h"
#include "zel/results/subcorpus_files.h"

CorpusList *current_corpus = nullptr;

namespace {

CorpusList *corpuslist = nullptr;  // head; new entries go in front

// Limits of the fixed-size names and paths the list works with.
constexpr size_t kMaxQualifier = 63;
constexpr size_t kMaxExpansionBase = 127;
constexpr size_t kMaxPathList = 8191;
constexpr size_t kMaxFileName = 2047;

char *CopyOrNull(const char *text) { return text != nullptr ? cl_strdup(text) : nullptr; }

bool Same(const char *a, const char *b) { return a != nullptr && b != nullptr && !strcmp(a, b); }

template <typename T>
T *CopyArray(const T *source, int count) {
  if (source == nullptr || count <= 0) return nullptr;
  T *copy = static_cast<T *>(cl_malloc(sizeof(T) * count));
  memcpy(copy, source, sizeof(T) * count);
  return copy;
}

void PushFront(CorpusList *cl) {
  cl->next = corpuslist;
  corpuslist = cl;
}

// Unlinks cl; false when it is not in the list.
bool Unlink(CorpusList *cl) {
  for (CorpusList **link = &corpuslist; *link != nullptr; link = &(*link)->next) {
    if (*link == cl) {
      *link = cl->next;
      cl->next = nullptr;
      return true;
    }
  }
  return false;
}

// The name the current corpus's subcorpora carry as mother name.
const char *CurrentMother() {
  if (current_corpus == nullptr) return nullptr;
  return current_corpus->type == SYSTEM ? current_corpus->name : current_corpus->mother_name;
}

bool TypeMatches(int wanted, int type) { return wanted == UNDEF ? type != TEMP : type == wanted; }

std::string AsciiUpper(std::string_view text) {
  std::string result(text);
  for (char &c : result) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return result;
}

std::string AsciiLower(std::string_view text) {
  std::string result(text);
  for (char &c : result) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return result;
}

// Replaces each range of cl by the enclosing regions of its start and end
// (when both exist), then sorts the ranges and removes duplicates, keeping
// the targets and keywords of the first of equal ranges.
void ExpandToRegions(CorpusList *cl, Attribute *regions) {
  for (int i = 0; i < cl->size; ++i) {
    int start_region_start, start_region_end, end_region_start, end_region_end;
    if (cl_cpos2struc2cpos(regions, cl->range[i].start, &start_region_start, &start_region_end) &&
        cl_cpos2struc2cpos(regions, cl->range[i].end, &end_region_start, &end_region_end)) {
      cl->range[i].start = start_region_start;
      cl->range[i].end = end_region_end;
    }
  }
  std::vector<int> order(cl->size);
  std::iota(order.begin(), order.end(), 0);
  auto less = [cl](int a, int b) {
    const Range &x = cl->range[a], &y = cl->range[b];
    return x.start != y.start ? x.start < y.start : x.end < y.end;
  };
  std::stable_sort(order.begin(), order.end(), less);
  int kept = 0;
  std::vector<Range> ranges;
  std::vector<int> targets, keywords;
  for (int i : order) {
    if (kept > 0 && ranges.back().start == cl->range[i].start &&
        ranges.back().end == cl->range[i].end) {
      continue;
    }
    ranges.push_back(cl->range[i]);
    if (cl->targets) targets.push_back(cl->targets[i]);
    if (cl->keywords) keywords.push_back(cl->keywords[i]);
    ++kept;
  }
  std::copy(ranges.begin(), ranges.end(), cl->range);
  if (cl->targets) std::copy(targets.begin(), targets.end(), cl->targets);
  if (cl->keywords) std::copy(keywords.begin(), keywords.end(), cl->keywords);
  if (kept != cl->size) {
    std::free(cl->sortidx);
    cl->sortidx = nullptr;
  }
  cl->size = kept;
  touch_corpus(cl);
}

// Lookup of "BASE^s": the expansion of BASE to the regions of s, made on
// first use under the name after BASE's qualifier.
CorpusList *ExpandedCorpus(const char *name, int type) {
  const char *caret = strchr(name, '^');
  size_t base_length = caret - name;
  if (base_length > kMaxExpansionBase) return nullptr;
  std::string base(name, base_length);
  CorpusList *source = findcorpus(base.c_str(), type, 0);
  if (source == nullptr || !access_corpus(source)) return nullptr;
  const char *attribute_name = caret + 1;
  Attribute *regions = cl_new_attribute(source->corpus, attribute_name, ATTYPE_STRUCTURAL);
  if (regions == nullptr) {
    zelmessage(ZEL_MSG_WARNING, "Can't expand to ``%s'' -- \nno such structural attribute in %s",
               attribute_name, source->mother_name ? source->mother_name : "???");
    return nullptr;
  }
  const char *colon = type != SYSTEM ? strchr(name, ':') : nullptr;
  CorpusList *copy = duplicate_corpus(source, colon != nullptr ? colon + 1 : name, 0);
  if (copy == nullptr) {
    fprintf(stderr, "Weird error in findcorpus\n");
    return nullptr;
  }
  ExpandToRegions(copy, regions);
  return copy;
}

void RemoveSavedEntries(int type) {
  for (CorpusList *cl = corpuslist; cl != nullptr; cl = cl->next) {
    if (cl->type == type && cl->saved) cl->type = TEMP;
  }
  drop_temp_corpora();
}

// Whether the directory entry path may be read as a registry or subcorpus
// file.
bool IsReadableFile(const std::string &path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) &&
         access(path.c_str(), R_OK) == 0;
}

bool HasSubcorpus(const char *mother, const char *name) {
  for (CorpusList *cl = corpuslist; cl != nullptr; cl = cl->next) {
    if (cl->type == SUB && Same(cl->name, name) && Same(cl->mother_name, mother)) return true;
  }
  return false;
}

bool HasSystemCorpus(const char *name) {
  for (CorpusList *cl = corpuslist; cl != nullptr; cl = cl->next) {
    if (cl->type == SYSTEM && Same(cl->name, name)) return true;
  }
  return false;
}

// One file of a listed directory; true if it became (or already was) an
// entry.
bool AcceptFile(int type, const char *directory, const char *file) {
  if (type == SUB) {
    const char *colon = strchr(file, ':');
    if (colon == nullptr) return false;
    std::string mother(file, colon - file);
    // An unsaved subcorpus of that name is newer than its file: the file
    // must not hide it.
    if (HasSubcorpus(mother.c_str(), colon + 1)) return true;
    CorpusList *cl = NewCL();
    cl->mother_name = cl_strdup(mother.c_str());
    cl->name = cl_strdup(colon + 1);
    cl->type = SUB;
    cl->saved = 1;
    cl->local_dir = cl_strdup(directory);
    PushFront(cl);
    return true;
  }
  std::string name = AsciiUpper(file);
  if (HasSystemCorpus(name.c_str())) return true;
  CorpusList *cl = GetSystemCorpus(name.c_str(), directory);
  if (cl == nullptr) {
    zelmessage(ZEL_MSG_WARNING, "corpmanag: load_corpusnames: System corpus not found: %s",
               name.c_str());
    return false;
  }
  PushFront(cl);
  return true;
}

int ListDirectory(int type, const char *directory, bool optional) {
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
    fprintf(stderr, "load_corpusnames: read registry file: %s\n", file);
    std::string path = std::string(directory) + "/" + file;
    if (strpbrk(file, ".~") != nullptr || path.size() > kMaxFileName || !IsReadableFile(path)) {
      fprintf(stderr, "load_corpusnames: ignoring: %s\n", file);
      continue;
    }
    if (AcceptFile(type, directory, file)) ++accepted;
  }
  g_dir_close(dir);
  return accepted;
}

}  // namespace

// ---- Iteration and lookup -------------------------------------------------

CorpusList *FirstCorpusFromList(void) { return corpuslist; }

CorpusList *NextCorpusFromList(CorpusList *cl) { return cl != nullptr ? cl->next : nullptr; }

CorpusList *LoadedCorpus(const char *name, const char *qualifier, int type) {
  if (name == nullptr) return nullptr;
  for (CorpusList *cl = corpuslist; cl != nullptr; cl = cl->next) {
    if (!Same(cl->name, name) || !TypeMatches(type, cl->type)) continue;
    if (qualifier == nullptr) {
      if (cl->type != SUB || current_corpus == nullptr || Same(cl->mother_name, CurrentMother())) {
        return cl;
      }
    } else if ((cl->type == SYSTEM && Same(cl->registry, qualifier)) ||
               (cl->type == SUB && Same(cl->mother_name, qualifier))) {
      return cl;
    }
  }
  return nullptr;
}

CorpusList *findcorpus(const char *name, int type, int expand) {
  if (name == nullptr) return nullptr;
  const char *plain = name;
  std::string qualifier;
  const char *colon = type != SYSTEM ? strchr(name, ':') : nullptr;
  if (colon != nullptr) {
    if (strlen(name) > kMaxQualifier) return nullptr;
    qualifier.assign(name, colon - name);
    plain = colon + 1;
  }
  CorpusList *cl = LoadedCorpus(plain, colon != nullptr ? qualifier.c_str() : nullptr, type);
  if (cl != nullptr) return ensure_corpus_size(cl) ? cl : nullptr;
  if (type != SYSTEM && expand && strchr(plain, '^') != nullptr) return ExpandedCorpus(name, type);
  return nullptr;
}

CorpusList *search_corpus(const char *name) {
  CorpusList *cl = findcorpus(name, SUB, 1);
  return cl != nullptr ? cl : findcorpus(name, SYSTEM, 0);
}

int valid_subcorpus_id(const char *name) { return LoadedCorpus(name, nullptr, SYSTEM) == nullptr; }

// ---- Access ---------------------------------------------------------------

int access_corpus(CorpusList *cl) {
  if (cl == nullptr) return 0;
  if (cl->loaded) {
    if (cl->size > 0 && cl->range == nullptr) {
      fprintf(stderr, "access_corpus: internal error: %s has no ranges\n", cl->name);
      return 0;
    }
    return 1;
  }
  if (!cl->saved) {
    fprintf(stderr, "access_corpus: internal error: %s is neither loaded nor saved\n", cl->name);
    return 0;
  }
  if (cl->type == SUB || cl->type == TEMP) return attach_subcorpus(cl, nullptr, nullptr);
  return 0;
}

int SystemCorpusSize(Corpus *corpus) {
  Attribute *word = cl_new_attribute(corpus, "word", ATTYPE_POSITIONAL);
  if (word == nullptr) return -1;
  int size = cl_max_cpos(word);
  return size >= 0 ? size : -1;
}

int ensure_corpus_size(CorpusList *cl) {
  if (cl == nullptr) return 0;
  if (cl->type == SYSTEM && cl->mother_size <= 0) {
    int size = cl->corpus != nullptr ? SystemCorpusSize(cl->corpus) : -1;
    if (size > 0) {
      cl->mother_size = size;
      if (cl->range == nullptr) cl->range = static_cast<Range *>(cl_malloc(sizeof(Range)));
      cl->range[0].start = 0;
      cl->range[0].end = size - 1;
      cl->size = 1;
      return 1;
    }
    if (user_level == 0) {
      zelmessage(ZEL_MSG_WARNING,
                 "Data access error (%s)\nPerhaps the corpus %s is not accessible from the "
                 "machine you are using.",
                 cl_error_string(cl_errno), cl->name);
    } else if (user_level == 1) {
      zelmessage(ZEL_MSG_WARNING, "Corpus %s registered, but not accessible\n", cl->name);
    }
    dropcorpus(cl);
    return 0;
  }
  if (cl->type == SUB && !cl->loaded) {
    std::string file = cl->mother_name != nullptr ? std::string(cl->mother_name) + ":" + cl->name
                                                  : std::string(cl->name);
    return attach_subcorpus(cl, cl->local_dir, file.c_str());
  }
  return 1;
}

CorpusList *GetSystemCorpus(const char *name, const char *registry_dir) {
  if (name == nullptr) return nullptr;
  Corpus *corpus = cl_new_corpus(registry_dir, AsciiLower(name).c_str());
  if (corpus == nullptr) return nullptr;
  CorpusList *cl = NewCL();
  cl->name = cl_strdup(name);
  cl->mother_name = cl_strdup(name);
  if (corpus->registry_dir != nullptr) {
    cl->registry = cl_strdup(corpus->registry_dir);
  } else if (registry_dir != nullptr) {
    cl->registry = cl_strdup(registry_dir);
  } else {
    fprintf(stderr, "Warning: no registry directory for %s\n", name);
  }
  cl->type = SYSTEM;
  cl->saved = 1;
  cl->loaded = 1;
  cl->corpus = corpus;
  cl->range = static_cast<Range *>(cl_malloc(sizeof(Range)));
  cl->range[0].start = 0;
  cl->range[0].end = -1;
  cl->size = 1;
  return cl;
}

CorpusList *ensure_syscorpus(const char *registry_dir, const char *name) {
  CorpusList *cl = LoadedCorpus(name, registry_dir, SYSTEM);
  if (cl == nullptr) {
    cl = GetSystemCorpus(name, registry_dir);
    if (cl == nullptr) return nullptr;
    PushFront(cl);
  }
  return ensure_corpus_size(cl) ? cl : nullptr;
}

// ---- Current corpus -------------------------------------------------------

// The display context follows the current corpus.  Becoming none is never
// skipped: it also lets go of the attributes of corpora about to go away.
int set_current_corpus(CorpusList *cl, int force) {
  if (cl && cl == current_corpus && !force) return 1;
  current_corpus = cl;
  zel::UpdateDisplayContext(cl ? cl->corpus : nullptr);
  return 1;
}

int set_current_corpus_name(const char *name, int force) {
  CorpusList *cl = findcorpus(name, UNDEF, 1);
  if (cl == nullptr) return 0;
  return set_current_corpus(cl, force);
}

int change_corpus(const char *name) {
  CorpusList *cl = search_corpus(name);
  if (cl == nullptr || !access_corpus(cl)) {
    fprintf(stderr, "Can't access corpus %s, keep previous corpus\n", name ? name : "(null)");
    return 0;
  }
  return set_current_corpus(cl, 0);
}

int CorpusSetCurrent(CorpusList *cl) { return set_current_corpus(cl, 0); }
int CorpusSetCurrentByname(const char *name) { return set_current_corpus_name(name, 0); }

// ---- Copies and temporary corpora ------------------------------------------

namespace {

void WarnNullSource() {
  fprintf(stderr, "%s:duplicate_corpus(): WARNING: Called with NULL corpus\n", "corpmanag");
}

// Copies what a copy of an entry shares with its source.
void CopyContents(CorpusList *target, const CorpusList *source) {
  target->mother_name = CopyOrNull(source->mother_name);
  target->mother_size = source->mother_size;
  target->registry = CopyOrNull(source->registry);
  target->query_corpus_name = CopyOrNull(source->query_corpus_name);
  target->query_text = CopyOrNull(source->query_text);
  target->loaded = source->loaded;
  target->corpus = source->corpus;
  target->size = source->size;
  target->range = CopyArray(source->range, source->size);
  target->targets = CopyArray(source->targets, source->size);
  target->keywords = CopyArray(source->keywords, source->size);
}

}  // namespace

CorpusList *duplicate_corpus(CorpusList *source, const char *name, int force) {
  if (source == nullptr) {
    WarnNullSource();
    return nullptr;
  }
  if (name == nullptr) return nullptr;
  // Subcorpora are qualified by their mother corpus, a system corpus being
  // its own mother.
  CorpusList *target = LoadedCorpus(name, source->mother_name, SUB);
  if (target == source) {
    if (!force) return nullptr;
    zelmessage(ZEL_MSG_WARNING, "LHS and RHS are identical in assignment (ignored)\n");
    return source;
  }
  if (target != nullptr) {
    if (!force) return nullptr;
    initialize_cl(target, 1);
  } else {
    target = NewCL();
    PushFront(target);
  }
  target->name = cl_strdup(name);
  target->type = SUB;
  CopyContents(target, source);
  target->sortidx = CopyArray(source->sortidx, source->size);
  target->saved = 0;
  target->needs_update = 1;
  if (auto_save) save_subcorpus(target, nullptr);
  return target;
}

CorpusList *make_temp_corpus(CorpusList *source, const char *name) {
  CorpusList *tmp = LoadedCorpus(name, nullptr, TEMP);
  if (tmp == source) return source;
  if (tmp != nullptr) {
    initialize_cl(tmp, 1);
  } else {
    tmp = NewCL();
    PushFront(tmp);
  }
  tmp->name = cl_strdup(name);
  tmp->type = TEMP;
  CopyContents(tmp, source);
  tmp->saved = 0;
  tmp->needs_update = 0;
  return tmp;
}

CorpusList *assign_temp_to_sub(CorpusList *tmp, const char *name) {
  if (tmp == nullptr) {
    WarnNullSource();
    return nullptr;
  }
  if (tmp->type != TEMP || name == nullptr) return nullptr;
  CorpusList *sub = LoadedCorpus(name, tmp->mother_name, SUB);
  if (sub == nullptr) {
    std::free(tmp->name);
    tmp->name = cl_strdup(name);
    tmp->type = SUB;
    std::free(tmp->abs_path);
    tmp->abs_path = nullptr;
    touch_corpus(tmp);
    if (auto_save) save_subcorpus(tmp, nullptr);
    return tmp;
  }
  initialize_cl(sub, 1);
  sub->name = cl_strdup(name);
  // Takes the data over; tmp keeps only what it still frees.
  sub->mother_name = tmp->mother_name;
  sub->mother_size = tmp->mother_size;
  sub->registry = tmp->registry;
  sub->range = tmp->range;
  sub->size = tmp->size;
  sub->abs_path = tmp->abs_path;
  sub->targets = tmp->targets;
  sub->keywords = tmp->keywords;
  sub->sortidx = tmp->sortidx;
  sub->query_corpus_name = tmp->query_corpus_name;
  sub->query_text = tmp->query_text;
  sub->corpus = tmp->corpus;
  sub->type = SUB;
  sub->saved = 0;
  sub->loaded = 1;
  sub->needs_update = 1;
  tmp->mother_name = tmp->registry = tmp->abs_path = nullptr;
  tmp->query_corpus_name = tmp->query_text = nullptr;
  tmp->range = nullptr;
  tmp->targets = tmp->keywords = tmp->sortidx = nullptr;
  tmp->size = 0;
  dropcorpus(tmp);
  if (auto_save) save_subcorpus(sub, nullptr);
  return sub;
}

// ---- Removal --------------------------------------------------------------

void dropcorpus(CorpusList *cl) {
  if (cl == nullptr || !Unlink(cl)) return;
  if (current_corpus == cl) set_current_corpus(corpuslist, 0);
  initialize_cl(cl, 1);
  std::free(cl);
}

void drop_temp_corpora(void) {
  CorpusList *cl = corpuslist;
  while (cl != nullptr) {
    CorpusList *next = cl->next;
    if (cl->type == TEMP) dropcorpus(cl);
    cl = next;
  }
}

void free_corpuslist(void) {
  while (corpuslist != nullptr) {
    CorpusList *cl = corpuslist;
    corpuslist = cl->next;
    initialize_cl(cl, 1);
    std::free(cl);
  }
  set_current_corpus(nullptr, 0);
}

void init_corpuslist(void) {
  printf("init_corpuslist\n");
  corpuslist = nullptr;
  printf("set_current_corpus NULL 0\n");
  set_current_corpus(nullptr, 0);
}

// The corpus of a system entry is shared with the corpus library and with
// every attribute the host has opened, so its mapped components stay: only
// release_system_corpora() lets go of it.
void initialize_cl(CorpusList *cl, int free_name) {
  if (cl == nullptr) return;
  if (free_name) {
    std::free(cl->name);
    cl->name = nullptr;
  }
  std::free(cl->mother_name);
  std::free(cl->registry);
  std::free(cl->range);
  std::free(cl->abs_path);
  std::free(cl->local_dir);
  std::free(cl->query_corpus_name);
  std::free(cl->query_text);
  if (cl->cd != nullptr) {
    std::free(cl->cd->left_structure_name);
    std::free(cl->cd->right_structure_name);
    std::free(cl->cd);
  }
  std::free(cl->sortidx);
  std::free(cl->targets);
  std::free(cl->keywords);
  cl->mother_name = cl->registry = cl->abs_path = cl->local_dir = nullptr;
  cl->query_corpus_name = cl->query_text = nullptr;
  cl->range = nullptr;
  cl->cd = nullptr;
  cl->sortidx = cl->targets = cl->keywords = nullptr;
  cl->type = UNDEF;
  cl->mother_size = cl->size = 0;
  cl->saved = cl->loaded = cl->needs_update = 0;
  cl->corpus = nullptr;
}

void release_system_corpora(void) {
  while (corpuslist != nullptr) {
    CorpusList *cl = corpuslist;
    corpuslist = cl->next;
    if (cl->type == SYSTEM && cl->corpus != nullptr) cl_delete_corpus(cl->corpus);
    initialize_cl(cl, 1);
    std::free(cl);
  }
  set_current_corpus(nullptr, 0);
}

// ---- Filling the list -----------------------------------------------------

int load_corpusnames(int type) {
  if (type != SYSTEM && type != SUB) return 0;
  const char *path =
      type == SYSTEM ? (registry ? registry : cl_standard_registry()) : LOCAL_CORP_PATH;
  // The corpora of the entries removed here stay loaded when no new entry
  // takes them over: attributes the host opened may still point into them.
  std::vector<Corpus *> old_corpora;
  if (type == SYSTEM) {
    for (CorpusList *cl = corpuslist; cl != nullptr; cl = cl->next) {
      if (cl->type == SYSTEM && cl->saved && cl->corpus) old_corpora.push_back(cl->corpus);
    }
  }
  RemoveSavedEntries(type);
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
    accepted += ListDirectory(type, optional ? dir + 1 : dir, optional);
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
      // not only when no system corpus was found: otherwise nothing saved
      // would ever be found again next to the corpora it belongs to.
      found = load_corpusnames(SYSTEM);
      if (LOCAL_CORP_PATH != nullptr) found += load_corpusnames(SUB);
      break;
    default:
      return 0;
  }
  set_current_corpus(nullptr, 0);
  return found;
}

// ---- Fields and names -----------------------------------------------------

int touch_corpus(CorpusList *cl) {
  if (cl == nullptr || cl->type != SUB) return 0;
  cl->saved = 0;
  cl->needs_update = 1;
  return 1;
}

FieldType field_name_to_type(const char *text) {
  if (text == nullptr) return NoField;
  static const struct {
    const char *name;
    FieldType field;
  } kNames[] = {{"nofield", NoField},       {"keyword", KeywordField}, {"target", TargetField},
                {"collocate", TargetField}, {"match", MatchField},     {"matchend", MatchEndField}};
  for (const auto &entry : kNames) {
    if (strcasecmp(text, entry.name) == 0) return entry.field;
  }
  return NoField;
}

const char *field_type_to_name(FieldType field) {
  switch (field) {
    case MatchField:
      return "match";
    case MatchEndField:
      return "matchend";
    case TargetField:
      return "target";
    case KeywordField:
      return "keyword";
    case NoField:
      return "nofield";
  }
  zelmessage(ZEL_MSG_ERROR, "Internal Error: Unknown field type #%d", static_cast<int>(field));
  return "";
}

int NrFieldValues(CorpusList *cl, FieldType field) {
  if (cl == nullptr) return 0;
  const int *values = nullptr;
  switch (field) {
    case MatchField:
      return cl->size;
    case TargetField:
      values = cl->targets;
      break;
    case KeywordField:
      values = cl->keywords;
      break;
    default:
      fprintf(stderr, "Illegal field type %d\n", static_cast<int>(field));
      return 0;
  }
  if (values == nullptr) return 0;
  return static_cast<int>(std::count_if(values, values + cl->size, [](int v) { return v >= 0; }));
}

int is_qualified(const char *name) { return name != nullptr && strchr(name, ':') != nullptr; }

char *split_subcorpus_name(const char *text, char **mother) {
  if (mother != nullptr) *mother = nullptr;
  if (text == nullptr) return nullptr;
  auto word_char = [](char c) {
    return isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
  };
  if (!word_char(text[0])) return nullptr;
  const char *colon = nullptr;
  for (const char *p = text + 1; *p != '\0'; ++p) {
    if (*p == ':') {
      if (colon != nullptr) return nullptr;
      colon = p;
    } else if (!word_char(*p) && *p != '^') {
      return nullptr;
    }
  }
  if (colon == nullptr) return const_cast<char *>(text);
  if (mother != nullptr) *mother = cl_strdup(std::string(text, colon - text).c_str());
  return const_cast<char *>(colon + 1);
}

void show_corpora_files(int type) {
  if (type < 0 || type > 2) {
    fprintf(stderr, "show_corpora_files: internal error: unknown type %d\n", type);
    return;
  }
  if (type == 0 || type == SYSTEM) {
    std::vector<std::string> names;
    for (CorpusList *cl = corpuslist; cl != nullptr; cl = cl->next) {
      if (cl->type == SYSTEM && cl->name != nullptr) names.emplace_back(cl->name);
    }
    std::sort(names.begin(), names.end());
    if (pretty_print) {
      printf("System corpora:\n");
      start_indented_list(0, 0, 0);
      char initial = '\0';
      for (const std::string &name : names) {
        if (!name.empty() && name[0] != initial) {
          initial = name[0];
          char label[8];
          snprintf(label, sizeof label, " %c:", initial);
          print_indented_list_br(label);
        }
        print_indented_list_item(name.c_str());
      }
      end_indented_list();
    } else {
      for (const std::string &name : names) printf("%s\n", name.c_str());
    }
  }
  if (type == 0 || type == SUB) {
    if (pretty_print) printf("Named Query Results:\n");
    for (CorpusList *cl = corpuslist; cl != nullptr; cl = cl->next) {
      if (cl->type != SUB) continue;
      char loaded = cl->loaded ? 'm' : '-';
      char saved = cl->saved ? 'd' : '-';
      char modified = cl->needs_update ? '*' : '-';
      const char *mother = cl->mother_name ? cl->mother_name : "???";
      printf(pretty_print ? "   %c%c%c  %s:%s [%d]\n" : "%c%c%c\t%s:%s\t%d\n", loaded, saved,
             modified, mother, cl->name, cl->size);
    }
  }
}

// ---- Library wrappers ------------------------------------------------------

CorpusList *CorpusDuplicate(CorpusList *source, const char *name, int force) {
  return duplicate_corpus(source, name, force);
}
CorpusList *CorpusDuplicateIntoTMP(CorpusList *source, const char *name) {
  return make_temp_corpus(source, name);
}
CorpusList *CorpusChangeTMPtoSUB(CorpusList *tmp, const char *name) {
  return assign_temp_to_sub(tmp, name);
}
void CorpusDiscard(CorpusList *cl) { dropcorpus(cl); }
void CorpusDiscardTMPCorpora(void) { drop_temp_corpora(); }
void CorpusListInit(void) { init_corpuslist(); }
void CorpusListFree(void) { free_corpuslist(); }
int CorpusLoad(CorpusList *cl) { return access_corpus(cl); }
int CorpusLoadDescriptors(int type) { return check_available_corpora(type); }
int CorpusNameQualified(const char *name) { return is_qualified(name); }
int CorpusNameValid(const char *name) { return valid_subcorpus_id(name); }
void CorpusShowNames(int type) { show_corpora_files(type); }
int CorpusTouch(CorpusList *cl) { return touch_corpus(cl); }

CorpusList *NewCL(void) { return static_cast<CorpusList *>(cl_calloc(1, sizeof(CorpusList))); }
