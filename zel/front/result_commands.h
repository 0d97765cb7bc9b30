// Command actions on query results: displaying and saving them ("cat",
// "save", "size", "info", "show +attr", "group") and changing their ranges
// ("cut", "reduce", "delete").
//
// Each action runs only while the command is valid and not under
// "ParseOnly" (zel::should_execute); a NULL entry (a name that did not
// resolve, or no "Last") makes it do nothing unless its comment says
// otherwise (group reports it).  Errors go through zelmessage and clear generate_code;
// warnings leave it set.  Changing a result needs a subcorpus: an entry of
// another type, NULL included, is refused with the command's error.
//
// Line numbers are range numbers 0 .. size-1 in corpus order.  Numbers
// beyond the result are clipped or refused as each action says; none of
// them allocates more than the result's size.
//
// Strings are borrowed; the grammar frees them after the call.

#ifndef ZEL_FRONT_RESULT_COMMANDS_H_
#define ZEL_FRONT_RESULT_COMMANDS_H_

#include "zel/output/streams.h"
#include "zel/results/corpuslist.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---- Displaying and saving ---------------------------------------------------

// Prints lines first .. last (-1: to the end) of cl in the global print mode.
void do_cat(CorpusList *cl, Redir *dst, int first, int last);

// Saves the subcorpus cl to the file of dst (none: its own file in the
// local corpus directory).  Without a local corpus directory the warning
// "Can't save subcorpus ``%s'' (env. var. %s isn't set)".
void do_save(CorpusList *cl, Redir *dst);

// The corpus information of cl ("info").
void do_info(CorpusList *cl);

// "show +name" (status 1) and "show -name" (0): selects or deselects the
// positional, aligned or structural attribute name of the display context,
// or, unless the current corpus has a structural attribute of that name,
// switches the printing of corpus positions ("cpos") or of target markers
// ("targets"); the error "No such attribute: %s" for an unknown name.
void do_attribute_show(char *name, int status);

// Prints the number of values of field in cl on stdout: the number of
// ranges for match, matchend and none, the set targets or keywords
// otherwise; 0 for NULL.
void do_size(CorpusList *cl, FieldType field);

// "group cl target_field[offset] t_att by source_field[offset] s_att":
// the frequencies of the values of t_att per value of s_att, those above
// cut, printed to redir.  do_group2 counts the values of t_att alone.
void do_group(CorpusList *cl, FieldType target, int target_offset, char *t_att, FieldType source,
              int source_offset, char *s_att, int cut, int expand, Redir *redir);
void do_group2(CorpusList *cl, FieldType target, int target_offset, char *t_att, int cut,
               int expand, Redir *redir);

// ---- Changing results ------------------------------------------------------------

// Keeps the ranges first .. last of the subcorpus cl.  A negative first or
// last counts from the end of the result (-1 is the last range).  A first
// below 0 or a last beyond the result is an error; last < first empties
// the result with a warning.
void do_cut(CorpusList *cl, int first, int last);

// Keeps number ranges of the subcorpus cl (number percent of them with
// percent set, 1 .. 99), chosen at random with cl_runif so that a seed
// reproduces the choice.  Fewer than one or at least all ranges: nothing.
void do_reduce(CorpusList *cl, int number, int percent);

// Deletes the ranges of the subcorpus cl whose target or keyword field f is
// set (mode 2, "with") or unset (mode 3, "without").
void do_delete_lines(CorpusList *cl, FieldType f, int mode);

// Deletes the ranges start .. end of the subcorpus cl that exist; nothing
// for end < start.
void do_delete_lines_num(CorpusList *cl, int start, int end);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // ZEL_FRONT_RESULT_COMMANDS_H_
