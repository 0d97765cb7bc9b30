/*
 * Carries out the commands that show, save, group or thin out query results. Every action first
 * asks zel::should_execute, so an invalid or merely parsed command has no effect. The displaying
 * actions then hand over to the output and storage modules, while the changing ones insist on a
 * subcorpus and check their arguments before they touch a range. Reduction and both forms of
 * deletion mark ranges in a Selection and pass it to delete_intervals; cut marks the ranges
 * themselves and compacts them. Display switches live in the shared context CD and in
 * show_targets.
 */
#include "zel/front/result_commands.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "cl/attributes.h"
#include "cl/bitfields.h"
#include "cl/random.h"
#include "zel/front/bookkeeping.h"
#include "zel/front/grammar_actions.h"
#include "zel/front/options.h"
#include "zel/output/attribute_list.h"
#include "zel/output/context_descriptor.h"
#include "zel/output/messages.h"
#include "zel/output/print.h"
#include "zel/results/grouping.h"
#include "zel/results/intervals.h"
#include "zel/results/ranges.h"
#include "zel/results/subcorpus_files.h"

namespace {

// Deletion modes of delete_intervals.
constexpr int kDeleteSelected = 2;
// do_delete_lines passes its caller's mode on unchanged, so these two values are shared with the
// callers and cannot be renumbered here alone.
constexpr int kDeleteUnselected = 3;

// True for a subcorpus; otherwise the command's error.
bool is_subcorpus(const CorpusList *cl, const char *error) {
  if (cl != nullptr && cl->type == SUB) return true;
  // The text goes through "%s" so that a percent sign in it would not be read as a format.
  zel::command_error("%s", error);
  return false;
}

// A bit field over the ranges of cl, owned by the caller.
struct Selection {
  // One bit per range, sized once: the result must not change size between filling the bits and
  // using them.
  explicit Selection(const CorpusList *cl) : bits(create_bitfield(cl->size)) {}
  ~Selection() { destroy_bitfield(&bits); }
  // A copy would share the bit field, and both destructors would then destroy it.
  Selection(const Selection &) = delete;
  Selection &operator=(const Selection &) = delete;
  Bitfield bits;
};

// A negative line number counts from the end of a result of size lines.
int from_end(int line, int size) { return line < 0 ? size + line : line; }

}  // namespace

void do_cat(CorpusList *cl, Redir *dst, int first, int last) {
  if (cl == nullptr || !zel::should_execute()) return;
  zelmessage(ZEL_MSG_MESSAGE, "cat command: (%s)", cl->name);
  catalog_corpus(cl, dst, first, last, GlobalPrintMode);
}

void do_save(CorpusList *cl, Redir *dst) {
  if (cl == nullptr || !zel::should_execute()) return;
  // This is checked even when dst names a file, so a redirection does not avoid the warning.
  if (LOCAL_CORP_PATH == nullptr) {
    zelmessage(ZEL_MSG_WARNING, "Can't save subcorpus ``%s'' (env. var. %s isn't set)", cl->name,
               "ZEL_LOCAL_CORP_DIR");
    return;
  }
  // Both a missing redirection and one without a name give NULL, which leaves the choice of file
  // to save_subcorpus.
  const char *file = dst != nullptr ? dst->name : nullptr;
  zelmessage(ZEL_MSG_MESSAGE, "save command: %s to %s", cl->name,
             file != nullptr ? file : LOCAL_CORP_PATH);
  save_subcorpus(cl, file);
}

void do_size(CorpusList *cl, FieldType field) {
  if (!zel::should_execute()) return;
  // An unresolved name still prints a line, "0", so a program reading the output gets one number
  // per executed command.
  int size = 0;
  if (cl != nullptr) {
    size = field == TargetField || field == KeywordField ? NrFieldValues(cl, field) : cl->size;
  }
  printf("%d\n", size);
}

void do_info(CorpusList *cl) {
  if (cl != nullptr && zel::should_execute()) corpus_info(cl);
}

void do_attribute_show(char *name, int status) {
  if (!zel::should_execute()) return;
  // "cpos" and "targets" are switches unless the current corpus has a
  // structural attribute of that name.
  Corpus *corpus = current_corpus != nullptr ? current_corpus->corpus : nullptr;
  bool is_structure =
      corpus != nullptr && cl_new_attribute(corpus, name, ATTYPE_STRUCTURAL) != nullptr;
  // The switch names ignore case, so "CPOS" works too. A structure of the same name takes
  // precedence and is looked up in the lists below.
  if (!is_structure && strcasecmp(name, "cpos") == 0) {
    CD.print_cpos = status;
    return;
  }
  if (!is_structure && strcasecmp(name, "targets") == 0) {
    show_targets = status;
    return;
  }
  if (CD.attributes == nullptr && CD.aligned_corpora == nullptr) return;
  AttributeInfo *entry = FindInAL(CD.attributes, name);
  // The order of the lookups decides which entry changes when a name occurs in several lists:
  // positional first, then aligned, then structural.
  if (entry == nullptr) entry = FindInAL(CD.aligned_corpora, name);
  if (entry == nullptr) entry = FindInAL(CD.structure_attributes, name);
  if (entry == nullptr) {
    zel::command_error("No such attribute: %s", name);
    return;
  }
  entry->status = status;
}

void do_group(CorpusList *cl, FieldType target, int target_offset, char *t_att, FieldType source,
              int source_offset, char *s_att, int cut, int expand, Redir *redir) {
  if (!zel::should_execute()) return;
  do_start_timer();
  // compute_grouping takes the source before the target, the reverse of this function's
  // parameters. The types are the same, so swapped arguments would compile unnoticed.
  Group *group =
      compute_grouping(cl, source, source_offset, s_att, target, target_offset, t_att, cut);
  do_timing("Grouping computed");
  if (group == nullptr) return;
  print_group(group, expand, redir);
  free_group(&group);
}

void do_group2(CorpusList *cl, FieldType target, int target_offset, char *t_att, int cut,
               int expand, Redir *redir) {
  // NoField with a NULL attribute means there is no source to group by.
  do_group(cl, target, target_offset, t_att, NoField, 0, nullptr, cut, expand, redir);
}

void do_cut(CorpusList *cl, int first, int last) {
  // This comes before the type check, so a command that is only parsed does not complain about a
  // name that was never resolved.
  if (!zel::should_execute()) return;
  if (!is_subcorpus(cl, "The cut operator can only be applied to named query results.")) return;
  if (cl->size <= 0) {
    zelmessage(ZEL_MSG_WARNING, "Named query result is empty - can't cut\n");
    return;
  }
  // With 10 ranges, -3 and -1 become 7 and 9. A first of -12 becomes -2 and is refused, and the
  // error shows that converted number.
  first = from_end(first, cl->size);
  last = from_end(last, cl->size);
  if (first < 0) {
    zel::command_error("Invalid range start %d < 0 for cut operator.", first);
    return;
  }
  if (last >= cl->size) {
    zel::command_error("Invalid range end %d for cut operator (only %d matches).", last, cl->size);
    return;
  }
  // There is no return here: the loop below then marks every range. A last that is still negative
  // after conversion also ends up here, since first is at least 0 by now.
  if (last < first) {
    zelmessage(ZEL_MSG_WARNING, "Cut operator applied with empty range %d .. %d - result is empty.",
               first, last);
  }
  // Deleted ranges are marked by a start of -1, then removed in one pass.
  for (int i = 0; i < cl->size; ++i) {
    if (i < first || i > last) cl->range[i].start = -1;
  }
  RangeSetop(cl, range_reduce, nullptr, nullptr);
  touch_corpus(cl);
}

void do_reduce(CorpusList *cl, int number, int percent) {
  if (!zel::should_execute()) return;
  if (!is_subcorpus(cl, "The reduce operator can only be applied to named query results.")) {
    return;
  }
  if (cl->size <= 0) {
    zelmessage(ZEL_MSG_WARNING, "Zero matches - no reduction applicable\n");
    return;
  }
  if (percent) {
    if (number <= 0 || number >= 100) {
      zel::command_error(
          "The \"reduce to n percent\" operation\nrequires a number between 0 and 100 "
          "(exclusive)");
      return;
    }
    // The product is formed in 64 bits because size times percent can exceed an int. The division
    // rounds down: 10 percent of 55 ranges is 550 / 100, so 5 are kept.
    number = static_cast<int>(int64_t{number} * cl->size / 100);
  } else if (number <= 0 || number >= cl->size) {
    return;
  }
  // Selection sampling from the last range to the first, one draw per
  // range: range b is kept with probability remaining / (b + 1), which is 1
  // once every range left must be kept, so exactly number ranges are chosen
  // (none after the last, even when cl_runif gives 0.0).
  Selection kept(cl);
  int remaining = number;
  for (int b = cl->size - 1; b >= 0; --b) {
    // The draw is made even when nothing remains to be chosen, so a reduction uses as many random
    // numbers as the result has ranges, whatever was picked.
    double u = cl_runif();
    // To keep 2 of 4, the last range has probability 2/4. If it and the next one (2/3) are both
    // passed over, range 1 has 2/2 and range 0 then 1/1, so both are kept.
    if (remaining > 0 && u <= static_cast<double>(remaining) / (b + 1)) {
      set_bit(kept.bits, b);
      --remaining;
    }
  }
  delete_intervals(cl, kept.bits, kDeleteUnselected);
}

void do_delete_lines(CorpusList *cl, FieldType f, int mode) {
  if (!zel::should_execute()) return;
  if (!is_subcorpus(cl, "The delete operator can only be applied to subcorpora.")) return;
  if (f == NoField) return;
  if (f == MatchField || f == MatchEndField) {
    zelmessage(ZEL_MSG_WARNING, "\"delete ... with[out] match/matchend\" does not make sense.");
    return;
  }
  // The match fields and NoField have been turned away above, so whatever is not the target is
  // read as the keyword.
  const int *values = f == TargetField ? cl->targets : cl->keywords;
  if (values == nullptr) {
    zelmessage(ZEL_MSG_WARNING, f == TargetField ? "No collocates set for this subcorpus"
                                                 : "No keywords set for this subcorpus");
    return;
  }
  Selection with_value(cl);
  for (int i = 0; i < cl->size; ++i) {
    // A negative entry means the field is unset in that range, while position 0 is a valid value:
    // for 12, -1, 0 the bits 0 and 2 are set.
    if (values[i] >= 0) set_bit(with_value.bits, i);
  }
  delete_intervals(cl, with_value.bits, mode);
}

void do_delete_lines_num(CorpusList *cl, int start, int end) {
  if (!zel::should_execute()) return;
  if (!is_subcorpus(cl, "The delete operator can only be applied to subcorpora.")) return;
  // Negative numbers are clipped here and do not count from the end as in cut. With 3 ranges, -2
  // .. 10 becomes 0 .. 2, whereas 5 .. 10 becomes 5 .. 2 and deletes nothing. An empty result
  // gives a last of -1 and also stops there.
  const int first = std::max(start, 0);
  const int last = std::min(end, cl->size - 1);
  if (last < first) return;
  Selection lines(cl);
  for (int i = first; i <= last; ++i) set_bit(lines.bits, i);
  delete_intervals(cl, lines.bits, kDeleteSelected);
}
