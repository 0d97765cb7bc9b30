#include "zel/eval/initial_lists.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <queue>
#include <utility>

#include "cl/globals.h"
#include "cl/positional.h"
#include "cl/regex.h"
#include "cl/structural.h"
#include "zel/eval/constraint_eval.h"
#include "zel/eval/selective.h"
#include "zel/eval/token_tests.h"
#include "zel/front/interrupts.h"
#include "zel/front/options.h"
#include "zel/output/messages.h"
#include "zel/results/arrays.h"

namespace zel {

namespace {

// Scans poll the interrupt hook this often.
constexpr int kPollInterval = 1 << 16;

// Whether a long loop may go on; calls the interrupt hook every
// kPollInterval steps.
bool keep_running(long long step) {
  if ((step & (kPollInterval - 1)) == 0) CheckForInterrupts();
  return EvaluationIsRunning != 0;
}

bool debug_lists() { return initial_matchlist_debug && !silent; }

// Keeps the positions (ascending) that lie inside the ranges.
void restrict_to(const RangeList &ranges, std::vector<int> *positions) {
  if (ranges.whole_corpus()) return;
  const std::vector<Range> &r = ranges.ranges();
  size_t kept = 0, at = 0;
  for (int p : *positions) {
    while (at < r.size() && r[at].end < p) ++at;
    if (at == r.size()) break;
    if (p >= r[at].start) (*positions)[kept++] = p;
  }
  positions->resize(kept);
}

// The positions of n ids of attr inside the ranges, ascending: each id's
// occurrence list read from the index restricted to the ranges, the lists
// merged.
bool id_positions(Attribute *attr, const int *ids, int n, const RangeList &ranges,
                  std::vector<int> *out) {
  out->clear();
  struct List {
    int *positions;
    int count;
  };
  std::vector<List> lists;
  lists.reserve(n);
  bool ok = true;
  size_t total = 0;
  for (int i = 0; i < n && ok; ++i) {
    int freq = 0;
    int *positions =
        cl_id2cpos_oldstyle(attr, ids[i], &freq, ranges.restrictor(), ranges.restrictor_size());
    if (cl_errno != CDA_OK) {
      ok = evaluation_error("Can't read the positions of lexicon ID #%d of %s (%s)", ids[i],
                            attr->name != nullptr ? attr->name : "?", cl_error_string(cl_errno));
    }
    if (positions != nullptr && freq > 0) {
      lists.push_back(List{positions, freq});
      total += static_cast<size_t>(freq);
    } else {
      free(positions);
    }
  }
  if (ok) {
    out->reserve(total);
    const long long size = ranges.corpus_size();
    if (lists.size() == 1) {
      out->assign(lists[0].positions, lists[0].positions + lists[0].count);
    } else if (lists.size() > 32 && size > 0 &&
               size / 64 <= static_cast<long long>(total) + (1LL << 20)) {
      // Why this is fast: the lists of many ids (a regular expression over
      // the lexicon) are merged through a bitmap over the corpus, in time
      // linear in the positions and the corpus / 64, not through a heap.
      std::vector<uint64_t> bits(static_cast<size_t>(size / 64 + 1), 0);
      for (const List &l : lists) {
        for (int k = 0; k < l.count; ++k) {
          const uint32_t p = static_cast<uint32_t>(l.positions[k]);
          if (p < static_cast<uint64_t>(size)) bits[p / 64] |= uint64_t{1} << (p % 64);
        }
      }
      for (size_t w = 0; w < bits.size(); ++w) {
        for (uint64_t word = bits[w]; word != 0; word &= word - 1) {
          out->push_back(static_cast<int>(w * 64 + __builtin_ctzll(word)));
        }
      }
    } else if (!lists.empty()) {
      // A k-way merge: the positions of distinct ids are distinct.
      using Head = std::pair<int, size_t>;  // position, list
      std::priority_queue<Head, std::vector<Head>, std::greater<Head>> heads;
      std::vector<int> next(lists.size(), 1);
      for (size_t l = 0; l < lists.size(); ++l) heads.emplace(lists[l].positions[0], l);
      while (!heads.empty()) {
        auto [p, l] = heads.top();
        heads.pop();
        out->push_back(p);
        if (next[l] < lists[l].count) heads.emplace(lists[l].positions[next[l]++], l);
      }
    }
  }
  for (List &l : lists) free(l.positions);
  return ok;
}

PositionSet everything() {
  PositionSet all;
  all.inverted = true;
  return all;
}

// The positions whose strings match the expression (every position for
// ".*" or an expression every id matches).  *all_ids tells which.
bool regex_positions(Attribute *attr, const char *regex, int flags, const RangeList &ranges,
                     PositionSet *out, bool *all_ids) {
  *all_ids = false;
  if (strcmp(regex, ".*") == 0) {
    *all_ids = true;
    *out = everything();
    return true;
  }
  int n = 0;
  int *ids = cl_regex2id(attr, regex, flags, &n);
  if (cl_errno != CDA_OK) {
    free(ids);
    return evaluation_error("Error while collecting matching IDs of %s\n(%s)\n", regex,
                            cl_error_string(cl_errno));
  }
  bool ok = true;
  if (n > 0 && n == cl_max_id(attr)) {
    *all_ids = true;
    *out = everything();
  } else {
    *out = PositionSet{};
    ok = id_positions(attr, ids, n, ranges, &out->positions);
  }
  free(ids);
  if (ok && debug_lists()) {
    fprintf(stderr, "matched initial pattern for regex %s, %d matches\n", regex,
            out->inverted ? -1 : static_cast<int>(out->positions.size()));
  }
  return ok;
}

// The positions of the string's id.
bool string_positions(Attribute *attr, const char *s, const RangeList &ranges,
                      std::vector<int> *out) {
  out->clear();
  const int id = cl_str2id(attr, s);
  const bool ok = id < 0 || id_positions(attr, &id, 1, ranges, out);
  if (ok && debug_lists()) {
    fprintf(stderr, "matched initial wordform for non-regex %s, %d matches\n", s,
            static_cast<int>(out->size()));
  }
  return ok;
}

// ---- Sets ------------------------------------------------------------------------

using Positions = std::vector<int>;
using SetOp = std::function<void(const Positions &, const Positions &, Positions *)>;

void set_union(const Positions &a, const Positions &b, Positions *out) {
  std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(*out));
}
// The reference of intersect.
void merge_intersection(const Positions &a, const Positions &b, Positions *out) {
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(*out));
}

// Why this is fast: of lists of very different sizes each position of the
// smaller is found in the larger by a galloping search (its cost grows
// with the smaller list and the log of the gaps); lists of like sizes are
// merged without a data-dependent branch, which a mispredicted comparison
// per position would otherwise dominate.
void set_intersection(const Positions &a, const Positions &b, Positions *out) {
  const Positions &small = a.size() <= b.size() ? a : b;
  const Positions &large = a.size() <= b.size() ? b : a;
  if (small.empty()) return;
  if (!selective_evaluation) return merge_intersection(a, b, out);
  const size_t base = out->size();
  out->resize(base + small.size());
  int *o = out->data() + base;
  size_t k = 0;
  const int *l = large.data();
  const size_t nl = large.size();
  if (small.size() * 32 < nl) {
    size_t j = 0;
    for (int x : small) {
      size_t step = 1, hi = j;
      while (hi < nl && l[hi] < x) {
        j = hi + 1;
        hi += step;
        step *= 2;
      }
      j = static_cast<size_t>(std::lower_bound(l + j, l + std::min(hi, nl), x) - l);
      if (j == nl) break;
      o[k] = x;
      k += l[j] == x;
    }
    ++intersection_runs;
  } else {
    const int *s = small.data();
    const size_t ns = small.size();
    size_t i = 0, j = 0;
    while (i < ns && j < nl) {
      const int x = s[i], y = l[j];
      o[k] = x;
      k += x == y;
      i += x <= y;
      j += y <= x;
    }
  }
  out->resize(base + k);
}
void set_difference(const Positions &a, const Positions &b, Positions *out) {
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(*out));
}

PositionSet combine(const Positions &a, const Positions &b, const SetOp &op, bool inverted) {
  PositionSet out;
  op(a, b, &out.positions);
  out.inverted = inverted;
  return out;
}

// a | b and a & b of sets that may be inverted, by De Morgan's rules: no
// complement is ever spelled out.
PositionSet set_or(const PositionSet &a, const PositionSet &b) {
  if (!a.inverted && !b.inverted) return combine(a.positions, b.positions, set_union, false);
  if (a.inverted && b.inverted) return combine(a.positions, b.positions, set_intersection, true);
  if (a.inverted) return combine(a.positions, b.positions, set_difference, true);
  return combine(b.positions, a.positions, set_difference, true);
}

PositionSet set_and(const PositionSet &a, const PositionSet &b) {
  if (!a.inverted && !b.inverted) return combine(a.positions, b.positions, set_intersection, false);
  if (a.inverted && b.inverted) return combine(a.positions, b.positions, set_union, true);
  if (a.inverted) return combine(b.positions, a.positions, set_difference, false);
  return combine(a.positions, b.positions, set_difference, false);
}

// ---- Conditions at the start of a match ---------------------------------------

// The label table of a match start: every label unset but "match".
class StartTable {
 public:
  StartTable() {
    if (evalenv == nullptr || evalenv->labels == nullptr) return;
    table_ = new_reftab(evalenv->labels);
    reset_reftab(table_);
    match_slot_ = evalenv->match_label != nullptr ? evalenv->match_label->ref : -1;
  }
  ~StartTable() { delete_reftab(table_); }
  StartTable(const StartTable &) = delete;
  StartTable &operator=(const StartTable &) = delete;

  RefTab At(int cpos) {
    if (table_ != nullptr && match_slot_ >= 0) table_->data[match_slot_] = cpos;
    return table_;
  }

 private:
  RefTab table_ = nullptr;
  int match_slot_ = -1;
};

// The positions of the walk over candidates where ct holds.
bool filter(const PositionSet &candidates, const RangeList &ranges, Constrainttree ct,
            PositionSet *out) {
  StartTable table;
  PositionSet kept;
  PositionCursor cursor(&candidates, &ranges);
  long long step = 0;
  // Why this is fast: a label-free id test is read from the token stream
  // directly (token_tests.h) instead of through eval_bool.
  TokenTest test;
  if (test.Compile(ct)) {
    for (int p = cursor.Next(); p >= 0; p = cursor.Next()) {
      if (!keep_running(++step)) return false;
      if (test.Holds(p)) kept.positions.push_back(p);
    }
  } else {
    for (int p = cursor.Next(); p >= 0; p = cursor.Next()) {
      if (!keep_running(++step)) return false;
      if (eval_bool(ct, table.At(p), p)) kept.positions.push_back(p);
    }
  }
  if (!EvaluationIsRunning) return false;
  *out = std::move(kept);
  return true;
}

bool scan(const RangeList &ranges, Constrainttree ct, PositionSet *out) {
  return filter(everything(), ranges, ct, out);
}

// An equality test of a p-attribute against a string.  Other operators
// ("<" and the rest) are evaluated at every position, as they are after the
// first pattern, so that they give the same result or the same error
// there; the index answers only "=" and "!=".
bool is_string_test(Constrainttree ct) {
  if (ct->node.op_id != cmp_eq && ct->node.op_id != cmp_ne) return false;
  Constrainttree l = ct->node.left, r = ct->node.right;
  return l != nullptr && l->type == pa_ref && l->pa_ref.attr != nullptr &&
         l->pa_ref.label == nullptr && r != nullptr && r->type == str_leaf;
}

bool is_comparison(int op) { return op >= cmp_gt && op <= cmp_ex; }

// Whether the index answers ct (or, for "&", one side of it).
bool indexed(Constrainttree ct) {
  if (ct == nullptr) return false;
  switch (ct->type) {
    case const_node:
      return true;
    case idlist:
      return ct->idlist.label == nullptr;
    case op_node:
      switch (ct->node.op_id) {
        case op_and:
          return indexed(ct->node.left) || indexed(ct->node.right);
        case op_or:
          return indexed(ct->node.left) && indexed(ct->node.right);
        case op_not:
          return indexed(ct->node.left);
        default:
          return is_comparison(ct->node.op_id) && is_string_test(ct);
      }
    default:
      return false;
  }
}

// The label that a list computed from the index would have to read: the
// first pattern of a match cannot refer to labels, which are all unset
// there.  Only the operands whose lists the index gives are checked; the
// right side of "&" is a condition evaluated at each position.
LabelEntry initial_label_reference(Constrainttree ct) {
  if (ct == nullptr) return nullptr;
  if (ct->type == idlist) return ct->idlist.label;
  if (ct->type != op_node) return nullptr;
  switch (ct->node.op_id) {
    case op_and:
    case op_not:
      return initial_label_reference(ct->node.left);
    case op_or:
      if (LabelEntry l = initial_label_reference(ct->node.left)) return l;
      return initial_label_reference(ct->node.right);
    case cmp_ex:
      return nullptr;
    default: {
      Constrainttree l = ct->node.left;
      return l != nullptr && l->type == pa_ref ? l->pa_ref.label : nullptr;
    }
  }
}

bool string_test_positions(Constrainttree ct, const RangeList &ranges, PositionSet *out) {
  Attribute *attr = ct->node.left->pa_ref.attr;
  Constrainttree leaf = ct->node.right;
  const bool negate = ct->node.op_id == cmp_ne;
  bool ok;
  *out = PositionSet{};
  switch (leaf->leaf.pat_type) {
    case REGEX: {
      bool all_ids;
      ok = regex_positions(attr, leaf->leaf.value.text, leaf->leaf.flags, ranges, out, &all_ids);
      break;
    }
    case NORMAL:
      ok = string_positions(attr, leaf->leaf.value.text, ranges, &out->positions);
      break;
    case CID: {
      const int id = leaf->leaf.value.number;
      ok = id < 0 || id_positions(attr, &id, 1, ranges, &out->positions);
      break;
    }
    default:
      return evaluation_error("Unknown pattern type (%d) on RHS of comparison operator.",
                              leaf->leaf.pat_type);
  }
  if (negate) out->inverted = !out->inverted;
  return ok;
}

bool positions_of(Constrainttree ct, const RangeList &ranges, PositionSet *out);

bool and_positions(Constrainttree ct, const RangeList &ranges, PositionSet *out) {
  Constrainttree l = ct->node.left, r = ct->node.right;
  if (l == nullptr || r == nullptr) {
    return eval_internal_error("(ctptr->node.left != NULL) && (ctptr->node.right != NULL)");
  }
  const bool li = indexed(l), ri = indexed(r);
  if (!li && !ri) return scan(ranges, ct, out);
  PositionSet a, b;
  if (li && ri) {
    // Why this is fast: of two lists only the smaller is read from the
    // index when the other side can be tested on its positions (an id
    // test costs less than reading and merging the larger list).
    const long long n = ranges.corpus_size();
    const long long el = estimated_positions(l, n), er = estimated_positions(r, n);
    Constrainttree rare = el <= er ? l : r, other = el <= er ? r : l;
    // On a compressed stream a test decodes the block of every position
    // it reads: then only a much smaller list pays.
    TokenTest probe;
    const bool compressed = probe.Compile(other) && probe.ReadsCompressed();
    // On a plain stream each test is a cache miss, where a merge reads
    // both lists in order: a test pays only for a much smaller list too.
    const long long factor = compressed ? 64 : 32;
    if (n > 0 && std::min(el, er) * factor < std::max(el, er) && error_free_condition(other)) {
      if (!positions_of(rare, ranges, &a)) return false;
      if (!a.inverted) return filter(a, ranges, other, out);
      if (!positions_of(other, ranges, &b)) return false;
      *out = set_and(a, b);
      return true;
    }
    if (!positions_of(l, ranges, &a) || !positions_of(r, ranges, &b)) return false;
    *out = set_and(a, b);
    return true;
  }
  // The indexed side gives the candidates, the other is tested on them.
  if (!positions_of(li ? l : r, ranges, &a)) return false;
  return filter(a, ranges, li ? r : l, out);
}

bool positions_of(Constrainttree ct, const RangeList &ranges, PositionSet *out) {
  switch (ct->type) {
    case const_node:
      *out = ct->const_node.value ? everything() : PositionSet{};
      return true;
    case idlist:
      *out = PositionSet{};
      out->inverted = ct->idlist.negated != 0;
      return ct->idlist.id_count <= 0 || id_positions(ct->idlist.attr, ct->idlist.ids,
                                                      ct->idlist.id_count, ranges, &out->positions);
    case op_node:
      break;
    default:
      return evaluation_error(
          "Internal error in calculate_initial_matchlist_1()<eval.c>: Illegal node type "
          "%d.\n",
          ct->type);
  }
  const int op = ct->node.op_id;
  if (op == op_and) return and_positions(ct, ranges, out);
  if (!indexed(ct)) {
    if (is_comparison(op)) {
      Constrainttree l = ct->node.left;
      if (l == nullptr || (l->type != func && l->type != pa_ref && l->type != struc_ref)) {
        evaluation_error("Wrong node type (%d) on LHS of comparison operator.", l ? l->type : -1);
        return eval_internal_error("0 && \"Wrong node type on LHS\"");
      }
    }
    return scan(ranges, ct, out);
  }
  if (op == op_or) {
    PositionSet a, b;
    if (!positions_of(ct->node.left, ranges, &a) || !positions_of(ct->node.right, ranges, &b)) {
      return false;
    }
    *out = set_or(a, b);
    return true;
  }
  if (op == op_not) {
    if (!positions_of(ct->node.left, ranges, out)) return false;
    out->inverted = !out->inverted;
    return true;
  }
  return string_test_positions(ct, ranges, out);
}

// ---- Tags and anchors ------------------------------------------------------------------

// Whether the annotation passes the tag's value test (a missing
// annotation passes only a negated one, as when the tag is evaluated).
bool tag_value_passes(AVS avs, const char *annotation) {
  bool pass = annotation != nullptr &&
              (avs->tag.regex != nullptr ? cl_regex_match(avs->tag.regex, annotation) != 0
                                         : strcmp(annotation, avs->tag.constraint) == 0);
  return avs->tag.negated ? !pass : pass;
}

// Starts (or ends + 1) of the regions passing the value test, inside the
// ranges: regions are ascending, so one pass with a moving range pointer.
bool tag_positions(AVS avs, const RangeList &ranges, PositionSet *out) {
  *out = PositionSet{};
  Attribute *attr = avs->tag.attr;
  const int regions = cl_max_struc(attr);
  const bool value_test = avs->tag.constraint != nullptr || avs->tag.regex != nullptr;
  const std::vector<Range> &r = ranges.ranges();
  size_t at = 0;
  for (int region = 0; region < regions; ++region) {
    if (!keep_running(region)) return false;
    int start, end;
    if (!cl_struc2cpos(attr, region, &start, &end)) {
      return evaluation_error("Can't read region #%d of %s (%s)", region, attr->name,
                              cl_error_string(cl_errno));
    }
    const int p = avs->tag.closing ? end + 1 : start;
    while (at < r.size() && r[at].end < p) ++at;
    if (at == r.size()) break;
    if (p < r[at].start) continue;
    if (value_test && !tag_value_passes(avs, cl_struc2str(attr, region))) continue;
    out->positions.push_back(p);
  }
  return true;
}

bool anchor_positions(AVS avs, CorpusList *corpus, const RangeList &ranges, PositionSet *out) {
  *out = PositionSet{};
  if (corpus->size <= 0 || corpus->range == nullptr) {
    return evaluation_error("Subquery on empty corpus. Not evaluated.");
  }
  const int *values = nullptr;
  switch (avs->anchor.field) {
    case MatchField:
    case MatchEndField:
      break;
    case TargetField:
      values = corpus->targets;
      if (values == nullptr) return evaluation_error("No <target> anchors found in query corpus.");
      break;
    case KeywordField:
      values = corpus->keywords;
      if (values == nullptr) return evaluation_error("No <keyword> anchors found in query corpus.");
      break;
    default:
      return eval_internal_error("0 && \"Illegal anchor field\"");
  }
  std::vector<int> &positions = out->positions;
  for (int i = 0; i < corpus->size; ++i) {
    int p = avs->anchor.field == MatchField      ? corpus->range[i].start
            : avs->anchor.field == MatchEndField ? corpus->range[i].end
                                                 : values[i];
    if (p < 0) continue;
    positions.push_back(avs->anchor.closing ? p + 1 : p);
  }
  // Targets and keywords need not be in the order of the ranges.
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  restrict_to(ranges, &positions);
  return true;
}

// A Matchlist holding the positions (cl_malloc'd), starts only.
void fill_matchlist(const std::vector<int> &positions, bool inverted, Matchlist *list) {
  init_matchlist(list);
  list->tabsize = static_cast<int>(positions.size());
  list->start = copy_array(positions.data(), list->tabsize);
  list->inverted = inverted;
}

}  // namespace

// ---- Ranges and cursors -------------------------------------------------------------------

RangeList::RangeList(const CorpusList *corpus) {
  corpus_size_ = corpus->mother_size > 0     ? corpus->mother_size
                 : corpus->corpus != nullptr ? std::max(SystemCorpusSize(corpus->corpus), 0)
                                             : 0;
  for (int i = 0; i < corpus->size && corpus->range != nullptr; ++i) {
    Range r = corpus->range[i];
    r.start = std::max(r.start, 0);
    r.end = std::min(r.end, corpus_size_ - 1);
    if (r.start > r.end) continue;
    if (!ranges_.empty() && r.start <= ranges_.back().end) {
      ranges_.back().end = std::max(ranges_.back().end, r.end);
    } else {
      ranges_.push_back(r);
    }
  }
  whole_ = ranges_.size() == 1 && ranges_[0].start == 0 && ranges_[0].end == corpus_size_ - 1;
}

const int *RangeList::restrictor() const {
  if (whole_) return nullptr;
  static_assert(sizeof(Range) == 2 * sizeof(int), "a Range is a pair of ints");
  return reinterpret_cast<const int *>(ranges_.data());
}

PositionCursor::PositionCursor(const PositionSet *set, const RangeList *ranges)
    : set_(set), ranges_(ranges) {
  if (set_->inverted && !ranges_->ranges().empty()) next_ = ranges_->ranges()[0].start;
}

int PositionCursor::Next() {
  const std::vector<int> &listed = set_->positions;
  if (!set_->inverted) return listed_ < listed.size() ? listed[listed_++] : -1;
  const std::vector<Range> &r = ranges_->ranges();
  while (range_ < r.size()) {
    if (next_ > r[range_].end) {
      if (++range_ < r.size()) next_ = r[range_].start;
      continue;
    }
    while (listed_ < listed.size() && listed[listed_] < next_) ++listed_;
    const int p = next_++;
    if (listed_ < listed.size() && listed[listed_] == p) continue;
    return p;
  }
  return -1;
}

long long PositionCursor::Count() const {
  if (!set_->inverted) return static_cast<long long>(set_->positions.size());
  long long n = 0;
  for (const Range &r : ranges_->ranges()) n += r.end - r.start + 1;
  return n - static_cast<long long>(set_->positions.size());
}

// ---- Patterns ---------------------------------------------------------------------------------

bool token_positions(Constrainttree ct, const RangeList &ranges, PositionSet *out) {
  if (LabelEntry label = initial_label_reference(ct)) {
    return evaluation_error("Reference to label '%s' not allowed in query initial position.",
                            label->name);
  }
  return positions_of(ct, ranges, out);
}

bool pattern_positions(AVS avs, CorpusList *corpus, const RangeList &ranges, PositionSet *out) {
  switch (avs->type) {
    case avs_token:
      return token_positions(avs->token.constraint, ranges, out);
    case avs_matchall:
      *out = everything();
      return true;
    case avs_tag:
      return tag_positions(avs, ranges, out);
    case avs_anchor:
      return anchor_positions(avs, corpus, ranges, out);
    default:
      return eval_internal_error("0 && \"Illegal AVS type\"");
  }
}

bool pattern_position_list(EvalEnvironment *env, const RangeList &ranges, int pattern_no,
                           std::vector<int> *out) {
  if (pattern_no < 0 || pattern_no > env->last_pattern) {
    return eval_internal_error("pattern_no <= evalenv->last_pattern");
  }
  PositionSet set;
  if (!pattern_positions(&env->pattern_list[pattern_no], env->query_corpus, ranges, &set)) {
    return false;
  }
  out->clear();
  if (!set.inverted) {
    out->swap(set.positions);
  } else {
    PositionCursor cursor(&set, &ranges);
    out->reserve(static_cast<size_t>(cursor.Count()));
    for (int p = cursor.Next(); p >= 0; p = cursor.Next()) out->push_back(p);
  }
  return EvaluationIsRunning != 0;
}

}  // namespace zel

// ---- The documented interface ---------------------------------------------------------------

int matchfirstpattern(AVS avs, Matchlist *matchlist, CorpusList *corpus) {
  zel::PositionSet set;
  const zel::RangeList ranges(corpus);
  if (!zel::pattern_positions(avs, corpus, ranges, &set)) return 0;
  if (set.inverted) {
    zel::PositionCursor cursor(&set, &ranges);
    std::vector<int> spelled;
    spelled.reserve(static_cast<size_t>(cursor.Count()));
    for (int p = cursor.Next(); p >= 0; p = cursor.Next()) spelled.push_back(p);
    set.positions.swap(spelled);
  }
  zel::fill_matchlist(set.positions, false, matchlist);
  return 1;
}

int calculate_initial_matchlist_1(Constrainttree ctptr, Matchlist *matchlist, CorpusList *corpus) {
  if (ctptr == nullptr) return 1;
  zel::PositionSet set;
  if (!zel::token_positions(ctptr, zel::RangeList(corpus), &set)) return 0;
  free_matchlist(matchlist);
  zel::fill_matchlist(set.positions, set.inverted, matchlist);
  return 1;
}

int get_matched_corpus_positions(Attribute *attribute, const char *regstr, int flags,
                                 Matchlist *matchlist, const Range *ranges, int nr_ranges) {
  if (matchlist->start != nullptr) return zel::eval_internal_error("matchlist->start == NULL");
  matchlist->inverted = 0;
  if (attribute == nullptr && evalenv != nullptr && evalenv->query_corpus != nullptr) {
    attribute = cl_new_attribute(evalenv->query_corpus->corpus, "word", ATTYPE_POSITIONAL);
  }
  if (attribute == nullptr) return 0;
  const int size = cl_max_cpos(attribute);
  CorpusList bounds{};
  bounds.mother_size = size;
  bounds.range = const_cast<Range *>(ranges);
  bounds.size = nr_ranges;
  Range whole{0, size - 1};
  if (ranges == nullptr || nr_ranges <= 0) {
    bounds.range = &whole;
    bounds.size = 1;
  }
  zel::RangeList range_list(&bounds);
  zel::PositionSet set;
  bool all_ids = false;
  if (!zel::regex_positions(attribute, regstr, flags, range_list, &set, &all_ids)) return 0;
  if (all_ids) {
    if (eval_debug) fprintf(stderr, "get_matched_corpus_positions: */+ optimization\n");
    set.positions.resize(size > 0 ? size : 0);
    for (int p = 0; p < size; ++p) set.positions[p] = p;
  }
  zel::fill_matchlist(set.positions, false, matchlist);
  matchlist->whole_corpus = all_ids;
  return matchlist->tabsize;
}

int get_corpus_positions(Attribute *attribute, const char *s, Matchlist *matchlist) {
  if (matchlist->start != nullptr) return zel::eval_internal_error("matchlist->start == NULL");
  const int size = cl_max_cpos(attribute);
  Range whole{0, size - 1};
  CorpusList bounds{};
  bounds.mother_size = size;
  bounds.range = &whole;
  bounds.size = 1;
  std::vector<int> positions;
  if (!zel::string_positions(attribute, s, zel::RangeList(&bounds), &positions)) return 0;
  zel::fill_matchlist(positions, false, matchlist);
  return matchlist->tabsize;
}

int mark_offrange_cells(Matchlist *matchlist, CorpusList *corpus) {
  if (corpus->mother_size <= 0) return zel::eval_internal_error("corp->mother_size > 0");
  if (corpus->size == 1 && corpus->range[0].start == 0 &&
      corpus->range[0].end == corpus->mother_size - 1) {
    return 0;
  }
  int marked = 0, rp = 0;
  for (int i = 0; i < matchlist->tabsize; ++i) {
    const int p = matchlist->start[i];
    if (p < 0) continue;
    while (rp < corpus->size && p > corpus->range[rp].end) ++rp;
    if (rp == corpus->size || p < corpus->range[rp].start) {
      matchlist->start[i] = -1;
      if (matchlist->end != nullptr) matchlist->end[i] = -1;
      ++marked;
    }
  }
  return marked;
}
