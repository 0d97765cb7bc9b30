/*
 * Runs corpus-list, attribute and subcorpus operations on plain C++ values and hands back vectors,
 * pointers or a success flag. Trace lines are printed before the lookup they belong to, so a call
 * that then fails still shows up. The element tables pair a trace name and an attribute type with
 * one library call, which lets a caller use the same loop for each of them. Functions that take a
 * field code resolve the spec first and check the field afterwards, so the earliest failing step
 * decides ruz_errno.
 */
#include "jni/host_calls.h"

#include <cstdio>
#include <cstdlib>

#include "cl/access.h"
#include "cl/alignment.h"
#include "cl/globals.h"
#include "cl/positional.h"
#include "cl/regex.h"
#include "cl/structural.h"
#include "jni/attribute_cache.h"
#include "jni/corpus_lookup.h"
#include "jni/host_errors.h"
#include "jni/names.h"
#include "zel/front/options.h"
#include "zel/results/match_fields.h"

namespace zel::host {

using cl::or_null;

namespace {

// The null result for other types is what corpus_for_attribute_listing tests to refuse a call.
const char *attribute_kind_name(int type) {
  switch (type) {
    case ATTYPE_POSITIONAL:
      return "POSITIONAL";
    case ATTYPE_STRUCTURAL:
      return "STRUCTURAL";
    case ATTYPE_ALIGNMENT:
      return "ALIGNMENT";
    default:
      return nullptr;
  }
}

// Start (want_start) or end of the region containing position, else the
// library's code.
int region_bound(Attribute *a, int position, bool want_start) {
  int start, end;
  // start and end are not initialised, so they are read only after the lookup succeeds; otherwise
  // the caller gets cl_errno in place of a position.
  if (!cl_cpos2struc2cpos(a, position, &start, &end)) return cl_errno;
  return want_start ? start : end;
}

// An array of the library (or NULL) as a vector; the array is freed.
std::vector<int> take_array(int *values, int count) {
  std::vector<int> result;
  if (values != nullptr && count > 0) result.assign(values, values + count);
  // This runs unconditionally: free accepts NULL, and an array that came with a count of 0 still
  // has to be released.
  std::free(values);
  return result;
}

}  // namespace

void trace_call(FILE *stream, const char *command, const char *argument) {
  std::fprintf(stream, "Ruz: RUZ_%s('%s')\n", command, or_null(argument));
}

void trace_call_with_number(const char *command, const char *argument, int number) {
  std::fprintf(stderr, "Ruz: RUZ_%s('%s', %d)\n", command, or_null(argument), number);
}

void trace_call_with_text(const char *command, const char *argument, const char *text) {
  std::fprintf(stderr, "Ruz: RUZ_%s('%s', '%s')\n", command, or_null(argument), or_null(text));
}

void trace_int_list(const char *command, const char *attribute, const int *values, size_t count) {
  std::fprintf(stderr, "Ruz: RUZ_CL_%s('%s', [", command, or_null(attribute));
  // The blank follows each value, the last one too, so 3 and 7 print as [3 7 ].
  for (size_t i = 0; i < count; ++i) std::fprintf(stderr, "%d ", values[i]);
  std::fprintf(stderr, "])\n");
}

void trace_string_list(const char *command, const char *attribute, const char *const *strings,
                     size_t count) {
  std::fprintf(stderr, "Ruz: RUZ_CL_%s('%s', [", command, or_null(attribute));
  for (size_t i = 0; i < count; ++i) std::fprintf(stderr, "'%s' ", or_null(strings[i]));
  std::fprintf(stderr, "])\n");
}

std::vector<const char *> system_corpus_names() {
  std::vector<const char *> names;
  for (CorpusList *cl = FirstCorpusFromList(); cl != nullptr; cl = NextCorpusFromList(cl)) {
    // The vector holds pointers into the list entries, not copies, so it must be used before the
    // list changes.
    if (cl->type == SYSTEM) names.push_back(cl->name);
  }
  return names;
}

std::vector<const char *> attribute_names(Corpus *corpus, int type) {
  std::vector<const char *> names;
  // next_corpus_attribute takes no argument, so the walk's place is kept outside this function;
  // starting another walk inside the loop would disturb it.
  for (Attribute *a = first_corpus_attribute(corpus); a != nullptr; a = next_corpus_attribute()) {
    if (a->type == type) names.push_back(a->name);
  }
  return names;
}

CorpusList *traced_system_corpus(const char *command, const char *name) {
  if (server_debug) trace_call(stderr, command, name);
  return find_system_corpus(name);
}

CorpusList *corpus_for_attribute_listing(const char *name, int type) {
  if (server_debug) {
    const char *kind = attribute_kind_name(type);
    if (kind == nullptr) {
      std::printf("INTERNAL ERROR: do_ruz_corpus_attributes(): unknown attribute type");
      ruz_errno = RUZ_CL_WRONG_ATTRIBUTE_TYPE;
      return nullptr;
    }
    std::printf("Ruz: RUZ_CORPUS_%s_ATTRIBUTES('%s')\n", kind, or_null(name));
  }
  return find_system_corpus(name);
}

bool attribute_size(const char *name, int *size) {
  // a stays in scope for the else branches, so each further lookup reuses it and runs only when
  // the one before gave NULL.
  if (Attribute *a = ruz_lookup_attribute(name, ATTYPE_POSITIONAL)) {
    *size = cl_max_cpos(a);
  } else if ((a = ruz_lookup_attribute(name, ATTYPE_STRUCTURAL))) {
    *size = cl_max_struc(a);
  } else if ((a = ruz_lookup_attribute(name, ATTYPE_ALIGNMENT))) {
    *size = cl_max_alg(a);
  } else {
    return false;
  }
  return true;
}

// These constants are visible to other files only because the included header declares them
// extern; a const at namespace scope is otherwise local to its file.
const IntElementCall kCpos2Id = {"CPOS2ID", ATTYPE_POSITIONAL,
                                 [](Attribute *a, int p) { return cl_cpos2id(a, p); }};
const IntElementCall kId2Freq = {"ID2FREQ", ATTYPE_POSITIONAL, [](Attribute *a, int id) {
                                   // A negative library code is flattened to 0, so an invalid id
                                   // looks the same as one without occurrences.
                                   int freq = cl_id2freq(a, id);
                                   return freq < 0 ? 0 : freq;
                                 }};
const IntElementCall kCpos2Struc = {"CPOS2STRUC", ATTYPE_STRUCTURAL,
                                    [](Attribute *a, int p) { return cl_cpos2struc(a, p); }};
const IntElementCall kCpos2LBound = {"CPOS2LBOUND", ATTYPE_STRUCTURAL,
                                     [](Attribute *a, int p) { return region_bound(a, p, true); }};
const IntElementCall kCpos2RBound = {"CPOS2RBOUND", ATTYPE_STRUCTURAL,
                                     [](Attribute *a, int p) { return region_bound(a, p, false); }};
const IntElementCall kCpos2Alg = {"CPOS2ALG", ATTYPE_ALIGNMENT,
                                  [](Attribute *a, int p) { return cl_cpos2alg(a, p); }};

const StringElementCall kCpos2Str = {"CPOS2STR", ATTYPE_POSITIONAL,
                                     [](Attribute *a, int p) { return cl_cpos2str(a, p); }};
const StringElementCall kId2Str = {"ID2STR", ATTYPE_POSITIONAL,
                                   [](Attribute *a, int id) { return cl_id2str(a, id); }};
// The return type is spelled out so that the lambda converts to the const char * function pointer
// even if cl_struc2str yields a char *; function pointer types must match exactly.
const StringElementCall kStruc2Str = {
    "STRUC2STR", ATTYPE_STRUCTURAL,
    [](Attribute *a, int s) -> const char * { return cl_struc2str(a, s); }};

Attribute *lookup_for_elements(const char *command, int type, const char *attribute,
                             const int *values, size_t count) {
  if (server_debug) trace_int_list(command, attribute, values, count);
  return ruz_lookup_attribute(attribute, type);
}

int str2id_element(Attribute *attribute, const char *text) {
  // A null text gets -1 without a library call, and every negative library code collapses to -1,
  // so callers have a single value to test.
  int id = text != nullptr ? cl_str2id(attribute, text) : -1;
  return id < 0 ? -1 : id;
}

std::vector<int> id2cpos(Attribute *attribute, int id) {
  // Starting at 0 makes take_array return an empty vector if the library call fails without
  // setting the count.
  int freq = 0;
  int *positions = cl_id2cpos_oldstyle(attribute, id, &freq, nullptr, 0);
  return take_array(positions, freq);
}

std::vector<int> id_list2cpos(Attribute *attribute, const std::vector<int> &ids) {
  int size = 0;
  // The list length is narrowed to int for the library, so ids must not hold more than INT_MAX
  // elements.
  int *positions =
      cl_idlist2cpos_oldstyle(attribute, ids.data(), static_cast<int>(ids.size()), 1, &size);
  return take_array(positions, size);
}

std::vector<int> regex2id(Attribute *attribute, const char *pattern) {
  // Nothing is compiled for a null pattern, so cl_regex_error would not describe this failure and
  // the message is supplied here.
  if (pattern == nullptr) {
    ruz_errno = RUZ_CL_REGEX_ERROR;
    ruz_set_error_string("no regular expression");
    return {};
  }
  int count = 0;
  int *ids = cl_regex2id(attribute, pattern, 0, &count);
  // Both tests are needed: a NULL array with any other cl_errno falls through to an empty result
  // and leaves ruz_errno alone.
  if (ids == nullptr && (cl_errno == CDA_BAD_REGEX || cl_errno == CDA_ILLEGAL_PATTERN)) {
    // No match and no valid expression look alike as empty results; the
    // code tells them apart.
    ruz_errno = RUZ_CL_REGEX_ERROR;
    // The text is copied, so a later compilation cannot change what the host reads.
    ruz_set_error_string(cl_regex_error);
  }
  return take_array(ids, count);
}

// shown() has a text for an invalid field too, so this trace can be printed before
// compute_distribution checks the fields.
void trace_distribution(const char *spec, int cutoff, const DistributionSide *source,
                       const DistributionSide &target) {
  if (source == nullptr) {
    std::fprintf(stderr, "Ruz: RUZ_ZEL_FDIST_1('%s', %d, %s, %s)\n", or_null(spec), cutoff,
                 target.field.shown(), or_null(target.attribute));
  } else {
    std::fprintf(stderr, "Ruz: RUZ_ZEL_FDIST_2('%s', %d, %s, %s, %s, %s)\n", or_null(spec), cutoff,
                 source->field.shown(), or_null(source->attribute), target.field.shown(),
                 or_null(target.attribute));
  }
}

std::vector<const char *> subcorpus_names(const CorpusList *mother) {
  std::vector<const char *> names;
  for (CorpusList *cl = FirstCorpusFromList(); cl != nullptr; cl = NextCorpusFromList(cl)) {
    // Subcorpora belong to mother when they share its Corpus object. Without the null test,
    // entries that have no corpus object would match a mother that has none either, since two null
    // pointers compare equal.
    if (cl->type == SUB && cl->corpus != nullptr && cl->corpus == mother->corpus) {
      names.push_back(cl->name);
    }
  }
  return names;
}

bool dump_subcorpus(const char *spec, FieldCode field, int first, int last,
                   std::vector<int> *values) {
  CorpusList *cl = ruz_find_corpus(spec);
  if (cl == nullptr) return false;
  if (!field.valid()) {
    ruz_errno = RUZ_ZEL_INVALID_FIELD;
    return false;
  }
  // With size 5, the range 0..4 passes while 3..5 and 4..3 are refused. An empty subcorpus refuses
  // every range, because last would have to be at least 0 and below 0.
  if (first < 0 || first > last || last >= cl->size) {
    ruz_errno = RUZ_ZEL_OUT_OF_RANGE;
    return false;
  }
  // The vector is cleared only after all checks, so a failed call leaves the caller's values as
  // they were.
  values->clear();
  // Both ends are included: 2..4 gives 4 - 2 + 1 = 3 values.
  values->reserve(static_cast<size_t>(last - first) + 1);
  for (int i = first; i <= last; ++i) values->push_back(field_position(cl, field.type(), i));
  return true;
}

bool subcorpus_has_field(const char *spec, FieldCode field, bool *has) {
  CorpusList *cl = ruz_find_corpus(spec);
  if (cl == nullptr) return false;
  if (!field.valid()) {
    ruz_errno = RUZ_ZEL_INVALID_FIELD;
    return false;
  }
  *has = true;  // every match has a start and an end
  // Targets and keywords live in optional arrays, so for these two fields a null pointer overrides
  // the default set above.
  if (field.type() == TargetField) *has = cl->targets != nullptr;
  if (field.type() == KeywordField) *has = cl->keywords != nullptr;
  return true;
}

bool drop_subcorpus(const char *spec) {
  char *corpus = nullptr;
  char *subcorpus = nullptr;
  bool split = split_subcorpus_spec(spec, &corpus, &subcorpus);
  // This must be noted before the strings are freed. The pieces serve only the syntax check; the
  // lookup below takes the whole spec again.
  bool named = subcorpus != nullptr;
  std::free(corpus);
  std::free(subcorpus);
  // A bare SAMPLE has no subcorpus part and stops here, so it never reaches dropcorpus;
  // SAMPLE:Hits goes on to the lookup.
  if (!split || !named) {
    ruz_errno = RUZ_SYNTAX_ERROR;
    return false;
  }
  CorpusList *cl = ruz_find_corpus(spec);
  if (cl == nullptr) return false;
  dropcorpus(cl);
  return true;
}

// The cutoff handed to the grouping is exclusive, so 5 is passed as 4 and a value seen exactly 5
// times stays; 1, 0 and negative cutoffs are all passed as 0. A null source becomes NoField with a
// null attribute.
Group *compute_distribution(const char *spec, int cutoff, const DistributionSide *source,
                           const DistributionSide &target) {
  CorpusList *cl = ruz_find_corpus(spec);
  if (cl == nullptr) return nullptr;
  if ((source != nullptr && !source->field.valid()) || !target.field.valid()) {
    ruz_errno = RUZ_ZEL_INVALID_FIELD;
    return nullptr;
  }
  // The grouping keeps cells above its cutoff: at least cutoff times.
  Group *group = compute_grouping(cl, source ? source->field.type() : NoField, 0,
                                  source ? source->attribute : nullptr, target.field.type(), 0,
                                  target.attribute, cutoff > 1 ? cutoff - 1 : 0);
  // Whatever made the grouping refuse, the caller sees this one code.
  if (group == nullptr) ruz_errno = RUZ_ZEL_GROUPING_FAILED;
  return group;
}

}  // namespace zel::host
