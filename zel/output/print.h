// Printing results: concordances in four formats, corpus headers, the
// corpus information of "info", aligned lines, frequency tables, text
// conversion.
//
// catalog_corpus() ("cat") opens the destination (streams.h), prints the
// header of the print mode and the lines first..last of a corpus-list entry
// in its sort order, and closes the destination.  The lines stream to the
// destination through one bounded buffer, so a concordance of any size
// needs no memory for its output, and printing stops at once when a write
// fails or the reader of a pipe goes away (broken_pipe).  Every print mode
// is one row of a table (record, opening, header and group layout) used by
// one printer; the per-mode functions below are that printer with the row
// chosen.
//
// Corpus text is converted for the format before it is written: SGML and
// HTML escape "<", ">" and "&"; LaTeX escapes its special characters.
// Not thread-safe: the converters return static buffers.

#ifndef ZEL_OUTPUT_PRINT_H_
#define ZEL_OUTPUT_PRINT_H_

#include <signal.h>
#include <stdio.h>

#include "zel/output/concordance.h"
#include "zel/output/streams.h"
#include "zel/results/corpuslist.h"

#ifdef __cplusplus
extern "C" {
#endif

struct Group;  // zel/results/grouping.h

// Print modes (values of GlobalPrintMode and of the mode arguments).
enum {
  PRINT_MODE_ASCII = 0,
  PRINT_MODE_SGML = 1,
  PRINT_MODE_HTML = 2,
  PRINT_MODE_LATEX = 3,
  PRINT_MODE_BINARY = 4,  // catalog_corpus only: the ranges as raw integer pairs
};

// Set from "PrintMode".
extern int GlobalPrintMode;
// Set by the broken-pipe signal handler while a command prints to a pipe
// (and cleared when it is done); printing stops when it is set.
extern volatile sig_atomic_t broken_pipe;

// The "cat" command: lines first..last of cl (first < 0: 0; last < 0 or
// past the end: the last line) to rd (NULL: stdout or the pager), in mode.
// With the -i switch (rangeoutput) or PRINT_MODE_BINARY the ranges of all
// matches are written as (start, end) pairs of 32-bit integers in the
// machine's byte order instead.
void catalog_corpus(CorpusList *cl, Redir *rd, int first, int last, int mode);
// The concordance printer of mode; interactive: stream is a terminal or the
// pager (plain text is then highlighted with "Highlighting").
void print_output(CorpusList *cl, FILE *stream, int interactive, ContextDescriptor *cd, int first,
                  int last, int mode);
// The corpus header of mode (HTML: only with the header print option,
// unless force is set).
void print_corpus_info_header(CorpusList *cl, FILE *stream, int mode, int force);
// The "info" command: size, charset, properties and the info file of cl's
// corpus (for a subcorpus, of its mother), to stdout or the pager.
void corpus_info(CorpusList *cl);

// One plain line: range number element of cl.
void print_concordance_line(FILE *stream, CorpusList *cl, int element, int apply_highlighting,
                            ContextDescriptor *cd);

// The printers of each mode.
void ascii_print_output(CorpusList *cl, FILE *stream, int interactive, ContextDescriptor *cd,
                        int first, int last);
void sgml_print_output(CorpusList *cl, FILE *stream, int interactive, ContextDescriptor *cd,
                       int first, int last);
void html_print_output(CorpusList *cl, FILE *stream, int interactive, ContextDescriptor *cd,
                       int first, int last);
void latex_print_output(CorpusList *cl, FILE *stream, int interactive, ContextDescriptor *cd,
                        int first, int last);
void ascii_print_corpus_header(CorpusList *cl, FILE *stream);
void sgml_print_corpus_header(CorpusList *cl, FILE *stream);
void html_print_corpus_header(CorpusList *cl, FILE *stream);
void latex_print_corpus_header(CorpusList *cl, FILE *stream);
// The marker opening (at_end 0) or closing (1) a field, or NULL.  HTML and
// LaTeX give the markers of the layout GlobalPrintOptions selects.
const char *ascii_print_field(FieldType field, int at_end);
const char *sgml_print_field(FieldType field, int at_end);
const char *html_print_field(FieldType field, int at_end);
const char *latex_print_field(FieldType field, int at_end);
// A composed aligned region (line) of the aligned corpus name.
void ascii_print_aligned_line(FILE *stream, int highlighting, const char *name, const char *line);
void sgml_print_aligned_line(FILE *stream, int highlighting, const char *name, const char *line);
void html_print_aligned_line(FILE *stream, int highlighting, const char *name, const char *line);
void latex_print_aligned_line(FILE *stream, int highlighting, const char *name, const char *line);
// The frequency table of group in one mode, in the layout of
// print_formats.cc (print_group calls the one of GlobalPrintMode); expand
// is not used.  Printing stops when a write fails or broken_pipe is set.
void ascii_print_group(struct Group *group, int expand, FILE *stream);
void sgml_print_group(struct Group *group, int expand, FILE *stream);
void html_print_group(struct Group *group, int expand, FILE *stream);
void latex_print_group(struct Group *group, int expand, FILE *stream);

// text converted for the format, in a static buffer valid until the next
// call of the same converter; NULL for NULL or a text longer than 8192
// bytes.  The plain converter returns text itself.
const char *ascii_convert_string(const char *text);
const char *sgml_convert_string(const char *text);
const char *html_convert_string(const char *text);
const char *latex_convert_string(const char *text);
// Writes text, escaping "<" (flags & 1), ">" (2), "&" (4) and '"' (8).
void sgml_puts(FILE *stream, const char *text, int flags);
void html_puts(FILE *stream, const char *text, int flags);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // ZEL_OUTPUT_PRINT_H_
