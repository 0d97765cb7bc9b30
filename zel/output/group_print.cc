// Frequency tables in the print formats: the one printer over the layout
// rows, the per-mode group printers that hand it a Group, and print_group.

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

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

// A row format parsed into pieces, when its conversions are exactly the
// ones asked for ("s" or "d", each with at most a '-' flag and a width)
// besides "%%": such rows are written piece by piece, without printf, with
// printf's padding.
//
// Why this is fast: a table of a whole lexicon has hundreds of thousands of
// rows, and printf's parsing and padding of every one cost more than
// counting the cells did.
class PlainRow {
 public:
  PlainRow(const char *format, const char *conversions) {
    if (format == nullptr) return;
    std::string literal;
    for (const char *f = format; *f; f++) {
      if (*f != '%') {
        literal += *f;
        continue;
      }
      if (f[1] == '%') {
        literal += '%';
        f++;
        continue;
      }
      Piece piece;
      piece.literal.swap(literal);
      if (*++f == '-') {
        piece.left = true;
        f++;
      }
      while (*f >= '0' && *f <= '9' && piece.width < 1000)
        piece.width = piece.width * 10 + (*f++ - '0');
      if (*f == '\0' || *f != *conversions) return;
      piece.conversion = *f;
      conversions++;
      pieces_.push_back(std::move(piece));
    }
    if (*conversions != '\0') return;
    tail_ = literal;
    usable_ = true;
  }

  bool usable() const { return usable_; }

  // Writes the row with strings for the "%s" in order and number for "%d".
  void Write(zel::OutputBuffer &out, const std::string &first, const std::string *second,
             int number) const {
    const std::string *strings[2] = {&first, second};
    int next = 0;
    char digits[16];
    for (const Piece &piece : pieces_) {
      out.Write(piece.literal.data(), piece.literal.size());
      const char *text;
      size_t length;
      if (piece.conversion == 's') {
        text = strings[next]->data();
        length = strings[next++]->size();
      } else {
        text = digits;
        length = std::to_chars(digits, digits + sizeof digits, number).ptr - digits;
      }
      const size_t pad = static_cast<size_t>(piece.width) > length ? piece.width - length : 0;
      if (!piece.left) Pad(out, pad);
      out.Write(text, length);
      if (piece.left) Pad(out, pad);
    }
    out.Write(tail_.data(), tail_.size());
  }

 private:
  struct Piece {
    std::string literal;  // before the conversion
    char conversion = 0;
    bool left = false;
    int width = 0;
  };

  static void Pad(zel::OutputBuffer &out, size_t n) {
    static const char kBlanks[] = "                                ";
    for (; n > 0; n -= std::min(n, sizeof kBlanks - 1))
      out.Write(kBlanks, std::min(n, sizeof kBlanks - 1));
  }

  std::vector<Piece> pieces_;
  std::string tail_;
  bool usable_ = false;
};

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
  const PlainRow plain_row(layout.row, "ssd");
  const PlainRow plain_row_no_source(layout.row_no_source, "sd");
  int previous_source = 0;
  std::string source_text, target_text;
  for (int c = 0; c < table.cell_count && !out.Stopped(); c++) {
    int source, target, frequency;
    table.cell(c, &source, &target, &frequency);
    if (layout.cell_separator && (c == 0 || table.external)) out.Write(layout.cell_separator);
    text(target, 1, &target_text);
    if (!table.has_source && layout.row_no_source) {
      if (plain_row_no_source.usable())
        plain_row_no_source.Write(out, target_text, nullptr, frequency);
      else
        out.Printf(layout.row_no_source, target_text.c_str(), frequency);
      continue;
    }
    const bool repeated = c > 0 && source == previous_source && layout.repeated_source;
    if (repeated)
      source_text.assign(layout.repeated_source);
    else
      text(source, 0, &source_text);
    if (plain_row.usable())
      plain_row.Write(out, source_text, &target_text, frequency);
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
