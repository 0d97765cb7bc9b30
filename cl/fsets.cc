/*
 * Builds, counts and intersects feature sets written as |e1|...|en|. Elements are handled as views
 * into the caller's strings and copied only into the output. cl_make_set() sorts with
 * compare_elements(), the order on which the merge in cl_set_intersection() depends.
 */
#include "cl/fsets.h"

#include <string.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "cl/globals.h"
#include "cl/memory.h"

namespace {

// Longest set (after its first '|') that cl_set_intersection accepts.
constexpr size_t kMaxSetLength = 2048;

// cl_strcmp order on elements that are not NUL-terminated: signed bytes,
// the end of the shorter element counting as a NUL.
int compare_elements(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; i++) {
    int d = static_cast<signed char>(a[i]) - static_cast<signed char>(b[i]);
    if (d != 0) return d;
  }
  if (a.size() == b.size()) return 0;
  // For ab and abc the result is -'c', so the shorter comes first. A next byte of 0x80 or above is
  // negative as signed char and puts the longer one first.
  return a.size() < b.size() ? -static_cast<signed char>(b[n]) : static_cast<signed char>(a[n]);
}

// Splits "|e1|...|en|" into its elements.  False if s is not in set
// notation.
bool split_set(std::string_view s, std::vector<std::string_view> *elements) {
  // A lone | passes and yields no elements, the empty set; || yields one empty element.
  if (s.empty() || s.front() != '|' || s.back() != '|') return false;
  size_t start = 1;
  while (start < s.size()) {
    // Always finds a bar, since the last character is one.
    size_t bar = s.find('|', start);
    elements->push_back(s.substr(start, bar - start));
    start = bar + 1;
  }
  return true;
}

void split_words(std::string_view s, std::vector<std::string_view> *elements) {
  constexpr std::string_view kSeparators = " \t\n";
  size_t start = s.find_first_not_of(kSeparators);
  while (start != std::string_view::npos) {
    size_t end = s.find_first_of(kSeparators, start);
    if (end == std::string_view::npos) end = s.size();
    elements->push_back(s.substr(start, end - start));
    start = s.find_first_not_of(kSeparators, end);
  }
}

}  // namespace

extern "C" {

char *cl_make_set(const char *s, int split) {
  std::vector<std::string_view> elements;
  if (split) {
    split_words(s, &elements);
    for (std::string_view e : elements) {
      // A bar inside a word would turn it into two elements.
      if (e.find('|') != std::string_view::npos) {
        cl_errno = CDA_BAD_FEATURE_SET;
        return nullptr;
      }
    }
  } else if (!split_set(s, &elements)) {
    cl_errno = CDA_BAD_FEATURE_SET;
    return nullptr;
  }
  // Duplicates are kept.
  std::sort(elements.begin(), elements.end(),
            [](std::string_view a, std::string_view b) { return compare_elements(a, b) < 0; });
  std::string set = "|";
  for (std::string_view e : elements) {
    set += e;
    set += '|';
  }
  cl_errno = CDA_OK;
  return cl_strdup(set.c_str());
}

int cl_set_size(const char *s) {
  size_t length = strlen(s);
  if (length == 0 || s[0] != '|' || s[length - 1] != '|') {
    cl_errno = CDA_BAD_FEATURE_SET;
    return -1;
  }
  cl_errno = CDA_OK;
  // Skips the opening bar, so |a|b| gives 2 and | gives 0.
  return static_cast<int>(std::count(s + 1, s + length, '|'));
}

int cl_set_intersection(char *result, const char *s1, const char *s2) {
  std::vector<std::string_view> a, b;
  // Both inputs are checked before result is touched, so a failure leaves it unchanged.
  for (const char *s : {s1, s2}) {
    size_t length = strlen(s);
    if (length == 0 || s[0] != '|' || s[length - 1] != '|') {
      cl_errno = CDA_BAD_FEATURE_SET;
      return 0;
    }
    if (length - 1 > kMaxSetLength) {
      cl_errno = CDA_BUFFER_OVERFLOW;
      return 0;
    }
  }
  split_set(s1, &a);
  split_set(s2, &b);
  // The output is never longer than the shorter input, so 2049 characters plus the NUL always
  // suffice.
  char *out = result;
  *out++ = '|';
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    // Advancing past the smaller element is right only for sorted sets; unsorted input can miss
    // matches. Equal elements pair off one to one, so |a|a| and |a| give |a|.
    int rc = compare_elements(a[i], b[j]);
    if (rc == 0) {
      memcpy(out, a[i].data(), a[i].size());
      out += a[i].size();
      *out++ = '|';
      i++;
      j++;
    } else if (rc < 0) {
      i++;
    } else {
      j++;
    }
  }
  *out = '\0';
  cl_errno = CDA_OK;
  return 1;
}

}  // extern "C"
