/*
 * Removes chosen ranges from a query result, or copies them to another entry, with the choice
 * given as one flag per range and a mode. Deletion marks a range by setting its start to -1 and
 * lets RangeSetop with range_reduce drop the marked ones. Copying to an existing entry is a union;
 * copying to a new name duplicates the entry and deletes what was not chosen. Changed entries are
 * then saved if the auto_save option asks for it, except by delete_interval.
 */
#include "zel/results/intervals.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zel/front/options.h"
#include "zel/output/messages.h"
#include "zel/results/ranges.h"
#include "zel/results/subcorpus_files.h"

namespace {

enum Selection { kAll = 1, kSet = 2, kClear = 3 };

// The selection must have one flag per range; callers build it from the
// entry, so a mismatch is a programming error, reported rather than
// trusted.
bool fits(const char *caller, Bitfield intervals, const CorpusList *cp) {
  if (intervals != nullptr && intervals->elements == cp->size) return true;
  fprintf(stderr, "%s: internal error: the selection does not have one flag per range of %s\n",
          caller, cp->name ? cp->name : "(unnamed)");
  return false;
}

// Eight flags per unit, lowest bit first: flag 10 is bit 2 of field[1].
bool flag_at(Bitfield bf, int i) { return (bf->field[i >> 3] >> (i & 7)) & 1; }

bool same_text(const char *a, const char *b) {
  return a == b || (a != nullptr && b != nullptr && strcmp(a, b) == 0);
}

void save_if_auto(CorpusList *cp) {
  if (auto_save && cp->type == SUB && !cp->saved) save_subcorpus(cp, nullptr);
}

// Clearing the pointers and the size leaves a valid empty entry, and a later free of these arrays
// does no harm.
void delete_all(CorpusList *cp) {
  std::free(cp->range);
  std::free(cp->targets);
  std::free(cp->keywords);
  std::free(cp->sortidx);
  cp->range = nullptr;
  cp->targets = cp->keywords = cp->sortidx = nullptr;
  cp->size = 0;
}

// Adds the chosen ranges of source to the existing entry target.
int add_intervals(CorpusList *source, Bitfield intervals, int mode, CorpusList *target) {
  if (target == source) {
    zelmessage(ZEL_MSG_ERROR, "Can't add/copy to myself!");
    return 0;
  }
  if (target->type == SYSTEM) {
    zelmessage(ZEL_MSG_ERROR, "Can't add/copy intervals to a system corpus");
    return 0;
  }
  // Ranges are corpus positions, so they mean nothing in an entry over a different corpus.
  if (!same_text(source->mother_name, target->mother_name)) {
    zelmessage(ZEL_MSG_ERROR,
               "Underlying corpus of source (%s) and\nunderlying corpus of target (%s)\ndiffer",
               source->mother_name ? source->mother_name : "???",
               target->mother_name ? target->mother_name : "???");
    return 0;
  }
  // The union takes flagged ranges, so kClear flips the flags first, in the caller's own bitfield.
  if (mode == kClear) {
    for (int i = 0; i < intervals->elements; ++i) toggle_bit(intervals, i);
  }
  return RangeSetop(target, range_union, source, intervals);
}

}  // namespace

// Returns 0 for a refused call and 1 otherwise, also when the selection picks no range and the
// entry stays as it was.
int delete_intervals(CorpusList *cp, Bitfield intervals, int mode) {
  if (cp == nullptr || (cp->type != SUB && cp->type != TEMP) || cp->size <= 0) return 0;
  if (!fits("delete_intervals", intervals, cp)) return 0;
  int doomed;
  switch (mode) {
    case kAll:
      doomed = cp->size;
      break;
    case kSet:
      doomed = nr_bits_set(intervals);
      break;
    case kClear:
      doomed = cp->size - nr_bits_set(intervals);
      break;
    default:
      fprintf(stderr, "delete_intervals: internal error: unsupported deletion mode %d\n", mode);
      return 0;
  }
  if (doomed <= 0) return 1;
  if (doomed >= cp->size) {
    delete_all(cp);
  } else {
    for (int i = 0; i < cp->size; ++i) {
      // With kSet a flag of 1 dooms the range, with kClear a flag of 0. kAll never gets here,
      // since it dooms cp->size ranges.
      if (flag_at(intervals, i) == (mode == kSet)) cp->range[i].start = -1;
    }
    // The sort index refers to ranges by number, and these change when ranges are dropped.
    std::free(cp->sortidx);
    cp->sortidx = nullptr;
    RangeSetop(cp, range_reduce, nullptr, nullptr);
  }
  touch_corpus(cp);
  save_if_auto(cp);
  return 1;
}

int copy_intervals(CorpusList *cp, Bitfield intervals, int mode, const char *subcorpname) {
  if (cp == nullptr || cp->type != SUB || cp->size <= 0 || subcorpname == nullptr) return 0;
  if (!fits("copy_intervals", intervals, cp)) return 0;
  CorpusList *target = findcorpus(subcorpname, UNDEF, 0);
  if (target != nullptr) {
    if (!add_intervals(cp, intervals, mode, target)) return 0;
  } else {
    // The mode is checked before the copy is made, so that a refused copy
    // leaves no entry (nor, with "save_if_auto", a file) behind.
    if (mode != kSet && mode != kClear) {
      fprintf(stderr, "Illegal copy_intervals mode %d\n", mode);
      return 0;
    }
    target = duplicate_corpus(cp, subcorpname, 0);
    if (target == nullptr) {
      fprintf(stderr, "Can't copy intervals from %s to %s (corpus creation failed)\n", cp->name,
              subcorpname);
      return 0;
    }
    // The modes are swapped because the copy must lose what was not chosen: of 5 ranges with 2
    // flagged, kSet deletes the 3 unflagged ones. The flags fit because the duplicate has the same
    // ranges as cp.
    delete_intervals(target, intervals, mode == kSet ? kClear : kSet);
  }
  save_if_auto(target);
  return 1;
}

int delete_interval(CorpusList *cp, int index) {
  if (cp == nullptr || cp->type != SUB || index < 0 || index >= cp->size) return 0;
  std::free(cp->sortidx);
  cp->sortidx = nullptr;
  // A start of -1 marks the range as deleted for range_reduce, which closes the gap.
  cp->range[index].start = -1;
  return RangeSetop(cp, range_reduce, nullptr, nullptr);
}
