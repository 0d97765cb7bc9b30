// Printer of blank-padded multi-column lists on stdout: items are aligned
// on tab stops after an indent (or a label of that width), lines wrap at a
// fixed width.

#ifndef CL_ILIST_H_
#define CL_ILIST_H_

#ifdef __cplusplus
extern "C" {
#endif

// Printer state: column after the indent, indent width, line width, tab
// stop width.
extern int ilist_cursor;
extern int ilist_indent;
extern int ilist_linewidth;
extern int ilist_tab;

// Values of 0 or below select 72, 12 and 4.  Prints the indent.
void start_indented_list(int linewidth, int tabsize, int indent);
// Prints an item and pads to the next tab stop; wraps first if it does not
// fit.  NULL is ignored.
void print_indented_list_item(const char *item);
// Starts a new line beginning with label (padded to the indent) or, for an
// empty or NULL label, with the indent.
void print_indented_list_br(const char *label);
void end_indented_list(void);
void ilist_print_blanks(int n);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // CL_ILIST_H_
