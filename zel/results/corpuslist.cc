// The corpus list and its entries: the list itself, system entries and
// their sizes, the current corpus, copies, temporary corpora and removal.

#include "zel/results/corpuslist.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "cl/attributes.h"
#include "cl/globals.h"
#include "cl/memory.h"
#include "cl/positional.h"
#include "zel/front/options.h"
#include "zel/front/options_util.h"
#include "zel/output/messages.h"
#include "zel/results/subcorpus_files.h"

// Borrowed pointer to an entry that the list owns. Code that frees entries has to move it on, as
// dropcorpus does, or it would dangle.
CorpusList *current_corpus = nullptr;

namespace {

CorpusList *corpuslist = nullptr;  // head; new entries go in front

template <typename T>
T *copy_array(const T *source, int count) {
  // An empty source gives NULL rather than a zero-length block, so a copied entry of size 0 has no
  // range array. access_corpus accepts that.
  if (source == nullptr || count <= 0) return nullptr;
  T *copy = static_cast<T *>(cl_malloc(sizeof(T) * count));
  memcpy(copy, source, sizeof(T) * count);
  return copy;
}

// Unlinks cl; false when it is not in the list.
bool unlink_entry(CorpusList *cl) {
  // link points at the pointer that leads to the entry, so the head and later entries are unlinked
  // by the same assignment.
  for (CorpusList **link = &corpuslist; *link != nullptr; link = &(*link)->next) {
    if (*link == cl) {
      *link = cl->next;
      cl->next = nullptr;
      return true;
    }
  }
  return false;
}

std::string ascii_lower(std::string_view text) {
  std::string result(text);
  // tolower is undefined for negative values other than EOF, hence the cast for bytes above 127.
  for (char &c : result) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return result;
}

}  // namespace

namespace zel {

void push_corpus(CorpusList *cl) {
  // This overwrites cl->next, so pushing an entry that is already linked would cut the list or
  // make it loop.
  cl->next = corpuslist;
  corpuslist = cl;
}

}  // namespace zel

// ---- Iteration --------------------------------------------------------------

CorpusList *FirstCorpusFromList(void) { return corpuslist; }

// Reads cl itself, so a caller that drops entries while iterating must fetch the next one first.
CorpusList *NextCorpusFromList(CorpusList *cl) { return cl != nullptr ? cl->next : nullptr; }

// Zeroed memory means type UNDEF, no owned pointers and all flags off, so initialize_cl can be
// applied to a new entry at once.
CorpusList *NewCL(void) { return static_cast<CorpusList *>(cl_calloc(1, sizeof(CorpusList))); }

// ---- Access and system entries ----------------------------------------------

int access_corpus(CorpusList *cl) {
  if (cl == nullptr) return 0;
  if (cl->loaded) {
    // Only a non-empty entry must have ranges; a query without matches is loaded with size 0 and
    // possibly a NULL range.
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
  // A negative result from the library is an error code; it is folded into the single failure
  // value -1.
  return size >= 0 ? size : -1;
}

int ensure_corpus_size(CorpusList *cl) {
  if (cl == nullptr) return 0;
  // A mother_size of 0 means not measured yet. Once it is set, later calls skip this block and
  // return 1.
  if (cl->type == SYSTEM && cl->mother_size <= 0) {
    int size = cl->corpus != nullptr ? SystemCorpusSize(cl->corpus) : -1;
    // A corpus of 0 tokens is treated like an unreadable one and falls through to removal.
    if (size > 0) {
      cl->mother_size = size;
      // The block from GetSystemCorpus is reused if present. The single range then covers the
      // whole corpus: 23 tokens give 0-22.
      if (cl->range == nullptr) cl->range = static_cast<Range *>(cl_malloc(sizeof(Range)));
      cl->range[0].start = 0;
      cl->range[0].end = size - 1;
      cl->size = 1;
      return 1;
    }
    // Only user levels 0 and 1 get a message; at other levels the entry disappears silently.
    if (user_level == 0) {
      zelmessage(ZEL_MSG_WARNING,
                 "Data access error (%s)\nPerhaps the corpus %s is not accessible from the "
                 "machine you are using.",
                 cl_error_string(cl_errno), cl->name);
    } else if (user_level == 1) {
      zelmessage(ZEL_MSG_WARNING, "Corpus %s registered, but not accessible\n", cl->name);
    }
    // Frees cl, so after a 0 from here the caller must not touch the pointer again.
    dropcorpus(cl);
    return 0;
  }
  if (cl->type == SUB && !cl->loaded) {
    // Builds the qualified name, such as MINI:Last, that is passed on with the directory the
    // subcorpus was found in.
    std::string file = cl->mother_name != nullptr ? std::string(cl->mother_name) + ":" + cl->name
                                                  : std::string(cl->name);
    return attach_subcorpus(cl, cl->local_dir, file.c_str());
  }
  return 1;
}

CorpusList *GetSystemCorpus(const char *name, const char *registry_dir) {
  if (name == nullptr) return nullptr;
  // The library is asked for the lower-case name, while the entry keeps the name as the caller
  // wrote it.
  Corpus *corpus = cl_new_corpus(registry_dir, ascii_lower(name).c_str());
  if (corpus == nullptr) return nullptr;
  CorpusList *cl = NewCL();
  cl->name = cl_strdup(name);
  // Being its own mother lets duplicate_corpus use mother_name as the qualifier for system corpora
  // and subcorpora alike.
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
  // 0 to -1 is an empty placeholder. mother_size is still 0, which makes ensure_corpus_size
  // measure the corpus and fill in the real end.
  cl->range[0].end = -1;
  cl->size = 1;
  return cl;
}

CorpusList *ensure_syscorpus(const char *registry_dir, const char *name) {
  CorpusList *cl = LoadedCorpus(name, registry_dir, SYSTEM);
  if (cl == nullptr) {
    cl = GetSystemCorpus(name, registry_dir);
    if (cl == nullptr) return nullptr;
    // Must come before ensure_corpus_size: on failure that calls dropcorpus, which ignores entries
    // not in the list, and the new entry would leak.
    zel::push_corpus(cl);
  }
  return ensure_corpus_size(cl) ? cl : nullptr;
}

// ---- Current corpus ---------------------------------------------------------

// The display context follows the current corpus.  Becoming none is never
// skipped: it also lets go of the attributes of corpora about to go away.
int set_current_corpus(CorpusList *cl, int force) {
  if (cl && cl == current_corpus && !force) return 1;
  current_corpus = cl;
  zel::update_display_context(cl ? cl->corpus : nullptr);
  return 1;
}

int set_current_corpus_name(const char *name, int force) {
  // Expansion is on, so a name such as Last^s may add a new subcorpus to the list before it
  // becomes current.
  CorpusList *cl = findcorpus(name, UNDEF, 1);
  if (cl == nullptr) return 0;
  return set_current_corpus(cl, force);
}

int change_corpus(const char *name) {
  CorpusList *cl = search_corpus(name);
  // Access is tested before the switch, so a subcorpus that fails to load does not become current.
  if (cl == nullptr || !access_corpus(cl)) {
    fprintf(stderr, "Can't access corpus %s, keep previous corpus\n", name ? name : "(null)");
    return 0;
  }
  return set_current_corpus(cl, 0);
}

int CorpusSetCurrent(CorpusList *cl) { return set_current_corpus(cl, 0); }
int CorpusSetCurrentByname(const char *name) { return set_current_corpus_name(name, 0); }

// ---- Copies, temporary corpora and changes ----------------------------------

namespace {

void warn_null_source() {
  fprintf(stderr, "%s:duplicate_corpus(): WARNING: Called with NULL corpus\n", "corpmanag");
}

// The entry existing, cleared for reuse, or else a new entry at the head of
// the list.
CorpusList *cleared_or_new(CorpusList *existing) {
  if (existing != nullptr) {
    // initialize_cl leaves next alone, so the entry keeps its address and its place in the list,
    // and pointers to it, current_corpus included, stay valid.
    initialize_cl(existing, 1);
    return existing;
  }
  CorpusList *cl = NewCL();
  zel::push_corpus(cl);
  return cl;
}

// Copies what a copy of an entry shares with its source.
void copy_contents(CorpusList *target, const CorpusList *source) {
  // Strings and arrays are duplicated so that each entry can free its own; only corpus is shared.
  // File paths, sort index, context descriptor and save flags are left to the caller.
  target->mother_name = zel::copy_or_null(source->mother_name);
  target->mother_size = source->mother_size;
  target->registry = zel::copy_or_null(source->registry);
  target->query_corpus_name = zel::copy_or_null(source->query_corpus_name);
  target->query_text = zel::copy_or_null(source->query_text);
  target->loaded = source->loaded;
  target->corpus = source->corpus;
  target->size = source->size;
  target->range = copy_array(source->range, source->size);
  target->targets = copy_array(source->targets, source->size);
  target->keywords = copy_array(source->keywords, source->size);
}

}  // namespace

CorpusList *duplicate_corpus(CorpusList *source, const char *name, int force) {
  if (source == nullptr) {
    warn_null_source();
    return nullptr;
  }
  if (name == nullptr) return nullptr;
  // Subcorpora are qualified by their mother corpus, a system corpus being
  // its own mother.
  CorpusList *target = LoadedCorpus(name, source->mother_name, SUB);
  // This test has to precede cleared_or_new, which would free the very ranges about to be copied.
  if (target == source) {
    if (!force) return nullptr;
    zelmessage(ZEL_MSG_WARNING, "LHS and RHS are identical in assignment (ignored)\n");
    return source;
  }
  if (target != nullptr && !force) return nullptr;
  target = cleared_or_new(target);
  target->name = cl_strdup(name);
  target->type = SUB;
  copy_contents(target, source);
  // The ranges were copied in the same order, so the source's sort index fits the copy unchanged.
  target->sortidx = copy_array(source->sortidx, source->size);
  target->saved = 0;
  target->needs_update = 1;
  if (auto_save) save_subcorpus(target, nullptr);
  return target;
}

CorpusList *make_temp_corpus(CorpusList *source, const char *name) {
  CorpusList *tmp = LoadedCorpus(name, nullptr, TEMP);
  // Clearing the entry would destroy its own source, so it is returned as it is.
  if (tmp == source) return source;
  tmp = cleared_or_new(tmp);
  tmp->name = cl_strdup(name);
  tmp->type = TEMP;
  copy_contents(tmp, source);
  tmp->saved = 0;
  tmp->needs_update = 0;
  return tmp;
}

CorpusList *assign_temp_to_sub(CorpusList *tmp, const char *name) {
  if (tmp == nullptr) {
    warn_null_source();
    return nullptr;
  }
  if (tmp->type != TEMP || name == nullptr) return nullptr;
  CorpusList *sub = LoadedCorpus(name, tmp->mother_name, SUB);
  // With no SUB entry of that name, the TEMP entry is converted in place and the returned pointer
  // is tmp itself.
  if (sub == nullptr) {
    std::free(tmp->name);
    tmp->name = cl_strdup(name);
    tmp->type = SUB;
    std::free(tmp->abs_path);
    tmp->abs_path = nullptr;
    // Has to follow the change of type, because touch_corpus refuses entries that are not SUB.
    touch_corpus(tmp);
    if (auto_save) save_subcorpus(tmp, nullptr);
    return tmp;
  }
  // Frees the old subcorpus's data but keeps the entry, so holders of a pointer to it now see the
  // new contents.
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
  // Ownership has moved to sub. Without these resets dropcorpus would free the same strings and
  // arrays through tmp.
  tmp->mother_name = tmp->registry = tmp->abs_path = nullptr;
  tmp->query_corpus_name = tmp->query_text = nullptr;
  tmp->range = nullptr;
  tmp->targets = tmp->keywords = tmp->sortidx = nullptr;
  tmp->size = 0;
  dropcorpus(tmp);
  if (auto_save) save_subcorpus(sub, nullptr);
  return sub;
}

int touch_corpus(CorpusList *cl) {
  if (cl == nullptr || cl->type != SUB) return 0;
  cl->saved = 0;
  cl->needs_update = 1;
  return 1;
}

// ---- Removal ----------------------------------------------------------------

void dropcorpus(CorpusList *cl) {
  if (cl == nullptr || !unlink_entry(cl)) return;
  // cl is already unlinked here, so corpuslist cannot be cl again. This runs before the free, so
  // current_corpus does not point at released memory.
  if (current_corpus == cl) set_current_corpus(corpuslist, 0);
  initialize_cl(cl, 1);
  std::free(cl);
}

void drop_temp_corpora(void) {
  CorpusList *cl = corpuslist;
  while (cl != nullptr) {
    // Read before the drop, since dropcorpus frees cl.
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
  // During the loop current_corpus may point at a freed entry; this resets it and clears the
  // display context.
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
  // With free_name 0 the name survives the clearing. The calls in dropcorpus and the list teardown
  // pass 1, since the entry itself is freed next.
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
    // The descriptor owns these two names, so they go before the struct that holds them.
    std::free(cl->cd->left_structure_name);
    std::free(cl->cd->right_structure_name);
    std::free(cl->cd);
  }
  std::free(cl->sortidx);
  std::free(cl->targets);
  std::free(cl->keywords);
  // Resetting the pointers makes a second call harmless and lets cleared_or_new refill the entry.
  // next is deliberately not among the fields reset.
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
    // The reference has to be released before initialize_cl, which sets cl->corpus to NULL. Only
    // SYSTEM entries hold one; subcorpora merely borrow the pointer.
    if (cl->type == SYSTEM && cl->corpus != nullptr) cl_delete_corpus(cl->corpus);
    initialize_cl(cl, 1);
    std::free(cl);
  }
  set_current_corpus(nullptr, 0);
}

// ---- Library wrappers -------------------------------------------------------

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
int CorpusTouch(CorpusList *cl) { return touch_corpus(cl); }
