// Corpora: registry files, Corpus objects and the loaded-corpora cache.
//
// A corpus is described by a registry file named after the (lower-cased)
// corpus, found in one of the directories of a colon-separated registry
// path.  cl_new_corpus() parses the file into a Corpus with its attributes
// (component files stay unmapped until first use, see attributes.h) and
// keeps it in a process-wide list: later calls for the same name and
// registry directory return the same object and raise its load count; each
// cl_delete_corpus() releases one reference.

#ifndef CL_CORPUS_H_
#define CL_CORPUS_H_

#include <stdio.h>

#include "cl/charsets.h"
#include "cl/lists.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TAttribute Attribute;

// A name list of an access clause (USER, GROUP, HOST), in reverse order of
// the file; only membership matters.
typedef struct TIDBuf {
  char *string;
  struct TIDBuf *next;
} IDBuf;
typedef IDBuf *IDList;

// A free-form property ("##:: name = value").
typedef struct TCorpusProperty {
  char *name;
  char *value;
  struct TCorpusProperty *next;
} CorpusProperty;

typedef struct TCorpus {
  char *id;                    // ID clause, or NULL
  char *name;                  // NAME clause: the long descriptive name
  char *path;                  // HOME clause: default directory of every attribute, or NULL
  char *info;                  // INFO clause: path of an information file, or NULL
  int charset;                 // a CorpusCharset; latin1 unless a charset property says otherwise
  CorpusProperty *properties;  // most recently added first
  char *admin;                 // ADMIN clause (stored, not used), or NULL
  IDList groups;               // GROUP clause
  IDList users;                // USER clause
  IDList hosts;                // HOST clause
  char *registry_dir;          // registry directory the file was found in
  char *registry_name;         // lower-cased corpus name = registry file name
  int nr_of_loads;             // outstanding cl_new_corpus() calls returning this object
  Attribute *attributes;       // in declaration order
  struct TCorpus *next;        // link of the loaded-corpora list
} Corpus;

// Head of the loaded-corpora list (new corpora in front).
extern Corpus *loaded_corpora;

// The registry path used when a caller passes none: $CORPUS_REGISTRY, else
// the built-in default directory.  Evaluated once per process.
const char *cl_standard_registry(void);

// The corpus called name (any case), loaded from the first directory of
// registry_path (NULL: cl_standard_registry()) that has its registry file,
// or the already loaded object.  NULL on failure, with messages on stderr.
Corpus *cl_new_corpus(const char *registry_path, const char *name);

// Releases one reference; frees the corpus with its attributes and mappings
// when the last one goes.  Returns 1.
// REQUIRES: corpus has a positive load count.
int cl_delete_corpus(Corpus *corpus);

// Opens the registry file for name in the first directory of registry_path
// that has it.  *real_registry_dir receives a new string (the directory as
// written in the path, without a leading "?"), or NULL if no directory has
// the file.  Names that are not a plain file name (empty, containing "/",
// "." or "..") are never looked up.
FILE *find_corpus_registry(const char *registry_path, const char *name, char **real_registry_dir);

// Value of the first property with exactly that name, or NULL.
const char *cl_corpus_property(Corpus *corpus, const char *name);
// Iteration over the properties, most recently added first; NULL at the end.
CorpusProperty *cl_first_corpus_property(Corpus *corpus);
CorpusProperty *cl_next_corpus_property(CorpusProperty *prop);
// Adds a property, taking over both strings (they are freed if the property
// is already defined, which is reported and ignored).  The property
// "charset" also sets corpus->charset.
void add_corpus_property(Corpus *corpus, char *name, char *value);

CorpusCharset cl_corpus_charset(Corpus *corpus);

// A new list of copies of the names of the attributes whose type is in
// type_mask (ATTYPE_* bits), in declaration order.  The caller frees the
// strings (cl_free_string_list) and the list.
cl_string_list cl_corpus_list_attributes(Corpus *corpus, int type_mask);

// 1 if the corpus may be used here, 0 (with messages) if its USER, GROUP or
// HOST clause forbids it.
int check_access_conditions(Corpus *corpus);

// 1 if name is in list, else 0.
int memberIDList(const char *name, IDList list);
// Frees the list and its strings; sets *list to NULL.
void FreeIDList(IDList *list);

// Prints the corpus set-up and all its attributes to stdout.
void describe_corpus(Corpus *corpus);

#ifdef __cplusplus
}  // extern "C"

namespace cl {
// add_corpus_property() for a caller that keeps its own index of the names
// (the registry parser): redefinition tells whether the corpus has a
// property of that name already.
void add_corpus_property(Corpus *corpus, char *name, char *value, bool redefinition);
}  // namespace cl
#endif

#endif  // CL_CORPUS_H_
