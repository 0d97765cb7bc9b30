// Corpus headers: who printed which corpus when, with which context.

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "zel/output/print.h"
#include "zel/output/printers.h"

namespace {

constexpr const char *kUnknownCorpus = "<Unknown Corpus>";

// "login (real name)" of the user running the process.
std::string user_text() {
  // getpwuid() returns NULL when the user id has no entry, and its record may be overwritten by a
  // later call, hence the checks and the copies into strings.
  const struct passwd *user = getpwuid(getuid());
  std::string login = user && user->pw_name && *user->pw_name ? user->pw_name : "<unknown>";
  std::string real = user && user->pw_gecos ? user->pw_gecos : "";
  // The field can hold further comma-separated details: "Real Name,Room 5" becomes "Real Name".
  // Without a comma, find() returns npos and the whole text stays.
  real = real.substr(0, real.find(','));
  return login + " (" + (real.empty() ? "unknown" : real) + ")";
}

std::string date_text() {
  char text[64];
  time_t now = time(nullptr);
  if (!ctime_r(&now, text)) return "";
  std::string date(text);
  // ctime_r() ends its text with a newline, which would break the header row.
  if (!date.empty() && date.back() == '\n') date.pop_back();
  return date;
}

// Building a std::string from a null pointer is undefined, so optional C strings pass through here
// first.
std::string or_default(const char *text, const char *fallback) { return text ? text : fallback; }

// Converted copies, since a converter's buffer lasts until its next call.
class Converter {
 public:
  explicit Converter(const PrintDescriptionRecord *record) : convert_(record->convert) {}
  // Without a converter the text passes unchanged; a NULL result becomes an empty string.
  std::string operator()(const std::string &text) const {
    const char *converted = convert_ ? convert_(text.c_str()) : text.c_str();
    return converted ? converted : "";
  }

 private:
  const char *(*convert_)(const char *);
};

// Any type other than characters or tokens is named by its structure, which covers both structural
// and alignment sides.
std::string unit_text(const zel::HeaderLayout &header, const Converter &convert, int type,
                      const char *structure_name) {
  if (type == CHAR_CONTEXT) return header.units[0];
  if (type == WORD_CONTEXT) return header.units[1];
  return structure_name ? convert(structure_name) : header.unnamed_structure;
}

}  // namespace

namespace zel {

// A forced call prints even when the mode depends on the header option and that option is off.
void print_corpus_header(OutputBuffer &out, const PrintMode &mode, CorpusList *cl, bool force) {
  if (!cl) return;
  if (mode.header_needs_option && !GlobalPrintOptions.print_header && !force) return;
  const HeaderLayout &header = *mode.header;
  const Converter convert(mode.record);
  const std::string mother = or_default(cl->mother_name, kUnknownCorpus);
  const std::string long_name = or_default(cl->corpus ? cl->corpus->name : nullptr, kUnknownCorpus);
  char size[32];
  // The layout supplies the format for the number; output beyond 31 characters would be cut.
  snprintf(size, sizeof size, header.size, cl->size);
  // The order must match header.labels, because the loop below pairs both by index.
  const std::string values[] = {
      convert(user_text()),
      date_text(),
      convert(mother + " (" + long_name + ")"),
      convert(mother + ":" + or_default(cl->name, kUnknownCorpus)),
      size,
  };

  out.Write(header.open);
  for (int i = 0; i < 5; i++)
    out.Printf(header.row, header.labels[i], values[i].c_str(), header.labels[i]);
  // The temporary strings behind c_str() live until the end of this statement, long enough for the
  // call.
  out.Printf(header.context, CD.left_width,
             unit_text(header, convert, CD.left_type, CD.left_structure_name).c_str(),
             CD.right_width,
             unit_text(header, convert, CD.right_type, CD.right_structure_name).c_str());
  out.Write(header.table_close);
  // The query part needs both a layout that defines it and a corpus that has a query text.
  if (header.query && cl->query_text)
    out.Printf(header.query, convert(or_default(cl->query_corpus_name, "")).c_str(),
               convert(cl->query_text).c_str());
  out.Write(header.close);
}

}  // namespace zel

namespace {

// Passes force as false, so the four wrappers below respect the header option. The mode must be
// one find_print_mode() knows, as its result is dereferenced directly.
void print_header_in_mode(CorpusList *cl, FILE *stream, int mode) {
  zel::OutputBuffer out(stream);
  zel::print_corpus_header(out, *zel::find_print_mode(mode), cl, false);
}

}  // namespace

void ascii_print_corpus_header(CorpusList *cl, FILE *stream) {
  print_header_in_mode(cl, stream, PRINT_MODE_ASCII);
}
void sgml_print_corpus_header(CorpusList *cl, FILE *stream) {
  print_header_in_mode(cl, stream, PRINT_MODE_SGML);
}
void html_print_corpus_header(CorpusList *cl, FILE *stream) {
  print_header_in_mode(cl, stream, PRINT_MODE_HTML);
}
void latex_print_corpus_header(CorpusList *cl, FILE *stream) {
  print_header_in_mode(cl, stream, PRINT_MODE_LATEX);
}
