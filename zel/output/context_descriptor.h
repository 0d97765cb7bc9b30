// Context descriptors: what a concordance line shows of its corpus.
//
// A descriptor gives the size and unit of the left and right context
// (characters, tokens, regions of a structural attribute, beads of an
// alignment attribute), whether corpus positions are printed, and four
// attribute lists: the positional attributes that make up a token's text,
// the structural attributes shown as tags, the annotated structural
// attributes printed in front of a line ("print structures") and the
// aligned corpora printed under it.
//
// The display context CD serves all concordance printing.  The options
// "Context", "LeftContext" and "RightContext" set its widths and units,
// "PrintStructures" its print structures (ComputePrintStructures), the show
// command its selections; set_current_corpus() updates its lists for the
// new corpus.  The print options ("PrintOptions", ParsePrintOptions) live
// here too.
//
// A descriptor owns its structure names and its lists; the Attributes it
// holds belong to the corpus it was last verified against.  Not
// thread-safe: CD and GlobalPrintOptions are process-global.

#ifndef ZEL_OUTPUT_CONTEXT_DESCRIPTOR_H_
#define ZEL_OUTPUT_CONTEXT_DESCRIPTOR_H_

#include <stdio.h>

#include "cl/corpus.h"
#include "zel/output/attribute_list.h"

#ifdef __cplusplus
extern "C" {
#endif

struct CorpusList;

// Units of a context side (left_type, right_type).
enum {
  CHAR_CONTEXT = -1,   // characters
  WORD_CONTEXT = -2,   // tokens
  STRUC_CONTEXT = -3,  // regions of a structural attribute
  ALIGN_CONTEXT = -4,  // beads of an alignment attribute
};

typedef struct ContextDescriptor {
  int left_width;
  int left_type;              // *_CONTEXT
  char *left_structure_name;  // owned; for STRUC_CONTEXT and ALIGN_CONTEXT
  Attribute *left_structure;  // left_structure_name resolved, or NULL
  int right_width;
  int right_type;
  char *right_structure_name;
  Attribute *right_structure;
  int print_cpos;                       // print corpus positions
  AttributeList *attributes;            // positional attributes shown per token
  AttributeList *structure_attributes;  // structural attributes shown as tags
  AttributeList *print_structures;      // annotations printed before a line
  AttributeList *aligned_corpora;       // aligned regions printed under a line
} ContextDescriptor;

typedef struct PrintOptions {
  int print_header;   // corpus header before a concordance
  int print_tabular;  // tabular layout (HTML, LaTeX)
  int print_wrap;     // line wrapping (HTML tables)
  int print_border;   // table borders
  int number_lines;   // numbered lines (plain text)
} PrintOptions;

// The display context of all concordance printing.
extern ContextDescriptor CD;
// Set from "PrintOptions" by ParsePrintOptions().
extern PrintOptions GlobalPrintOptions;

// A new descriptor in the initial state (see initialize_context_descriptor).
ContextDescriptor *NewContextDescriptor(void);
// Both widths 0, both units characters, no names, attributes or lists.
// Does not free what cd held: use it on new records only.  Returns 1.
int initialize_context_descriptor(ContextDescriptor *cd);
// Frees the record only: its names and lists stay with the caller.
void FreeContextDescriptor(ContextDescriptor *cd);

// Creates the missing lists of cd and recomputes all four for corpus
// (RecomputeAL, new entries unselected); the print structures keep only
// annotated structural attributes.  Returns 1 (0 without cd).
int update_context_descriptor(Corpus *corpus, ContextDescriptor *cd);
// Resolves cd against corpus: structure names of the context sides (an
// alignment attribute turns the side into one bead), non-negative widths,
// and the four lists (entries that do not exist are removed, empty lists
// destroyed).  Returns 1 if everything was in order; problems are reported
// and repaired.
int verify_context_descriptor(Corpus *corpus, ContextDescriptor *cd, int remove_bad);

// The print-structure list named by "PrintStructures" for cl's corpus:
// every name that is an annotated structural attribute, selected.  The
// option text is rewritten to the accepted names.  NULL when no name was
// accepted, on error, or without a corpus (the option then stays as it is).
AttributeList *ComputePrintStructures(struct CorpusList *cl);

// Shows cd on stdout: a framed block with "PrettyPrint", else one line per
// attribute ("p-Att", "s-Att", "a-Att").
void PrintContextDescriptor(ContextDescriptor *cd);
// Prints the entries of list after header, one per line ("  * " marks
// selected ones); with show_if_annot, annotated structural attributes are
// flagged "[A]".  An empty list prints "<none>".
void PrintAttributes(FILE *stream, const char *header, AttributeList *list, int show_if_annot);

// Sets GlobalPrintOptions from the words of "PrintOptions" ("wrap",
// "table"/"tbl", "header"/"hdr", "border"/"bdr", "number"/"num"; a "no"
// prefix clears).  Flags not named keep their value.
void ParsePrintOptions(void);

#ifdef __cplusplus
}  // extern "C"

namespace zel {

// Frees cd's structure names and destroys its four lists, leaving cd in the
// initial state (both widths 0, units characters).
void clear_context_descriptor(ContextDescriptor *cd);

// The display context of a corpus that became current (cl != NULL) or of
// none: the lists follow the corpus, and "word" is shown when no positional
// attribute is selected; without a corpus the positional and structural
// lists are dropped and the others forget their resolved attributes.
void update_display_context(Corpus *corpus);

}  // namespace zel
#endif

#endif  // ZEL_OUTPUT_CONTEXT_DESCRIPTOR_H_
