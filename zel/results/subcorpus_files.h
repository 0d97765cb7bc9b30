// Subcorpus files: named query results kept across runs.
//
// A saved subcorpus is the file "MOTHER:name" in the local corpus directory
// (option "LocalCorpusDirectory"; "NONE" stands for a missing mother).
// Integers are 32 bits in the byte order of the machine that wrote the file:
//
//   magic 0x02284689 (0x02284688: older format, read only)
//   registry directory, NUL; mother corpus name, NUL; zero bytes up to a
//     multiple of 4 for the two strings together
//   n, then n (start, end) pairs                  -- older format: pairs up
//                                                    to the end of the file
//   when n > 0, three blocks, each a count (n or 0) and that many ints:
//     sort index, targets, keywords
//
// A file is checked as it is read: counts that do not fit the file, ranges
// outside the mother corpus or out of order, and sort indexes that are not
// range numbers make the load fail instead of reaching the evaluator.

#ifndef ZEL_RESULTS_SUBCORPUS_FILES_H_
#define ZEL_RESULTS_SUBCORPUS_FILES_H_

#include "zel/results/corpuslist.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SUBCORPUS_MAGIC 0x02284689
#define SUBCORPUS_MAGIC_OLD 0x02284688

// Writes a loaded SUB entry to path (NULL: its abs_path, else the local
// corpus directory and "MOTHER:name").  An entry already saved or not
// modified needs nothing.  The file is replaced as a whole, so a failed
// write leaves the previous file intact.  Returns 1 on success (saved 1,
// needs_update 0), 0 with a message otherwise.
int save_subcorpus(CorpusList *cl, const char *path);
int CorpusSave(CorpusList *cl, const char *path);

// Saves every SUB entry that is not saved yet to its default path.
void save_unsaved_subcorpora(void);
void CorpusSaveAll(void);

// Loads the ranges of a SUB or TEMP entry from directory/filename (both
// given) or from the local corpus directory ("name", then "MOTHER:name").
// Returns 1; on failure reports it, removes the entry from the corpus list,
// frees it and returns 0.
int attach_subcorpus(CorpusList *cl, const char *directory, const char *filename);

// 1 when the file directory/filename starts with a subcorpus magic number.
int check_stamp(const char *directory, const char *filename);

// New text: the local corpus directory, "/" (unless it ends in one) and
// cl's name, qualified as "MOTHER:name" when qualified is set ("NONE" for a
// missing mother).  NULL without a local corpus directory or when the path
// would exceed 2047 bytes.
char *get_fulllocalpath(CorpusList *cl, int qualified);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // ZEL_RESULTS_SUBCORPUS_FILES_H_
