/*
 * Tests host names against the character rules of a NameKind, and splits and joins the
 * specifications built from them. The exported checks and splitters only pick the kinds, the
 * separator and whether the right part is optional; check_name and split_spec do the work and set
 * ruz_errno along with the return value. Both rest on is_well_formed, which takes a string_view so
 * that a part of a specification can be tested before it is copied.
 */
#include "jni/names.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "cl/access.h"
#include "cl/memory.h"
#include "jni/host_errors.h"
#include "zel/front/options.h"

namespace {

// Plain ASCII tests: the names are ASCII whatever the locale says.
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

enum class NameKind { kCorpus, kSubcorpus, kAttribute };

// Stricter than is_other_char: digits and '-' are refused here, so 1ABC and -A fail for every
// kind.
bool is_first_char(NameKind kind, char c) {
  if (c == '_') return true;
  return kind == NameKind::kAttribute ? is_lower(c) : is_upper(c);
}

bool is_other_char(NameKind kind, char c) {
  if (c == '_' || c == '-' || is_digit(c)) return true;
  switch (kind) {
    case NameKind::kCorpus:
      return is_upper(c);
    case NameKind::kSubcorpus:
      return is_upper(c) || is_lower(c);
    case NameKind::kAttribute:
      return is_lower(c);
  }
  return false;
}

bool is_well_formed(NameKind kind, std::string_view name) {
  // The empty test comes first because name[0] must not be read on an empty view.
  if (name.empty() || !is_first_char(kind, name[0])) return false;
  for (char c : name.substr(1)) {
    if (!is_other_char(kind, c)) return false;
  }
  return true;
}

int check_name(NameKind kind, const char *name) {
  // The null test must short-circuit: building a string_view from a null pointer is undefined.
  bool ok = name != nullptr && is_well_formed(kind, name);
  ruz_errno = ok ? RUZ_OK : RUZ_SYNTAX_ERROR;
  return ok ? 1 : 0;
}

char *copy_text(std::string_view text) {
  // A view need not end in a null byte (a left part stops at the separator), so the length decides
  // what is copied and the extra byte holds the terminator.
  char *copy = static_cast<char *>(cl_malloc(text.size() + 1));
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

// Splits spec at the first separator into a part of kind `left` and a part
// of kind `right`; the right part may be missing only if optional_right.
int split_spec(const char *spec, char separator, NameKind left, NameKind right, bool optional_right,
          char **left_out, char **right_out) {
  *left_out = nullptr;
  *right_out = nullptr;
  if (spec == nullptr) {
    ruz_errno = RUZ_SYNTAX_ERROR;
    return 0;
  }
  std::string_view text(spec);
  size_t at = text.find(separator);
  // Without a separator, at is npos and substr yields the whole text.
  std::string_view left_part = text.substr(0, at);
  bool ok = is_well_formed(left, left_part);
  if (at == std::string_view::npos) {
    ok = ok && optional_right;
  } else {
    // A further separator stays in the right part and fails there: SAMPLE:A:B leaves A:B, and ':'
    // is no name character.
    ok = ok && is_well_formed(right, text.substr(at + 1));
  }
  // Both parts are judged before anything is allocated, so a refusal leaves nothing to free.
  if (!ok) {
    ruz_errno = RUZ_SYNTAX_ERROR;
    return 0;
  }
  *left_out = copy_text(left_part);
  if (at != std::string_view::npos) *right_out = copy_text(text.substr(at + 1));
  ruz_errno = RUZ_OK;
  return 1;
}

}  // namespace

int check_corpus_name(const char *name) { return check_name(NameKind::kCorpus, name); }
int check_subcorpus_name(const char *name) { return check_name(NameKind::kSubcorpus, name); }
int check_attribute_name(const char *name) { return check_name(NameKind::kAttribute, name); }

int split_attribute_spec(const char *spec, char **corpus, char **attribute) {
  return split_spec(spec, '.', NameKind::kCorpus, NameKind::kAttribute, false, corpus, attribute);
}

int split_subcorpus_spec(const char *spec, char **corpus, char **subcorpus) {
  int ok = split_spec(spec, ':', NameKind::kCorpus, NameKind::kSubcorpus, true, corpus, subcorpus);
  if (server_debug) {
    std::printf("split subcorpus_spec with spec=%s, corpus=%s and subcorpus=%s\n",
                cl::or_null(spec), cl::or_null(*corpus), cl::or_null(*subcorpus));
  }
  return ok;
}

char *combine_subcorpus_spec(const char *corpus, const char *subcorpus) {
  if (subcorpus == nullptr) return cl_strdup(corpus);
  size_t corpus_length = std::strlen(corpus);
  size_t subcorpus_length = std::strlen(subcorpus);
  // Two extra bytes hold the colon and the terminator: SAMPLE and Last take 6 + 4 + 2 = 12.
  char *spec = static_cast<char *>(cl_malloc(corpus_length + subcorpus_length + 2));
  std::memcpy(spec, corpus, corpus_length);
  spec[corpus_length] = ':';
  std::memcpy(spec + corpus_length + 1, subcorpus, subcorpus_length + 1);
  return spec;
}

int query_has_semicolon(const char *text) {
  if (text == nullptr) return 0;
  std::string_view view(text);
  // Line breaks are not skipped, so a semicolon followed by one gives 0.
  size_t last = view.find_last_not_of(" \t");
  return last != std::string_view::npos && view[last] == ';' ? 1 : 0;
}
