/*
 * Builds the text of a corpus registry file and appends alignment declarations to an existing one.
 * Two predicates tell whether a string can serve as a name or a value; registry_text does not call
 * them, so its caller must check the entry first. Everything works on strings in memory, with no
 * file access.
 */
#include "cl/registry_builder.h"

#include <sstream>
#include <string>

namespace cl {

namespace {

// Compared with case, so "NAME" is refused as a name while "name" passes.
const char *const kKeywords[] = {"NAME",   "ID",        "INFO",    "HOME",    "ATTRIBUTE", "DIR",
                                 "CORPUS", "REVCORP",   "REVCIDX", "FREQS",   "LEXICON",   "LEXIDX",
                                 "LEXSRT", "STRUCTURE", "ALIGNED", "DYNAMIC", "ADMIN",     "ACCESS",
                                 "USER",   "GROUP",     "ASSERT",  "HOST",    "MAPTABLE",  "NGRAM"};

// ASCII ranges rather than isalpha, so the locale has no influence and bytes from 0x80 on count as
// neither letter nor digit.
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A double-quoted registry string; the parser turns backslash-quote and
// backslash-backslash back into a quote and a backslash.
std::string quoted_string(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

bool is_registry_name(std::string_view s) {
  if (s.empty() || !(is_letter(s[0]) || s[0] == '_')) return false;
  for (char c : s)
    if (!(is_letter(c) || is_digit(c) || c == '_' || c == '-')) return false;
  for (const char *k : kKeywords)
    if (s == k) return false;
  return true;
}

bool is_registry_value(std::string_view s) {
  // The explicit length 3 keeps the NUL in the search set; a plain literal would end before it.
  return s.find_first_of(std::string_view("\n\r\0", 3)) == std::string_view::npos &&
         (s.empty() || s.back() != '\\');
}

// For example /data/en-1.0 stays bare, while 1en, HOME and the empty string come back in quotes.
std::string registry_quote(std::string_view s) {
  // Bare form: an identifier that no keyword, number or comment rule takes,
  // built from characters that never end or change a token.
  bool bare = !s.empty() && (is_letter(s[0]) || s[0] == '/' || s[0] == '_');
  for (char c : s)
    if (!(is_letter(c) || is_digit(c) || c == '/' || c == '_' || c == '-' || c == '.'))
      bare = false;
  for (const char *k : kKeywords)
    if (s == k) bare = false;
  return bare ? std::string(s) : quoted_string(s);
}

std::string registry_text(const RegistryEntry &e) {
  std::string out = "# Registry file of corpus " + e.id + ", written by zel-encode.\n\n";
  out += "NAME " + quoted_string(e.name) + "\n";
  out += "ID " + e.id + "\n";
  // Home may go out bare, but name and property values are quoted in every case; ids, property
  // keys and attribute names are written as they stand.
  out += "HOME " + registry_quote(e.home) + "\n";
  for (const auto &[key, value] : e.properties)
    out += "##:: " + key + " = " + quoted_string(value) + "\n";
  out += "\n";
  for (const std::string &a : e.positional) out += "ATTRIBUTE " + a + "\n";
  for (const std::string &a : e.structural) out += "STRUCTURE " + a + "\n";
  for (const std::string &a : e.aligned) out += "ALIGNED " + a + "\n";
  return out;
}

std::string registry_add_aligned(const std::string &text, const std::string &target) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string kw, name;
    // Whole words are compared, so "ALIGNED de-old" does not hide a missing "de"; a target already
    // declared leaves the text unchanged.
    if (words >> kw >> name && kw == "ALIGNED" && name == target) return text;
  }
  std::string out = text;
  // Without this newline the declaration would join an unterminated last line.
  if (!out.empty() && out.back() != '\n') out += '\n';
  return out + "ALIGNED " + target + "\n";
}

}  // namespace cl
