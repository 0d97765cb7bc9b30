// Small helpers shared by the code on query results (sorting, grouping,
// targets, dump): the position a field gives for a match, and file names on
// a shell command line.

#ifndef ZEL_RESULTS_MATCH_FIELDS_H_
#define ZEL_RESULTS_MATCH_FIELDS_H_

#include <string>

#include "zel/results/corpuslist.h"

namespace zel {

// The position of field in range i of cl: its start, end, target or
// keyword; -1 for NoField, any other value and a missing target or keyword
// array.  REQUIRES: 0 <= i < cl->size.
inline int field_position(const CorpusList *cl, FieldType field, int i) {
  switch (field) {
    case MatchField:
      return cl->range[i].start;
    case MatchEndField:
      return cl->range[i].end;
    case TargetField:
      return cl->targets ? cl->targets[i] : -1;
    case KeywordField:
      return cl->keywords ? cl->keywords[i] : -1;
    default:
      return -1;
  }
}

// text as one word of a shell command: unchanged when it consists of
// characters the shell takes literally, otherwise in single quotes.
inline std::string shell_word(const std::string &text) {
  bool plain = !text.empty();
  for (char c : text) {
    bool literal = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '/' || c == '.' || c == '_' || c == '-' || c == ',' || c == ':';
    plain = plain && literal;
  }
  if (plain) return text;
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace zel

#endif  // ZEL_RESULTS_MATCH_FIELDS_H_
