// The fields of a match (match, matchend, target, keyword): their names and
// how many values an entry has for each.

#include <strings.h>

#include <algorithm>
#include <cstdio>

#include "zel/output/messages.h"
#include "zel/results/corpuslist.h"

// Scans the table ignoring case; null and unknown names give NoField, so callers can't tell them
// from a literal "nofield".
FieldType field_name_to_type(const char *text) {
  if (text == nullptr) return NoField;
  // "collocate" is a second name for TargetField, so converting it to a type and back gives
  // "target".
  static const struct {
    const char *name;
    FieldType field;
  } kNames[] = {{"nofield", NoField},       {"keyword", KeywordField}, {"target", TargetField},
                {"collocate", TargetField}, {"match", MatchField},     {"matchend", MatchEndField}};
  for (const auto &entry : kNames) {
    if (strcasecmp(text, entry.name) == 0) return entry.field;
  }
  return NoField;
}

const char *field_type_to_name(FieldType field) {
  switch (field) {
    case MatchField:
      return "match";
    case MatchEndField:
      return "matchend";
    case TargetField:
      return "target";
    case KeywordField:
      return "keyword";
    case NoField:
      return "nofield";
  }
  // Reached only by values outside the cases above; the caller then gets an empty string, not
  // null.
  zelmessage(ZEL_MSG_ERROR, "Internal Error: Unknown field type #%d", static_cast<int>(field));
  return "";
}

int NrFieldValues(CorpusList *cl, FieldType field) {
  if (cl == nullptr) return 0;
  const int *values = nullptr;
  switch (field) {
    case MatchField:
      return cl->size;
    case TargetField:
      values = cl->targets;
      break;
    case KeywordField:
      values = cl->keywords;
      break;
    // MatchEndField lands here too, so asking for it reports an error instead of giving cl->size.
    default:
      fprintf(stderr, "Illegal field type %d\n", static_cast<int>(field));
      return 0;
  }
  if (values == nullptr) return 0;
  // Negative entries mean no value for that range: {-1, 5, 7} counts as 2.
  return static_cast<int>(std::count_if(values, values + cl->size, [](int v) { return v >= 0; }));
}
