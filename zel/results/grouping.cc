#include "zel/results/grouping.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cl/corpus.h"
#include "cl/memory.h"
#include "cl/positional.h"
#include "cl/progress.h"
#include "cl/structural.h"
#include "cl/token_reader.h"
#include "zel/front/init.h"
#include "zel/front/interrupts.h"
#include "zel/front/options.h"
#include "zel/output/messages.h"
#include "zel/results/match_fields.h"
#include "zel/results/parallel.h"
#include "zel/results/workers.h"

namespace {

// Longest external group command.
constexpr size_t kMaxCommand = 8192;
// Polling the interrupt hook every this many ranges.
constexpr int kPollInterval = 1 << 16;

// What compute_grouping finds for one side (source or target).
struct Side {
  Attribute *attribute = nullptr;
  int structural = 0;
  char *base = nullptr;
};

// The attribute and field of one side; false after the error.
bool resolve_side(CorpusList *cl, FieldType field, const char *name, const char *base_error,
                  const char *field_error, Side *side) {
  if (name == nullptr && field == NoField) return true;
  const char *shown = name ? name : "";
  side->attribute = name ? cl_new_attribute(cl->corpus, name, ATTYPE_POSITIONAL) : nullptr;
  if (side->attribute == nullptr && name != nullptr) {
    side->attribute = cl_new_attribute(cl->corpus, name, ATTYPE_STRUCTURAL);
    if (side->attribute != nullptr) {
      if (!cl_struc_values(side->attribute)) {
        zelmessage(ZEL_MSG_ERROR, "No annotated values for s-attribute ``%s'' in named query %s",
                   shown, cl->name);
        return false;
      }
      side->structural = 1;
      side->base = cl_struc2str(side->attribute, 0);
      if (side->base == nullptr) {
        zelmessage(ZEL_MSG_ERROR, "%s", base_error);
        return false;
      }
    }
  }
  if (side->attribute == nullptr) {
    zelmessage(ZEL_MSG_ERROR, "Can't find attribute ``%s'' for named query %s", shown, cl->name);
    return false;
  }
  switch (field) {
    case TargetField:
      if (cl->targets != nullptr) return true;
      zelmessage(ZEL_MSG_ERROR, "No target anchors defined for %s", cl->name);
      return false;
    case KeywordField:
      if (cl->keywords != nullptr) return true;
      zelmessage(ZEL_MSG_ERROR, "No keyword anchors defined for %s", cl->name);
      return false;
    case MatchField:
    case MatchEndField:
      if (cl->range != nullptr && cl->size > 0) return true;
      zelmessage(ZEL_MSG_ERROR, "cl->range && cl->size > 0");
      return false;
    default:
      zelmessage(ZEL_MSG_ERROR, "%s", field_error);
      return false;
  }
}

// The cells of a count, by their (source, target) pair: open addressing
// with linear probing, a power-of-two table at most half full.  A slot is
// empty while its frequency is 0.
class CellTable {
 public:
  CellTable() : slots_(1024) {}

  void Add(int source, int target, int frequency = 1) {
    size_t mask = slots_.size() - 1;
    for (size_t i = Hash(source, target) & mask;; i = (i + 1) & mask) {
      GroupCell &slot = slots_[i];
      if (slot.frequency == 0) {
        slot = {source, target, frequency};
        if (++used_ * 2 > slots_.size()) Grow();
        return;
      }
      if (slot.source_id == source && slot.target_id == target) {
        slot.frequency += frequency;
        return;
      }
    }
  }

  // Adds the cells of other.
  void AddAll(const CellTable &other) {
    for (const GroupCell &slot : other.slots_)
      if (slot.frequency > 0) Add(slot.source_id, slot.target_id, slot.frequency);
  }

  // The cells, sorted by source id, then target id.
  std::vector<GroupCell> Cells() const {
    std::vector<GroupCell> cells;
    cells.reserve(used_);
    for (const GroupCell &slot : slots_)
      if (slot.frequency > 0) cells.push_back(slot);
    std::sort(cells.begin(), cells.end(),
              [](const GroupCell &a, const GroupCell &b) { return compare_st_cells(&a, &b) < 0; });
    return cells;
  }

 private:
  static size_t Hash(int source, int target) {
    uint64_t key =
        static_cast<uint64_t>(static_cast<uint32_t>(source)) << 32 | static_cast<uint32_t>(target);
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15u) >> 32);
  }

  void Grow() {
    std::vector<GroupCell> old(slots_.size() * 2);
    old.swap(slots_);
    used_ = 0;
    for (const GroupCell &slot : old) {
      if (slot.frequency == 0) continue;
      size_t mask = slots_.size() - 1;
      size_t i = Hash(slot.source_id, slot.target_id) & mask;
      while (slots_[i].frequency != 0) i = (i + 1) & mask;
      slots_[i] = slot;
      used_++;
    }
  }

  std::vector<GroupCell> slots_;
  size_t used_ = 0;
};

// Shows pass 1 of 2 whenever the rounded percentage of i of n grows.
class Progress {
 public:
  explicit Progress(int n) : n_(n) {}
  void At(int i) {
    if (!progress_bar) return;
    int percent = static_cast<int>((200LL * i + n_) / (2LL * n_));
    if (percent > shown_) progress_bar_percentage(1, 2, shown_ = percent);
  }

 private:
  int n_;
  int shown_ = -1;
};

// The external command with file in place of its first "%s".
std::string group_command(const char *file) {
  std::string command = ExternalGroupingCommand ? ExternalGroupingCommand : "";
  size_t at = command.find("%s");
  if (at != std::string::npos) command.replace(at, 2, zel::shell_word(file));
  return command;
}

// Appends the triples the command prints (frequency, source, target) to
// group's cells, those with a frequency above the cutoff.
void read_grouped_cells(FILE *pipe, Group *group) {
  long long frequency, source, target;
  size_t allocated = 0;
  auto fits = [](long long v) { return v >= INT32_MIN && v <= INT32_MAX; };
  while (std::fscanf(pipe, "%lld %lld %lld", &frequency, &source, &target) == 3 &&
         fits(frequency) && fits(source) && fits(target)) {
    if (frequency <= group->cutoff) continue;
    if (static_cast<size_t>(group->cell_count) == allocated) {
      allocated += 16;
      group->count_cells =
          static_cast<GroupCell *>(cl_realloc(group->count_cells, allocated * sizeof(GroupCell)));
    }
    group->count_cells[group->cell_count++] = {static_cast<int>(source), static_cast<int>(target),
                                               static_cast<int>(frequency)};
  }
  if (!std::feof(pipe)) std::fprintf(stderr, "Warning: could not reach EOF of temporary file!\n");
}

// Counts the (source, target) pairs of every range on the calling thread,
// through get_group_id (structural attributes); false when interrupted.
bool count_one_by_one(Group *group, std::vector<GroupCell> *cells) {
  const int n = group->result_corpus->size;
  CellTable table;
  Progress progress(n);
  for (int i = 0; i < n && EvaluationIsRunning; i++) {
    progress.At(i);
    if (i % kPollInterval == 0) CheckForInterrupts();
    table.Add(get_group_id(group, i, 0), get_group_id(group, i, 1));
  }
  if (!EvaluationIsRunning) return false;
  *cells = table.Cells();
  return true;
}

// One positional side of a count as the workers read it: the value of range
// i is the id at its field's position plus the shift, -1 where there is no
// position or id (get_group_id).
class SideReader {
 public:
  SideReader(const Group *group, int which)
      : cl_(group->result_corpus),
        field_(which ? group->target_anchor : group->source_anchor),
        shift_(which ? group->target_shift : group->source_shift) {
    Attribute *attribute = which ? group->target_attr : group->source_attr;
    bool valid = field_ == MatchField || field_ == MatchEndField || field_ == TargetField ||
                 field_ == KeywordField;
    if (!valid || attribute == nullptr) return;
    lexicon_ = std::max(cl_max_id(attribute), 0);
    open_ = stream_.Open(attribute);
  }

  bool constant() const { return !open_; }
  // Ids lie in -1 .. values() - 2: slot id + 1.
  int values() const { return open_ ? lexicon_ + 1 : 1; }
  const cl::TokenStream &stream() const { return stream_; }

  int Id(cl::TokenCursor *cursor, int i) const {
    if (!open_) return -1;
    return IdAt(cursor, zel::field_position(cl_, field_, i));
  }

  // The same for ranges begin .. end - 1, into ids.
  void Ids(cl::TokenCursor *cursor, int begin, int end, int *ids) const {
    if (!open_) {
      std::fill(ids, ids + (end - begin), -1);
      return;
    }
    // The field's positions as one strided array.
    const int *positions = nullptr;
    int stride = 1;
    switch (field_) {
      case MatchField:
        positions = &cl_->range[0].start;
        stride = sizeof(Range) / sizeof(int);
        break;
      case MatchEndField:
        positions = &cl_->range[0].end;
        stride = sizeof(Range) / sizeof(int);
        break;
      default:
        for (int i = begin; i < end; i++) ids[i - begin] = Id(cursor, i);
        return;
    }
    for (int i = begin; i < end; i++)
      ids[i - begin] = IdAt(cursor, positions[static_cast<long>(i) * stride]);
  }

 private:
  int IdAt(cl::TokenCursor *cursor, long position) const {
    const long shifted = position + shift_;
    if (position < 0 || shifted < 0 || shifted > INT32_MAX) return -1;
    int id = cursor->Id(static_cast<int>(shifted));
    return id < 0 || id >= lexicon_ ? -1 : id;
  }

  const CorpusList *cl_;
  FieldType field_;
  int shift_;
  int lexicon_ = 0;
  bool open_ = false;
  cl::TokenStream stream_;
};

// When the ranges of cl are every position of the corpus, one token each
// (the result of []), fills sum (slot id + 1, as count_in_parallel) with
// the counts of the target ids at those positions shifted by the target's
// shift: the lexicon frequencies, less the ids shifted off one end, plus
// -1 for the positions shifted past it.  False, sum untouched, for any
// other result or when the frequencies do not add up to the corpus size.
//
// Why this is fast: one sequential pass over the ranges (which ends at the
// first range out of place for almost every other result) and one lookup
// per lexicon id replace decoding the whole token stream.
bool count_every_position(const Group *group, const SideReader &target,
                          std::vector<uint32_t> *sum) {
  const CorpusList *cl = group->result_corpus;
  const FieldType field = group->target_anchor;
  Attribute *attribute = group->target_attr;
  if (field != MatchField && field != MatchEndField) return false;
  if (target.constant() || attribute == nullptr) return false;
  const int n = cl->size;
  if (n <= 0 || cl_max_cpos(attribute) != n || target.stream().size() != n) return false;
  const Range *range = cl->range;
  for (int i = 0; i < n; i++)
    if (range[i].start != i || range[i].end != i) return false;
  const int values = target.values();
  std::vector<uint32_t> counts(values, 0);
  long total = 0;
  for (int id = 0; id + 1 < values; id++) {
    const int frequency = cl_id2freq(attribute, id);
    if (frequency < 0) return false;
    counts[id + 1] = static_cast<uint32_t>(frequency);
    total += frequency;
  }
  if (total != n) return false;
  // Positions 0 .. shift - 1 (shift > 0) or n + shift .. n - 1 (shift < 0)
  // are no one's shifted position; as many shifted positions fall outside.
  const long shift = group->target_shift;
  const long off = std::min<long>(shift < 0 ? -shift : shift, n);
  const long first = shift > 0 ? 0 : n - off;
  cl::TokenCursor cursor(target.stream());
  for (long p = first; p < first + off; p++) {
    const int id = cursor.Id(static_cast<int>(p));
    if (id < 0 || id + 1 >= values || counts[id + 1] == 0) return false;
    counts[id + 1]--;
  }
  counts[0] += static_cast<uint32_t>(off);
  sum->swap(counts);
  return true;
}

// Counts of positional attributes, the ranges split among the workers:
// each counts its pieces into its own table (an array indexed by id when
// only the target varies and the array is no larger than the result, else a
// hash table), and the tables are added up.  False when interrupted.
bool count_in_parallel(Group *group, std::vector<GroupCell> *cells) {
  const int n = group->result_corpus->size;
  // A field the grouping cannot read is reported once, here, as
  // get_group_id does for every range.
  for (int which = 0; which < 2; which++) {
    FieldType field = which ? group->target_anchor : group->source_anchor;
    if (field != NoField && field != MatchField && field != MatchEndField && field != TargetField &&
        field != KeywordField && n > 0)
      zelmessage(ZEL_MSG_ERROR, "0 && \"Can't be\"");
  }
  const SideReader source(group, 0), target(group, 1);
  zel::TaskRunner runner(zel_worker_threads());
  const int pieces = zel::piece_count(runner, n, 1 << 14);
  const int threads = runner.threads();
  const int values = target.values();
  const bool dense = source.constant() && values <= std::max(n, 1 << 16);
  cells->clear();
  std::vector<uint32_t> sum;
  if (dense && count_every_position(group, target, &sum)) {
    for (int v = 0; v < values; v++)
      if (sum[v] > 0) cells->push_back({-1, v - 1, static_cast<int>(sum[v])});
    return true;
  }
  std::vector<std::vector<uint32_t>> counts(dense ? threads : 0);
  std::vector<CellTable> tables(dense ? 0 : threads);
  Progress progress(pieces);
  auto count_piece = [&](int k, int w) {
    const int begin = static_cast<int>(zel::piece_begin(n, pieces, k));
    const int end = static_cast<int>(zel::piece_begin(n, pieces, k + 1));
    cl::TokenCursor source_cursor(source.stream()), target_cursor(target.stream());
    constexpr int kBatch = 1024;
    int source_ids[kBatch], target_ids[kBatch];
    for (int from = begin; from < end; from += kBatch) {
      const int to = std::min(end, from + kBatch), m = to - from;
      target.Ids(&target_cursor, from, to, target_ids);
      if (dense) {
        std::vector<uint32_t> &c = counts[w];
        if (c.empty()) c.assign(values, 0);
        for (int j = 0; j < m; j++) c[target_ids[j] + 1]++;
      } else {
        source.Ids(&source_cursor, from, to, source_ids);
        CellTable &table = tables[w];
        for (int j = 0; j < m; j++) table.Add(source_ids[j], target_ids[j]);
      }
    }
  };
  if (!runner.Run(pieces, count_piece, [&](int done) { progress.At(done); })) return false;
  if (dense) {
    // The sums, by target id: in (source, target) order already.
    sum.assign(values, 0);
    const int slices = std::min(threads, std::max(values >> 16, 1));
    runner.Run(slices, [&](int k, int) {
      const int begin = static_cast<int>(zel::piece_begin(values, slices, k));
      const int end = static_cast<int>(zel::piece_begin(values, slices, k + 1));
      for (const std::vector<uint32_t> &c : counts)
        if (!c.empty())
          for (int v = begin; v < end; v++) sum[v] += c[v];
    });
    if (runner.stopped()) return false;
    for (int v = 0; v < values; v++)
      if (sum[v] > 0) cells->push_back({-1, v - 1, static_cast<int>(sum[v])});
    return true;
  }
  CellTable &all = tables[0];
  for (int w = 1; w < threads; w++) all.AddAll(tables[w]);
  *cells = all.Cells();
  return true;
}

}  // namespace

extern "C" {

int compare_st_cells(const void *p1, const void *p2) {
  const GroupCell *a = static_cast<const GroupCell *>(p1);
  const GroupCell *b = static_cast<const GroupCell *>(p2);
  if (a->source_id != b->source_id) return a->source_id < b->source_id ? -1 : 1;
  if (a->target_id != b->target_id) return a->target_id < b->target_id ? -1 : 1;
  return 0;
}

int compare_by_freq(const void *p1, const void *p2) {
  const GroupCell *a = static_cast<const GroupCell *>(p1);
  const GroupCell *b = static_cast<const GroupCell *>(p2);
  return (a->frequency < b->frequency) - (a->frequency > b->frequency);
}

int get_group_id(Group *group, int i, int which) {
  const FieldType field = which ? group->target_anchor : group->source_anchor;
  Attribute *attribute = which ? group->target_attr : group->source_attr;
  if (field == NoField || attribute == nullptr) return -1;
  if (field != MatchField && field != MatchEndField && field != TargetField &&
      field != KeywordField) {
    zelmessage(ZEL_MSG_ERROR, "0 && \"Can't be\"");
    return -1;
  }
  const long position = zel::field_position(group->result_corpus, field, i);
  const long shifted = position + (which ? group->target_shift : group->source_shift);
  if (position < 0 || shifted < 0 || shifted > INT32_MAX) return -1;
  if (!(which ? group->target_structural : group->source_structural)) {
    int id = cl_cpos2id(attribute, static_cast<int>(shifted));
    return id < 0 ? -1 : id;
  }
  // Annotations before region 0's cannot be told apart from "none" (ours
  // are stored in region order, so region 0's comes first).
  const char *value = cl_cpos2struc2str(attribute, static_cast<int>(shifted));
  const char *base = which ? group->target_base : group->source_base;
  if (value == nullptr || value < base || value - base > INT32_MAX) return -1;
  return static_cast<int>(value - base);
}

const char *Group_id2str(Group *group, int id, int which) {
  if (id == -2) return "(all)";
  if (id < 0) return "(none)";
  if (which ? group->target_structural : group->source_structural)
    return (which ? group->target_base : group->source_base) + id;
  const char *s = cl_id2str(which ? group->target_attr : group->source_attr, id);
  return s ? s : "(none)";
}

int sum_freqs(GroupCell *cells, int count, int cutoff) {
  if (progress_bar) progress_bar_message(2, 2, " cutoff freq.");
  int kept = 0;
  for (int i = 0; i < count; i++)
    if (cells[i].frequency > cutoff) cells[kept++] = cells[i];
  if (progress_bar) progress_bar_message(2, 2, " sorting rslt");
  int top = INT_MIN, bottom = INT_MAX;
  for (int i = 0; i < kept; i++) {
    top = std::max(top, cells[i].frequency);
    bottom = std::min(bottom, cells[i].frequency);
  }
  if (kept > 0 && static_cast<long>(top) - bottom <= 4L * kept + (1 << 16)) {
    // A counting sort by frequency, from top down: stable and linear in
    // the cells.
    std::vector<int> first(static_cast<long>(top) - bottom + 2, 0);
    for (int i = 0; i < kept; i++) first[top - cells[i].frequency + 1]++;
    for (size_t f = 1; f < first.size(); f++) first[f] += first[f - 1];
    std::vector<GroupCell> sorted(kept);
    for (int i = 0; i < kept; i++) sorted[first[top - cells[i].frequency]++] = cells[i];
    std::copy(sorted.begin(), sorted.end(), cells);
  } else {
    std::stable_sort(cells, cells + kept, [](const GroupCell &a, const GroupCell &b) {
      return compare_by_freq(&a, &b) < 0;
    });
  }
  if (progress_bar) progress_bar_percentage(2, 2, 100);
  return kept;
}

Group *ComputeGroupInternally(Group *group) {
  if (progress_bar) progress_bar_clear_line();
  EvaluationIsRunning = 1;
  std::vector<GroupCell> cells;
  bool done = group->source_structural || group->target_structural
                  ? count_one_by_one(group, &cells)
                  : count_in_parallel(group, &cells);
  if (!done || !EvaluationIsRunning) {
    zelmessage(ZEL_MSG_WARNING, "Group operation aborted by user.");
    if (which_app == ZEL_APP_INTERACTIVE) install_signal_handler();
    free_group(&group);
    return nullptr;
  }
  const int count = static_cast<int>(cells.size());
  group->cell_count = sum_freqs(cells.data(), count, group->cutoff);
  group->count_cells =
      static_cast<GroupCell *>(cl_malloc(sizeof(GroupCell) * std::max(group->cell_count, 1)));
  std::copy(cells.begin(), cells.begin() + group->cell_count, group->count_cells);
  if (progress_bar) progress_bar_clear_line();
  EvaluationIsRunning = 0;
  return group;
}

Group *ComputeGroupExternally(Group *group) {
  char file_name[TEMP_FILENAME_BUFSIZE];
  FILE *file = open_temporary_file(file_name);
  if (file == nullptr) {
    std::perror("Error while opening temporary file");
    zelmessage(ZEL_MSG_WARNING, "Can't open temporary file");
    return group;
  }
  for (int i = 0; i < group->result_corpus->size; i++)
    std::fprintf(file, "%d %d\n", get_group_id(group, i, 0), get_group_id(group, i, 1));
  bool written = !std::ferror(file);
  written = std::fclose(file) == 0 && written;
  std::string command = group_command(file_name);
  std::fflush(nullptr);
  FILE *pipe = written && command.size() <= kMaxCommand ? popen(command.c_str(), "r") : nullptr;
  if (pipe == nullptr) {
    std::perror("Failure opening grouping pipe");
    zelmessage(ZEL_MSG_WARNING,
               "Can't open grouping pipe:\n%s\nDisable external grouping by\n  set "
               "UseExternalGrouping off;",
               command.c_str());
  } else {
    read_grouped_cells(pipe, group);
    pclose(pipe);
  }
  if (unlink(file_name) != 0) {
    std::perror(file_name);
    std::fprintf(stderr,
                 "Can't remove temporary file %s -- \n\tI will continue, but you should remove "
                 "that file.\n",
                 file_name);
  }
  return group;
}

Group *compute_grouping(CorpusList *cl, FieldType source_field, int source_offset,
                        const char *source_attr_name, FieldType target_field, int target_offset,
                        const char *target_attr_name, int cutoff) {
  if (cl == nullptr || cl->corpus == nullptr) {
    zelmessage(ZEL_MSG_WARNING, "Grouping:\nCan't access corpus.");
    return nullptr;
  }
  if (cl->size <= 0 || cl->range == nullptr) {
    zelmessage(ZEL_MSG_WARNING, "Corpus %s is empty, no grouping possible", cl->name);
    return nullptr;
  }
  Side source, target;
  if (!resolve_side(cl, source_field, source_attr_name,
                    "source_base && \"Internal error. Please don't use s-attributes in group "
                    "command.\"",
                    "Illegal second anchor in group command", &source) ||
      !resolve_side(cl, target_field, target_attr_name,
                    "target_base && \"Internal error. Please don't use s-attributes in group "
                    "command.\"",
                    "Illegal anchor in group command", &target)) {
    return nullptr;
  }
  Group *group = static_cast<Group *>(cl_calloc(1, sizeof(Group)));
  *group = {cl,
            source.attribute,
            source.structural,
            source.base,
            source_field,
            source_offset,
            target.attribute,
            target.structural,
            target.base,
            target_field,
            target_offset,
            cutoff,
            0,
            nullptr};
  return zel::counted_externally(group) ? ComputeGroupExternally(group)
                                        : ComputeGroupInternally(group);
}

void free_group(Group **group) {
  if (group == nullptr || *group == nullptr) return;
  std::free((*group)->count_cells);
  std::free(*group);
  *group = nullptr;
}

}  // extern "C"

namespace zel {

bool counted_externally(const Group *group) {
  return UseExternalGrouping && !insecure && !group->source_structural && !group->target_structural;
}

}  // namespace zel
