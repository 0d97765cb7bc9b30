/*
 * Supplies the small checks and lookups that the query and constraint builders share. Those that
 * need a corpus take it from query_corpus or a given CorpusList and fall back to an empty name, a
 * null attribute, utf8 or "valid" when there is none. multi_value_pattern turns a test on a set of
 * values into an ordinary regular expression.
 */
#include "zel/front/builder_util.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cl/memory.h"
#include "cl/strings.h"
#include "zel/front/bookkeeping.h"
#include "zel/front/constraint_builders.h"
#include "zel/front/options.h"
#include "zel/front/parser.h"
#include "zel/front/query_builders.h"
#include "zel/output/messages.h"

namespace zel {

bool building() { return generate_code && !parseonly; }

void internal_error(const char *condition) { command_error("Internal error: %s", condition); }

const char *corpus_name(const CorpusList *cl) {
  if (cl == nullptr) return "";
  if (cl->mother_name != nullptr) return cl->mother_name;
  return cl->name != nullptr ? cl->name : "";
}

Attribute *query_attribute(const char *name, int type) {
  if (query_corpus == nullptr || query_corpus->corpus == nullptr || name == nullptr) {
    return nullptr;
  }
  return cl_new_attribute(query_corpus->corpus, name, type);
}

int query_charset() {
  if (query_corpus == nullptr || query_corpus->corpus == nullptr) return utf8;
  return cl_corpus_charset(query_corpus->corpus);
}

bool valid_in_charset(const char *text, const CorpusList *cl) {
  if (cl == nullptr || cl->corpus == nullptr || text == nullptr) return true;
  // Without repair the check does not write: a copy keeps it honest.
  std::string copy(text);
  if (cl_string_validate_encoding(copy.data(), cl_corpus_charset(cl->corpus), 0)) return true;
  command_error(
      "Query includes a character or character sequence that is invalid\nin the encoding "
      "specified for this corpus");
  return false;
}

bool has_regex_characters(const char *s) { return strpbrk(s, "[](){}.*+|?\\") != nullptr; }

// The patterns expect values written as |A|B|. For "NN|VB", contains gives .*\|(NN|VB)\|.*, which
// needs one matching value, and matches gives \|((NN|VB)\|)+, which needs all of them to match.
// The inner brackets keep the closing bar outside the alternation; a plain "NN" does without them
// and gives \|(NN\|)+.
char *multi_value_pattern(const char *s, int op) {
  char *converted = mval_string_conversion(s);
  if (converted == nullptr) return nullptr;
  const char *format;
  if (op & 2) {
    format = ".*\\|(%s)\\|.*";
  } else if (strchr(s, '|') == nullptr && strchr(s, '\\') == nullptr) {
    format = "\\|(%s\\|)+";
  } else {
    format = "\\|((%s)\\|)+";
  }
  const size_t size = strlen(format) + strlen(converted) + 1;
  char *pattern = static_cast<char *>(cl_malloc(size));
  snprintf(pattern, size, format, converted);
  free(converted);
  return pattern;
}

}  // namespace zel
