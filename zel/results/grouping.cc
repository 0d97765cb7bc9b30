#include "zel/results/grouping.h"

#include <unistd.h>

#include <algorithm>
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
#include "zel/front/init.h"
#include "zel/front/interrupts.h"
#include "zel/front/options.h"
#include "zel/output/messages.h"
#include "zel/results/match_fields.h"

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

  void Add(int source, int target) {
    size_t mask = slots_.size() - 1;
    for (size_t i = Hash(source, target) & mask;; i = (i + 1) & mask) {
      GroupCell &slot = slots_[i];
      if (slot.frequency == 0) {
        slot = {source, target, 1};
        if (++used_ * 2 > slots_.size()) Grow();
        return;
      }
      if (slot.source_id == source && slot.target_id == target) {
        slot.frequency++;
        return;
      }
    }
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
  std::stable_sort(cells, cells + kept, [](const GroupCell &a, const GroupCell &b) {
    return compare_by_freq(&a, &b) < 0;
  });
  if (progress_bar) progress_bar_percentage(2, 2, 100);
  return kept;
}

Group *ComputeGroupInternally(Group *group) {
  const int n = group->result_corpus->size;
  if (progress_bar) progress_bar_clear_line();
  EvaluationIsRunning = 1;
  CellTable table;
  Progress progress(n);
  for (int i = 0; i < n && EvaluationIsRunning; i++) {
    progress.At(i);
    if (i % kPollInterval == 0) CheckForInterrupts();
    table.Add(get_group_id(group, i, 0), get_group_id(group, i, 1));
  }
  if (!EvaluationIsRunning) {
    zelmessage(ZEL_MSG_WARNING, "Group operation aborted by user.");
    if (which_app == ZEL_APP_INTERACTIVE) install_signal_handler();
    free_group(&group);
    return nullptr;
  }
  std::vector<GroupCell> cells = table.Cells();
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
