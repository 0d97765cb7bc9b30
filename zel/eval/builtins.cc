/*
 * Holds the table of functions built into the query language and evaluates calls to them. A name
 * is turned into an id by find_predefined(), and call_predefined_function() uses that id as a
 * table index, checks number and types of the arguments and passes a Call to evaluate(), which
 * picks the helper. Helpers return 1 after filling in the result, or report through zelmessage and
 * return 0 with the result type left at ATTAT_NONE. Text results are written to the result's own
 * string_buffer, so they last only until that buffer is reused.
 */
#include "zel/eval/builtins.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "cl/fsets.h"
#include "cl/globals.h"
#include "cl/positional.h"
#include "zel/output/messages.h"

// The arrays list the expected type of each parameter and are shared between functions of the same
// signature. The argument check reads nr_args entries, so an array must be at least as long as the
// count in its table row.
int f_args[] = {ATTAT_STRING};
int distance_args[] = {ATTAT_POS, ATTAT_POS};
int distabs_args[] = {ATTAT_POS, ATTAT_POS};
int bound_args[] = {ATTAT_INT};
int unify_args[] = {ATTAT_STRING, ATTAT_STRING};
int ambiguity_args[] = {ATTAT_STRING};
int string_arg[] = {ATTAT_STRING};
int arith_args[] = {ATTAT_INT, ATTAT_INT};
int ignore_args[] = {ATTAT_POS};

namespace {

// The values double as row numbers of builtin_function, so a new function needs its id and its row
// at the same position. kBuiltinCount must stay last because it is the upper bound for valid ids.
enum BuiltinId {
  kF = 0,
  kDistance,
  kDist,
  kDistabs,
  kInt,
  kLbound,
  kRbound,
  kUnify,
  kAmbiguity,
  kAdd,
  kSub,
  kMul,
  kPrefix,
  kIsPrefix,
  kMinus,
  kIgnore,
  kBuiltinCount
};

const char kInternalError[] = "Internal error in builtin function.";

}  // namespace

// The last row has no name and ends the search in find_predefined(). It lies outside the range of
// ids that can be called.
BuiltinF builtin_function[] = {
    {kF, "f", 1, f_args, ATTAT_INT},
    {kDistance, "distance", 2, distance_args, ATTAT_INT},
    {kDist, "dist", 2, distance_args, ATTAT_INT},
    {kDistabs, "distabs", 2, distabs_args, ATTAT_INT},
    {kInt, "int", 1, string_arg, ATTAT_INT},
    {kLbound, "lbound", 1, bound_args, ATTAT_INT},
    {kRbound, "rbound", 1, bound_args, ATTAT_INT},
    {kUnify, "unify", 2, unify_args, ATTAT_STRING},
    {kAmbiguity, "ambiguity", 1, ambiguity_args, ATTAT_INT},
    {kAdd, "add", 2, arith_args, ATTAT_INT},
    {kSub, "sub", 2, arith_args, ATTAT_INT},
    {kMul, "mul", 2, arith_args, ATTAT_INT},
    {kPrefix, "prefix", 2, unify_args, ATTAT_STRING},
    {kIsPrefix, "is_prefix", 2, unify_args, ATTAT_INT},
    {kMinus, "minus", 2, unify_args, ATTAT_STRING},
    {kIgnore, "ignore", 1, ignore_args, ATTAT_INT},
    {-1, nullptr, 0, nullptr, ATTAT_NONE},
};

namespace {

// One call being evaluated.
struct Call {
  const BuiltinF &fn;
  // Number and types have been checked against fn before a Call is made, but a STRING parameter
  // may still hold an undefined value.
  const TypedValue *args;
  Constrainttree node;  // the func node
  TypedValue *result;
};

// The node of argument i of a call.
Constrainttree arg_node(Constrainttree fnode, int i) {
  // Yields NULL for a missing node and for a list with i or fewer entries, so callers test the
  // result instead of the list.
  ActualParamList *cell = fnode != nullptr ? fnode->func.args : nullptr;
  for (; cell != nullptr && i > 0; --i) cell = cell->next;
  return cell != nullptr ? cell->param : nullptr;
}

// Positions and integers are interchangeable. A STRING parameter also takes a lexicon reference or
// an undefined value, so each function with such a parameter decides itself what undefined means;
// for POS and INT it is rejected here.
bool fits(int expected, int given) {
  return given == expected || (expected == ATTAT_POS && given == ATTAT_INT) ||
         (expected == ATTAT_INT && given == ATTAT_POS) ||
         (expected == ATTAT_STRING && (given == ATTAT_PAREF || given == ATTAT_NONE));
}

// The string an argument for a STRING parameter stands for; NULL when it is
// undefined.
const char *arg_text(const TypedValue &v) {
  switch (v.type) {
    case ATTAT_STRING:
      return v.value.text;
    case ATTAT_PAREF:
      return cl_id2str(v.value.parefres.attr, v.value.parefres.lexicon_id);
    default:
      return nullptr;
  }
}

// Returns the success code so that a helper can end with a call to it.
int int_result(const Call &c, int value) {
  c.result->type = ATTAT_INT;
  c.result->value.number = value;
  return 1;
}

// Copies length bytes of text into the result's buffer.
// REQUIRES: length < CL_DYN_STRING_SIZE.
int buffer_string(const Call &c, const char *text, size_t length) {
  // The text need not end at length, as prefix() passes only the start of its argument, so the
  // terminator is written separately.
  memcpy(c.result->string_buffer, text, length);
  c.result->string_buffer[length] = '\0';
  c.result->type = ATTAT_STRING;
  c.result->value.text = c.result->string_buffer;
  return 1;
}

// 32-bit arithmetic that wraps around instead of overflowing.
int wrap(long long value) { return static_cast<int>(static_cast<unsigned>(value)); }

int frequency(const Call &c) {
  Constrainttree arg = arg_node(c.node, 0);
  // The attribute is known only from the argument's node, not from its value, so f() needs a
  // direct attribute reference and refuses any other expression.
  if (arg == nullptr || arg->type != pa_ref || arg->pa_ref.attr == nullptr) {
    zelmessage(ZEL_MSG_ERROR, "%s", kInternalError);
    return 0;
  }
  const TypedValue &v = c.args[0];
  if (v.type == ATTAT_NONE) return int_result(c, 0);
  Attribute *attr = arg->pa_ref.attr;
  // A lexicon reference already carries the id; only a plain string has to be looked up.
  const int id = v.type == ATTAT_PAREF
                     ? v.value.parefres.lexicon_id
                     : cl_str2id(attr, v.value.text != nullptr ? v.value.text : "");
  // A negative id is passed on as the frequency, so the single test below catches a failed lookup
  // as well as a failed count.
  const int freq = id >= 0 ? cl_id2freq(attr, id) : id;
  if (freq < 0 || cl_errno != CDA_OK) {
    zelmessage(ZEL_MSG_ERROR, "%s", kInternalError);
    return 0;
  }
  return int_result(c, freq);
}

int integer(const Call &c) {
  const char *text = arg_text(c.args[0]);
  if (text == nullptr) return int_result(c, 0);
  // strtol sets errno on overflow but does not clear it on success, so an old error would be
  // mistaken for a new one.
  errno = 0;
  const long value = strtol(text, nullptr, 10);
  // The range test matters where long is wider than int: 2147483648 is then converted without an
  // error but does not fit. Trailing text is ignored, so "12abc" gives 12 and "abc" gives 0.
  if (errno != 0 || value < INT_MIN || value > INT_MAX) {
    zelmessage(ZEL_MSG_ERROR, "Bulitin integer conversion failed for int(%s).", text);
    return 0;
  }
  return int_result(c, static_cast<int>(value));
}

int boundary(const Call &c) {
  Constrainttree arg = arg_node(c.node, 0);
  if (arg == nullptr || arg->type != struc_ref || arg->struc_ref.attr == nullptr) {
    zelmessage(ZEL_MSG_ERROR, "Builtin %s() function requires s-attribute argument.", c.fn.name);
    return 0;
  }
  const int code = c.args[0].value.number;
  // Bit 0 of the code marks the left boundary and bit 1 the right one. A code of 2 gives lbound 0
  // and rbound 1; a code of 3 gives 1 for both.
  return int_result(c, c.fn.id == kLbound ? (code & 1) : ((code / 2) & 1));
}

int unify(const Call &c) {
  const char *a = arg_text(c.args[0]);
  const char *b = arg_text(c.args[1]);
  // The arguments are not treated alike: an undefined second one is an error, while an undefined
  // first one makes the second the result, unchanged.
  if (b == nullptr) {
    zelmessage(ZEL_MSG_ERROR, "Last argument to builtin unify() function is undefined.");
    return 0;
  }
  const size_t lb = strlen(b);
  // The intersection is at most as long as the shorter set; it must fit the
  // result buffer, which cl_set_intersection cannot check.
  const size_t shorter = a == nullptr ? lb : std::min(strlen(a), lb);
  // The length is tested first so that the intersection, which writes straight into the result
  // buffer, is not started for sets that might overflow it.
  if (shorter >= CL_DYN_STRING_SIZE ||
      (a != nullptr && !cl_set_intersection(c.result->string_buffer, a, b))) {
    zelmessage(ZEL_MSG_ERROR, "Malformed feature sets passed to builtin unify(%s, %s).",
               a != nullptr ? a : "", b);
    return 0;
  }
  if (a == nullptr) return buffer_string(c, b, lb);
  c.result->type = ATTAT_STRING;
  c.result->value.text = c.result->string_buffer;
  return 1;
}

int ambiguity(const Call &c) {
  const char *set = arg_text(c.args[0]);
  // An undefined value counts as the empty feature set, so its ambiguity is 0 and not an error.
  if (set == nullptr) set = "|";
  const int size = cl_set_size(set);
  if (size < 0) {
    zelmessage(ZEL_MSG_ERROR, "Malformed input string passed to builtin ambiguity(%s).", set);
    return 0;
  }
  return int_result(c, size);
}

// prefix, is_prefix and minus.
int common_prefix(const Call &c) {
  const char *a = arg_text(c.args[0]);
  const char *b = arg_text(c.args[1]);
  if (a == nullptr || b == nullptr) {
    zelmessage(ZEL_MSG_ERROR, "%s argument to builtin %s() function is undefined.",
               a == nullptr ? "First" : "Second", c.fn.name);
    return 0;
  }
  // p becomes the length of the common start. For "abcd" and "abx" it is 2, so prefix gives "ab",
  // is_prefix gives 0 because 2 is not 4, and minus gives "cd". The end of the second string also
  // stops the loop, as it differs from any remaining character.
  size_t p = 0;
  while (a[p] != '\0' && a[p] == b[p]) ++p;
  const size_t la = strlen(a);
  switch (c.fn.id) {
    case kPrefix:
      if (p > CL_DYN_STRING_SIZE - 2) {
        zelmessage(ZEL_MSG_ERROR, "DCR string buffer overflow in builtin function prefix().");
        return 0;
      }
      return buffer_string(c, a, p);
    case kIsPrefix:
      return int_result(c, p == la);
    default:
      if (la - p > CL_DYN_STRING_SIZE - 2) {
        zelmessage(ZEL_MSG_ERROR, "DCR string buffer overflow in builtin function minus().");
        return 0;
      }
      return buffer_string(c, a + p, la - p);
  }
}

int evaluate(const Call &c) {
  // Numbers of POS and INT arguments; read only by the functions taking them.
  auto a = [&] { return static_cast<long long>(c.args[0].value.number); };
  auto b = [&] { return static_cast<long long>(c.args[1].value.number); };
  switch (c.fn.id) {
    case kF:
      return frequency(c);
    case kDistance:
    case kDist:
      // The sign follows the argument order: positions 5 and 8 give 3, swapped they give -3.
      // distabs gives 3 for both.
      return int_result(c, wrap(b() - a()));
    case kDistabs:
      return int_result(c, wrap(llabs(b() - a())));
    case kInt:
      return integer(c);
    case kLbound:
    case kRbound:
      return boundary(c);
    case kUnify:
      return unify(c);
    case kAmbiguity:
      return ambiguity(c);
    case kAdd:
      // The operands are widened to long long before the operation, so the exact result exists
      // before wrap() cuts it to 32 bits: 2147483647 + 1 becomes -2147483648.
      return int_result(c, wrap(a() + b()));
    case kSub:
      return int_result(c, wrap(a() - b()));
    case kMul:
      return int_result(c, wrap(a() * b()));
    case kPrefix:
    case kIsPrefix:
    case kMinus:
      return common_prefix(c);
    case kIgnore:
      return int_result(c, 1);
    // call_predefined_function() has already limited the id, so this is reached only if an id is
    // added without a case.
    default:
      zelmessage(ZEL_MSG_ERROR, "%s", kInternalError);
      return 0;
  }
}

}  // namespace

int find_predefined(const char *name) {
  if (name == nullptr) return -1;
  for (const BuiltinF *fn = builtin_function; fn->name != nullptr; ++fn) {
    if (strcmp(fn->name, name) == 0) return fn->id;
  }
  return -1;
}

int is_predefined_function(const char *name) { return find_predefined(name) >= 0; }

int call_predefined_function(int bf_id, TypedValue *apl, int nr_args, Constrainttree ctptr,
                             TypedValue *result) {
  // Set before any check, so that a caller sees an undefined value after every kind of failure.
  result->type = ATTAT_NONE;
  if (bf_id < 0 || bf_id >= kBuiltinCount) {
    zelmessage(ZEL_MSG_ERROR, "%s", kInternalError);
    return 0;
  }
  const BuiltinF &fn = builtin_function[bf_id];
  if (nr_args != fn.nr_args) {
    zelmessage(ZEL_MSG_ERROR, "Predefined function %s got %d args, takes %d (mismatch)", fn.name,
               nr_args, fn.nr_args);
    return 0;
  }
  for (int i = 0; i < nr_args; ++i) {
    if (!fits(fn.argtypes[i], apl[i].type)) {
      // The argument number in the message counts from 0.
      zelmessage(ZEL_MSG_ERROR,
                 "Builtin function %s(): argument type mismatch at arg #%d\n\tExpected %s, got %s.",
                 fn.name, i, attat_name(fn.argtypes[i]), attat_name(apl[i].type));
      return 0;
    }
  }
  return evaluate(Call{fn, apl, ctptr, result});
}

const char *attat_name(int type) {
  // Indexed by the type code, so the order must follow the values of the ATTAT_ constants.
  static const char *const kNames[] = {"ATTAT_NONE", "ATTAT_POS",   "ATTAT_STRING", "ATTAT_INT",
                                       "ATTAT_VAR",  "ATTAT_FLOAT", "ATTAT_PAREF"};
  return type >= 0 && type < static_cast<int>(sizeof kNames / sizeof kNames[0]) ? kNames[type]
                                                                                : "<UNKNOWN>";
}
