// Frequency tables in the print formats.

#include <string>

#include "zel/front/options.h"
#include "zel/output/printers.h"

namespace zel {

void print_frequency_table(OutputBuffer &out, const PrintMode &mode, const FrequencyTable &table) {
  const GroupLayout &layout = pretty_print && mode.pretty_group ? *mode.pretty_group : *mode.group;
  auto text = [&](int id, int which) -> std::string {
    if (id < 0 && layout.negative_ids_empty) return "";
    const char *value = table.id_string(id, which);
    if (value && layout.convert) value = layout.convert(value);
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
