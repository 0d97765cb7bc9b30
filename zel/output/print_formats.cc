/*
 * Supplies the strings and small functions that shape concordances, corpus headers and frequency
 * tables as ASCII, SGML, HTML or LaTeX. Control enters through find_print_mode, which picks a row
 * by number, and choose_layout, which picks one of that row's layouts from the global options. A
 * layout points to a record, and the record carries the text put around lines, fields and tokens
 * plus three matching functions: one converts text, one gives field markers, one measures the
 * converted text in visible characters. Those three must agree on the escapes in use. Apart from
 * the ASCII one, each converter returns a pointer into its own static buffer, so a result lasts
 * until that converter runs again.
 */
#include "zel/output/print_formats.h"

#include <array>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "zel/front/options.h"
#include "zel/output/print.h"

namespace {

// ---- Text conversion ---------------------------------------------------------

// Longer texts are not converted (the converters give NULL).
constexpr size_t kMaxConvertedText = 8192;

using EscapeTable = std::array<const char *, 256>;

// The braces after table set all 256 slots to null, which convert_with reads as "copy this byte
// unchanged". The key is an unsigned char, so it cannot index outside the table; if a byte is
// listed twice, the later entry wins.
EscapeTable make_escapes(std::initializer_list<std::pair<unsigned char, const char *>> entries) {
  EscapeTable table{};
  for (const auto &[byte, escape] : entries) table[byte] = escape;
  return table;
}

// Double quotes stay as they are here, which suits text between tags. Text placed inside a quoted
// attribute value needs the next table, as open_sgml does for name="...".
const EscapeTable kMarkupEscapes = make_escapes({{'<', "&lt;"}, {'>', "&gt;"}, {'&', "&amp;"}});
const EscapeTable kMarkupQuoteEscapes =
    make_escapes({{'<', "&lt;"}, {'>', "&gt;"}, {'&', "&amp;"}, {'"', "&quot;"}});
// Every character that LaTeX does not print as itself.  "\\" would be a
// line break, hence \textbackslash{}.
const EscapeTable kLatexEscapes = make_escapes({{'$', "\\$"},
                                                {'&', "\\&"},
                                                {'\\', "\\textbackslash{}"},
                                                {'_', "\\_"},
                                                {'<', "$<$"},
                                                {'>', "$>$"},
                                                {'%', "\\%"},
                                                {'#', "\\#"},
                                                {'{', "\\{"},
                                                {'}', "\\}"},
                                                {'~', "\\textasciitilde{}"},
                                                {'^', "\\textasciicircum{}"}});

// Makes one pass over text and replaces bytes by table lookup, so "a<b" becomes "a&lt;b" with the
// markup table. The result points into buffer and is overwritten by the next call that uses the
// same buffer. For that reason text must not itself point into buffer, since clear() would destroy
// the input before it is read.
const char *convert_with(const char *text, const EscapeTable &escapes, std::string *buffer) {
  if (!text) return nullptr;
  size_t length = strlen(text);
  // The limit applies to the input, so exactly 8192 bytes are still converted and the escaped
  // result may be longer. Returning before clear() leaves the previous result in the buffer
  // intact.
  if (length > kMaxConvertedText) return nullptr;
  buffer->clear();
  for (size_t i = 0; i < length; i++) {
    // Plain char may be signed, so without the cast a byte such as 0xE9 could become a negative
    // index.
    const char *escape = escapes[static_cast<unsigned char>(text[i])];
    if (escape)
      buffer->append(escape);
    else
      buffer->push_back(text[i]);
  }
  return buffer->c_str();
}

// Writes straight to the stream, so unlike convert_with it has no length limit and touches no
// shared buffer. Each flag bit turns on one entity: flags 5 (1 + 4) escapes "<" and "&" but leaves
// ">" and the double quote alone, and flags 0 copies the text verbatim.
void puts_escaped(FILE *stream, const char *text, int flags) {
  if (!stream || !text) return;
  static constexpr struct {
    int flag;
    char c;
    const char *entity;
  } kEntities[] = {{1, '<', "&lt;"}, {2, '>', "&gt;"}, {4, '&', "&amp;"}, {8, '"', "&quot;"}};
  for (; *text; text++) {
    const char *entity = nullptr;
    for (const auto &e : kEntities)
      if ((flags & e.flag) && *text == e.c) entity = e.entity;
    if (entity)
      fputs(entity, stream);
    else
      fputc(*text, stream);
  }
}

// ---- Visible characters ----------------------------------------------------------

int char_unit_length(const char *text, int length, int utf8) {
  // The first byte is read before length is looked at, so callers must pass at least one readable
  // byte. Each path returns 1 or more, which lets a loop that steps by the result always move
  // forward, even over malformed text.
  unsigned char lead = static_cast<unsigned char>(text[0]);
  if (!utf8 || lead < 0x80) return 1;
  // The high bits of the lead byte give the sequence length: 0xC3 >> 5 is 0x6, so 2 bytes; 0xE2 >>
  // 4 is 0xE, so 3; 0xF0 >> 3 is 0x1E, so 4. A stray continuation byte such as 0x80 matches none
  // of these and counts as one.
  int n = (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
  // A sequence cut off by the end of the text counts byte by byte. This test also keeps the loop
  // below from reading past length.
  if (n > length) return 1;
  // Continuation bytes have the form 10xxxxxx. If one does not, the lead byte is counted alone and
  // the next call starts at the byte after it.
  for (int i = 1; i < n; i++)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 1;
  return n;
}

// "&name;" and "&#123;" are one character.
int entity_unit_length(const char *text, int length, int utf8) {
  // Needed because the markup converters turn one character into several bytes; counting bytes
  // would make a width too large and could cut an entity in half.
  if (text[0] == '&') {
    // The semicolon is looked for up to index 11, so an entity of at most 12 bytes is recognised.
    // An ampersand with no semicolon in that range, or followed by a space, falls through and
    // counts as a single character.
    for (int i = 1; i < length && i < 12; i++) {
      // For "&amp;" the semicolon is at index 4, giving 5 bytes. In "&;" there is no name, so the
      // ampersand counts alone.
      if (text[i] == ';') return i > 1 ? i + 1 : 1;
      if (!isalnum(static_cast<unsigned char>(text[i])) && text[i] != '#') break;
    }
  }
  return char_unit_length(text, length, utf8);
}

// "$<$", "$>$", "\x" and "\word{}" are one character.
int latex_unit_length(const char *text, int length, int utf8) {
  // These are the forms kLatexEscapes gives for "<" and ">". The length test comes first so that
  // text[1] and text[2] are not read beyond the end; any other "$" counts as one character.
  if (length >= 3 && text[0] == '$' && (text[1] == '<' || text[1] == '>') && text[2] == '$')
    return 3;
  // A backslash that is the last byte has nothing to combine with and falls through to count as
  // one.
  if (text[0] == '\\' && length >= 2) {
    // A backslash before a non-letter covers escapes such as "\&" and "\_", two bytes each.
    if (!isalpha(static_cast<unsigned char>(text[1]))) return 2;
    int i = 1;
    while (i < length && isalpha(static_cast<unsigned char>(text[i]))) i++;
    // The braces are taken in only when they are empty and directly follow the word.
    // "\textbackslash{}" therefore gives 1 + 13 + 2 = 16 bytes, while in "\word{x}" just "\word"
    // is one unit.
    if (i + 1 < length && text[i] == '{' && text[i + 1] == '}') i += 2;
    return i;
  }
  return char_unit_length(text, length, utf8);
}

// ---- Field markers -----------------------------------------------------------------

// Opening and closing markers by FieldType (match, matchend, target,
// keyword, context).
struct FieldMarkers {
  // Indexed directly by the FieldType value, so the order of the strings must follow the order of
  // the enumerators. A null slot means the field has no marker.
  const char *open[5];
  const char *close[5];
};

// The range test lets NoField itself through as an index, so its value must stay within the five
// slots. Out-of-range fields give null, the same answer as a field without markers.
const char *marker_of(const FieldMarkers &markers, FieldType field, int at_end) {
  if (field < MatchField || field > NoField) return nullptr;
  return at_end ? markers.close[field] : markers.open[field];
}

// Unlike the list and LaTeX sets below, this one also marks the fifth slot, the context.
constexpr FieldMarkers kSgmlMarkers = {
    {"<MATCH>", nullptr, "<COLLOCATE>", "<KEYWORD>", "<CONTEXT>"},
    {"</MATCH>", nullptr, "</COLLOCATE>", "</KEYWORD>", "</CONTEXT>"}};
constexpr FieldMarkers kHtmlMarkers = {{"<B>", nullptr, "<EM>", "<U>", nullptr},
                                       {"</B>", nullptr, "</EM>", "</U>", nullptr}};
// The match marker ends one cell and starts the next, so it relies on a cell already being open.
// The record's before_field opens the left context cell and its after_field closes the right one,
// giving three cells: left context, match, right context.
constexpr FieldMarkers kHtmlTableMarkers = {{"</TD><TD><B>", nullptr, "<EM>", "<U>", "<TD>"},
                                            {"</B></TD><TD>", nullptr, "</EM>", "</U>", "</TD>"}};
constexpr FieldMarkers kHtmlTableNowrapMarkers = {
    {"</TD><TD nowrap><B>", nullptr, "<EM>", "<U>", "<TD>"},
    {"</B></TD><TD nowrap>", nullptr, "</EM>", "</U>", "</TD>"}};
// Each opening marker starts a brace group that its closing marker must end, or the font would run
// on. "\/" adds the italic correction after emphasised text.
constexpr FieldMarkers kLatexMarkers = {{" {\\bf ", nullptr, "{\\em ", "{\\sl ", nullptr},
                                        {"} ", nullptr, "\\/}", "}", nullptr}};
// The "&" on either side of the match separates the last three columns that open_latex_tabular
// declares.
constexpr FieldMarkers kLatexTabularMarkers = {{" & {\\bf ", nullptr, "{\\em ", "{\\sl ", nullptr},
                                               {"} & ", nullptr, "\\/}", "}", nullptr}};

// A record's field_marker takes just a field and an end flag, with no room for a marker set. This
// function and the four after it each bind one set to that signature.
const char *html_list_field(FieldType field, int at_end) {
  return marker_of(kHtmlMarkers, field, at_end);
}
const char *html_table_field(FieldType field, int at_end) {
  return marker_of(kHtmlTableMarkers, field, at_end);
}
const char *html_table_nowrap_field(FieldType field, int at_end) {
  return marker_of(kHtmlTableNowrapMarkers, field, at_end);
}
const char *latex_list_field(FieldType field, int at_end) {
  return marker_of(kLatexMarkers, field, at_end);
}
const char *latex_tabular_field(FieldType field, int at_end) {
  return marker_of(kLatexTabularMarkers, field, at_end);
}

// ---- Print description records ---------------------------------------------------------

using Record = PrintDescriptionRecord;

// Strings 7 (structure_separator) and 15 (field_separator) are part of every
// record but not used by the composition.
constexpr Record kAsciiRecord = {.cpos_format = "%9d: ",
                                 .before_print_structures = nullptr,
                                 .print_structure_separator = " ",
                                 .after_print_structures = ": ",
                                 .structure_begin_prefix = "<",
                                 .structure_begin_suffix = ">",
                                 .structure_separator = " ",
                                 .structure_end_prefix = "</",
                                 .structure_end_suffix = ">",
                                 .before_token = nullptr,
                                 .token_separator = " ",
                                 .attribute_separator = "/",
                                 .after_token = nullptr,
                                 .before_field = nullptr,
                                 .field_separator = nullptr,
                                 .after_field = nullptr,
                                 .before_line = nullptr,
                                 .after_line = "\n",
                                 .before_concordance = nullptr,
                                 .after_concordance = nullptr,
                                 .convert = ascii_convert_string,
                                 .field_marker = nullptr,
                                 .unit_length = char_unit_length};

// The record is taken by value, so the one passed in stays unchanged and the modified copy can
// still be a compile-time constant.
constexpr Record with_field_markers(Record record, const char *(*field_marker)(FieldType, int)) {
  record.field_marker = field_marker;
  return record;
}

constexpr Record kAsciiHighlightedRecord = with_field_markers(kAsciiRecord, ascii_print_field);

// Structure tags from the corpus are shown as text, so their brackets are written already escaped;
// a bare "<" would be read as markup. The converter produces entities, hence entity_unit_length
// for measuring.
constexpr Record kSgmlRecord = {.cpos_format = "<MATCHNUM>%d</MATCHNUM>",
                                .before_print_structures = "<STRUCS>",
                                .print_structure_separator = " ",
                                .after_print_structures = "</STRUCS>",
                                .structure_begin_prefix = "&lt;",
                                .structure_begin_suffix = "&gt;",
                                .structure_separator = " ",
                                .structure_end_prefix = "&lt;/",
                                .structure_end_suffix = "&gt;",
                                .before_token = "<TOKEN>",
                                .token_separator = " ",
                                .attribute_separator = "/",
                                .after_token = "</TOKEN>",
                                .before_field = "<CONTENT>",
                                .field_separator = nullptr,
                                .after_field = "</CONTENT>",
                                .before_line = "<LINE>",
                                .after_line = "</LINE>\n",
                                .before_concordance = "<CONCORDANCE>\n",
                                .after_concordance = "</CONCORDANCE>\n",
                                .convert = sgml_convert_string,
                                .field_marker = sgml_print_field,
                                .unit_length = entity_unit_length};

constexpr Record kHtmlRecord = {.cpos_format = "<EM>%d:</EM>",
                                .before_print_structures = "<EM>",
                                .print_structure_separator = " ",
                                .after_print_structures = "</EM>",
                                .structure_begin_prefix = "&lt;",
                                .structure_begin_suffix = "&gt;",
                                .structure_separator = " ",
                                .structure_end_prefix = "&lt;/",
                                .structure_end_suffix = "&gt;",
                                .before_token = nullptr,
                                .token_separator = " ",
                                .attribute_separator = "/",
                                .after_token = nullptr,
                                .before_field = nullptr,
                                .field_separator = nullptr,
                                .after_field = nullptr,
                                .before_line = "<LI>",
                                .after_line = "\n",
                                .before_concordance = "<HR>\n<UL>\n",
                                .after_concordance = "</UL>\n<HR>\n",
                                .convert = html_convert_string,
                                .field_marker = html_list_field,
                                .unit_length = entity_unit_length};

// Starts from the list record and replaces what a table row needs, keeping the converter,
// structure brackets and unit length. Each opening cell tag must find its closing tag among these
// strings and the field markers, so a change to one of them has to be matched in the others.
constexpr Record html_tabular(const char *cpos_format, const char *before_print_structures,
                              const char *before_field,
                              const char *(*field_marker)(FieldType, int)) {
  Record record = kHtmlRecord;
  record.cpos_format = cpos_format;
  record.before_print_structures = before_print_structures;
  record.after_print_structures = "</EM></TD>";
  record.before_field = before_field;
  record.after_field = "</TD>";
  record.before_line = "<TR>";
  record.after_line = "</TR>\n";
  record.before_concordance = "<HR>\n<TABLE>\n";
  record.after_concordance = "</TABLE>\n<HR>\n";
  record.field_marker = field_marker;
  return record;
}

// The two tabular records differ in the nowrap attribute on their cells; the marker function
// passed in must be of the same kind, because it opens cells too.
constexpr Record kHtmlTableRecord =
    html_tabular("<TD ALIGN=RIGHT>%d:</TD>", "<TD><EM>", "<TD ALIGN=RIGHT> ", html_table_field);
constexpr Record kHtmlTableNowrapRecord =
    html_tabular("<TD ALIGN=RIGHT nowrap>%d:</TD>", "<TD nowrap><EM>", "<TD nowrap ALIGN=RIGHT> ",
                 html_table_nowrap_field);

constexpr Record kLatexRecord = {.cpos_format = "{\\em %d:\\/} ",
                                 .before_print_structures = "{\\sf ",
                                 .print_structure_separator = " ",
                                 .after_print_structures = "} ",
                                 .structure_begin_prefix = "$<$",
                                 .structure_begin_suffix = "$>$",
                                 .structure_separator = " ",
                                 .structure_end_prefix = "$<$/",
                                 .structure_end_suffix = "$>$",
                                 .before_token = "",
                                 .token_separator = " ",
                                 .attribute_separator = "/",
                                 .after_token = "",
                                 .before_field = "",
                                 .field_separator = "",
                                 .after_field = "",
                                 .before_line = "\\item ",
                                 .after_line = "\n",
                                 .before_concordance = "\\begin{itemize}\n",
                                 .after_concordance = "\\end{itemize}\n",
                                 .convert = latex_convert_string,
                                 .field_marker = latex_list_field,
                                 .unit_length = latex_unit_length};

// A row ends with "\\" (LaTeX's row break).
constexpr Record latex_tabular() {
  // With position and structures printed, a row reads: position & structures & left & match &
  // right. The first two separators come from the strings changed here, the other two from
  // latex_tabular_field.
  Record record = kLatexRecord;
  record.cpos_format = "{\\em %d:\\/} & ";
  record.after_print_structures = "} & ";
  record.before_line = "";
  record.after_line = " \\\\\n";
  record.before_concordance = "\\begin{tabular}\n";
  record.after_concordance = "\\end{tabular}\n";
  record.field_marker = latex_tabular_field;
  return record;
}

constexpr Record kLatexTabularRecord = latex_tabular();

// ---- Concordance layouts ------------------------------------------------------------

const char *or_empty(const char *text) { return text ? text : ""; }

// The ASCII records have no opening text, so for them a null pointer is handed to Write.
void open_with_record(zel::OutputBuffer &out, const zel::ConcordanceLayout &layout,
                      ContextDescriptor *) {
  out.Write(layout.record->before_concordance);
}

// After the opening tag, lists the selected positional attributes, one tag per line.
void open_sgml(zel::OutputBuffer &out, const zel::ConcordanceLayout &layout,
               ContextDescriptor *cd) {
  out.Write(layout.record->before_concordance);
  // Counts the attributes printed, not positions in the list. If the first and third of three
  // attributes are selected, they get anr 0 and 1.
  int number = 0;
  // A descriptor without an attribute list gives a null start, and the loop then writes nothing.
  for (AttributeInfo *entry = cd->attributes ? cd->attributes->list : nullptr; entry;
       entry = entry->next) {
    if (entry->status > 0)
      out.Printf("<attribute type=positional name=\"%s\" anr=%d>\n",
                 or_empty(zel::escape_markup_and_quotes(entry->name)), number++);
  }
}

void open_html_list(zel::OutputBuffer &out, const zel::ConcordanceLayout &, ContextDescriptor *) {
  out.Write("<HR><UL>\n");
}

void open_html_table(zel::OutputBuffer &out, const zel::ConcordanceLayout &, ContextDescriptor *) {
  out.Printf("<HR><TABLE%s>\n", GlobalPrintOptions.print_border ? " BORDER=1" : "");
}

// Columns: position, print structures, left context, match, right context.
void open_latex_tabular(zel::OutputBuffer &out, const zel::ConcordanceLayout &,
                        ContextDescriptor *cd) {
  // The columns must match the "&" separators of kLatexTabularRecord, so the optional ones depend
  // on the same content being printed. With position and structures the result is "rlrll", or
  // "|r|l|r|l|l|" with a border.
  const bool border = GlobalPrintOptions.print_border;
  std::string columns = border ? "|" : "";
  if (cd->print_cpos) columns += border ? "r|" : "r";
  if (zel::any_selected(cd->print_structures)) columns += border ? "l|" : "l";
  columns += border ? "r|l|l|" : "rll";
  out.Printf("\\begin{tabular}{%s}\n", columns.c_str());
  // Draws the rule above the first row; the rules after the rows come from the layout's
  // bordered_row_separator.
  if (border) out.Write("\\hline\n");
}

constexpr const char *kAsciiAlignedLine = "-->%s: %s\n";

// The two true flags turn on match delimiters and line numbers, which the SGML, HTML and LaTeX
// layouts leave off.
const zel::ConcordanceLayout kAsciiList = {&kAsciiRecord, open_with_record, nullptr, true,
                                           true,          kAsciiAlignedLine};
// The terminal escapes of highlighting are empty in this build: the
// highlighted aligned line "%s%s-->%s:%s %s\n" is the plain one.
const zel::ConcordanceLayout kAsciiHighlighted = {
    &kAsciiHighlightedRecord, open_with_record, nullptr, true, true, kAsciiAlignedLine};
// The format strings for aligned lines receive the name first and the text second, so a new one
// must keep that order.
const zel::ConcordanceLayout kSgmlList = {&kSgmlRecord, open_sgml, nullptr,
                                          false,        false,     "<align name=\"%s\">%s\n"};
const zel::ConcordanceLayout kHtmlList = {
    &kHtmlRecord, open_html_list, nullptr, false, false, "<P><B><EM>--&gt;%s:</EM></B> %s</P>\n"};
const zel::ConcordanceLayout kHtmlTable = {
    &kHtmlTableRecord,
    open_html_table,
    nullptr,
    false,
    false,
    "<TR><TD colspan=4><EM><B><EM>--&gt;%s:</EM></B> %s</EM></TD></TR>\n"};
const zel::ConcordanceLayout kHtmlTableNowrap = {
    &kHtmlTableNowrapRecord,
    open_html_table,
    nullptr,
    false,
    false,
    "<TR><TD colspan=4 nowrap><EM><B><EM>--&gt;%s:</EM></B> %s</EM></TD></TR>\n"};
const zel::ConcordanceLayout kLatexList = {&kLatexRecord, open_with_record, nullptr, false,
                                           false,         nullptr};
const zel::ConcordanceLayout kLatexTabular = {
    &kLatexTabularRecord, open_latex_tabular, "\\hline\n", false, false, nullptr};

// ---- Corpus headers ----------------------------------------------------------------

#define SEPARATOR_LINE "#---------------------------------------------------------------------\n"

// The row format is given label, value and label again. Here it uses the first two, and printf
// ignores the surplus argument.
const zel::HeaderLayout kAsciiHeader = {
    SEPARATOR_LINE "#\n",
    "# %s%s\n",
    {"User:    ", "Date:    ", "Corpus:  ", "Name:    ", "Size:    "},
    "%d intervals/matches",
    "# Context: %d %s left, %d %s right\n#\n",
    {"characters", "words"},
    "???",
    nullptr,
    "# Query: %s; %s\n",
    SEPARATOR_LINE};

// The label is used twice, as opening and closing tag: label "size" with value 12 gives
// "<size>12</size>". The labels must therefore be usable as tag names.
const zel::HeaderLayout kSgmlHeader = {
    "<concordanceInfo>\n",
    "<%s>%s</%s>\n",
    {"user", "date", "corpus", "subcorpus", "size"},
    "%d",
    "<leftContext size=%d base=\"%s\">\n<rightContext size=%d base=\"%s\">\n",
    {"characters", "tokens"},
    "error",
    nullptr,
    nullptr,
    "</concordanceInfo>\n"};

// The query is written outside the table, so table_close has to end the table before it.
const zel::HeaderLayout kHtmlHeader = {
    "<table>\n<tr><td colspan=2><em>This concordance was generated by:</em></td></tr>\n",
    "<tr><td>%s</td><td>%s</td></tr>\n",
    {"User:", "Date:", "Corpus:", "Subcorpus:", "Number of matches:"},
    "%d",
    "<tr><td>Left display context:</td><td>%d %s</td></tr>\n"
    "<tr><td>Right display context:</td><td>%d %s</td></tr>\n",
    {"characters", "tokens"},
    "???",
    "</table>\n",
    "<blockquote>%s; %s</blockquote>\n",
    "<p>\n"};

// Two environments are opened here and must be closed in reverse order: table_close ends the
// tabular, close ends the quote that also holds the query.
const zel::HeaderLayout kLatexHeader = {
    "\\begin{quote}\n\\begin{tabular}{ll}\n",
    "%s & %s \\\\\n",
    {"User:", "Date:", "Corpus:", "Subcorpus:", "Number of matches:"},
    "%d",
    "Left display context: & %d %s \\\\\nRight display context: & %d %s \\\\\n",
    {"characters", "tokens"},
    "???",
    "\\end{tabular}\n",
    "\\par\\noindent Query: {\\tt %s; %s}\n",
    "\\end{quote}\n"};

// ---- Frequency tables ------------------------------------------------------------------

// Sources are escaped as sgml_puts with all four flags; targets, as every
// other value, by the mode's converter.
const zel::GroupLayout kAsciiGroup = {
    .row = "%s\t%s\t%d\n", .row_no_source = "%s\t%d\n", .negative_ids_empty = true};
// An empty repeated source still fills its 28-character column, so targets stay aligned. The
// widths are minimums: a longer string is not cut and pushes the rest of its row to the right.
const zel::GroupLayout kAsciiPrettyGroup = {
    .row = "%-28s  %-28s\t%6d\n", .repeated_source = "", .cell_separator = SEPARATOR_LINE};
// Source and target go through different converters with separate buffers, so both results can be
// held at once.
const zel::GroupLayout kSgmlGroup = {.open = "<TABLE>\n",
                                     .row = "<TR><TD>%s<TD>%s<TD>%d</TR>\n",
                                     .repeated_source = "&nbsp;",
                                     .convert_source = zel::escape_markup_and_quotes,
                                     .convert_target = sgml_convert_string,
                                     .close = "</TABLE>\n"};
const zel::GroupLayout kHtmlGroup = {.open = "<BODY>\n<TABLE>\n",
                                     .row = "<TR><TD>%s<TD>%s<TD>%d</TR>\n",
                                     .repeated_source = "&nbsp;",
                                     .convert_source = zel::escape_markup_and_quotes,
                                     .convert_target = html_convert_string,
                                     .close = "</TABLE>\n</BODY>\n"};
// Source and target share one converter and so one static buffer. The converted source must be
// copied or written before the target is converted, or both would show the target.
const zel::GroupLayout kLatexGroup = {.open = "\\begin{tabular}{llr}\n",
                                      .row = "%s & %s & %d \\\\\n",
                                      .repeated_source = "",
                                      .convert_source = latex_convert_string,
                                      .convert_target = latex_convert_string,
                                      .close = "\\end{tabular}\n"};

#undef SEPARATOR_LINE

// ---- Print modes ---------------------------------------------------------------------

const zel::PrintMode kPrintModes[] = {
    {&kAsciiRecord, &kAsciiList, &kAsciiHighlighted, nullptr, nullptr, false, false, &kAsciiHeader,
     &kAsciiGroup, &kAsciiPrettyGroup},
    {&kSgmlRecord, &kSgmlList, nullptr, nullptr, nullptr, false, false, &kSgmlHeader, &kSgmlGroup,
     nullptr},
    {&kHtmlRecord, &kHtmlList, nullptr, &kHtmlTable, &kHtmlTableNowrap, true, true, &kHtmlHeader,
     &kHtmlGroup, nullptr},
    {&kLatexRecord, &kLatexList, nullptr, &kLatexTabular, nullptr, true, false, &kLatexHeader,
     &kLatexGroup, nullptr},
};

}  // namespace

namespace zel {

// The mode number is the index into kPrintModes, so its rows must stay in the order of the
// PRINT_MODE constants. The count follows the array: with four rows, -1 and 4 both give null,
// which callers have to handle.
const PrintMode *find_print_mode(int mode) {
  constexpr int kCount = sizeof kPrintModes / sizeof kPrintModes[0];
  return mode >= 0 && mode < kCount ? &kPrintModes[mode] : nullptr;
}

// The table option is considered first, and has no effect on modes without a tabular layout (ASCII
// and SGML). With wrapping off, HTML gives its nowrap table, while LaTeX, which has none, gives
// its ordinary one. Highlighting needs an interactive destination as well as the global switch;
// otherwise the list layout is used, so each mode must have one.
const ConcordanceLayout &choose_layout(const PrintMode &mode, bool interactive) {
  if (mode.tabular && GlobalPrintOptions.print_tabular)
    return !GlobalPrintOptions.print_wrap && mode.tabular_nowrap ? *mode.tabular_nowrap
                                                                 : *mode.tabular;
  if (mode.highlighted && interactive && highlighting) return *mode.highlighted;
  return *mode.list;
}

// Keeps a buffer apart from sgml_convert_string and html_convert_string, so a result from here
// survives calls to those two.
const char *escape_markup_and_quotes(const char *text) {
  static std::string buffer;
  return convert_with(text, kMarkupQuoteEscapes, &buffer);
}

}  // namespace zel

// Hands back the caller's own pointer: nothing is copied, there is no length limit, and the result
// lives as long as the argument does.
const char *ascii_convert_string(const char *text) { return text; }

const char *sgml_convert_string(const char *text) {
  static std::string buffer;
  return convert_with(text, kMarkupEscapes, &buffer);
}

// Same escapes as sgml_convert_string but a separate buffer, so a call to one does not disturb a
// result of the other.
const char *html_convert_string(const char *text) {
  static std::string buffer;
  return convert_with(text, kMarkupEscapes, &buffer);
}

// Because the text is converted in a single pass, the backslash and braces inside an inserted
// "\textbackslash{}" are not escaped again. Replacing one character at a time over the whole
// string would spoil them.
const char *latex_convert_string(const char *text) {
  static std::string buffer;
  return convert_with(text, kLatexEscapes, &buffer);
}

// The flags are those of puts_escaped: 1 for "<", 2 for ">", 4 for "&", 8 for the double quote.
void sgml_puts(FILE *stream, const char *text, int flags) { puts_escaped(stream, text, flags); }
void html_puts(FILE *stream, const char *text, int flags) { puts_escaped(stream, text, flags); }

// The terminal escapes of highlighting are empty in this build; with
// "ShowTargets" a closing target or keyword shows its field number.
const char *ascii_print_field(FieldType field, int at_end) {
  // Opening markers are null whatever the setting, so the number appears after the word it belongs
  // to.
  if (!at_end || !show_targets) return nullptr;
  if (field == TargetField) return "(0)";
  if (field == KeywordField) return "(1)";
  return nullptr;
}

const char *sgml_print_field(FieldType field, int at_end) {
  return marker_of(kSgmlMarkers, field, at_end);
}

// Reads the global options on each call and follows the same table and wrap choice as
// choose_layout, whereas the HTML records above have one marker set fixed.
const char *html_print_field(FieldType field, int at_end) {
  if (!GlobalPrintOptions.print_tabular) return html_list_field(field, at_end);
  return GlobalPrintOptions.print_wrap ? html_table_field(field, at_end)
                                       : html_table_nowrap_field(field, at_end);
}

// There is one LaTeX table form, so the wrap option plays no part here.
const char *latex_print_field(FieldType field, int at_end) {
  return GlobalPrintOptions.print_tabular ? latex_tabular_field(field, at_end)
                                          : latex_list_field(field, at_end);
}
