/*
 * Decides whether one entry of a query pattern matches at a corpus position and passes the label
 * table on to the successor state. eval_constraint() picks the kind of entry; for a token it runs
 * eval_bool() on a scratch copy of the labels, and the result is copied to the successor after a
 * match. eval_bool() walks the condition tree down to comparisons, whose operands get_leaf_value()
 * computes, calling itself again for function arguments. Argument arrays, long strings and the
 * scratch table are shared static storage without locking, so evaluation belongs to one thread at
 * a time.
 */
#include "zel/eval/constraint_eval.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "cl/globals.h"
#include "cl/positional.h"
#include "cl/structural.h"
#include "zel/eval/builtins.h"
#include "zel/front/interrupts.h"
#include "zel/front/options.h"
#include "zel/output/messages.h"

namespace {

// Errors of the query are reported with zel::evaluation_error, which stops
// the query; the condition is then false.
using zel::evaluation_error;

// ---- Scratch storage ------------------------------------------------------------

// Argument values of function calls.  A call at nesting depth d uses the
// array of level d; deeper calls (functions in arguments) use deeper levels,
// so an array is never reused while its values are still needed.  Arrays
// only grow, hence no allocation once the deepest call has been seen.
class ArgumentArrays {
 public:
  // Holds one level for the lifetime of a scope, so the early returns of call_function() give it
  // back too. A copy would lower depth_ twice for one level, hence no copying.
  class Lease {
   public:
    Lease(ArgumentArrays *owner, int n) : owner_(owner) { values_ = owner->Acquire(n); }
    // Lowers the depth but keeps the array for the next call at this level. Leases must therefore
    // end in reverse order of their creation, as nested scopes do.
    ~Lease() { --owner_->depth_; }
    Lease(const Lease &) = delete;
    Lease &operator=(const Lease &) = delete;
    TypedValue *values() const { return values_; }

   private:
    ArgumentArrays *owner_;
    TypedValue *values_;
  };

 private:
  // Returns at least n values whose contents are left over from earlier calls. Adding a level may
  // move the Level objects, but the arrays are separate heap blocks, so pointers held by outer
  // leases stay valid.
  TypedValue *Acquire(int n) {
    if (depth_ == static_cast<int>(levels_.size())) levels_.emplace_back();
    Level &level = levels_[depth_++];
    // Replacing the array loses its contents, which is harmless because no live lease uses this
    // level. A call with 1 argument followed by one with 3 at the same depth reallocates once; a
    // later one with 2 does not.
    if (level.capacity < n) {
      level.values = std::make_unique<TypedValue[]>(n);
      level.capacity = n;
    }
    return level.values.get();
  }

  struct Level {
    std::unique_ptr<TypedValue[]> values;
    int capacity = 0;
  };
  std::vector<Level> levels_;
  // Number of leases alive, and so the index of the next free level.
  int depth_ = 0;
};
ArgumentArrays argument_arrays;

// String results of dynamic attributes too long for a TypedValue's buffer.
// They stay valid until the next outermost eval_bool() begins.
struct FreeDeleter {
  // The strings come from cl_malloc, so unique_ptr's default delete would be the wrong way to
  // release them.
  void operator()(char *p) const { free(p); }
};
std::vector<std::unique_ptr<char, FreeDeleter>> long_strings;
// Number of eval_bool() calls in progress; 0 identifies an outermost call, which empties
// long_strings.
int eval_bool_depth = 0;

// Holds a string result of a dynamic attribute (new from cl_malloc) in
// storage that the caller of get_leaf_value need not free.
void adopt_dynamic_string(TypedValue *tv) {
  char *text = tv->value.text;
  // The value stays a string with null text, which exists() and compare_strings() both treat as
  // false.
  if (text == nullptr) return;
  const size_t length = strlen(text);
  // Strictly less, to leave room for the terminating zero that memcpy takes along.
  if (length < sizeof tv->string_buffer) {
    memcpy(tv->string_buffer, text, length + 1);
    // The text now points into tv itself, so a plain copy of the TypedValue would still refer to
    // the original's buffer.
    tv->value.text = tv->string_buffer;
    free(text);
  } else {
    long_strings.emplace_back(text);
  }
}

// A private copy of a state's label table: evaluation writes (auto-delete)
// go here, and only a successful entry commits them to the successor's
// table.
RefTabBuffer scratch_table;
// Backing store of scratch_table. It grows to the largest table seen and may be longer than the
// size recorded there.
std::vector<int> scratch_slots;

// There is one scratch table, so the returned pointer is good until the next call. A null table
// stays null.
RefTab scratch_copy(RefTab from) {
  if (from == nullptr) return nullptr;
  if (static_cast<int>(scratch_slots.size()) < from->size) scratch_slots.resize(from->size);
  scratch_table.size = from->size;
  // Set on every call because the resize above may have moved the slots.
  scratch_table.data = scratch_slots.data();
  memcpy(scratch_table.data, from->data, sizeof(int) * from->size);
  return &scratch_table;
}

// Copies every slot of from into to (a memcpy: tables of one query have the
// same size).
int copy_table(RefTab from, RefTab to) {
  // Nothing to copy counts as success; with a null source the target keeps what it held.
  if (from == nullptr || to == nullptr || from == to) return 1;
  if (from->size != to->size) return zel::eval_internal_error("from->size == to->size");
  memcpy(to->data, from->data, sizeof(int) * from->size);
  return 1;
}

// ---- Leaves ------------------------------------------------------------------------

// The position a label holds in rt (the current position for "_"); with
// del the label is reset afterwards.
int read_label(LabelEntry label, RefTab rt, int cpos, int del) {
  const int value = get_reftab(rt, label->ref, cpos);
  if (eval_debug) fprintf(stderr, "Evaluating label %s = %d\n", label->name, value);
  // The value has been read by now, so the caller still gets the old position. Labels with a
  // negative ref have no slot to reset.
  if (del && label->ref >= 0 && rt != nullptr) {
    if (eval_debug) fprintf(stderr, "** AUTO-DELETING LABEL %s = %d\n", label->name, value);
    set_reftab(rt, label->ref, -1);
  }
  return value;
}

// Evaluates the arguments from left to right, then calls a built-in function or a dynamic
// attribute. An argument that cannot be evaluated makes the call fail before the function is
// reached; one that is merely undefined is passed on as ATTAT_NONE.
int call_function(Constrainttree ct, RefTab rt, int cpos, TypedValue *tv) {
  const int n = ct->func.nr_args;
  if (n <= 0) return 0;
  // Must be taken before the arguments are evaluated: a function nested in one of them then gets
  // the next level and leaves these values alone.
  ArgumentArrays::Lease lease(&argument_arrays, n);
  TypedValue *args = lease.values();
  int pos = 0;
  bool params_ok = true;
  for (ActualParamList *cell = ct->func.args; cell != nullptr && params_ok; cell = cell->next) {
    // Tested before the store, so a list longer than nr_args cannot write past the array. With
    // nr_args 2, a third cell arrives here with pos 2. The check after the loop catches lists that
    // are too short.
    if (pos == n) return zel::eval_internal_error("!params_ok || pos == ctptr->func.nr_args");
    // The final 1 asks for strings, so p-attribute arguments reach the function as text and not as
    // lexicon ids.
    params_ok = get_leaf_value(cell->param, rt, cpos, &args[pos], 1);
    if (params_ok) ++pos;
  }
  if (!params_ok) return 0;
  if (pos != n) return zel::eval_internal_error("!params_ok || pos == ctptr->func.nr_args");
  if (ct->func.builtin >= 0) {
    if (call_predefined_function(ct->func.builtin, args, n, ct, tv)) return 1;
    // The built-in function has already reported its own message; what remains is to stop the
    // query.
    zel::abort_evaluation();
    return 0;
  }
  if (ct->func.dynattr == nullptr) return zel::eval_internal_error("ctptr->func.dynattr");
  const bool ok = cl_dynamic_call(ct->func.dynattr, tv, args, n) == 1 && cl_errno == CDA_OK;
  // Done before the outcome is returned, so a string left in tv is taken over even when the call
  // failed.
  if (tv->type == ATTAT_STRING) adopt_dynamic_string(tv);
  return ok;
}

// Without an attribute the value is the label's position itself; with one it is the attribute's
// value at the label's position, or at cpos when there is no label.
int positional_value(Constrainttree ct, RefTab rt, int cpos, TypedValue *tv, int deliver_strings) {
  if (ct->pa_ref.attr == nullptr) {
    if (ct->pa_ref.label == nullptr) return zel::eval_internal_error("ctptr->pa_ref.label");
    tv->type = ATTAT_POS;
    tv->value.number = read_label(ct->pa_ref.label, rt, cpos, ct->pa_ref.del);
    return 1;
  }
  const int pos =
      ct->pa_ref.label != nullptr ? read_label(ct->pa_ref.label, rt, cpos, ct->pa_ref.del) : cpos;
  // An unset label is no error: the type is still the ATTAT_NONE set by get_leaf_value(), which
  // makes comparisons and existence tests false.
  if (pos < 0) return 1;
  if (deliver_strings) {
    tv->type = ATTAT_STRING;
    tv->value.text = const_cast<char *>(cl_cpos2str(ct->pa_ref.attr, pos));
  } else {
    // The id is kept instead of the string, so that two values of the same attribute can be
    // compared as integers.
    tv->type = ATTAT_PAREF;
    tv->value.parefres.attr = ct->pa_ref.attr;
    tv->value.parefres.lexicon_id = cl_cpos2id(ct->pa_ref.attr, pos);
  }
  return cl_errno == CDA_OK;
}

// With a label the value is the annotation of the region around the labelled token. Without one it
// is a number telling where cpos lies in its region, 0 meaning outside.
int structural_value(Constrainttree ct, RefTab rt, int cpos, TypedValue *tv) {
  Attribute *attr = ct->struc_ref.attr;
  if (ct->struc_ref.label != nullptr) {
    const int pos = read_label(ct->struc_ref.label, rt, cpos, ct->struc_ref.del);
    if (pos < 0) return 1;
    char *annotation = cl_cpos2struc2str(attr, pos);
    // Leaves the value undefined, as for an unset label, instead of failing.
    if (cl_errno == CDA_POSITION_OUT_OF_RANGE) return 1;
    tv->type = ATTAT_STRING;
    tv->value.text = annotation;
    return cl_errno == CDA_OK;
  }
  tv->type = ATTAT_INT;
  tv->value.number = 0;
  int start, end;
  if (cl_cpos2struc2cpos(attr, cpos, &start, &end)) {
    // Gives 4 inside a region, 5 on its first token, 6 on its last and 7 when the region is a
    // single token. The 4 keeps the value nonzero, so an existence test holds anywhere inside.
    tv->value.number = 4 + (cpos == start ? 1 : 0) + (cpos == end ? 2 : 0);
    return 1;
  }
  return cl_errno == CDA_OK;
}

// ---- Comparisons ---------------------------------------------------------------------

bool is_equality(int op) { return op == cmp_eq || op == cmp_ne; }

// equality tests give the outcome, every other operator its negation.
int equality(int op, bool equal) { return op == cmp_eq ? equal : !equal; }

int exists(const TypedValue &v) {
  switch (v.type) {
    case ATTAT_NONE:
      return 0;
    // Position 0 is the first token and exists, unlike the integer 0 below.
    case ATTAT_POS:
      return v.value.number >= 0;
    case ATTAT_STRING:
      return v.value.text != nullptr;
    case ATTAT_INT:
      return v.value.number != 0;
    case ATTAT_FLOAT:
      return v.value.real != 0.0;
    case ATTAT_PAREF:
      return v.value.parefres.lexicon_id >= 0;
    default:
      return evaluation_error("Illegal type (%d) of existence expression.", v.type);
  }
}

// The string of a PAREF value, or NULL after an error.
const char *paref_string(const TypedValue &v) {
  const char *s = cl_id2str(v.value.parefres.attr, v.value.parefres.lexicon_id);
  if (s == nullptr || cl_errno != CDA_OK) {
    evaluation_error("Error accessing p-attribute %s (lexicon ID #%d).",
                     v.value.parefres.attr != nullptr ? v.value.parefres.attr->name : "(null)",
                     v.value.parefres.lexicon_id);
    return nullptr;
  }
  return s;
}

// ls op rs for strings; right is the node the right string came from.
int compare_strings(int op, const char *ls, const char *rs, Constrainttree right) {
  // A missing string makes both = and != false.
  if (ls == nullptr || rs == nullptr) return 0;
  if (right->type == str_leaf && right->leaf.pat_type == REGEX) {
    // ".*" matches everything: no need to run the expression.
    if (rs[0] == '.' && rs[1] == '*' && rs[2] == '\0') return op == cmp_eq;
    // Uses the compiled expression stored in the leaf; rs is its source text and serves for the
    // shortcut above.
    return equality(op, cl_regex_match(right->leaf.regex, ls) != 0);
  }
  if (right->type == str_leaf && right->leaf.pat_type == CID) {
    return evaluation_error("Internal error in eval_bool()<eval.c>: right->pat_type == CID???");
  }
  return equality(op, strcmp(ls, rs) == 0);
}

template <typename T>
int compare_numbers(int op, T l, T r) {
  switch (op) {
    case cmp_gt:
      return l > r;
    case cmp_lt:
      return l < r;
    case cmp_ge:
      return l >= r;
    case cmp_le:
      return l <= r;
    case cmp_eq:
      return l == r;
    case cmp_ne:
      return l != r;
    default:
      return evaluation_error("Illegal numerical comparison operator (%d).", op);
  }
}

// The comparison of two values; right is the node of the right value.
int compare_values(int op, const TypedValue &l, const TypedValue &r, Constrainttree right) {
  // A PAREF on the left may meet an id, another PAREF or a string. A FLOAT matches none of these
  // branches and ends in the type mismatch error below.
  if (l.type == ATTAT_PAREF) {
    const Attribute *la = l.value.parefres.attr;
    const int lid = l.value.parefres.lexicon_id;
    if (r.type == ATTAT_INT) {
      if (!is_equality(op))
        return evaluation_error("Comparison operators >, >=, <, <= not allowed for p-attribute.");
      // The number is taken as a lexicon id; this is how a CID leaf, delivered as ATTAT_INT, is
      // compared without touching strings.
      return equality(op, lid == r.value.number);
    }
    if (r.type == ATTAT_PAREF) {
      const Attribute *ra = r.value.parefres.attr;
      if (la == nullptr || ra == nullptr)
        return evaluation_error("Missing p-attribute on PAREF (lhs or rhs)");
      if (!is_equality(op)) {
        return evaluation_error(
            "Comparison operators >, >=, <, <= not allowed between p-attributes.");
      }
      // Within one attribute, equal ids mean equal strings. Different attributes number their
      // strings independently, so the lines below have to compare the text.
      if (la == ra) return equality(op, lid == r.value.parefres.lexicon_id);
      const char *ls = paref_string(l);
      // The right string is fetched after the left one succeeded, so one failure gives one
      // message.
      const char *rs = ls != nullptr ? paref_string(r) : nullptr;
      return rs != nullptr && equality(op, strcmp(ls, rs) == 0);
    }
    if (r.type == ATTAT_STRING) {
      const char *ls = paref_string(l);
      return ls != nullptr && compare_strings(op, ls, r.value.text, right);
    }
  }
  if (l.type == ATTAT_STRING && (r.type == ATTAT_STRING || r.type == ATTAT_PAREF)) {
    const char *rs = r.type == ATTAT_STRING ? r.value.text : paref_string(r);
    // paref_string() has already reported the error.
    if (r.type == ATTAT_PAREF && rs == nullptr) return 0;
    return compare_strings(op, l.value.text, rs, right);
  }
  // There is no conversion between types: INT against STRING or FLOAT is an error.
  if (l.type != r.type) {
    return evaluation_error("LHS type (%d) doesn't match RHS type (%d), can't compare.", l.type,
                            r.type);
  }
  if (l.type == ATTAT_INT) return compare_numbers(op, l.value.number, r.value.number);
  if (l.type == ATTAT_FLOAT) return compare_numbers(op, l.value.real, r.value.real);
  return zel::eval_internal_error("0 && \"Illegal comparison of equal types\"");
}

// Nodes whose value must be computed. They may stand on either side of a comparison, whereas
// literals are accepted on the right side alone.
bool is_reference(int type) { return type == func || type == pa_ref || type == struc_ref; }

// Checks the node, evaluates the left side, then the right, and hands both to compare_values(). An
// operand that fails to evaluate makes the comparison false.
int compare(Constrainttree ct, RefTab rt, int cpos) {
  const int op = ct->node.op_id;
  Constrainttree left = ct->node.left, right = ct->node.right;
  if (left == nullptr || (op != cmp_ex && right == nullptr)) {
    return zel::eval_internal_error(
        "(ctptr->node.left != NULL) && ((ctptr->node.op_id == cmp_ex) || "
        "(ctptr->node.right != NULL))");
  }
  if (!is_reference(left->type))
    return evaluation_error("Illegal type (%d) of LHS argument in pattern.", left->type);
  TypedValue lhs;
  if (!get_leaf_value(left, rt, cpos, &lhs, 0)) return 0;
  // Existence has one operand, so the right side is neither checked nor evaluated.
  if (op == cmp_ex) return exists(lhs);
  if (!is_reference(right->type) && right->type != str_leaf && right->type != num_leaf &&
      right->type != real_leaf) {
    return evaluation_error("Illegal type (%d) of RHS argument in pattern.", right->type);
  }
  TypedValue rhs;
  if (!get_leaf_value(right, rt, cpos, &rhs, 0)) return 0;
  // Positions are compared as plain integers, which lets a label be tested against a number or the
  // result of a function.
  if (lhs.type == ATTAT_POS) lhs.type = ATTAT_INT;
  if (rhs.type == ATTAT_POS) rhs.type = ATTAT_INT;
  // An undefined operand makes the comparison false for every operator, so with an unset label
  // both = and != fail.
  if (lhs.type == ATTAT_NONE || rhs.type == ATTAT_NONE) return 0;
  return compare_values(op, lhs, rhs, right);
}

int idlist_member(Constrainttree ct, RefTab rt, int cpos) {
  if (ct->idlist.attr == nullptr) return zel::eval_internal_error("ctptr->idlist.attr");
  const int pos =
      ct->idlist.label != nullptr ? read_label(ct->idlist.label, rt, cpos, ct->idlist.del) : cpos;
  if (eval_debug) fprintf(stderr, "eval_bool: evaluate id_list membership\n");
  // A label that is not set names no token: the test is false whichever
  // way the list is stored (as the ids, or negated as their complement),
  // as a comparison with the label's value is.
  if (ct->idlist.label != nullptr && pos < 0) return 0;
  if (ct->idlist.id_count > 0) {
    const int id = cl_cpos2id(ct->idlist.attr, pos);
    if (id >= 0) {
      const bool found =
          std::binary_search(ct->idlist.ids, ct->idlist.ids + ct->idlist.id_count, id);
      return found != (ct->idlist.negated != 0);
    }
  }
  return ct->idlist.negated != 0;
}

// Placeholder
int evaluate_operator(Constrainttree ct, RefTab rt, int cpos) {
  const int op = ct->node.op_id;
  Constrainttree left = ct->node.left, right = ct->node.right;
  switch (op) {
    case op_and:
    case op_or:
    case op_implies:
      if (left == nullptr || right == nullptr) {
        return zel::eval_internal_error(
            "(ctptr->node.left != NULL) && (ctptr->node.right != NULL)");
      }
      if (eval_debug) {
        fprintf(stderr, "eval_bool: evaluate boolean %s\n",
                op == op_and  ? "and"
                : op == op_or ? "or"
                              : "implication");
      }
      if (op == op_and) return eval_bool(left, rt, cpos) && eval_bool(right, rt, cpos);
      if (op == op_or) return eval_bool(left, rt, cpos) || eval_bool(right, rt, cpos);
      return !eval_bool(left, rt, cpos) || eval_bool(right, rt, cpos);
    case op_not:
      if (left == nullptr) return 1;
      if (right != nullptr) return zel::eval_internal_error("ctptr->node.right == NULL");
      if (eval_debug) fprintf(stderr, "eval_bool: evaluate boolean not\n");
      return !eval_bool(left, rt, cpos);
    default:
      if (op < op_and || op > cmp_ex)
        return evaluation_error("Illegal boolean operand (%d) in pattern.", op);
      return compare(ct, rt, cpos);
  }
}

}  // namespace

int eval_bool(Constrainttree ctptr, RefTab rt, int corppos) {
  if (ctptr == nullptr) return 1;
  if (eval_bool_depth == 0) long_strings.clear();
  ++eval_bool_depth;
  int result;
  switch (ctptr->type) {
    case const_node:
      result = ctptr->const_node.value != 0;
      break;
    case op_node:
      result = evaluate_operator(ctptr, rt, corppos);
      break;
    case idlist:
      result = idlist_member(ctptr, rt, corppos);
      break;
    case sbound:
      result = zel::eval_internal_error(
          "\"Not reached any more\" && 0 && ctptr->sbound.strucattr != NULL");
      break;
    default:
      result = evaluation_error("Internal error in eval_bool()<eval.c>: Illegal node type %d.",
                                ctptr->type);
      break;
  }
  --eval_bool_depth;
  return result;
}

int get_leaf_value(Constrainttree ctptr, RefTab rt, int corppos, TypedValue *tv,
                   int deliver_strings) {
  tv->type = ATTAT_NONE;
  if (ctptr == nullptr) return zel::eval_internal_error("ctptr");
  switch (ctptr->type) {
    case func:
      return call_function(ctptr, rt, corppos, tv);
    case pa_ref:
      return positional_value(ctptr, rt, corppos, tv, deliver_strings);
    case struc_ref:
      return structural_value(ctptr, rt, corppos, tv);
    case str_leaf:
      if (ctptr->leaf.pat_type == CID) {
        tv->type = ATTAT_INT;
        tv->value.number = ctptr->leaf.value.number;
      } else {
        tv->type = ATTAT_STRING;
        tv->value.text = ctptr->leaf.value.text;
      }
      return 1;
    case num_leaf:
      tv->type = ATTAT_INT;
      tv->value.number = ctptr->leaf.value.number;
      return 1;
    case real_leaf:
      tv->type = ATTAT_FLOAT;
      tv->value.real = ctptr->leaf.value.real;
      return 1;
    default:
      return evaluation_error("get_leaf_value(): Illegal node type %d", ctptr->type);
  }
}

namespace {

int match_tag(AVS avs, int cpos, RefTab in, RefTab out) {
  Attribute *attr = avs->tag.attr;
  const int struc = cl_cpos2struc(attr, cpos);
  int start, end;
  if (struc < 0 || !cl_struc2cpos(attr, struc, &start, &end)) return 0;
  LabelEntry end_label = strict_regions ? avs->tag.region_end_label : nullptr;
  if (!avs->tag.closing) {
    if (cpos != start) return 0;
    if (avs->tag.constraint != nullptr || avs->tag.regex != nullptr) {
      const char *annotation = cl_struc2str(attr, struc);
      bool pass = annotation != nullptr &&
                  (avs->tag.regex != nullptr ? cl_regex_match(avs->tag.regex, annotation)
                                             : strcmp(annotation, avs->tag.constraint) == 0);
      if (avs->tag.negated) pass = !pass;
      if (!pass) return 0;
    }
  } else {
    if (cpos != end) return 0;
    if (end_label != nullptr && get_reftab(in, end_label->ref, cpos) != cpos) return 0;
  }
  if (!copy_table(in, out)) return 0;
  if (end_label != nullptr) set_reftab(out, end_label->ref, avs->tag.closing ? -1 : end);
  return 1;
}

int match_anchor(AVS avs, int cpos, RefTab in, RefTab out) {
  const CorpusList *corpus = evalenv != nullptr ? evalenv->query_corpus : nullptr;
  if (corpus == nullptr || evalenv->rp < 0 || evalenv->rp >= corpus->size) return 0;
  const int rp = evalenv->rp;
  int pos;
  switch (avs->anchor.field) {
    case MatchField:
      pos = corpus->range[rp].start;
      break;
    case MatchEndField:
      pos = corpus->range[rp].end;
      break;
    case TargetField:
      if (corpus->targets == nullptr) return zel::eval_internal_error("query_corpus->targets");
      pos = corpus->targets[rp];
      break;
    case KeywordField:
      if (corpus->keywords == nullptr) return zel::eval_internal_error("query_corpus->keywords");
      pos = corpus->keywords[rp];
      break;
    default:
      return zel::eval_internal_error("0 && \"Not reached\"");
  }
  return pos >= 0 && pos == cpos && copy_table(in, out);
}

// Sets the entry's label (if any) to cpos in the successor's table.
void set_label(LabelEntry label, RefTab out, int cpos) {
  if (label != nullptr && label->ref >= 0) set_reftab(out, label->ref, cpos);
}

}  // namespace

int eval_constraint(AVS avs, int corppos, RefTab reftab, RefTab target_reftab) {
  switch (avs->type) {
    case avs_token: {
      RefTab scratch = scratch_copy(reftab);
      if (!eval_bool(avs->token.constraint, scratch, corppos)) return 0;
      if (!copy_table(scratch, target_reftab)) return 0;
      set_label(avs->token.label, target_reftab, corppos);
      return 1;
    }
    case avs_matchall:
      if (!copy_table(reftab, target_reftab)) return 0;
      set_label(avs->matchall.label, target_reftab, corppos);
      return 1;
    case avs_tag:
      return match_tag(avs, corppos, reftab, target_reftab);
    case avs_anchor:
      return match_anchor(avs, corppos, reftab, target_reftab);
    default:
      return zel::eval_internal_error("0 && \"Not reached\"");
  }
}
