/*
 * Finishes a corpus command once its source has been evaluated: it widens the ranges, stores the
 * result under a name, then activates, reports or saves it. The steps communicate through the
 * global last_cyc, which says what kind of source ran and decides the branch taken in each later
 * step. ActivateCorpus sets it to 2, in_CorpusCommand changes it to 4 after storing a named copy,
 * and after_CorpusCommand copies it to LastExpression and resets it to 0. Errors travel
 * separately, through generate_code, and are kept in command_failed for the caller to collect.
 */
#include "zel/front/corpus_commands.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <type_traits>
#include <vector>

#include "zel/eval/evaltree.h"
#include "zel/front/bookkeeping.h"
#include "zel/front/options.h"
#include "zel/front/parser.h"
#include "zel/front/bookkeeping.h"
#include "zel/front/query_builders.h"
#include "zel/output/messages.h"
#include "zel/output/print.h"
#include "zel/results/arrays.h"
#include "zel/results/ranges.h"
#include "zel/results/search_bounds.h"
#include "zel/results/subcorpus_files.h"

int LastExpression = 0;

namespace {

// Stays set until take_corpus_command_failure reads it; a later command that succeeds does not
// clear it.
bool command_failed = false;

// Equal starts are ordered by end, so duplicates pass, as do lists of zero or one range. Moving
// the starts of (3,9) and (5,6) to 0 gives (0,9), (0,6), which fails here.
bool sorted_by_start_and_end(const CorpusList *cl) {
  for (int i = 1; i < cl->size; ++i) {
    const Range &a = cl->range[i - 1], &b = cl->range[i];
    if (a.start > b.start || (a.start == b.start && a.end > b.end)) return false;
  }
  return true;
}

// Puts the ranges (with their targets and keywords) back into the order of
// start, then end, that the range operations require.
void sort_ranges(CorpusList *cl) {
  // order[i] is the old index of the range that belongs in slot i: (5,9), (5,7), (2,3) give 2, 1,
  // 0. Sorting indices lets one order be applied to all parallel arrays, so each target and
  // keyword stays with its match.
  std::vector<int> order(cl->size);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [cl](int a, int b) {
    const Range &x = cl->range[a], &y = cl->range[b];
    return x.start < y.start || (x.start == y.start && x.end < y.end);
  });
  auto permute = [&](auto *values) {
    if (values == nullptr) return;
    // Reads come from a copy because writing in place would overwrite elements that later slots
    // still need.
    std::vector<std::remove_pointer_t<decltype(values)>> copy(values, values + cl->size);
    for (int i = 0; i < cl->size; ++i) values[i] = copy[order[i]];
  };
  permute(cl->range);
  permute(cl->targets);
  permute(cl->keywords);
  free(cl->sortidx);  // a display order of the old order means nothing now
  cl->sortidx = nullptr;
}

// Reports the size of a result, or shows it.
void report_result(CorpusList *cl) {
  if (subquery) set_current_corpus(cl, 0);
  if (autoshow && cl->size > 0) {
    catalog_corpus(cl, nullptr, 0, -1, GlobalPrintMode);
  } else if (!silent) {
    printf("%d matches.%s\n", cl->size, cl->size > 0 ? " Use 'cat' to show." : "");
  }
}

}  // namespace

namespace zel {

bool take_corpus_command_failure() {
  const bool failed = command_failed;
  command_failed = false;
  return failed;
}

}  // namespace zel

CorpusList *in_CorpusCommand(char *id, CorpusList *cl) {
  if (cl == nullptr) return nullptr;
  if (is_qualified(id)) {
    zelmessage(ZEL_MSG_WARNING,
               "You can't use a qualified corpus name on the\nleft hand side of an assignment "
               "(result in \"Last\")");
    return nullptr;
  }
  if (cl->type == SYSTEM) {
    zelmessage(ZEL_MSG_WARNING, "System corpora can't be duplicated.");
    return nullptr;
  }
  duplicate_corpus(cl, id, 1);
  // The value 4 matches no case in after_CorpusCommand, so a named result is neither reported nor
  // made current there, though AutoSave still applies.
  last_cyc = 4;
  return current_corpus;
}

CorpusList *in_UnnamedCorpusCommand(CorpusList *cl) {
  zelmessage(ZEL_MSG_MESSAGE, "Command: UnnamedCorpusCommand");
  CorpusList *result = nullptr;
  if (cl != nullptr) {
    // Kinds 1 and 3 must deliver a temporary corpus, which becomes "Last" before the temporaries
    // are dropped below. Kind 2 is an existing corpus, returned as it is when there is nothing to
    // expand.
    switch (last_cyc) {
      case 1:
      case 3:
        if (cl->type != TEMP) {
          zelmessage(ZEL_MSG_ERROR, "Internal error: %s", "cl->type == TEMP");
          generate_code = 0;
        } else if (generate_code) {
          expand_dataspace(cl);
          if (last_cyc == 1 && timing) do_timing("Query result computed");
          result = assign_temp_to_sub(cl, "Last");
        }
        break;
      case 2:
        result = cl;
        if (expansion.size > 0) {
          if (cl->type == SYSTEM) {
            zelmessage(ZEL_MSG_WARNING, "System corpora can't be expanded");
          } else {
            // Expanding a copy leaves the ranges of the named source unchanged.
            CorpusList *copy = make_temp_corpus(cl, "RHS");
            expand_dataspace(copy);
            result = assign_temp_to_sub(copy, "Last");
          }
        }
        break;
      default:
        zelmessage(ZEL_MSG_WARNING, "Unknown CYC type: %d\n", last_cyc);
        break;
    }
  }
  // Temporary corpora never outlive the command, whatever became of it.
  drop_temp_corpora();
  free_environments();
  return result;
}

void after_CorpusCommand(CorpusList *cl) {
  if (!generate_code) command_failed = true;
  switch (last_cyc) {
    case 2:
      if (cl != nullptr) set_current_corpus(cl, 0);
      break;
    case 1:
    case 3:
      if (cl != nullptr) report_result(cl);
      if (last_cyc == 1) query_corpus = nullptr;
      break;
    default:
      break;
  }
  if (auto_save && cl != nullptr && cl->type == SUB && !cl->saved) save_subcorpus(cl, nullptr);
  LastExpression = last_cyc;
  last_cyc = 0;
}

CorpusList *ActivateCorpus(CorpusList *cl) {
  zelmessage(ZEL_MSG_MESSAGE, "CorpusActivate: %s", cl != nullptr ? cl->name : "");
  // Set before the checks, so that a missing or prohibited corpus still ends as an activation and
  // not as the previous kind of command.
  last_cyc = 2;
  if (cl == nullptr) return nullptr;
  if (inhibit_activation) {
    // Inside a host process this must not end the process: it is an
    // error of the command.
    zelmessage(ZEL_MSG_ERROR, "Activation prohibited");
    generate_code = 0;
    return nullptr;
  }
  query_corpus = cl;
  if (!next_environment()) {
    zelmessage(ZEL_MSG_ERROR, "Can't allocate another evaluation environment");
    query_corpus = nullptr;
  } else {
    CurEnv->query_corpus = cl;
  }
  return cl;
}

void expand_dataspace(CorpusList *cl) {
  if (cl == nullptr) {
    zelmessage(ZEL_MSG_WARNING, "The selected corpus is empty.");
    return;
  }
  if (cl->type == SYSTEM) {
    zelmessage(ZEL_MSG_WARNING, "You can only expand subcorpora, no system corpora (unchanged)");
    return;
  }
  if (expansion.size <= 0) return;
  for (int i = 0; i < cl->size; ++i) {
    Range &r = cl->range[i];
    // Direction 0 widens both sides, 1 only the left and 2 only the right. A negative boundary
    // means failure: that side keeps its old position and the loop goes on.
    if (expansion.direction == 0 || expansion.direction == 1) {
      const int left = calculate_leftboundary(cl, r.start, expansion);
      if (left < 0) {
        zelmessage(ZEL_MSG_WARNING, "'expand' statement failed.\n");
      } else {
        r.start = left;
      }
    }
    if (expansion.direction == 0 || expansion.direction == 2) {
      const int right = calculate_rightboundary(cl, r.end, expansion);
      if (right < 0) {
        zelmessage(ZEL_MSG_WARNING, "'expand' statement failed.\n");
      } else {
        r.end = right;
      }
    }
  }
  // Widening keeps the starts in order but may put a nested range's end
  // after its neighbour's: the range operations need the order back.
  if (!sorted_by_start_and_end(cl)) sort_ranges(cl);
  RangeSetop(cl, range_unique, nullptr, nullptr);
  // The ranges may now differ from a saved copy; clearing this lets AutoSave write a subcorpus
  // again.
  cl->saved = 0;
  cl->needs_update = 1;
}

CorpusList *do_setop(int op, CorpusList *c1, CorpusList *c2) {
  zelmessage(ZEL_MSG_MESSAGE, "Set Expr");
  if (c1 == nullptr || c2 == nullptr || !generate_code) return nullptr;
  if (c1->corpus != c2->corpus) {
    zelmessage(ZEL_MSG_WARNING, "Original corpora of %s (%s) and %s (%s) differ.\n", c1->name,
               c1->mother_name, c2->name, c2->mother_name);
    return nullptr;
  }
  CorpusList *result = make_temp_corpus(c1, "RHS");
  RangeSetop(result, op, c2, nullptr);
  return result;
}
