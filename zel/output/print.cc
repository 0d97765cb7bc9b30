/*
 * Prints the lines of a corpus-list entry to a stream in a chosen print mode. catalog_corpus opens
 * the destination, writes a header or match count, and lets print_concordance loop over the lines;
 * print_line composes and writes each one. All text passes through an OutputBuffer, except raw
 * ranges, which go straight to the stream. The loop ends early when the buffer reports a failed
 * write or when broken_pipe is set, which BrokenPipeGuard arranges for the time a command prints
 * to a pipe.
 */
#include "zel/output/print.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "zel/front/options.h"
#include "zel/output/messages.h"
#include "zel/output/printers.h"

int GlobalPrintMode = PRINT_MODE_ASCII;
// Written by a signal handler and read by the printing code, which is why it has this type.
volatile sig_atomic_t broken_pipe = 0;

namespace {

static_assert(sizeof(Range) == 2 * sizeof(int), "ranges are written as raw integer pairs");

// Composes range r of cl with layout's record and writes it as one line,
// numbered with number > 0; false for a range outside the corpus.
bool print_line(zel::OutputBuffer &out, const zel::ConcordanceLayout &layout, CorpusList *cl,
                ContextDescriptor *cd, int r, int number) {
  const Range &range = cl->range[r];
  const int target = cl->targets ? cl->targets[r] : -1;
  const int keyword = cl->keywords ? cl->keywords[r] : -1;
  // The 4 passed to compose_line is the length of this array, so both change together. A missing
  // targets or keywords array gives position -1.
  const ConcLineField fields[] = {{range.start, range.end, MatchField},
                                  {-1, -1, MatchEndField},
                                  {target, target, TargetField},
                                  {keyword, keyword, KeywordField}};
  zel::ComposedLine line;
  if (!zel::compose_line(cl->corpus, range.start, range.end, cd,
                         layout.kwic_delimiters ? left_delimiter : nullptr,
                         layout.kwic_delimiters ? right_delimiter : nullptr, nullptr, 0, nullptr,
                         fields, 4, false, layout.record, &line))
    return false;
  // Nothing is written before the line has been composed, so a rejected range leaves no stray
  // number behind. Number 3 comes out as five blanks, "3." and a tab.
  if (number > 0) out.Printf("%6d.\t", number);
  out.Write(layout.record->before_line);
  out.Write(line.text, line.length);
  out.Write(layout.record->after_line);
  return true;
}

// Writes the whole array in stored order: sortidx and a first..last selection have no effect on
// it.
void write_ranges(FILE *stream, const CorpusList *cl) {
  if (cl->size > 0 && cl->range) fwrite(cl->range, sizeof(Range), cl->size, stream);
}

}  // namespace

namespace zel {

// Installed with sigaction, the handler stays in place until the guard
// restores what was there before (normally: the signal ignored).
BrokenPipeGuard::BrokenPipeGuard(bool install) {
  // Cleared even when no handler is installed, because a flag left set would make every
  // OutputBuffer drop its text.
  broken_pipe = 0;
  if (!install) return;
  struct sigaction action = {};
  // With a handler in place the signal no longer ends the process. The write fails instead, and
  // the flag makes Stopped() true.
  action.sa_handler = [](int) { broken_pipe = 1; };
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGPIPE, &action, &previous_) != 0) {
    perror("Can't install signal handler for broken pipe (ignored)");
    return;
  }
  // Set only after success, so the destructor never restores a previous_ that was not filled in.
  installed_ = true;
}

BrokenPipeGuard::~BrokenPipeGuard() {
  if (installed_ && sigaction(SIGPIPE, &previous_, nullptr) != 0)
    perror("Can't reinstall SIG_IGN signal handler");
  broken_pipe = 0;
}

int range_of_line(const CorpusList *cl, int line) {
  if (!cl->sortidx) return line;
  int r = cl->sortidx[line];
  return r >= 0 && r < cl->size ? r : -1;
}

long print_concordance(OutputBuffer &out, CorpusList *cl, bool interactive, ContextDescriptor *cd,
                       int first, int last, int mode) {
  const PrintMode *print_mode = find_print_mode(mode);
  if (!print_mode) {
    zelmessage(ZEL_MSG_ERROR, "Unknown print mode");
    return 0;
  }
  if (!cl || !cl->corpus || !cd || cl->size <= 0 || !cl->range) return 0;
  // Has to come before the layout is chosen and before number_lines and print_border are read
  // below.
  if (print_mode->parses_print_options) ParsePrintOptions();
  const ConcordanceLayout &layout = choose_layout(*print_mode, interactive);
  // With 10 matches, a last of -1 or 25 becomes 9, and a first of -3 becomes 0. A first of 12
  // stays, so the loop does not run, yet the opening and closing texts are still written.
  if (last < 0 || last >= cl->size) last = cl->size - 1;
  first = std::max(first, 0);

  std::optional<AlignedLines> aligned;
  // Built once before the loop and reused for every line, and only if an aligned corpus is
  // selected.
  if (zel::any_selected(cd->aligned_corpora)) aligned.emplace(cl->corpus, cd);
  layout.open(out, layout, cd);
  long printed = 0;
  for (int i = first; i <= last && !out.Stopped(); i++) {
    int r = range_of_line(cl, i);
    const bool numbered = layout.numbered_lines && GlobalPrintOptions.number_lines;
    // The number is the position in sort order plus one, not the range index; 0 means unnumbered.
    // A skipped line leaves a gap in the numbering and is not counted in printed.
    if (r < 0 || !print_line(out, layout, cl, cd, r, numbered ? i + 1 : 0)) continue;
    if (GlobalPrintOptions.print_border && layout.bordered_row_separator)
      out.Write(layout.bordered_row_separator);
    if (aligned && !aligned->empty())
      aligned->Print(out, *print_mode, layout, cl->range[r].start, cl->range[r].end);
    printed++;
  }
  out.Write(layout.record->after_concordance);
  out.Flush();
  return printed;
}

}  // namespace zel

void catalog_corpus(CorpusList *cl, Redir *rd, int first, int last, int mode) {
  // These checks precede open_stream, so returning here leaves nothing to close.
  if (!cl || !access_corpus(cl) || !cl->corpus) return;
  Redir standard_output = {nullptr, "w", nullptr, 0, 0};
  Redir *destination = rd ? rd : &standard_output;
  if (!open_stream(destination, cl->corpus->charset)) {
    zelmessage(ZEL_MSG_ERROR, "Can't open output stream.");
    return;
  }
  // Raw output bypasses headers, layouts and the pipe guard, and rangeoutput overrides whatever
  // mode was passed.
  if (rangeoutput || mode == PRINT_MODE_BINARY) {
    write_ranges(destination->stream, cl);
  } else if (const zel::PrintMode *print_mode = zel::find_print_mode(mode)) {
    zel::BrokenPipeGuard guard(destination->is_pipe && handle_sigpipe);
    verify_context_descriptor(cl->corpus, &CD, 1);
    bool interactive = destination->is_pager || isatty(fileno(destination->stream));
    // Declared after guard and so destroyed before it: the last flush still runs with the handler
    // installed. Both are gone before close_stream is called.
    zel::OutputBuffer out(destination->stream);
    // HTML always takes this branch, but with force false its header still depends on the print
    // option. The match count appears only in plain text without a header.
    if (GlobalPrintOptions.print_header || mode == PRINT_MODE_HTML)
      zel::print_corpus_header(out, *print_mode, cl, false);
    else if (mode == PRINT_MODE_ASCII && printNrMatches)
      out.Printf("%d matches.\n", cl->size);
    zel::print_concordance(out, cl, interactive, &CD, first, last, mode);
    out.Flush();
  } else {
    zelmessage(ZEL_MSG_ERROR, "Unknown print mode");
  }
  close_stream(destination);
}

void print_output(CorpusList *cl, FILE *stream, int interactive, ContextDescriptor *cd, int first,
                  int last, int mode) {
  // Flushes the stream when it goes out of scope but does not close it; the stream stays the
  // caller's.
  zel::OutputBuffer out(stream);
  zel::print_concordance(out, cl, interactive, cd, first, last, mode);
}

void print_corpus_info_header(CorpusList *cl, FILE *stream, int mode, int force) {
  const zel::PrintMode *print_mode = zel::find_print_mode(mode);
  if (!print_mode) {
    zelmessage(ZEL_MSG_ERROR, "Unknown print mode");
    return;
  }
  zel::OutputBuffer out(stream);
  zel::print_corpus_header(out, *print_mode, cl, force);
}

// element indexes range directly and does not go through sortidx, unlike the line numbers of
// print_concordance. Without a cd the global CD is used, and the line is never numbered.
void print_concordance_line(FILE *stream, CorpusList *cl, int element, int apply_highlighting,
                            ContextDescriptor *cd) {
  if (!cl || !cl->corpus || !stream) {
    zelmessage(ZEL_MSG_ERROR, "Empty corpus or empty output file");
    return;
  }
  if (element < 0 || element >= cl->size || !cl->range) {
    zelmessage(ZEL_MSG_ERROR, "Illegal element in print_concordance_line");
    return;
  }
  zel::OutputBuffer out(stream);
  print_line(out, zel::choose_layout(*zel::find_print_mode(PRINT_MODE_ASCII), apply_highlighting),
             cl, cd ? cd : &CD, element, 0);
}

// This and the three functions after it only fix the mode; clamping and stopping are those of
// print_concordance.
void ascii_print_output(CorpusList *cl, FILE *stream, int interactive, ContextDescriptor *cd,
                        int first, int last) {
  print_output(cl, stream, interactive, cd, first, last, PRINT_MODE_ASCII);
}
void sgml_print_output(CorpusList *cl, FILE *stream, int interactive, ContextDescriptor *cd,
                       int first, int last) {
  print_output(cl, stream, interactive, cd, first, last, PRINT_MODE_SGML);
}
void html_print_output(CorpusList *cl, FILE *stream, int interactive, ContextDescriptor *cd,
                       int first, int last) {
  print_output(cl, stream, interactive, cd, first, last, PRINT_MODE_HTML);
}
void latex_print_output(CorpusList *cl, FILE *stream, int interactive, ContextDescriptor *cd,
                        int first, int last) {
  print_output(cl, stream, interactive, cd, first, last, PRINT_MODE_LATEX);
}
