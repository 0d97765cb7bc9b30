// Frequency tables in the print formats: the one printer over the layout
// rows, the per-mode group printers that hand it a Group, and print_group.

#include <charconv>
#include <string>

#include "cl/corpus.h"
#include "zel/front/options.h"
#include "zel/output/messages.h"
#include "zel/output/print.h"
#include "zel/output/printers.h"
#include "zel/results/grouping.h"

namespace {

// The cells of group in the layout of mode.
void print_group_in_mode(int mode, Group *group, FILE *stream) {
  if (group == nullptr) return;
  const GroupCell *cells = group->count_cells;
  const zel::FrequencyTable table = {
      group->cell_count, group->source_attr != nullptr, zel::counted_externally(group),
      [cells](int c, int *source, int *target, int *frequency) {
        *source = cells[c].source_id;
        *target = cells[c].target_id;
        *frequency = cells[c].frequency;
      },
      [group](int id, int which) { return Group_id2str(group, id, which); }};
  zel::OutputBuffer out(stream);
  zel::print_frequency_table(out, *zel::find_print_mode(mode), table);
}

typedef void (*GroupPrinter)(Group *group, int expand, FILE *stream);

// By print mode (GlobalPrintMode).
constexpr GroupPrinter kGroupPrinters[] = {
    ascii_print_group,  // PRINT_MODE_ASCII
    sgml_print_group,   // PRINT_MODE_SGML
    html_print_group,   // PRINT_MODE_HTML
    latex_print_group,  // PRINT_MODE_LATEX
};
constexpr int kGroupPrinterCount = sizeof kGroupPrinters / sizeof kGroupPrinters[0];

// A row format whose conversions are exactly the plain ones given (each
// 's' or 'd', no flags, widths or precisions) besides "%%": such rows are
// written piece by piece, without printf.
bool is_plain_row(const char *format, const char *conversions) {
  if (format == nullptr) return false;
  for (const char *f = format; *f; f++) {
    if (*f != '%') continue;
    if (f[1] == '%') {
      f++;
      continue;
    }
    if (f[1] != *conversions || f[1] == '\0') return false;
    conversions++;
    f++;
  }
  return *conversions == '\0';
}

// Writes format (is_plain_row) with strings for its "%s" in order and
// number for its "%d".
//
// Why this is fast: a table of a whole lexicon has hundreds of thousands of
// rows, and printf's parsing and padding of every one cost more than
// counting the cells did.
void write_plain_row(zel::OutputBuffer &out, const char *format, const char *first,
                     const char *second, int number) {
  const char *strings[2] = {first, second};
  int next = 0;
  const char *literal = format;
  for (const char *f = format; *f; f++) {
    if (*f != '%') continue;
    out.Write(literal, f - literal);
    if (f[1] == '%') {
      out.Write("%", 1);
    } else if (f[1] == 's') {
      out.Write(strings[next++]);
    } else {
      char digits[16];
      const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, number);
      out.Write(digits, r.ptr - digits);
    }
    f++;
    literal = f + 1;
  }
  out.Write(literal);
}

}  // namespace

namespace zel {

void print_frequency_table(OutputBuffer &out, const PrintMode &mode, const FrequencyTable &table) {
  const GroupLayout &layout = pretty_print && mode.pretty_group ? *mode.pretty_group : *mode.group;
  // Into a string of the caller's, which keeps its storage from row to row.
  auto text = [&](int id, int which, std::string *into) {
    if (id < 0 && layout.negative_ids_empty) {
      into->clear();
      return;
    }
    const char *value = table.id_string(id, which);
    const auto convert = which == 0 ? layout.convert_source : layout.convert_target;
    if (value && convert) value = convert(value);
    into->assign(value ? value : "");
  };
  out.Write(layout.open);
  const bool plain_row = is_plain_row(layout.row, "ssd");
  const bool plain_row_no_source = is_plain_row(layout.row_no_source, "sd");
  int previous_source = 0;
  std::string source_text, target_text;
  for (int c = 0; c < table.cell_count && !out.Stopped(); c++) {
    int source, target, frequency;
    table.cell(c, &source, &target, &frequency);
    if (layout.cell_separator && (c == 0 || table.external)) out.Write(layout.cell_separator);
    text(target, 1, &target_text);
    if (!table.has_source && layout.row_no_source) {
      if (plain_row_no_source)
        write_plain_row(out, layout.row_no_source, target_text.c_str(), nullptr, frequency);
      else
        out.Printf(layout.row_no_source, target_text.c_str(), frequency);
      continue;
    }
    const bool repeated = c > 0 && source == previous_source && layout.repeated_source;
    if (repeated)
      source_text.assign(layout.repeated_source);
    else
      text(source, 0, &source_text);
    if (plain_row)
      write_plain_row(out, layout.row, source_text.c_str(), target_text.c_str(), frequency);
    else
      out.Printf(layout.row, source_text.c_str(), target_text.c_str(), frequency);
    previous_source = source;
  }
  out.Write(layout.close);
  out.Flush();
}

}  // namespace zel

void ascii_print_group(Group *group, int, FILE *stream) {
  print_group_in_mode(PRINT_MODE_ASCII, group, stream);
}
void sgml_print_group(Group *group, int, FILE *stream) {
  print_group_in_mode(PRINT_MODE_SGML, group, stream);
}
void html_print_group(Group *group, int, FILE *stream) {
  print_group_in_mode(PRINT_MODE_HTML, group, stream);
}
void latex_print_group(Group *group, int, FILE *stream) {
  print_group_in_mode(PRINT_MODE_LATEX, group, stream);
}

void print_group(Group *group, int expand, Redir *redir) {
  if (group == nullptr) return;
  Redir standard_output = {nullptr, "w", nullptr, 0, 0};
  Redir *destination = redir ? redir : &standard_output;
  if (!open_stream(destination, cl_corpus_charset(group->result_corpus->corpus))) {
    zelmessage(ZEL_MSG_ERROR, "Can't redirect output to file or pipe\n");
    return;
  }
  if (GlobalPrintMode >= 0 && GlobalPrintMode < kGroupPrinterCount) {
    zel::BrokenPipeGuard guard(destination->is_pipe && handle_sigpipe);
    kGroupPrinters[GlobalPrintMode](group, expand, destination->stream);
  } else {
    zelmessage(ZEL_MSG_ERROR, "Unknown print mode");
  }
  close_stream(destination);
}
