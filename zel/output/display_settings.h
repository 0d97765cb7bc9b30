// The global display settings of concordance printing: the display context
// descriptor CD, the print options and the print mode.
//
// The options "Context", "LeftContext", "RightContext", "PrintOptions" and
// "PrintMode" write them (zel/front/options.h); the concordance printers
// read them.  Only the records and the globals live here; the operations on
// context descriptors and attribute lists belong to the concordance code.

#ifndef ZEL_OUTPUT_DISPLAY_SETTINGS_H_
#define ZEL_OUTPUT_DISPLAY_SETTINGS_H_

#include "cl/corpus.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct AttributeList AttributeList;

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
  int print_header;
  int print_tabular;
  int print_wrap;
  int print_border;
  int number_lines;
} PrintOptions;

// Print modes (values of GlobalPrintMode).
enum {
  PRINT_MODE_ASCII = 0,
  PRINT_MODE_SGML = 1,
  PRINT_MODE_HTML = 2,
  PRINT_MODE_LATEX = 3,
};

// The display context of all concordance printing.
extern ContextDescriptor CD;
// Set from "PrintOptions".
extern PrintOptions GlobalPrintOptions;
// Set from "PrintMode".
extern int GlobalPrintMode;

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // ZEL_OUTPUT_DISPLAY_SETTINGS_H_
