#include "zel/results/targets.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "cl/attributes.h"
#include "cl/progress.h"
#include "zel/eval/constraint_eval.h"
#include "zel/front/init.h"
#include "zel/front/interrupts.h"
#include "zel/front/options.h"
#include "zel/output/messages.h"
#include "zel/results/arrays.h"
#include "zel/results/match_fields.h"
#include "zel/results/ranges.h"
#include "zel/results/search_bounds.h"
#include "zel/results/sorting.h"

namespace {

// Failed tests (target search) or ranges (subset) between two calls of
// CheckForInterrupts.
constexpr int kPollInterval = 1000;

constexpr const char *kStrategyNames[] = {"leftmost", "rightmost", "nearest", "farthest"};

bool is_position_field(int field) {
  return field == MatchField || field == MatchEndField || field == TargetField ||
         field == KeywordField;
}

bool is_array_field(int field) { return field == TargetField || field == KeywordField; }

// The target or keyword array of cl.  REQUIRES: is_array_field(field).
int *&array_of(CorpusList *cl, int field) {
  return field == TargetField ? cl->targets : cl->keywords;
}

// Moves the match (goal MatchField) or matchend of every range to its
// value in positions where that is >= 0; an end that would pass the other
// end stops there, so the range keeps start <= end.  Returns whether any
// position changed.
bool move_range_ends(CorpusList *cl, int goal, const int *positions) {
  bool changed = false;
  for (int i = 0; i < cl->size; ++i) {
    if (positions[i] < 0) continue;
    Range &r = cl->range[i];
    const Range old = r;
    if (goal == MatchField) {
      r.start = std::min(positions[i], r.end);
    } else {
      r.end = std::max(positions[i], r.start);
    }
    changed |= r.start != old.start || r.end != old.end;
  }
  return changed;
}

// With "ProgressBar": the share of ranges done, whenever its rounded
// percentage grows, and the phase messages.
class Progress {
 public:
  explicit Progress(int total) : total_(total) {}

  void Show(int done) {
    if (!progress_bar || total_ <= 0) return;
    int percent = static_cast<int>((int64_t{done} * 100 + total_ / 2) / total_);
    if (percent > shown_) {
      shown_ = percent;
      progress_bar_percentage(1, 1, percent);
    }
  }

  static void Message(const char *message) {
    if (progress_bar) progress_bar_message(1, 1, message);
  }
  static void Clear() {
    if (progress_bar) progress_bar_clear_line();
  }

 private:
  int total_;
  int shown_ = -1;
};

void warn_interrupted() {
  zelmessage(ZEL_MSG_WARNING, "Evaluation interruted: results may be incomplete.");
  if (which_app == ZEL_APP_INTERACTIVE) install_signal_handler();
}

// The search of one "set target" command: the constraint, the order of
// the candidates, and the count of failed tests for interrupt polling.
class TargetSearch {
 public:
  TargetSearch(Constraint *constraint, int strategy, int direction, int inclusive)
      : constraint_(constraint),
        strategy_(strategy),
        direction_(direction),
        inclusive_(inclusive != 0) {}

  // The first position of [left, right], in the order of the strategy,
  // where the constraint holds, or -1.  The base is the position last (the
  // match start for a match base) and the base runs to end.
  // REQUIRES: left <= last <= right.
  int Find(int last, int end, int left, int right) {
    last_ = last;
    end_ = end;
    if (direction_ == 1) right = last;
    if (direction_ == 2) left = last;
    switch (strategy_) {
      case SEARCH_LEFTMOST:
        return Upwards(left, right);
      case SEARCH_RIGHTMOST:
        return Downwards(right, left);
      case SEARCH_NEAREST:
        if (direction_ == 1) return Downwards(right, left);
        if (direction_ == 2) return Upwards(left, right);
        return ByDistance(left, right, /*nearest_first=*/true);
      default:  // SEARCH_FARTHEST
        if (direction_ == 1) return Upwards(left, right);
        if (direction_ == 2) return Downwards(right, left);
        return ByDistance(left, right, /*nearest_first=*/false);
    }
  }

 private:
  bool Excluded(int p) const { return !inclusive_ && p >= last_ && p <= end_; }

  bool Holds(int p) {
    if (eval_bool(constraint_, nullptr, p)) return true;
    if (++failed_ % kPollInterval == 0) CheckForInterrupts();
    return false;
  }

  int Upwards(int from, int to) {
    for (int p = from; p <= to && EvaluationIsRunning; ++p) {
      if (!Excluded(p) && Holds(p)) return p;
    }
    return -1;
  }

  int Downwards(int from, int to) {
    for (int p = from; p >= to && EvaluationIsRunning; --p) {
      if (!Excluded(p) && Holds(p)) return p;
    }
    return -1;
  }

  // Both sides of last by distance d, the left side first at each
  // distance: ascending d for nearest, descending for farthest.
  int ByDistance(int left, int right, bool nearest_first) {
    const int64_t max_d = std::max(int64_t{last_} - left, int64_t{right} - last_);
    for (int64_t k = 0; k <= max_d && EvaluationIsRunning; ++k) {
      const int64_t d = nearest_first ? k : max_d - k;
      const int64_t before = last_ - d;
      if (before >= left && !Excluded(static_cast<int>(before)) &&
          Holds(static_cast<int>(before))) {
        return static_cast<int>(before);
      }
      const int64_t after = last_ + d;
      if (d > 0 && after <= right && !Excluded(static_cast<int>(after)) &&
          Holds(static_cast<int>(after))) {
        return static_cast<int>(after);
      }
    }
    return -1;
  }

  Constraint *constraint_;
  int strategy_;
  int direction_;
  bool inclusive_;
  int last_ = 0;
  int end_ = 0;
  int failed_ = 0;
};

// The base of range i (last, end: see TargetSearch::Find) and its window
// [left, right]; false, when a window cannot be computed with a message on
// stderr, when the range has no base position, and when the window has a
// negative bound or does not hold the base (a position beyond the corpus).
bool base_window(CorpusList *corp, int i, FieldType base, bool inclusive,
                 const SearchContext &context, int *last, int *end, int *left, int *right) {
  if (base != MatchField) {
    int b = zel::field_position(corp, base, i);
    if (b < 0) return false;
    *last = *end = b;
    if (!calculate_ranges(corp, b, context, left, right)) {
      fprintf(stderr, "Can't compute boundaries for range #%d\n", i);
      return false;
    }
  } else {
    const Range r = corp->range[i];
    *last = r.start;
    *end = r.end;
    if (r.start == r.end || inclusive) {
      if (!calculate_ranges(corp, r.start, context, left, right)) {
        fprintf(stderr, "Can't compute search space boundaries for match #%d\n", i);
        return false;
      }
    } else {
      int unused;
      if (!calculate_ranges(corp, r.start, context, left, &unused)) {
        fprintf(stderr, "Can't compute left search space boundary match #%d\n", i);
        return false;
      }
      if (!calculate_ranges(corp, r.end, context, &unused, right)) {
        fprintf(stderr, "Can't compute right search space boundary match #%d\n", i);
        return false;
      }
    }
  }
  return *left >= 0 && *left <= *last && *last <= *right;
}

// The error of the first check of evaluate_target's arguments that fails,
// for the checks with a fixed text, or NULL.
const char *search_argument_error(const CorpusList *corp, int base, const Constraint *constraint) {
  if (constraint == nullptr) return "Constraing pattern missing in 'set target' command.";
  if (corp->size <= 0) return "Corpus is empty.";
  if (base == TargetField && corp->targets == nullptr) {
    return "Can't start from base TARGET, none defined";
  }
  if (base == KeywordField && corp->keywords == nullptr) {
    return "Can't start from base KEYWORD, none defined";
  }
  if ((base == MatchField || base == MatchEndField) && corp->range == nullptr) {
    return "No ranges for start of search";
  }
  return nullptr;
}

// The search context of `units` words or regions of the structural
// attribute unit_name of corp; false after the error.
bool unit_context(CorpusList *corp, int direction, int units, const char *unit_name,
                  SearchContext *context) {
  const bool words = strcasecmp(unit_name, "word") == 0 || strcasecmp(unit_name, "words") == 0;
  Attribute *attr = words ? cl_new_attribute(corp->corpus, "word", ATTYPE_POSITIONAL)
                          : cl_new_attribute(corp->corpus, unit_name, ATTYPE_STRUCTURAL);
  if (attr == nullptr) {
    zelmessage(ZEL_MSG_ERROR, "Can't find attribute %s.%s", corp->mother_name, unit_name);
    return false;
  }
  *context = SearchContext{direction, words ? 0 : 1, words ? nullptr : attr, units};
  return true;
}

}  // namespace

int string_to_strategy(const char *text) {
  if (text == nullptr) return SEARCH_NONE;
  for (int s = SEARCH_LEFTMOST; s <= SEARCH_FARTHEST; ++s) {
    if (strcasecmp(text, kStrategyNames[s]) == 0) return s;
  }
  zelmessage(ZEL_MSG_WARNING, "Illegal search strategy ``%s''", text);
  return SEARCH_NONE;
}

int set_target(CorpusList *corp, FieldType goal, FieldType source) {
  if (goal == source) {
    zelmessage(ZEL_MSG_ERROR, "Fields are identical.");
    return 0;
  }
  if (corp == nullptr || corp->size <= 0) {
    zelmessage(ZEL_MSG_ERROR, "Corpus is empty, nothing to be done.");
    return 0;
  }
  if (corp->range == nullptr) return zel::eval_internal_error("corp->range");
  if (!is_position_field(goal) || !(is_position_field(source) || source == NoField)) {
    return zel::eval_internal_error(
        "is_position_field(goal) && (is_position_field(source) || source == NoField)");
  }
  const int n = corp->size;
  if (source == NoField) {
    if (is_array_field(goal)) {
      std::free(array_of(corp, goal));
      array_of(corp, goal) = nullptr;
    } else {
      zelmessage(ZEL_MSG_ERROR, "Can't delete match or matchend field from %s\n", corp->name);
    }
  } else if (is_array_field(source) && array_of(corp, source) == nullptr) {
    zelmessage(ZEL_MSG_ERROR,
               source == TargetField ? "No collocates / targets defined for %s\n"
                                     : "No keyword defined for %s\n",
               corp->name);
  } else if (is_array_field(goal)) {
    int *&values = array_of(corp, goal);
    if (values == nullptr) values = zel::new_array<int>(n);
    for (int i = 0; i < n; ++i) values[i] = zel::field_position(corp, source, i);
  } else if (is_array_field(source)) {
    move_range_ends(corp, goal, array_of(corp, source));
  } else {
    // One end of every range from its other end.
    for (int i = 0; i < n; ++i) {
      Range &r = corp->range[i];
      if (goal == MatchEndField) {
        r.end = r.start;
      } else {
        r.start = r.end;
      }
    }
  }
  if (!is_array_field(goal)) RangeSort(corp, 0);
  touch_corpus(corp);
  return 1;
}

int evaluate_target(CorpusList *corp, FieldType goal, FieldType base, int inclusive, int strategy,
                    Constraint *constraint, int direction, int units, const char *unit_name) {
  if (!is_position_field(goal)) {
    return zel::eval_internal_error(
        "t_id == TargetField || t_id == KeywordField || t_id == MatchField || t_id == "
        "MatchEndField");
  }
  if (corp == nullptr) return zel::eval_internal_error("corp");
  if (const char *error = search_argument_error(corp, base, constraint)) {
    zelmessage(ZEL_MSG_ERROR, "%s", error);
    return 0;
  }
  if (!is_position_field(base)) {
    zelmessage(ZEL_MSG_ERROR, "Illegal base field (#%d) in 'set target' command.", base);
    return 0;
  }
  if (units < 1) {
    zelmessage(ZEL_MSG_ERROR, "Invalid search space (%d units) in 'set target' command.", units);
    return 0;
  }
  SearchContext context;
  if (!unit_context(corp, direction, units, unit_name != nullptr ? unit_name : "", &context)) {
    return 0;
  }
  if (strategy < SEARCH_LEFTMOST || strategy > SEARCH_FARTHEST) {
    return zel::eval_internal_error("strategy >= SEARCH_LEFTMOST && strategy <= SEARCH_FARTHEST");
  }

  Progress::Clear();
  Progress::Message("    preparing");
  const int n = corp->size;
  int *found = zel::new_array<int>(n);
  std::fill(found, found + n, -1);
  EvaluationIsRunning = 1;
  TargetSearch search(constraint, strategy, direction, inclusive);
  Progress progress(n);
  for (int i = 0; i < n && EvaluationIsRunning; ++i) {
    progress.Show(i);
    int last, end, left, right;
    if (base_window(corp, i, base, inclusive != 0, context, &last, &end, &left, &right)) {
      found[i] = search.Find(last, end, left, right);
    }
  }
  const bool interrupted = !EvaluationIsRunning;

  Progress::Message("  cleaning up");
  bool ends_changed = false;
  if (is_array_field(goal)) {
    std::free(array_of(corp, goal));
    array_of(corp, goal) = found;
  } else {
    ends_changed = move_range_ends(corp, goal, found);
    std::free(found);
  }
  Progress::Clear();
  if (ends_changed) RangeSort(corp, 0);
  touch_corpus(corp);
  if (interrupted) warn_interrupted();
  EvaluationIsRunning = 0;
  return 1;
}

int evaluate_subset(CorpusList *cl, FieldType field, Constraint *constraint) {
  if (cl == nullptr || constraint == nullptr) return zel::eval_internal_error("cl && constr");
  if (cl->type != SUB && cl->type != TEMP) {
    return zel::eval_internal_error("cl->type == SUB || cl->type == TEMP");
  }
  if (field == TargetField && cl->targets == nullptr) {
    return zel::eval_internal_error("cl->targets");
  }
  if (field == KeywordField && cl->keywords == nullptr) {
    return zel::eval_internal_error("cl->keywords");
  }
  EvaluationIsRunning = 1;
  Progress progress(cl->size);
  int i = 0;
  for (; i < cl->size && EvaluationIsRunning; ++i) {
    progress.Show(i);
    int position = zel::field_position(cl, field, i);
    if (position < 0 || !eval_bool(constraint, nullptr, position)) cl->range[i].start = -1;
    if ((i + 1) % kPollInterval == 0) CheckForInterrupts();
  }
  if (!EvaluationIsRunning) {
    for (; i < cl->size; ++i) cl->range[i].start = -1;
    warn_interrupted();
  }
  EvaluationIsRunning = 0;
  Progress::Message("  cleaning up");
  RangeSetop(cl, range_reduce, nullptr, nullptr);
  touch_corpus(cl);
  return 1;
}
