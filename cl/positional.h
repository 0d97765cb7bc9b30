// Positional attributes: one string per token.
//
// Strings are stored once in a lexicon and named by lexicon ids 0 ..
// cl_max_id() - 1; the token stream holds one id per corpus position 0 ..
// cl_max_cpos() - 1; the reverse index lists, for every id, the positions
// where it occurs, ascending. The token stream may be stored plain (CORPUS)
// or Huffman-coded (CIS, CISCODE, CISSYNC), the reverse index plain
// (REVCORP, REVCIDX) or Golomb-coded (CRC, CRCIDX); the accessors choose
// the representation (cl_sequence_compressed, cl_index_compressed) and
// decode transparently.
//
// Every accessor takes the attribute first and sets cl_errno on every call:
// CDA_OK on success, else CDA_NULL_ATTRIBUTE, CDA_WRONG_ATTRIBUTE_TYPE (not
// positional), CDA_NO_DATA (a component file is missing or can't be
// loaded), CDA_INCONSISTENT_DATA (a file contradicts itself: an offset or id
// pointing outside its file or lexicon, damaged compressed data), or the
// accessor's own codes. Functions returning int return the negative code;
// functions returning a pointer return NULL.
//
// Strings returned point into the mapped lexicon: never free or change
// them. Arrays returned come from cl_malloc and belong to the caller.
//
// Not thread-safe: cl_cpos2id on a compressed stream updates the
// attribute's block cache.

#ifndef CL_POSITIONAL_H_
#define CL_POSITIONAL_H_

#include <stdint.h>

#include "cl/attributes.h"
#include "cl/bitio.h"

#ifdef __cplusplus
extern "C" {
#endif

// Corpus size: item count of CORPUS, or the token count of the Huffman
// descriptor when the compressed stream is used.
int cl_max_cpos(Attribute *attribute);
// Lexicon size: item count of LEXIDX.
int cl_max_id(Attribute *attribute);

// The id at position; CDA_POSITION_OUT_OF_RANGE outside 0 .. size - 1.
int cl_cpos2id(Attribute *attribute, int position);
// The string of id; NULL with CDA_ID_OUT_OF_RANGE outside the lexicon.
const char *cl_id2str(Attribute *attribute, int id);
// The string at position (errors of cl_cpos2id and cl_id2str).
const char *cl_cpos2str(Attribute *attribute, int position);
// The id of a string, by binary search over LEXSRT in cl_strcmp order;
// CDA_NO_SUCH_STRING if the lexicon lacks it.
int cl_str2id(Attribute *attribute, const char *id_string);
// Length in bytes of the id's string.
int cl_id2strlen(Attribute *attribute, int id);
// FREQS[id]; CDA_INDEX_OUT_OF_RANGE outside the FREQS file.
int cl_id2freq(Attribute *attribute, int id);
// Sum of the frequencies of the ids (0 for n <= 0); CDA_NO_DATA for a
// NULL list.
int cl_idlist2freq(Attribute *attribute, const int *ids, int number_of_ids);
// The id's string; *freq and *slen receive its frequency and length. When
// the frequency can't be had, *freq receives the error code and the result
// is NULL.
const char *cl_id2all(Attribute *attribute, int id, int *freq, int *slen);
// The id of rank sort_index_position in lexicon order (LEXSRT).
int cl_sort2id(Attribute *attribute, int sort_index_position);
// Not provided: CDA_NOT_IMPLEMENTED for an id of the lexicon,
// CDA_ID_OUT_OF_RANGE otherwise.
int cl_id2sort(Attribute *attribute, int id);

// The positions of id, ascending; *freq receives their number. With
// restrictor_list (restrictor_list_size pairs start, end: inclusive,
// ascending, non-overlapping) only positions inside some pair are kept;
// NULL with *freq 0 and CDA_OK when none is. An empty corpus or lexicon
// gives NULL with CDA_OK and *freq unchanged.
int *cl_id2cpos_oldstyle(Attribute *attribute, int id, int *freq, const int *restrictor_list,
                         int restrictor_list_size);
// The positions of all ids, grouped by id in list order, or ascending when
// sort is non-zero; *size_of_table receives their number (NULL for 0).
int *cl_idlist2cpos_oldstyle(Attribute *attribute, const int *ids, int number_of_ids, int sort,
                             int *size_of_table);
// The ids whose strings match pattern as a whole (flags: 1 ignore case,
// 2 ignore diacritics), ascending; *number_of_matches receives their number
// (NULL with 0 when nothing matches). CDA_BAD_REGEX if pattern does not
// compile.
int *cl_regex2id(Attribute *attribute, const char *pattern, int flags, int *number_of_matches);

// 1 if the token stream is read from the Huffman-coded files: the
// descriptor is loaded, or CORPUS is not loaded and CIS, CISCODE and
// CISSYNC are all loaded or on disk; else 0.
int cl_sequence_compressed(Attribute *attribute);
// 1 if the reverse index is read from the Golomb-coded files: REVCORP or
// REVCIDX is not loaded and CRC and CRCIDX are both loaded or on disk;
// else 0.
int cl_index_compressed(Attribute *attribute);

// A cursor over the positions of one id, read in ascending order in
// chunks. Owned by the caller until cl_delete_stream().
typedef struct TPositionStream {
  Attribute *attribute;
  int id;
  int nr_items;               // positions of the id
  int nr_read;                // positions delivered so far
  int is_compressed;          // reads the Golomb-coded index
  BStream bs;                 // over CRC, at the next code (compressed)
  int b;                      // Golomb parameter of the id (compressed)
  int last_pos;               // last position delivered (compressed: running sum)
  const unsigned char *base;  // the id's group in REVCORP (plain)
  int max_cpos;               // corpus size, bound of every position
} PositionStreamRecord;
typedef PositionStreamRecord *PositionStream;

// A stream over the positions of id, or NULL (CDA_ID_OUT_OF_RANGE,
// CDA_INDEX_OUT_OF_RANGE beyond FREQS, CDA_NO_DATA, CDA_INCONSISTENT_DATA).
PositionStream cl_new_stream(Attribute *attribute, int id);
// Copies min(buffer_size, remaining) further positions into buffer and
// returns their number (0 at the end), or a negative code when the data
// are damaged (the stream then stays at its end).
int cl_read_stream(PositionStream ps, int *buffer, int buffer_size);
// Releases the stream and sets *ps to NULL. Returns 1.
int cl_delete_stream(PositionStream *ps);

#ifdef __cplusplus
}  // extern "C"

namespace cl {
// Releases what the accessors cache beside the attribute's record (the
// string index, a decoded block kept aside) that depends on component cid;
// called whenever a component is dropped.
void positional_forget_component(Attribute *attribute, int cid);
}  // namespace cl
#endif

#endif  // CL_POSITIONAL_H_
