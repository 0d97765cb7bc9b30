// Frequency tables in the print formats: the one printer over the layout
// rows, the per-mode group printers that hand it a Group, and print_group.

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

}  // namespace

namespace zel {

void print_frequency_table(OutputBuffer &out, const PrintMode &mode, const FrequencyTable &table) {
  const GroupLayout &layout = pretty_print && mode.pretty_group ? *mode.pretty_group : *mode.group;
  auto text = [&](int id, int which) -> std::string {
    if (id < 0 && layout.negative_ids_empty) return "";
    const char *value = table.id_string(id, which);
    const auto convert = which == 0 ? layout.convert_source : layout.convert_target;
    if (value && convert) value = convert(value);
    return value ? value : "";
  };
  out.Write(layout.open);
  int previous_source = 0;
  for (int c = 0; c < table.cell_count && !out.Stopped(); c++) {
    int source, target, frequency;
    table.cell(c, &source, &target, &frequency);
    if (layout.cell_separator && (c == 0 || table.external)) out.Write(layout.cell_separator);
    const std::string target_text = text(target, 1);
    if (!table.has_source && layout.row_no_source) {
      out.Printf(layout.row_no_source, target_text.c_str(), frequency);
      continue;
    }
    const bool repeated = c > 0 && source == previous_source && layout.repeated_source;
    const std::string source_text = repeated ? layout.repeated_source : text(source, 0);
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
