// Aligned regions under concordance lines.

#include <string>

#include "cl/alignment.h"
#include "zel/output/print.h"
#include "zel/output/printers.h"

namespace {

// Prints, under a concordance line, the text that an aligned corpus has for the match.
// Constructing AlignedLines opens the selected aligned corpora once and gives each a descriptor of
// its own; Print then maps the match through the alignment attribute to a target region, has
// compose_line build that region as a line, and writes it with the aligned_line format of the
// layout. If a step fails for a target, its line is still printed, with kNoAlignment as text. The
// C functions at the end wrap this for a single call or for text that is already composed.
constexpr const char *kNoAlignment = "(no alignment found)";

// A new descriptor for an aligned corpus: no context, the selected
// positional and structural attributes of cd that the corpus has.
ContextDescriptor *aligned_descriptor(ContextDescriptor *cd, Corpus *aligned) {
  ContextDescriptor *own = NewContextDescriptor();
  own->left_type = own->right_type = WORD_CONTEXT;
  auto copy = [aligned](AttributeList *from, int element_type) -> AttributeList * {
    AttributeList *list = NewAttributeList(element_type);
    // Position 0 appends, so the display order of cd is kept, and VerifyList with remove_bad drops
    // names unknown to the aligned corpus. If no positional name is left, compose_line falls back
    // to "word".
    for (AttributeInfo *entry = from ? from->list : nullptr; entry; entry = entry->next)
      if (entry->status > 0) AddNameToAL(list, entry->name, 1, 0);
    VerifyList(list, aligned, 1);
    return list;
  };
  own->attributes = copy(cd->attributes, ATTYPE_POSITIONAL);
  own->structure_attributes = copy(cd->structure_attributes, ATTYPE_STRUCTURAL);
  return own;
}

// The target region of the beads around start and end, or false.
bool aligned_region(Attribute *alignment, int start, int end, int *first, int *last) {
  int s1, e1, t1, t2, unused;
  // A match can span several beads, so both ends are mapped: if start lies in a bead with target
  // 20..25 and end in one with target 26..30, the result is 20..30.
  int bead_start = alignment ? cl_cpos2alg(alignment, start) : -1;
  int bead_end = alignment ? cl_cpos2alg(alignment, end) : -1;
  if (bead_start < 0 || bead_end < 0) return false;
  if (!cl_alg2cpos(alignment, bead_start, &s1, &e1, &t1, &unused)) return false;
  if (!cl_alg2cpos(alignment, bead_end, &s1, &e1, &unused, &t2)) return false;
  // Crossing beads can put the last position before the first; such a region is rejected and the
  // outputs stay unset.
  if (t1 < 0 || t2 < t1) return false;
  *first = t1;
  *last = t2;
  return true;
}

void print_aligned_text(zel::OutputBuffer &out, const zel::PrintMode &mode,
                        const zel::ConcordanceLayout &layout, const char *name, const char *text) {
  if (!layout.aligned_line) return;
  // Only the name is converted here; text must already be in the output format, as compose_line
  // delivers it.
  const char *converted = mode.record->convert ? mode.record->convert(name) : name;
  out.Printf(layout.aligned_line, converted ? converted : "", text);
}

}  // namespace

namespace zel {

AlignedLines::AlignedLines(Corpus *corpus, ContextDescriptor *cd) {
  AttributeList *list = cd->aligned_corpora;
  for (AttributeInfo *entry = list ? list->list : nullptr; entry; entry = entry->next) {
    if (entry->status <= 0) continue;
    Target target{entry->name, cl_new_attribute(corpus, entry->name, ATTYPE_ALIGNMENT), nullptr,
                  nullptr};
    // The chain stops at the first failure, but the target is pushed anyway so that Print can
    // report it.
    if (target.alignment) target.corpus = cl_new_corpus(corpus->registry_dir, entry->name);
    if (target.corpus) target.cd = aligned_descriptor(cd, target.corpus);
    targets_.push_back(target);
  }
}

AlignedLines::~AlignedLines() {
  for (Target &target : targets_) {
    // The descriptor's lists hold attributes that belong to the corpus, so the descriptor goes
    // first.
    if (target.cd) {
      clear_context_descriptor(target.cd);
      FreeContextDescriptor(target.cd);
    }
    if (target.corpus) cl_delete_corpus(target.corpus);
  }
}

void AlignedLines::Print(OutputBuffer &out, const PrintMode &mode, const ConcordanceLayout &layout,
                         int match_start, int match_end) {
  if (!layout.aligned_line) return;
  for (Target &target : targets_) {
    ComposedLine line;
    int first, last;
    bool found = target.corpus &&
                 aligned_region(target.alignment, match_start, match_end, &first, &last) &&
                 compose_line(target.corpus, first, last, target.cd, nullptr, nullptr, nullptr, 0,
                              nullptr, nullptr, 0, false, mode.record, &line);
    // line.text points into the one buffer that compose_line reuses, so it has to be printed
    // before the next target is composed.
    print_aligned_text(out, mode, layout, target.name.c_str(), found ? line.text : kNoAlignment);
  }
}

}  // namespace zel

void printAlignedStrings(Corpus *corpus, ContextDescriptor *cd, int match_start, int match_end,
                         int highlighting, FILE *stream) {
  const zel::PrintMode *mode = zel::find_print_mode(GlobalPrintMode);
  if (!corpus || !cd || !mode) return;
  zel::OutputBuffer out(stream);
  zel::AlignedLines lines(corpus, cd);
  lines.Print(out, *mode, zel::choose_layout(*mode, highlighting), match_start, match_end);
}

namespace {

void print_aligned_line_in_mode(FILE *stream, int highlighting, const char *name, const char *line,
                                int mode) {
  const zel::PrintMode &print_mode = *zel::find_print_mode(mode);
  zel::OutputBuffer out(stream);
  print_aligned_text(out, print_mode, zel::choose_layout(print_mode, highlighting),
                     name ? name : "", line ? line : "");
}

}  // namespace

void ascii_print_aligned_line(FILE *stream, int highlighting, const char *name, const char *line) {
  print_aligned_line_in_mode(stream, highlighting, name, line, PRINT_MODE_ASCII);
}
void sgml_print_aligned_line(FILE *stream, int highlighting, const char *name, const char *line) {
  print_aligned_line_in_mode(stream, highlighting, name, line, PRINT_MODE_SGML);
}
void html_print_aligned_line(FILE *stream, int highlighting, const char *name, const char *line) {
  print_aligned_line_in_mode(stream, highlighting, name, line, PRINT_MODE_HTML);
}
void latex_print_aligned_line(FILE *stream, int highlighting, const char *name, const char *line) {
  print_aligned_line_in_mode(stream, highlighting, name, line, PRINT_MODE_LATEX);
}
