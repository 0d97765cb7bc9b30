// Progress indicator for long operations.  Normally it rewrites one line of
// stderr; in child (simple) mode it writes machine-readable lines
// "-::-PROGRESS-::-\tpass\ttotal\tmessage" to stdout.

#ifndef CL_PROGRESS_H_
#define CL_PROGRESS_H_

#ifdef __cplusplus
extern "C" {
#endif

// Last pass number and number of passes shown; initially 1 and 1.
extern int progress_bar_pass;
extern int progress_bar_total;
// 1 = machine-readable lines on stdout.
extern int progress_bar_simple;

void progress_bar_child_mode(int on_off);
// With total <= 0 the stored pass and total are shown again.
void progress_bar_message(int pass, int total, const char *message);
// Shows "NNN% complete".
void progress_bar_percentage(int pass, int total, int percentage);
// Blanks the line on stderr (nothing in simple mode).
void progress_bar_clear_line(void);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // CL_PROGRESS_H_
