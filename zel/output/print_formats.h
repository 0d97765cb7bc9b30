// The print formats as data: one row per print mode.
//
// A row names the mode's print description record and its concordance
// layouts (list, highlighted, tabular, tabular without wrapping), the
// layout of its corpus header and of its frequency tables.  The printers
// (print.cc, corpus_header.cc, aligned_lines.cc, group_print.cc) are one
// routine each, driven by the row of the mode they print in; the
// differences between formats live here and nowhere else.

#ifndef ZEL_OUTPUT_PRINT_FORMATS_H_
#define ZEL_OUTPUT_PRINT_FORMATS_H_

#include "zel/output/concordance.h"
#include "zel/output/output_buffer.h"

namespace zel {

struct ConcordanceLayout {
  const PrintDescriptionRecord *record;
  // Writes what comes before the first line.
  void (*open)(OutputBuffer &out, const ConcordanceLayout &layout, ContextDescriptor *cd);
  const char *bordered_row_separator;  // after every line with the border option, or NULL
  bool kwic_delimiters;                // "LeftKWICDelim"/"RightKWICDelim" around the match
  bool numbered_lines;                 // "%6d.\t" in front with the number option
  const char *aligned_line;            // printf (name, text) of an aligned region, or NULL
};

// The corpus header: open, one row per item, the context, table_close, the
// query (when known), close.  Values are converted by the mode's record.
struct HeaderLayout {
  const char *open;
  const char *row;        // printf (label, value, label)
  const char *labels[5];  // user, date, corpus, subcorpus, size
  const char *size;       // printf (number of matches)
  const char *context;    // printf (left width, unit, right width, unit)
  const char *units[2];   // characters, tokens
  const char *unnamed_structure;
  const char *table_close;
  const char *query;  // printf (query corpus, query text), or NULL
  const char *close;
};

// A frequency table: open, one row per cell, close.  A source equal to the
// previous cell's source shows as repeated_source (NULL: shown again).
struct GroupLayout {
  const char *open = nullptr;
  const char *row = nullptr;            // printf (source, target, frequency)
  const char *row_no_source = nullptr;  // printf (target, frequency) without source, or NULL: row
  const char *repeated_source = nullptr;
  const char *(*convert_source)(const char *text) = nullptr;  // for the source strings, or NULL
  const char *(*convert_target)(const char *text) = nullptr;  // for the target strings, or NULL
  // Before the first cell (every cell of a group counted externally).
  const char *cell_separator = nullptr;
  bool negative_ids_empty = false;  // ids < 0 show as empty text
  const char *close = nullptr;
};

struct PrintMode {
  const PrintDescriptionRecord *record;  // of the mode (aligned regions)
  const ConcordanceLayout *list;
  const ConcordanceLayout *highlighted;     // interactive with "Highlighting", or NULL
  const ConcordanceLayout *tabular;         // with the table option, or NULL
  const ConcordanceLayout *tabular_nowrap;  // tabular without the wrap option, or NULL
  bool parses_print_options;                // reads "PrintOptions" before printing
  bool header_needs_option;                 // header only with the header option
  const HeaderLayout *header;
  const GroupLayout *group;
  const GroupLayout *pretty_group;  // with "PrettyPrint", or NULL: group
};

// The row of a print mode (PRINT_MODE_ASCII .. PRINT_MODE_LATEX), or NULL.
const PrintMode *find_print_mode(int mode);
// The layout GlobalPrintOptions and the destination select.
const ConcordanceLayout &choose_layout(const PrintMode &mode, bool interactive);

// text with "<", ">", "&" and '"' escaped as SGML entities, in a static
// buffer (as the converters of print.h).
const char *escape_markup_and_quotes(const char *text);

}  // namespace zel

#endif  // ZEL_OUTPUT_PRINT_FORMATS_H_
