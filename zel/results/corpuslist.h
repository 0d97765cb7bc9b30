// The corpus list: every corpus the interpreter can name.
//
// One process-wide list holds the system corpora found in the registry
// directories (type SYSTEM, named by their upper-case corpus name), the
// named subcorpora -- query results and their copies, possibly saved in the
// local corpus directory (SUB) -- and the temporary corpora of a running
// command (TEMP).  New entries go to the front.  Every name a command, a
// query or the host uses is resolved here, query results are stored in the
// entries, and the current corpus is one of them.
//
// Names: "SAMPLE" (a system corpus), "Last" (a subcorpus of the current
// corpus's mother), "SAMPLE:Last" (qualified: from anywhere), and with a
// suffix "^s" (the matches of Last expanded to their enclosing s regions,
// made on first use as a new subcorpus).
//
// A system entry shares its Corpus with the corpus library's loaded-corpora
// list and holds one reference to it, released only by
// release_system_corpora() (the host's stop).  A saved subcorpus is listed
// as saved but not loaded; its file is read on first access (see
// subcorpus_files.h).
//
// The interface is declared here and defined by concern: corpuslist.cc
// (the list and its entries), corpus_names.cc (names and lookup),
// registry_scan.cc (filling the list from directories), field_names.cc
// (the fields of a match) and corpus_printing.cc (the listing).  Each
// section below names its file; the C++ helper at the end is for code
// that makes entries.  The library names (Corpus...) behave as the calls
// declared just before them.
//
// Not thread-safe: the list and the current corpus are process-global.

#ifndef ZEL_RESULTS_CORPUSLIST_H_
#define ZEL_RESULTS_CORPUSLIST_H_

#include "cl/corpus.h"
#include "zel/output/context_descriptor.h"

#ifdef __cplusplus
extern "C" {
#endif

// Entry types.
enum CorpusType {
  UNDEF = 0,   // cleared entry; as a lookup type: any but TEMP
  SYSTEM = 1,  // a corpus of a registry directory
  SUB = 2,     // a named subcorpus
  TEMP = 3,    // a temporary corpus of a running command
};

// The positions of a match.
typedef enum FieldType {
  MatchField = 0,     // "match"
  MatchEndField = 1,  // "matchend"
  TargetField = 2,    // "target" (also "collocate")
  KeywordField = 3,   // "keyword"
  NoField = 4,        // "nofield"
} FieldType;

// One match or region: inclusive corpus positions.
typedef struct Range {
  int start;
  int end;
} Range;

typedef struct CorpusList {
  char *name;               // corpus name (SYSTEM) or subcorpus name; owned
  char *mother_name;        // the system corpus the entry belongs to; owned
  int mother_size;          // tokens of the mother corpus; 0 until known
  char *registry;           // registry directory of the mother corpus; owned
  char *abs_path;           // file the subcorpus was loaded from / is saved to; owned or NULL
  int type;                 // enum CorpusType
  char *local_dir;          // directory a saved subcorpus was found in; owned or NULL
  char *query_corpus_name;  // corpus a query result was computed on; owned or NULL
  char *query_text;         // query that produced the entry; owned or NULL
  int saved;                // the current ranges are on disk (always 1 for SYSTEM)
  int loaded;               // the ranges are in memory
  int needs_update;         // the ranges changed since they were last saved
  Corpus *corpus;           // the mother corpus; shared
  Range *range;             // size ranges sorted by start, then end; owned
  int size;                 // number of ranges
  int *sortidx;             // display order (size entries), owned, or NULL
  int *targets;             // target of each range or -1 (size entries), owned, or NULL
  int *keywords;            // keyword of each range or -1 (size entries), owned, or NULL
  ContextDescriptor *cd;    // owned, or NULL
  struct CorpusList *next;  // next entry of the list
} CorpusList;

// The current corpus, or NULL.
extern CorpusList *current_corpus;

// ---- Iteration (corpuslist.cc) ---------------------------------------------

CorpusList *FirstCorpusFromList(void);
// The entry after cl; NULL for NULL.
CorpusList *NextCorpusFromList(CorpusList *cl);
// A new zeroed entry, unlinked.
CorpusList *NewCL(void);

// ---- Names (corpus_names.cc) ------------------------------------------------

// The first entry named exactly name of the type (UNDEF: any type but
// TEMP).  Without qualifier, a SUB entry counts only when there is no
// current corpus or it belongs to the current corpus's mother; with a
// qualifier, a SYSTEM entry must come from that registry directory and a
// SUB entry from that mother corpus, and TEMP entries never count.
CorpusList *LoadedCorpus(const char *name, const char *qualifier, int type);

// The entry for name ("Last", "SAMPLE:Last", "SAMPLE"), sized
// (ensure_corpus_size), or NULL.  For any type but SYSTEM a qualified name
// is split at its ":"; with expand set, a name "BASE^s" that is not in the
// list yet is made from BASE by expanding its ranges to the enclosing
// regions of the structural attribute s.  Qualified names longer than 63
// bytes and expansion bases longer than 127 bytes are not found.
CorpusList *findcorpus(const char *name, int type, int expand);
// findcorpus as SUB, then as SYSTEM.
CorpusList *search_corpus(const char *name);
// 1 when no system corpus of that name is listed.
int valid_subcorpus_id(const char *name);
int CorpusNameValid(const char *name);

// 1 when name contains ":".
int is_qualified(const char *name);
int CorpusNameQualified(const char *name);
// The subcorpus part of a well-formed name "MOTHER:sub" or "sub", or NULL.
// With a colon, *mother receives a new copy of the mother part (else NULL);
// the result points into text.
char *split_subcorpus_name(const char *text, char **mother);

// ---- Access and system entries (corpuslist.cc) ------------------------------

// 1 when cl's ranges are in memory, loading a saved subcorpus if needed;
// 0 for NULL or a failed load (the entry is then removed and freed).
int access_corpus(CorpusList *cl);
int CorpusLoad(CorpusList *cl);
// 1 when the size of cl's mother corpus is known, finding it out if needed.
// A system corpus whose data cannot be read is removed from the list (and
// freed) with a warning; a saved subcorpus is loaded.  0 on failure.
int ensure_corpus_size(CorpusList *cl);
// The sized system entry name of registry_dir, listed first if needed, or
// NULL.
CorpusList *ensure_syscorpus(const char *registry_dir, const char *name);
// A new, unlinked system entry for the corpus name of the registry path, or
// NULL when its registry file cannot be read.
CorpusList *GetSystemCorpus(const char *name, const char *registry_dir);
// Number of tokens of the corpus ("word" attribute), or -1.
int SystemCorpusSize(Corpus *corpus);

// ---- Current corpus (corpuslist.cc) -----------------------------------------

// Makes cl (or none) current; with force also when it is already current.
// Returns 1.
int set_current_corpus(CorpusList *cl, int force);
// The same for findcorpus (name, UNDEF, 1).  0 when there is no such entry.
int set_current_corpus_name(const char *name, int force);
// Makes the subcorpus or system corpus name current if it can be accessed;
// otherwise reports it on stderr, keeps the current corpus and returns 0.
int change_corpus(const char *name);
// set_current_corpus and set_current_corpus_name without force.
int CorpusSetCurrent(CorpusList *cl);
int CorpusSetCurrentByname(const char *name);

// ---- Copies, temporary corpora and changes (corpuslist.cc) ------------------

// A SUB entry called name with a copy of source's ranges, in the source's
// mother corpus (saved at once with "AutoSave").  An existing entry of that
// name is overwritten only with force; copying an entry onto itself gives
// NULL without force and, with force, a warning and the source unchanged.
// NULL also for a NULL source.
CorpusList *duplicate_corpus(CorpusList *source, const char *name, int force);
CorpusList *CorpusDuplicate(CorpusList *source, const char *name, int force);
// The TEMP entry called name holding a copy of source (no sort index); an
// existing one is reused.  REQUIRES: source != NULL.
CorpusList *make_temp_corpus(CorpusList *source, const char *name);
CorpusList *CorpusDuplicateIntoTMP(CorpusList *source, const char *name);
// Turns the TEMP entry into the SUB entry name, taking over an existing SUB
// entry of that name (the TEMP entry is then removed).  NULL for NULL or a
// non-TEMP entry.
CorpusList *assign_temp_to_sub(CorpusList *tmp, const char *name);
CorpusList *CorpusChangeTMPtoSUB(CorpusList *tmp, const char *name);

// For a SUB entry: marks it modified (saved 0, needs_update 1) and returns
// 1; otherwise 0.
int touch_corpus(CorpusList *cl);
int CorpusTouch(CorpusList *cl);

// ---- Removal (corpuslist.cc) ------------------------------------------------

// Unlinks, clears and frees cl (an entry not in the list is left alone).
// When cl was current, the head of the list (or none) becomes current.
void dropcorpus(CorpusList *cl);
void CorpusDiscard(CorpusList *cl);
// dropcorpus for every TEMP entry.
void drop_temp_corpora(void);
void CorpusDiscardTMPCorpora(void);
// Clears and frees every entry (the corpora are not released) and makes
// none current.
void free_corpuslist(void);
void CorpusListFree(void);
// Forgets the list without freeing it (for a child process) and makes none
// current.
void init_corpuslist(void);
void CorpusListInit(void);
// Frees everything cl owns (its name only when free_name is set) and resets
// its fields; the shared corpus is not released.
void initialize_cl(CorpusList *cl, int free_name);
// Removes every entry, releasing the corpus reference of each system entry
// (cl_delete_corpus), and makes none current.  Attributes of the released
// corpora must not be used afterwards.
void release_system_corpora(void);

// ---- Filling the list (registry_scan.cc) ------------------------------------

// Lists the corpora of the registry path ("Registry", SYSTEM) or the saved
// subcorpora of the local corpus directory (SUB), after removing the saved
// entries of that type.  Returns the number of files accepted.
int load_corpusnames(int type);
// type SYSTEM or SUB: load_corpusnames (type); UNDEF: the system corpora
// and, when a local corpus directory is set, the saved subcorpora; TEMP:
// nothing.  Makes none current.  Returns the number found.
int check_available_corpora(int type);
int CorpusLoadDescriptors(int type);

// ---- Fields (field_names.cc) ------------------------------------------------

// The field named by text (any case); NoField for anything else.
FieldType field_name_to_type(const char *text);
// The name of a field; "" (with an error message) for an unknown value.
const char *field_type_to_name(FieldType field);
// Number of values of the field: size for MatchField, the non-negative
// entries for TargetField and KeywordField; 0 otherwise.
int NrFieldValues(CorpusList *cl, FieldType field);

// ---- Listing (corpus_printing.cc) -------------------------------------------

// Lists the system corpora (type 1), the named subcorpora (2) or both (0)
// on stdout.
void show_corpora_files(int type);
void CorpusShowNames(int type);

#ifdef __cplusplus
}  // extern "C"

namespace zel {

// For the code that makes entries: puts cl, a new unlinked entry, at the
// head of the list.
void push_corpus(CorpusList *cl);

}  // namespace zel
#endif

#endif  // ZEL_RESULTS_CORPUSLIST_H_
