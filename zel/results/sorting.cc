/*
 * Orders the ranges of a query result for display, by the text of a span around each match, at
 * random, or by corpus position, and counts groups of equal spans. SortSubcorpus has
 * prepare_sort_state turn the clause into spans and cached token ids, sorts internally or through
 * an external command, prints groups if asked, and releases the state. The result is the entry's
 * sortidx, which lists range numbers in display order; only RangeSort moves the ranges themselves.
 * The state is global, so one sort must finish before the next begins.
 */
#include "zel/results/sorting.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "cl/memory.h"
#include "cl/positional.h"
#include "cl/random.h"
#include "cl/strings.h"
#include "cl/token_reader.h"
#include "zel/front/init.h"
#include "zel/front/interrupts.h"
#include "zel/front/options.h"
#include "zel/output/messages.h"
#include "zel/results/match_fields.h"
#include "zel/results/parallel.h"
#include "zel/results/span_order.h"
#include "zel/results/workers.h"

// The qsort-style comparison functions receive just two pointers and read everything else from
// these globals, which must therefore be set before any of them is called.
CorpusList *srt_cl = nullptr;
Attribute *srt_attribute = nullptr;
// The number of tokens of srt_attribute; spans are clipped to positions 0 to text_size - 1.
int text_size = 0;
int srt_flags = 0;
FieldType srt_anchor1 = MatchField;
int srt_offset1 = 0;
FieldType srt_anchor2 = MatchEndField;
int srt_offset2 = 0;
int srt_ascending = 1;
int srt_reverse = 0;
// While this is 0, i2compare returns 0 for spans that are equal after folding, which is what makes
// them one group.
int break_ties = 1;
// The start may lie after the end; the span is then read from right to left.
int *srt_start = nullptr;
int *srt_end = nullptr;
// Two ids per span: token k (0 or 1) of span i is at 2 * i + k. Null when the sort is external.
int *sort_id_cache = nullptr;
unsigned int *random_sort_keys = nullptr;
// For group g, the display position of its first span; its members follow without a gap.
int *group_first = nullptr;
int *group_size = nullptr;
// Borrowed from the entry being counted, so it is reset but not freed.
int *current_sortidx = nullptr;

namespace {

constexpr const char *kAborted =
    "Sort/count operation aborted by user (reset to default ordering).";
// Longest line read back from the external sort command.
constexpr int kLineBuffer = 8192;

int sign(long v) { return (v > 0) - (v < 0); }

template <typename T>
T *new_array(int n) {
  // Asks for at least one element, so that a count of 0 doesn't request an empty block.
  return static_cast<T *>(cl_malloc(sizeof(T) * std::max(n, 1)));
}

template <typename T>
void free_array(T *&array) {
  std::free(array);
  // Reset to null so that releasing twice does no harm and null keeps meaning "not there".
  array = nullptr;
}

// An entry without a sort index is shown in the order of its ranges.
void drop_sort_index(CorpusList *cl) { free_array(cl->sortidx); }

// After an interrupt, the interactive program needs its one-shot handler
// back for the next one.
void after_interrupt(const char *message) {
  zelmessage(ZEL_MSG_WARNING, "%s", message);
  if (which_app == ZEL_APP_INTERACTIVE) install_signal_handler();
}

// The checks every sort starts with; false after the message.  cl may be
// freed by access_corpus, so the name is copied first.
bool can_sort(CorpusList *cl) {
  if (cl == nullptr) {
    zelmessage(ZEL_MSG_ERROR, "No query result specified for sorting.");
    return false;
  }
  if (cl->size <= 0) {
    zelmessage(ZEL_MSG_INFO, "Nothing to sort (ignored),");
    return false;
  }
  std::string name = cl->name ? cl->name : "";
  if (!access_corpus(cl)) {
    zelmessage(ZEL_MSG_ERROR, "Can't access query result %s (aborted).", name.c_str());
    return false;
  }
  return true;
}

bool is_anchor(FieldType field) {
  return field == MatchField || field == MatchEndField || field == TargetField ||
         field == KeywordField;
}

int clamp_to_text(long position) {
  // An offset can push a position out of the corpus: with 23 tokens, -3 becomes 0 and 30 becomes
  // 22. Needs text_size of at least 1, which prepare_sort_state checks first.
  return static_cast<int>(std::clamp<long>(position, 0, text_size - 1));
}

// Holds in both directions: start 7 and end 5 give length 3 and step -1.
int span_length(int i) { return std::abs(srt_end[i] - srt_start[i]) + 1; }
int span_step(int i) { return srt_end[i] >= srt_start[i] ? 1 : -1; }

// The id of token k (from 0) of span i.
int span_token_id(int i, int k) {
  // Needs the id cache, so it serves the internal sort and the count only; k must be below the
  // span's length, as the second slot of a one-token span holds no real id.
  if (k < 2) return sort_id_cache[2 * i + k];
  return cl_cpos2id(srt_attribute, srt_start[i] + k * span_step(i));
}

CorpusCharset sort_charset() { return cl_corpus_charset(srt_cl->corpus); }

const char *id_string(int id) {
  const char *s = cl_id2str(srt_attribute, id);
  return s ? s : "";
}

// The text of token position as it is shown and handed to the external
// sort: folded with flags, reversed with reverse.
std::string id_text(int id, int flags, bool reverse);

std::string token_text(int position, int flags, bool reverse) {
  return id_text(cl_cpos2id(srt_attribute, position), flags, reverse);
}

// The same for the token with lexicon id id (none for a negative id).
std::string id_text(int id, int flags, bool reverse) {
  const char *s = id >= 0 ? cl_id2str(srt_attribute, id) : nullptr;
  std::string text = s ? s : "";
  // Folding comes before reversal, so the string reversed is the folded one.
  if (flags) {
    char *canonical = cl_string_canonical_dup(text.c_str(), sort_charset(), flags);
    text = canonical;
    std::free(canonical);
  }
  if (reverse) {
    char *reversed = cl_string_reverse(text.c_str(), sort_charset());
    text = reversed;
    std::free(reversed);
  }
  return text;
}

// Calls f(position) for every token of span i, from its start to its end.
template <typename F>
void for_each_span_token(int i, F f) {
  for (int k = 0, p = srt_start[i]; k < span_length(i); k++, p += span_step(i)) f(p);
}

// One pass of i2compare: the first differing token decides, then length.
int compare_spans(int a, int b, int flags) {
  // With equal tokens throughout, the shorter span comes first: "the cat" before "the cat sat".
  const int la = span_length(a), lb = span_length(b);
  for (int k = 0; k < std::min(la, lb); k++) {
    int ida = span_token_id(a, k), idb = span_token_id(b, k);
    // Equal ids mean equal text, which saves the lookup of both strings.
    if (ida == idb) continue;
    int r =
        cl_string_qsort_compare(id_string(ida), id_string(idb), sort_charset(), flags, srt_reverse);
    // Different ids can still compare equal once folded; the next token then decides.
    if (r != 0) return r;
  }
  return sign(la - lb);
}

// Corpus order: ascending start, then ascending end -- the order every
// match list and RangeSetop assume.
int compare_ranges(const Range &a, const Range &b) {
  // Widened to long before subtracting, so that the difference isn't computed in int.
  if (a.start != b.start) return sign(static_cast<long>(a.start) - b.start);
  return sign(static_cast<long>(a.end) - b.end);
}

// Random order: the key, then start, then end.
int compare_random(unsigned key_a, const Range &a, unsigned key_b, const Range &b) {
  if (key_a != key_b) return key_a < key_b ? -1 : 1;
  if (a.start != b.start) return sign(static_cast<long>(a.start) - b.start);
  return sign(static_cast<long>(a.end) - b.end);
}

int by_number(int a, int b) { return sign(static_cast<long>(a) - b); }

// Sorts cl by the sort state; with class_start, marks where each group of
// spans equal without tie breaking begins.
bool sort_internally(CorpusList *cl, uint8_t *class_start) {
  if (cl->sortidx == nullptr) cl->sortidx = new_array<int>(cl->size);
  zel::SpanSet spans{srt_attribute, sort_charset(), srt_flags,     srt_reverse != 0,
                     srt_start,     srt_end,        sort_id_cache, cl->size};
  // Set before the sort and tested after it: an interrupt clears the flag, and the order is then
  // discarded even if order_spans reported success.
  EvaluationIsRunning = 1;
  bool done = zel::order_spans(spans, srt_ascending, cl->sortidx, class_start);
  if (done && EvaluationIsRunning) return true;
  after_interrupt(kAborted);
  // A partly sorted index must not remain, or it would pass for a finished one.
  drop_sort_index(cl);
  return false;
}

// The groups of the sorted entry (group_first, group_size) and their order:
// the larger first, equal sizes in display order, which is the order of
// i2compare.  False when interrupted.
bool find_groups(CorpusList *cl, const uint8_t *class_start, std::vector<int> *order) {
  const int n = cl->size;
  // Together with current_sortidx this sets up what group2compare needs: i2compare without tie
  // breaking, applied to the first span of each group.
  break_ties = 0;
  current_sortidx = cl->sortidx;
  // There can be as many groups as spans, when no two are equal. release_sort_state frees both
  // arrays.
  group_first = new_array<int>(n);
  group_size = new_array<int>(n);
  int groups = 0;
  for (int p = 0; p < n; p++) {
    // Position 0 opens a group even when unmarked, so index groups - 1 is valid below. Marks 1 0 0
    // 1 0 give groups starting at 0 and 3 with sizes 3 and 2.
    if (class_start[p] || groups == 0) group_first[groups++] = p;
    group_size[groups - 1] = p - group_first[groups - 1] + 1;
  }
  order->resize(groups);
  for (int g = 0; g < groups; g++) (*order)[g] = g;
  // Must be stable: group numbers ascend in display order, and groups of equal size have to keep
  // it. Sizes 2, 5, 2 give the order 1, 0, 2.
  std::stable_sort(order->begin(), order->end(),
                   [](int g, int h) { return group_size[g] > group_size[h]; });
  CheckForInterrupts();
  return EvaluationIsRunning;
}

// stream writes to the null device: what it is sent is never seen, so
// flushing it line by line shows nothing that one flush at the end does not.
bool discards_output(FILE *stream) {
  struct stat here, null_device;
  const int fd = fileno(stream);
  // Compares device numbers rather than names, so the null device is recognised however the stream
  // was opened. If anything can't be determined the answer is false, and lines are flushed.
  return fd >= 0 && fstat(fd, &here) == 0 && S_ISCHR(here.st_mode) &&
         stat("/dev/null", &null_device) == 0 && S_ISCHR(null_device.st_mode) &&
         here.st_rdev == null_device.st_rdev;
}

bool print_groups(CorpusList *cl, const std::vector<int> &order, int cutoff, Redir *redir) {
  Redir standard_output{nullptr, "w", nullptr, 0, 0};
  Redir *out = redir ? redir : &standard_output;
  if (!open_stream(out, sort_charset())) {
    zelmessage(ZEL_MSG_ERROR, "Can't redirect output to file or pipe\n");
    return false;
  }
  // Every line is flushed as it is written, for whoever reads the file or
  // pipe meanwhile; to the null device a flush per line would only cost a
  // system call each.
  const bool flush_lines = !discards_output(out->stream);
  for (int g : order) {
    if (group_size[g] < cutoff) break;  // sizes are descending
    const int first = group_first[g], last = first + group_size[g] - 1;
    std::fprintf(out->stream, "%d\t", group_size[g]);
    // A group of three from display position 4 prints size, position and text, "3", "4", "the
    // cat", separated by tabs; pretty printing leaves out the position and ends the line with
    // "[#4-#6]".
    if (!pretty_print) std::fprintf(out->stream, "%d\t", first);
    // The tokens by id: the first two come from the id cache, without
    // decoding the stream at a random position.
    const int span = cl->sortidx[first];
    // One span stands for the group, since its members are equal after folding; the text is
    // printed folded for the same reason.
    for (int k = 0; k < span_length(span); k++)
      std::fprintf(out->stream, "%s%s", k > 0 ? " " : "",
                   id_text(span_token_id(span, k), srt_flags, srt_reverse).c_str());
    if (pretty_print) {
      if (first == last)
        std::fprintf(out->stream, "  [#%d]", first);
      else
        std::fprintf(out->stream, "  [#%d-#%d]", first, last);
    }
    std::fputc('\n', out->stream);
    if (flush_lines) std::fflush(out->stream);
  }
  close_stream(out);
  return true;
}

bool count_groups(CorpusList *cl, const uint8_t *class_start, int cutoff, Redir *redir) {
  std::vector<int> order;
  if (!find_groups(cl, class_start, &order)) {
    // The sort itself was complete, so the new sort index stays; only the count is given up.
    after_interrupt("Count operation aborted by user.");
    return false;
  }
  return print_groups(cl, order, cutoff, redir);
}

// ---- External sort ----------------------------------------------------------

bool write_sort_keys(FILE *file) {
  // One line per range: its number, the folded text and a tab if there are flags, then the plain
  // text. With case folding, range 7 may give "7 the cat", a tab and "The cat". The number is what
  // read_sorted_numbers gets back.
  for (int i = 0; i < srt_cl->size; i++) {
    std::fprintf(file, "%d ", i);
    if (srt_flags) {
      for_each_span_token(i, [&](int p) {
        std::string text = token_text(p, srt_flags, srt_reverse);
        std::fwrite(text.data(), 1, text.size(), file);
        std::fputc(' ', file);
      });
      std::fputc('\t', file);
    }
    for_each_span_token(i, [&](int p) {
      std::string text = token_text(p, 0, srt_reverse);
      std::fwrite(text.data(), 1, text.size(), file);
      std::fputc(' ', file);
    });
    std::fputc('\n', file);
  }
  return !std::ferror(file);
}

// Fills the sort index from the command's output; true when it gave every
// range number once.
bool read_sorted_numbers(FILE *pipe) {
  const int n = srt_cl->size;
  if (srt_cl->sortidx == nullptr) srt_cl->sortidx = new_array<int>(n);
  std::fill(srt_cl->sortidx, srt_cl->sortidx + n, -1);
  // Marks the numbers already read, to detect duplicates.
  std::vector<uint8_t> seen(n, 0);
  int lines = 0;
  bool ok = true, warned = false;
  char line[kLineBuffer];
  while (std::fgets(line, sizeof line, pipe)) {
    char *end;
    errno = 0;
    long number = std::strtol(line, &end, 10);
    // Rejects a line without a leading number, an overflowing one and any number that is not a
    // range of this entry, before it is used as an index.
    if (end == line || errno != 0 || number < 0 || number >= n) {
      std::fprintf(stderr, "Error in externally sorted file - line number #%ld out of range\n",
                   end == line ? -1L : number);
      ok = false;
      break;
    }
    // Extra lines are read to the end but not stored, and don't by themselves make the sort fail.
    if (lines >= n) {
      if (!warned)
        std::fprintf(stderr, "Warning: too many lines from external sort command (ignored).\n");
      warned = true;
      continue;
    }
    ok = ok && !seen[number];
    seen[number] = 1;
    srt_cl->sortidx[lines++] = static_cast<int>(number);
  }
  // n numbers from 0 to n - 1 without a repeat must include every range once, so the index is a
  // complete permutation.
  return ok && lines == n;
}

bool run_sort_command(const char *file_name) {
  // Descending order is passed on as -r, and gawk reduces each sorted line to the range number in
  // front.
  std::string command = std::string(ExternalSortingCommand ? ExternalSortingCommand : "") + " " +
                        (srt_ascending ? "" : "-r") + " " + zel::shell_word(file_name) +
                        " | gawk '{print $1}'";
  // Empties the output buffers before the command starts, so text already printed comes ahead of
  // whatever it writes.
  std::fflush(nullptr);
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    std::perror("Failure opening sort pipe");
    zelmessage(ZEL_MSG_ERROR,
               "Can't execute external sort:\n\t%s\nDisable external sorting with 'set "
               "UseExternalSorting off;'",
               command.c_str());
    return false;
  }
  bool ok = read_sorted_numbers(pipe);
  pclose(pipe);
  return ok;
}

}  // namespace

extern "C" {

// Compares range numbers in up to three steps: folded text, then plain text if there were flags,
// then the number itself. With tie breaking on, two different ranges are therefore never equal,
// and the order doesn't depend on the sort algorithm.
int i2compare(const void *vi1, const void *vi2) {
  const int a = *static_cast<const int *>(vi1), b = *static_cast<const int *>(vi2);
  // After an interrupt everything compares equal, so a running sort ends quickly; its order is
  // meaningless and must be dropped.
  if (!EvaluationIsRunning || a == b) return 0;
  int r = compare_spans(a, b, srt_flags);
  if (r == 0 && srt_flags && break_ties) r = compare_spans(a, b, 0);
  if (r == 0 && break_ties) r = by_number(a, b);
  // Descending order reverses the tie breaks too: of two identical spans 3 and 8, ascending puts 3
  // first, descending 8.
  return srt_ascending ? r : -r;
}

int group2compare(const void *vi1, const void *vi2) {
  const int g = *static_cast<const int *>(vi1), h = *static_cast<const int *>(vi2);
  if (!EvaluationIsRunning || g == h) return 0;
  if (group_size[g] != group_size[h]) return group_size[g] > group_size[h] ? -1 : 1;
  // Equal sizes are ordered by the first span of each group, found through the display order.
  return i2compare(&current_sortidx[group_first[g]], &current_sortidx[group_first[h]]);
}

// The order SortSubcorpusRandomize produces, as a qsort-style function; random_sort_keys and
// srt_cl must be set while it is in use.
int random_compare(const void *vi1, const void *vi2) {
  const int a = *static_cast<const int *>(vi1), b = *static_cast<const int *>(vi2);
  int r =
      compare_random(random_sort_keys[a], srt_cl->range[a], random_sort_keys[b], srt_cl->range[b]);
  return r != 0 ? r : by_number(a, b);
}

int _RS_compare_ranges(const void *vi1, const void *vi2) {
  const int a = *static_cast<const int *>(vi1), b = *static_cast<const int *>(vi2);
  int r = compare_ranges(srt_cl->range[a], srt_cl->range[b]);
  return r != 0 ? r : by_number(a, b);
}

// Keeps the attribute_name pointer without copying it. FreeSortClause frees it with the clause, so
// it must come from malloc or be null.
SortClause make_sort_clause(char *attribute_name, int flags, FieldType anchor1, int offset1,
                            FieldType anchor2, int offset2, int ascending, int reverse) {
  SortClause sc = static_cast<SortClause>(cl_malloc(sizeof(SortClauseBuffer)));
  *sc = {attribute_name, flags, anchor1, offset1, anchor2, offset2, ascending, reverse};
  return sc;
}

void FreeSortClause(SortClause sc) {
  if (sc == nullptr) return;
  std::free(sc->attribute_name);
  std::free(sc);
}

// A positive count_cutoff asks for groups of at least that size to be printed after sorting.
// Without a clause the entry returns to its default order. Returns 0 on failure, which includes an
// entry without ranges.
int SortSubcorpus(CorpusList *cl, SortClause sc, int count_cutoff, Redir *redir) {
  if (!can_sort(cl)) return 0;
  if (sc == nullptr) {
    if (count_cutoff > 0) {
      zelmessage(ZEL_MSG_ERROR, "Count what? (e.g. 'by word')");
      return 0;
    }
    drop_sort_index(cl);
    touch_corpus(cl);
    return 1;
  }
  const bool counting = count_cutoff > 0;
  // Counting needs the group marks in class_start, which only the internal sort provides, so it
  // never uses the external command.
  const bool external = UseExternalSorting && !counting && !insecure;
  if (!zel::prepare_sort_state(cl, sc, !external)) return 0;
  int ok;
  if (external) {
    ok = SortExternally();
  } else {
    std::vector<uint8_t> class_start(counting ? cl->size : 0);
    ok = sort_internally(cl, counting ? class_start.data() : nullptr) &&
         (!counting || count_groups(cl, class_start.data(), count_cutoff, redir));
  }
  EvaluationIsRunning = 0;
  zel::release_sort_state();
  // Touched after a failure as well, because an aborted sort has dropped the index the entry had
  // before.
  touch_corpus(cl);
  return ok;
}

// Works on the state left by prepare_sort_state and fills the index of srt_cl.
int SortExternally(void) {
  char file_name[TEMP_FILENAME_BUFSIZE];
  FILE *file = open_temporary_file(file_name);
  if (file == nullptr) {
    std::perror("Can't create temporary file");
    zelmessage(ZEL_MSG_ERROR, "Couldn't create temporary file for external sort (aborted).");
    return 0;
  }
  bool ok = text_size >= 1 && write_sort_keys(file);
  // fclose stands first so that the file is closed whatever happened before; it can also report an
  // error from writing the last buffered data.
  ok = std::fclose(file) == 0 && ok;
  ok = ok && run_sort_command(file_name);
  // The file is removed whether or not the sort succeeded.
  if (unlink(file_name) != 0) {
    std::perror(file_name);
    zelmessage(ZEL_MSG_WARNING,
               "Couldn't remove temporary file %s (ignored)\n\tPlease remove the file manually.",
               file_name);
  }
  if (!ok) {
    zelmessage(ZEL_MSG_ERROR, "External sort failed (reset to default ordering).");
    drop_sort_index(srt_cl);
  }
  return ok;
}

int SortSubcorpusRandomize(CorpusList *cl, int seed) {
  if (!can_sort(cl)) return 0;
  const int n = cl->size;
  srt_cl = cl;
  random_sort_keys = new_array<unsigned>(n);
  // Seed 0 draws a new order each time. With any other seed the key depends only on the seed and
  // the range's start and end, so ranges keep their relative order when others are added or
  // removed.
  if (seed == 0) {
    for (int i = 0; i < n; i++) random_sort_keys[i] = cl_random();
  } else {
    unsigned saved1, saved2;
    // The generator is reseeded for every range, so its state is saved here and restored below;
    // other users of cl_random see no change.
    cl_get_rng_state(&saved1, &saved2);
    const unsigned s = static_cast<unsigned>(seed);
    for (int i = 0; i < n; i++) {
      const unsigned start = cl->range[i].start, end = cl->range[i].end;
      // Unsigned arithmetic, so overflow wraps. Seed 42 and range 100-102 give 142 and (2 * 42) ^
      // 102 = 50.
      cl_set_rng_state(s + start, ((end - start) * s) ^ end);
      cl_random();
      cl_random();
      // The key is the third number drawn; using another one would change the order belonging to
      // every seed.
      random_sort_keys[i] = cl_random();
    }
    cl_set_rng_state(saved1, saved2);
  }
  // The keys travel with the range numbers: one allocation, no lookups
  // through the entry while sorting.
  struct Keyed {
    unsigned key;
    Range range;
    int number;
  };
  std::vector<Keyed> keyed(n);
  for (int i = 0; i < n; i++) keyed[i] = {random_sort_keys[i], cl->range[i], i};
  EvaluationIsRunning = 1;
  std::sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
    int r = compare_random(a.key, a.range, b.key, b.range);
    return r != 0 ? r < 0 : a.number < b.number;
  });
  CheckForInterrupts();
  int ok = EvaluationIsRunning;
  EvaluationIsRunning = 0;
  if (ok) {
    if (cl->sortidx == nullptr) cl->sortidx = new_array<int>(n);
    // Written only after an uninterrupted sort, so the index never holds a partial order.
    for (int i = 0; i < n; i++) cl->sortidx[i] = keyed[i].number;
  } else {
    after_interrupt(kAborted);
    drop_sort_index(cl);
  }
  free_array(random_sort_keys);
  touch_corpus(cl);
  return ok;
}

// Puts the ranges themselves into corpus order. With mk_sortidx the previous order stays visible
// through a new sort index.
int RangeSort(CorpusList *c, int mk_sortidx) {
  if (c == nullptr || (c->type != SUB && c->type != TEMP)) {
    zelmessage(ZEL_MSG_ERROR,
               "Argument to internal function RangeSort() is not a named query result.");
    return 0;
  }
  // An existing index refers to ranges by position and would point to the wrong ones once they
  // move.
  if (c->sortidx != nullptr) {
    zelmessage(ZEL_MSG_WARNING,
               "Sort ordering of named query %s is out of date and has been deleted.\n\tMatching "
               "ranges are now sorted in ascending corpus order.",
               c->name);
    drop_sort_index(c);
  }
  const int n = c->size;
  if (n <= 0 || c->range == nullptr) return 1;
  srt_cl = c;
  std::vector<int> order(n);
  for (int i = 0; i < n; i++) order[i] = i;
  std::sort(order.begin(), order.end(), [c](int a, int b) {
    int r = compare_ranges(c->range[a], c->range[b]);
    // Equal ranges keep their previous order, which matters because their targets and keywords may
    // differ.
    return r != 0 ? r < 0 : a < b;
  });
  // Every array of the entry takes the new order.
  auto permute = [&](auto *values) {
    if (values == nullptr) return;
    using T = std::remove_pointer_t<decltype(values)>;
    // Works from a copy, since writing in place would overwrite values still to be read.
    std::vector<T> old(values, values + n);
    for (int j = 0; j < n; j++) values[j] = old[order[j]];
  };
  permute(c->range);
  permute(c->targets);
  permute(c->keywords);
  if (mk_sortidx) {
    c->sortidx = new_array<int>(n);
    // Display position i leads to the new place of the range that was at i. If order is 2 0 1, the
    // index becomes 1 2 0: position 0 shows new range 1, the former range 0.
    for (int j = 0; j < n; j++) c->sortidx[order[j]] = j;
  }
  return 1;
}

}  // extern "C"

namespace zel {

// Loads the globals from the clause and computes the span of every range; id_cache also fetches
// the first two token ids of each. On false a message has been shown and the entry's order is
// unchanged.
bool prepare_sort_state(CorpusList *cl, SortClause clause, bool id_cache) {
  release_sort_state();
  srt_cl = cl;
  const char *name = clause->attribute_name ? clause->attribute_name : "word";
  srt_attribute = cl->corpus ? cl_new_attribute(cl->corpus, name, ATTYPE_POSITIONAL) : nullptr;
  text_size = srt_attribute ? cl_max_cpos(srt_attribute) : 0;
  // Covers both a missing attribute and one without tokens, for which clamp_to_text would have no
  // valid range.
  if (text_size < 1) {
    zelmessage(ZEL_MSG_ERROR, "Can't find %s attribute for sorting (aborted).", name);
    return false;
  }
  srt_flags = clause->flags;
  srt_anchor1 = clause->anchor1;
  srt_offset1 = clause->offset1;
  srt_anchor2 = clause->anchor2;
  srt_offset2 = clause->offset2;
  srt_ascending = clause->ascending;
  srt_reverse = clause->reverse;
  break_ties = 1;
  if (!is_anchor(srt_anchor1) || !is_anchor(srt_anchor2)) {
    zelmessage(ZEL_MSG_ERROR, "%s",
               is_anchor(srt_anchor1) ? "srt_anchor2 != NoField" : "srt_anchor1 != NoField");
    return false;
  }
  // Checked before the spans are computed, which reads these anchors for every range.
  if ((srt_anchor1 == KeywordField || srt_anchor2 == KeywordField) && cl->keywords == nullptr) {
    zelmessage(ZEL_MSG_ERROR, "No keyword anchors defined (aborted).");
    return false;
  }
  if ((srt_anchor1 == TargetField || srt_anchor2 == TargetField) && cl->targets == nullptr) {
    zelmessage(ZEL_MSG_ERROR, "No target anchors defined (aborted).");
    return false;
  }
  const int n = cl->size;
  srt_start = new_array<int>(n);
  srt_end = new_array<int>(n);
  if (id_cache) sort_id_cache = new_array<int>(2 * n);
  cl::TokenStream stream;
  // Stays true when no cache is wanted, as the stream is then not read and can't hold back the
  // workers.
  const bool readable = !id_cache || stream.Open(srt_attribute);
  // The spans and the ids of their first two tokens, split among the
  // workers; the stream is read through cl_cpos2id on this thread when it
  // can't be opened for them.
  TaskRunner runner(readable ? zel_worker_threads() : 1, false);
  const int pieces = piece_count(runner, n, 1 << 15);
  // Reverse sorting swaps the ends: a match 5-7 gets start 7 and end 5, so its tokens are compared
  // from the last to the first.
  int *first = srt_reverse ? srt_end : srt_start, *last = srt_reverse ? srt_start : srt_end;
  runner.Run(pieces, [&](int k, int) {
    // Each piece has its own cursor and writes only the slots of its own ranges, so the workers
    // need no lock.
    cl::TokenCursor cursor(stream);
    auto id_at = [&](int position) {
      return readable ? cursor.Id(position) : cl_cpos2id(srt_attribute, position);
    };
    for (long i = piece_begin(n, pieces, k); i < piece_begin(n, pieces, k + 1); i++) {
      first[i] = clamp_to_text(static_cast<long>(field_position(cl, srt_anchor1, i)) + srt_offset1);
      last[i] = clamp_to_text(static_cast<long>(field_position(cl, srt_anchor2, i)) + srt_offset2);
      if (!id_cache) continue;
      sort_id_cache[2 * i] = id_at(srt_start[i]);
      // The 0 only fills the slot; compare_spans stops at the shorter length and doesn't read it.
      sort_id_cache[2 * i + 1] = span_length(i) > 1 ? id_at(srt_start[i] + span_step(i)) : 0;
    }
  });
  return true;
}

// Frees the arrays of a sort or count and may be called when there are none. The entry keeps its
// sort index, and srt_cl, srt_attribute and the clause's settings keep their last values.
void release_sort_state() {
  free_array(srt_start);
  free_array(srt_end);
  free_array(sort_id_cache);
  free_array(random_sort_keys);
  free_array(group_first);
  free_array(group_size);
  current_sortidx = nullptr;
}

}  // namespace zel
