// Concordance lines: one match of a corpus as one line of text.
//
// A line is a left context, the match and a right context; each token is
// shown as the values of the selected positional attributes, with the tags
// of the selected structural attributes around it.  In front of the line
// come the corpus position and the print structures; markers open and
// close the match, the target and the keyword.  What is shown is described
// by a ContextDescriptor (context_descriptor.h), the punctuation of each
// output format by a PrintDescriptionRecord, so that compose_kwic_line()
// serves every format.
//
// Composition writes into one reused line buffer of 65536 bytes: a line
// never exceeds 65535 characters and is cut there (never inside a UTF-8
// character).  Context in characters counts visible characters: an entity
// of the format ("&lt;", "$<$") is one character and is never cut.
//
// Positions outside the corpus are never read: contexts are clipped to the
// corpus and to the regions or beads that exist, and no token is read once
// the line is full.  A context in characters wider than the line buffer is
// taken as CONC_LINE_SIZE characters wide.  Not thread-safe: the
// line buffer and the converters' buffers are process-global.

#ifndef ZEL_OUTPUT_CONCORDANCE_H_
#define ZEL_OUTPUT_CONCORDANCE_H_

#include <stdio.h>

#include "cl/corpus.h"
#include "zel/output/context_descriptor.h"
#include "zel/results/corpuslist.h"

#ifdef __cplusplus
extern "C" {
#endif

// Size of the line buffer; lines hold at most CONC_LINE_SIZE - 1 bytes.
#define CONC_LINE_SIZE 65536

// The punctuation of one output format.  A NULL string prints nothing.
typedef struct PrintDescriptionRecord {
  const char *cpos_format;                // printf format of a corpus position (one int)
  const char *before_print_structures;    //
  const char *print_structure_separator;  // between a print structure's name and value
  const char *after_print_structures;     //
  const char *structure_begin_prefix;     // before a start tag / a print structure
  const char *structure_begin_suffix;     // after a start tag / a print structure
  const char *structure_separator;        // between a tag's name and value (unused here)
  const char *structure_end_prefix;       // before an end tag
  const char *structure_end_suffix;       // after an end tag
  const char *before_token;               //
  const char *token_separator;            // between tokens
  const char *attribute_separator;        // between the attribute values of one token
  const char *after_token;                //
  const char *before_field;               // before the context/match part of a line
  const char *field_separator;            // (unused here)
  const char *after_field;                // after the context/match part
  const char *before_line;                //
  const char *after_line;                 //
  const char *before_concordance;         //
  const char *after_concordance;          //
  // The text converted for the format (NULL: print nothing).
  const char *(*convert)(const char *text);
  // The marker opening (at_end 0) or closing (1) a field; NULL: no markers.
  const char *(*field_marker)(FieldType field, int at_end);
  // Bytes of the first visible character of text (length bytes, > 0); an
  // entity of the format counts as one character.  utf8: text is UTF-8.
  int (*unit_length)(const char *text, int length, int utf8);
} PrintDescriptionRecord;

// A marked span of a line: the match (MatchField), its end (MatchEndField,
// never marked), the target or the keyword; positions -1 mark nothing.
typedef struct ConcLineField {
  int start_position;
  int end_position;
  int type;  // a FieldType
} ConcLineField;

// The line for the match start..end of corpus as described by cd, in the
// format of pdr, as a new string (the caller frees it); NULL when the match
// is not inside the corpus or no positional attribute can be shown.
//  - *length: bytes of the line; *s_mp, *e_mp: offset of the match part
//    (before left_marker) and just after it (after right_marker);
//  - left_marker, right_marker: texts around the match (or NULL);
//  - position_list: nr_positions corpus positions; returned_positions gets,
//    for each, the offsets of its token text (start, just after the end),
//    or -1, -1 when it is not on the line;
//  - fields: nr_fields spans whose markers (pdr->field_marker) are shown;
//  - one_token_per_line: match tokens on lines of their own, positions per
//    token.
// Every out parameter may be NULL.  cd gets a "word" list if it has no
// positional attributes.
char *compose_kwic_line(Corpus *corpus, int match_start, int match_end, ContextDescriptor *cd,
                        int *length, int *s_mp, int *e_mp, const char *left_marker,
                        const char *right_marker, const int *position_list, int nr_positions,
                        int *returned_positions, const ConcLineField *fields, int nr_fields,
                        int one_token_per_line, const PrintDescriptionRecord *pdr);

// Appends the text of the token at position to buffer (limit bytes, of
// which *length are used): start tags, attribute values, end tags, and the
// position with print_cpos.  REQUIRES: cd's lists are resolved.  Returns 1.
int get_position_values(ContextDescriptor *cd, int position, char *buffer, int *length, int limit,
                        int print_cpos, int one_token_per_line, const PrintDescriptionRecord *pdr);
// Appends the position (with print_cpos) and the selected print structures
// at position.  Returns 1.
int get_print_attribute_values(ContextDescriptor *cd, int position, char *buffer, int *length,
                               int limit, int print_cpos, const PrintDescriptionRecord *pdr);
// The markers of every field that opens (closing 0; in field order) or
// closes (closing 1; in reverse order) at position, or NULL if none.  The
// text is valid until the next call.
const char *get_field_separators(int position, const ConcLineField *fields, int nr_fields,
                                 int closing, const PrintDescriptionRecord *pdr);

// Prints under a line the regions aligned to match_start..match_end in each
// selected aligned corpus of cd, in the current print mode.
void printAlignedStrings(Corpus *corpus, ContextDescriptor *cd, int match_start, int match_end,
                         int highlighting, FILE *stream);

// Appends suffix to the text *text of *length bytes in a buffer of
// *capacity bytes, growing it by 1024-byte steps; returns the text.
char *add_to_string(char **text, int *length, int *capacity, const char *suffix);
// Reverses text in place, byte by byte; returns it.
char *srev(char *text);

#ifdef __cplusplus
}  // extern "C"

namespace zel {

// A line composed into the reused line buffer, valid until the next one.
struct ComposedLine {
  const char *text;
  int length;
  int match_start_offset;
  int match_end_offset;
};

// compose_kwic_line without the copy; false where that gives NULL.
bool compose_line(Corpus *corpus, int match_start, int match_end, ContextDescriptor *cd,
                  const char *left_marker, const char *right_marker, const int *position_list,
                  int nr_positions, int *returned_positions, const ConcLineField *fields,
                  int nr_fields, bool one_token_per_line, const PrintDescriptionRecord *pdr,
                  ComposedLine *line);

}  // namespace zel
#endif

#endif  // ZEL_OUTPUT_CONCORDANCE_H_
