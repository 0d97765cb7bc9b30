// Handlers of the corpus library commands: attribute sizes, token strings
// and ids, lexicon lookups, occurrences, regions and beads.

#include <cstdio>
#include <vector>

#include "Ruz/handlers.h"
#include "Ruz/wire.h"
#include "cl/alignment.h"
#include "cl/positional.h"
#include "cl/structural.h"
#include "jni/attribute_cache.h"
#include "jni/host_calls.h"
#include "jni/host_errors.h"
#include "zel/front/options.h"

namespace {

using zel::host::IntElementCall;
using zel::host::StringElementCall;
using zel::ruz::read_int;
using zel::ruz::read_int_list;
using zel::ruz::read_text;
using zel::ruz::Text;

// Whether an element-wise command sends its negative results (library
// codes) as they are or as -1.
enum class Negatives { kAsTheyAre, kAsMinusOne };

// An attribute and an INT_LIST, one INT per element.
void send_mapped_ints(const IntElementCall &call, Negatives negatives) {
  // Both arguments are read before the lookup, in the order the client writes them. Returning
  // earlier would leave argument bytes on the connection, to be taken for the next command.
  Text attribute = read_text();
  std::vector<int> values = read_int_list();
  Attribute *a = zel::host::lookup_for_elements(call.command, call.attribute_type, attribute.get(),
                                              values.data(), values.size());
  // A failed lookup answers with the single code left in ruz_errno, and no list follows.
  if (a == nullptr) return ruz_command(ruz_errno);
  // Results overwrite the inputs in place, so the reply has the length and order of the request,
  // duplicates included. With results 12 and -3, kAsMinusOne sends 12, -1 and kAsTheyAre sends 12,
  // -3.
  for (int &value : values) {
    value = call.element(a, value);
    if (negatives == Negatives::kAsMinusOne && value < 0) value = -1;
  }
  ruz_data_int_list(values.data(), static_cast<int>(values.size()));
}

// An attribute and an INT_LIST, one STRING per element (a failed element
// is the empty STRING, the form of a null string).
void send_mapped_strings(const StringElementCall &call) {
  Text attribute = read_text();
  std::vector<int> values = read_int_list();
  Attribute *a = zel::host::lookup_for_elements(call.command, call.attribute_type, attribute.get(),
                                              values.data(), values.size());
  if (a == nullptr) return ruz_command(ruz_errno);
  // The pointers are collected first because the list goes out in one call. One entry per input
  // keeps the reply aligned with the request, even where an element failed.
  std::vector<const char *> texts(values.size());
  for (size_t i = 0; i < values.size(); ++i) texts[i] = call.element(a, values[i]);
  zel::ruz::send_texts(texts);
}

// The attribute and the number of a command with one INT argument, after
// its trace line "Ruz: RUZ_<command>('<attribute>', <number>)".
Attribute *lookup_with_number(const char *command, int type, int *number) {
  // Fills *number even when the lookup then fails and null is returned; the caller answers that
  // null with ruz_errno. The trace comes before the lookup, so failed commands are traced too.
  Text attribute = read_text();
  *number = read_int();
  if (server_debug) zel::host::trace_call_with_number(command, attribute.get(), *number);
  return ruz_lookup_attribute(attribute.get(), type);
}

}  // namespace

// There are two ways to fail: a false result is answered from ruz_errno, while a negative size is
// a library code and goes through send_cl_error.
void do_ruz_cl_attribute_size(void) {
  Text attribute = read_text();
  if (server_debug) zel::host::trace_call(stderr, "CL_ATTRIBUTE_SIZE", attribute.get());
  int size;
  if (!zel::host::attribute_size(attribute.get(), &size)) return ruz_command(ruz_errno);
  if (size < 0) return send_cl_error();
  ruz_data_int(size);
}

// Accepts positional attributes only: the type passed to the lookup makes another kind of
// attribute fail there.
void do_ruz_cl_lexicon_size(void) {
  Text attribute = read_text();
  if (server_debug) zel::host::trace_call(stdout, "CL_LEXICON_SIZE", attribute.get());
  Attribute *a = ruz_lookup_attribute(attribute.get(), ATTYPE_POSITIONAL);
  if (a == nullptr) return ruz_command(ruz_errno);
  ruz_data_int(cl_max_id(a));
}

void do_ruz_cl_drop_attribute(void) {
  // The argument is unused but must still be read, or its bytes would be taken for the next
  // command.
  Text attribute = read_text();
  if (server_debug) std::fprintf(stderr, "Ruz: RUZ_CL_DROP_ATTRIBUTE()  --  not implemented\n");
  ruz_general_error("RUZ_CL_DROP_ATTRIBUTE not implemented.");
}

void do_ruz_cl_str2id(void) {
  Text attribute = read_text();
  // Constructing the list reads it from the connection, so this declaration has to stay after the
  // attribute is read.
  zel::ruz::TextList strings;
  if (server_debug) {
    zel::host::trace_string_list("STR2ID", attribute.get(), strings.data(), strings.size());
  }
  Attribute *a = ruz_lookup_attribute(attribute.get(), ATTYPE_POSITIONAL);
  if (a == nullptr) return ruz_command(ruz_errno);
  std::vector<int> ids(strings.size());
  // Each string is looked up on its own, so ids[i] belongs to string i and repeated strings give
  // repeated ids.
  for (int i = 0; i < strings.size(); ++i) ids[i] = zel::host::str2id_element(a, strings.data()[i]);
  ruz_data_int_list(ids.data(), static_cast<int>(ids.size()));
}

void do_ruz_cl_id2str(void) { send_mapped_strings(zel::host::kId2Str); }

// Negative library codes reach the client here, so it can tell one failure from another; with
// kAsMinusOne it sees only that an element failed.
void do_ruz_cl_id2freq(void) { send_mapped_ints(zel::host::kId2Freq, Negatives::kAsTheyAre); }

void do_ruz_cl_cpos2id(void) { send_mapped_ints(zel::host::kCpos2Id, Negatives::kAsMinusOne); }

void do_ruz_cl_cpos2str(void) { send_mapped_strings(zel::host::kCpos2Str); }

void do_ruz_cl_cpos2struc(void) { send_mapped_ints(zel::host::kCpos2Struc, Negatives::kAsMinusOne); }

void do_ruz_cl_cpos2alg(void) { send_mapped_ints(zel::host::kCpos2Alg, Negatives::kAsMinusOne); }

void do_ruz_cl_struc2str(void) { send_mapped_strings(zel::host::kStruc2Str); }

// The two boundary commands keep the library's negative codes, unlike the other commands that
// start from a corpus position and return INTs.
void do_ruz_cl_cpos2lbound(void) { send_mapped_ints(zel::host::kCpos2LBound, Negatives::kAsTheyAre); }

void do_ruz_cl_cpos2rbound(void) { send_mapped_ints(zel::host::kCpos2RBound, Negatives::kAsTheyAre); }

// The reply's length depends on the id, not on the request; an empty result goes out as a list of
// no elements.
void do_ruz_cl_id2cpos(void) {
  int id;
  Attribute *a = lookup_with_number("CL_ID2CPOS", ATTYPE_POSITIONAL, &id);
  if (a == nullptr) return ruz_command(ruz_errno);
  std::vector<int> positions = zel::host::id2cpos(a, id);
  ruz_data_int_list(positions.data(), static_cast<int>(positions.size()));
}

// Unlike the element-wise commands, this answers with one list for all the ids together, so the
// reply's length says nothing about the number of ids and its elements are not paired with them.
void do_ruz_cl_idlist2cpos(void) {
  Text attribute = read_text();
  std::vector<int> ids = read_int_list();
  Attribute *a = zel::host::lookup_for_elements("IDLIST2CPOS", ATTYPE_POSITIONAL, attribute.get(),
                                              ids.data(), ids.size());
  if (a == nullptr) return ruz_command(ruz_errno);
  std::vector<int> positions = zel::host::id_list2cpos(a, ids);
  ruz_data_int_list(positions.data(), static_cast<int>(positions.size()));
}

// Takes two strings, the attribute first and then the expression, matching the order in
// Client::Regex2Id.
void do_ruz_cl_regex2id(void) {
  Text attribute = read_text();
  Text regex = read_text();
  if (server_debug) zel::host::trace_call_with_text("CL_REGEX2ID", attribute.get(), regex.get());
  Attribute *a = ruz_lookup_attribute(attribute.get(), ATTYPE_POSITIONAL);
  if (a == nullptr) return ruz_command(ruz_errno);
  std::vector<int> ids = zel::host::regex2id(a, regex.get());
  ruz_data_int_list(ids.data(), static_cast<int>(ids.size()));
}

void do_ruz_cl_struc2cpos(void) {
  int region;
  Attribute *a = lookup_with_number("CL_STRUC2CPOS", ATTYPE_STRUCTURAL, &region);
  if (a == nullptr) return ruz_command(ruz_errno);
  int start, end;
  // start and end are sent only after the call reports success; until then they are uninitialized.
  if (!cl_struc2cpos(a, region, &start, &end)) return send_cl_error();
  ruz_data_int_int(start, end);
}

void do_ruz_cl_alg2cpos(void) {
  int bead;
  Attribute *a = lookup_with_number("CL_ALG2CPOS", ATTYPE_ALIGNMENT, &bead);
  if (a == nullptr) return ruz_command(ruz_errno);
  int source_start, source_end, target_start, target_end;
  // The four results are sent as source start, source end, target start, target end, which become
  // elements 0 to 3 of the array that Client::Alg2Cpos returns.
  if (!cl_alg2cpos(a, bead, &source_start, &source_end, &target_start, &target_end)) {
    return send_cl_error();
  }
  ruz_data_int_int_int_int(source_start, source_end, target_start, target_end);
}
