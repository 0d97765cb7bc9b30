// The printers behind print.h, shared by its files.

#ifndef ZEL_OUTPUT_PRINTERS_H_
#define ZEL_OUTPUT_PRINTERS_H_

#include <signal.h>

#include <functional>
#include <string>
#include <vector>

#include "zel/output/output_buffer.h"
#include "zel/output/print_formats.h"

namespace zel {

// The corpus header of mode (corpus_header.cc); with header_needs_option
// only with the header print option or force.
void print_corpus_header(OutputBuffer &out, const PrintMode &mode, CorpusList *cl, bool force);

// Prints lines first..last of cl (print.cc); returns how many were
// written.  Stops when out stops.
long print_concordance(OutputBuffer &out, CorpusList *cl, bool interactive, ContextDescriptor *cd,
                       int first, int last, int mode);

// The aligned corpora a concordance shows under its lines
// (aligned_lines.cc): set up once per concordance, each with a descriptor
// of its own (no context, the main descriptor's selections by name).
class AlignedLines {
 public:
  AlignedLines(Corpus *corpus, ContextDescriptor *cd);
  ~AlignedLines();
  AlignedLines(const AlignedLines &) = delete;
  AlignedLines &operator=(const AlignedLines &) = delete;

  bool empty() const { return targets_.empty(); }
  // The regions aligned to match_start..match_end, one line each.
  void Print(OutputBuffer &out, const PrintMode &mode, const ConcordanceLayout &layout,
             int match_start, int match_end);

 private:
  struct Target {
    std::string name;
    Attribute *alignment;  // NULL: no such alignment
    Corpus *corpus;        // the aligned corpus (one reference), or NULL
    ContextDescriptor *cd;
  };
  std::vector<Target> targets_;
};

// Lets the broken-pipe signal set broken_pipe while the guard lives (with
// install: for output to a pipe), the flag cleared before and after; the
// previous action (normally: ignore) is restored afterwards.
class BrokenPipeGuard {
 public:
  explicit BrokenPipeGuard(bool install);
  ~BrokenPipeGuard();
  BrokenPipeGuard(const BrokenPipeGuard &) = delete;
  BrokenPipeGuard &operator=(const BrokenPipeGuard &) = delete;

 private:
  struct sigaction previous_ = {};
  bool installed_ = false;
};

// A frequency table as its printers see it (the cells of a Group): ids
// become strings through id_string (which 0: source, 1: target).
struct FrequencyTable {
  int cell_count;
  bool has_source;  // counted per value of a source attribute
  bool external;    // counted by the external command
  std::function<void(int cell, int *source_id, int *target_id, int *frequency)> cell;
  std::function<const char *(int id, int which)> id_string;
};

// Prints table in the layout of mode ("PrettyPrint" selects the pretty
// plain layout) (group_print.cc).
void print_frequency_table(OutputBuffer &out, const PrintMode &mode, const FrequencyTable &table);

// The range shown as line `line` of cl (its sort order), or -1 for a
// damaged sort index.
int range_of_line(const CorpusList *cl, int line);

}  // namespace zel

#endif  // ZEL_OUTPUT_PRINTERS_H_
