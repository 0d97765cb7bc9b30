/*
 * Builds the constraint trees of a query from the parts the parser hands over, and simplifies them
 * on the way. Strings become leaves, then comparisons with an attribute turn them into lexicon
 * ids, id lists or constants, and the boolean operators fold those constants away. The builders
 * take over the texts and subtrees they are given: these end up in the result or are freed, also
 * on failure. A null result means that nothing was built, either because the command is only
 * parsed or after an error, and callers pass it on upwards.
 */
#include "zel/front/constraint_builders.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cl/globals.h"
#include "cl/memory.h"
#include "cl/positional.h"
#include "cl/regex.h"
#include "cl/strings.h"
#include "cl/structural.h"
#include "zel/eval/builtins.h"
#include "zel/front/bookkeeping.h"
#include "zel/front/builder_util.h"
#include "zel/front/options.h"
#include "zel/front/parser.h"
#include "zel/front/query_builders.h"
#include "zel/front/variables.h"
#include "zel/output/messages.h"

namespace {

using zel::command_error;

// The bit of the %l flag, which takes a string as plain text instead of a regular expression.
constexpr int kLiteral = 4;

Constrainttree constant(int value) {
  Constrainttree ct = zel::new_constraint_node(const_node);
  ct->const_node.value = value != 0;
  return ct;
}

// Takes over both operands. Unary operators such as cmp_ex and op_not pass null as right.
Constrainttree operator_node(int op, Constrainttree left, Constrainttree right) {
  Constrainttree ct = zel::new_constraint_node(op_node);
  ct->node.op_id = op;
  ct->node.left = left;
  ct->node.right = right;
  return ct;
}

// Any type but pa_ref is filled in as a structural reference. A pa_ref with a label and a null
// attr is valid too: it stands for the position of the label itself.
Constrainttree attribute_reference(int type, Attribute *attr, LabelEntry label, int del) {
  Constrainttree ct = zel::new_constraint_node(type);
  if (type == pa_ref) {
    ct->pa_ref.attr = attr;
    ct->pa_ref.label = label;
    ct->pa_ref.del = del;
  } else {
    ct->struc_ref.attr = attr;
    ct->struc_ref.label = label;
    ct->struc_ref.del = del;
  }
  return ct;
}

Constrainttree id_list_node(Attribute *attr, LabelEntry label, int del, int *ids, int count,
                            int negated) {
  Constrainttree ct = zel::new_constraint_node(idlist);
  ct->idlist.attr = attr;
  ct->idlist.label = label;
  ct->idlist.del = del;
  ct->idlist.ids = ids;
  ct->idlist.id_count = count;
  ct->idlist.negated = negated;
  return ct;
}

// A test of the token at the current position or at label whose outcome
// is value for every token.  At the current position that is a constant;
// a label names a token only once it is set, so "true" there is the empty
// id list negated, which is false while the label is unset.
Constrainttree every_token(int value, Attribute *attr, LabelEntry label, int del) {
  if (label == nullptr || !value) return constant(value);
  return id_list_node(attr, label, del, nullptr, 0, 1);
}

// An id list (taking over ids), or, without ids, the test it comes to.
Constrainttree id_list(Attribute *attr, LabelEntry label, int del, int *ids, int count,
                       int negated) {
  // No token has an id from an empty list, so the plain test is false and the negated one true,
  // which is the value of negated.
  if (count <= 0) {
    free(ids);
    return every_token(negated, attr, label, del);
  }
  return id_list_node(attr, label, del, ids, count, negated);
}

// A list whose ids cover more than half of the corpus is stored as the
// other ids, negated: fewer ids to search and, as a first pattern, fewer
// positions to read.
void prefer_smaller_list(Constrainttree ct) {
  Attribute *attr = ct->idlist.attr;
  // Example: in a corpus of 1000 tokens with 5 ids, the list 0, 2, 3 covers 700 tokens. As 2 * 700
  // > 1000, it becomes 1, 4 with negated flipped, which accepts the same tokens.
  const long long covered = cl_idlist2freq(attr, ct->idlist.ids, ct->idlist.id_count);
  const int lexicon = cl_max_id(attr);
  // At exactly half, or when the counts can't be read, the list stays as it is.
  if (cl_errno != CDA_OK || 2 * covered <= cl_max_cpos(attr)) return;
  // The extra element keeps the size above zero when the list already holds the whole lexicon.
  int *others = static_cast<int *>(cl_malloc(sizeof(int) * (lexicon - ct->idlist.id_count + 1)));
  int n = 0, k = 0;
  // One pass with a single index k is enough because the ids must be ascending and without
  // duplicates. An id out of order would stop k, and the remaining ids would all be copied, more
  // than others has room for.
  for (int id = 0; id < lexicon; ++id) {
    if (k < ct->idlist.id_count && ct->idlist.ids[k] == id) {
      ++k;
    } else {
      others[n++] = id;
    }
  }
  free(ct->idlist.ids);
  ct->idlist.ids = others;
  ct->idlist.id_count = n;
  ct->idlist.negated = !ct->idlist.negated;
}

// The attribute of a bare string or variable pattern: "DefaultNonbrackAttr",
// which falls back to "word" when the corpus lacks it.
Attribute *default_attribute() {
  Attribute *attr = zel::query_attribute(def_unbr_attr, ATTYPE_POSITIONAL);
  if (attr != nullptr) return attr;
  const char *corpus = zel::corpus_name(query_corpus);
  zelmessage(ZEL_MSG_ERROR, "``%s'' attribute not defined for corpus ``%s'',\nusing ``%s''",
             def_unbr_attr != nullptr ? def_unbr_attr : "", corpus, "word");
  // Changes the option itself, so the fallback outlasts this one pattern and later bare strings
  // start from "word".
  set_string_option_value("DefaultNonbrackAttr", "word");
  attr = zel::query_attribute("word", ATTYPE_POSITIONAL);
  if (attr == nullptr)
    command_error("``%s'' attribute not defined for corpus ``%s''", "word", corpus);
  return attr;
}

// A label reference may not auto-delete a special label.
int auto_delete_of(LabelEntry label, int auto_delete) {
  if (auto_delete && (label->flags & LAB_SPECIAL)) {
    zelmessage(ZEL_MSG_WARNING, "Cannot auto-delete special label '%s' [ignored].", label->name);
    return 0;
  }
  return auto_delete;
}

bool is_string_leaf(Constrainttree ct) { return ct != nullptr && ct->type == str_leaf; }

}  // namespace

// ---- Strings -----------------------------------------------------------------------------------

Constraint *do_StringConstraint(char *s, int flags) {
  if (!zel::building()) {
    free(s);
    return nullptr;
  }
  Attribute *attr = default_attribute();
  if (attr == nullptr) {
    free(s);
    return nullptr;
  }
  // s belongs to do_flagged_string from here on, which also frees it on failure, so the null case
  // below has nothing left to free.
  Constrainttree right = do_flagged_string(s, flags);
  if (right == nullptr) return nullptr;
  return OptimizeStringConstraint(attribute_reference(pa_ref, attr, nullptr, 0), cmp_eq, right);
}

Constraint *do_flagged_string(char *s, int flags) {
  if (!zel::building()) {
    free(s);
    return nullptr;
  }
  // Converted in place before anything looks at the text, so the encoding check, the regular
  // expression and the later lexicon lookup all work on the converted form.
  cl_string_latex2iso(s, s, static_cast<int>(strlen(s) + 1));
  if (!zel::valid_in_charset(s, query_corpus)) {
    free(s);
    return nullptr;
  }
  Constrainttree leaf = zel::new_constraint_node(str_leaf);
  leaf->leaf.flags = flags;
  leaf->leaf.value.text = s;
  // A plain leaf can later be looked up as one exact lexicon entry. "dog" without flags qualifies,
  // and so does "d.*" with only the literal flag; "d.*" without flags, or "dog" with some other
  // flag, has to be matched as a regular expression.
  if (flags == kLiteral || (flags == 0 && !zel::has_regex_characters(s))) {
    leaf->leaf.pat_type = NORMAL;
    return leaf;
  }
  leaf->leaf.pat_type = REGEX;
  leaf->leaf.regex = cl_new_regex(s, flags, zel::query_charset());
  if (leaf->leaf.regex == nullptr) {
    // The message has to come before free_booltree, because the leaf owns s by now.
    command_error("Illegal regular expression: %s", s);
    free_booltree(leaf);
    return nullptr;
  }
  return leaf;
}

// Rewrites a pattern for one value so that it can be placed between the bars of a set: "N.*"
// becomes "N[^|]*". An escaped pair such as "\." is copied as it stands, so a literal dot stays
// one. The result is new and belongs to the caller. A backslash at the very end has nothing to
// escape and gives null.
char *mval_string_conversion(const char *s) {
  std::string out;
  for (const char *p = s; *p != '\0'; ++p) {
    if (*p == '\\') {
      if (p[1] == '\0') {
        zelmessage(ZEL_MSG_ERROR, "mval_string_conversion(): RegExp '%s' ends with escape", s);
        return nullptr;
      }
      out += p[0];
      out += *++p;
    } else if (*p == '.') {
      out += "[^|]";  // a wildcard must not cross the boundary of a value
    } else {
      out += *p;
    }
  }
  return cl_strdup(out.c_str());
}

Constraint *do_mval_string(char *s, int op, int flags) {
  if (!zel::building()) {
    free(s);
    return nullptr;
  }
  if (flags & kLiteral) {
    command_error("Can't use literal strings with 'contains' and 'matches' operators.");
    free(s);
    return nullptr;
  }
  char *pattern = zel::multi_value_pattern(s, op);
  free(s);
  if (pattern == nullptr) {
    // mval_string_conversion prints its message without touching generate_code, so the command is
    // made invalid here.
    generate_code = 0;
    return nullptr;
  }
  // The pattern contains brackets and backslashes and the literal flag is excluded above, so this
  // yields a REGEX leaf even for a plain value like "NN".
  return do_flagged_string(pattern, flags);
}

Constraint *do_flagged_re_variable(char *varname, int flags) {
  Constrainttree result = nullptr;
  if (zel::building()) {
    if (flags & kLiteral) {
      zelmessage(ZEL_MSG_WARNING, "%c%c flag doesn't make sense with RE($%s) (ignored)", '%', 'l',
                 varname);
      flags = 0;
    }
    Variable v = FindVariable(varname);
    int n = 0;
    char **strings = v != nullptr ? GetVariableStrings(v, &n) : nullptr;
    if (v == nullptr) {
      command_error("Variable $%s is not defined.", varname);
    } else if (n == 0) {
      command_error("Variable $%s is empty.", varname);
    } else {
      // The strings become the alternatives of one expression: NN and VB give "NN|VB". They are
      // not escaped, so special characters in them keep their meaning.
      std::string joined;
      for (int i = 0; i < n; ++i) {
        if (i > 0) joined += '|';
        joined += strings[i];
      }
      result = do_flagged_string(cl_strdup(joined.c_str()), flags);
    }
    // Frees just the array, not the strings it points to.
    free(strings);
  }
  free(varname);
  return result;
}

// Reduces a comparison with a string to the cheapest equivalent form. A plain string becomes its
// lexicon id, a regular expression the list of matching ids, and a test with the same outcome for
// all tokens a constant or its labelled counterpart. Both operands are taken over; other kinds of
// operands are joined by an ordinary operator node.
Constraint *OptimizeStringConstraint(Constraint *left, int op, Constraint *right) {
  if (!zel::building()) {
    free_booltree(left);
    free_booltree(right);
    return nullptr;
  }
  // A constant on the right already is the result of the comparison with "="; for "!=" it is
  // inverted.
  if (right->type == const_node) {
    free_booltree(left);
    if (op == cmp_ne) right->const_node.value = !right->const_node.value;
    return right;
  }
  if (!is_string_leaf(right) || left->type != pa_ref || left->pa_ref.attr == nullptr) {
    return operator_node(op, left, right);
  }
  Attribute *attr = left->pa_ref.attr;
  const int negated = op != cmp_eq;
  if (right->leaf.pat_type == NORMAL) {
    const int id = cl_str2id(attr, right->leaf.value.text);
    // A string without an id equals no token, so "=" is false and "!=" true throughout.
    // every_token keeps the label, because "!=" must still fail while that label is unset.
    if (id < 0) {
      Constrainttree result = every_token(negated, attr, left->pa_ref.label, left->pa_ref.del);
      free_booltree(left);
      free_booltree(right);
      return result;
    }
    // The text is released before value is overwritten with the id, since its pointer is gone
    // afterwards.
    free(right->leaf.value.text);
    right->leaf.pat_type = CID;
    right->leaf.value.number = id;
    return operator_node(op, left, right);
  }
  if (right->leaf.pat_type != REGEX) return operator_node(op, left, right);
  // Every regular expression on a p-attribute becomes the list of the ids
  // it matches, however large the lexicon: one pass over the lexicon now
  // instead of a match at every position tested.
  int count = 0;
  int *ids = cl_regex2id(attr, right->leaf.value.text, right->leaf.flags, &count);
  Constrainttree result;
  // generate_code is already cleared at this point; the constant merely gives the caller a node to
  // carry on with.
  if (cl_errno != CDA_OK) {
    command_error("Error while collecting matching IDs of %s\n(%s)\n", right->leaf.value.text,
                  cl_error_string(cl_errno));
    free(ids);
    result = constant(0);
  } else if (count > 0 && count == cl_max_id(attr)) {
    free(ids);
    result = every_token(!negated, attr, left->pa_ref.label, left->pa_ref.del);
  } else {
    result = id_list(attr, left->pa_ref.label, left->pa_ref.del, ids, count, negated);
    // With no matching ids, id_list may have returned a constant, which has no list to swap.
    if (result->type == idlist) prefer_smaller_list(result);
  }
  // Freed last, as the label, the delete flag and the pattern text are read from the operands up
  // to here.
  free_booltree(left);
  free_booltree(right);
  return result;
}

// ---- Comparisons
// ---------------------------------------------------------------------------------

Constraint *do_RelExpr(Constraint *left, int op, Constraint *right) {
  if (!zel::building() || left == nullptr || right == nullptr) {
    free_booltree(left);
    free_booltree(right);
    // A null operand is normal while commands are only parsed or after an error. In a valid
    // command it means that a builder failed without reporting it.
    if (zel::building()) zel::internal_error("left && right");
    return nullptr;
  }
  // A variable on the right is replaced by the ids of its items for the attribute on the left, so
  // the comparison becomes an id list, negated for operators other than "=". The left side must
  // therefore name a positional attribute; a bare label has no lexicon to look the items up in.
  if (right->type == variable_ref) {
    Constrainttree result = nullptr;
    if (left->type != pa_ref || left->pa_ref.attr == nullptr) {
      command_error("LHS of variable reference must be the name of a positional attribute");
    } else {
      Variable v = FindVariable(right->variable_ref.varname);
      int count = 0;
      int *ids = v != nullptr ? GetVariableItems(v, query_corpus->corpus, left->pa_ref.attr, &count)
                              : nullptr;
      result = id_list(left->pa_ref.attr, left->pa_ref.label, left->pa_ref.del, ids, count,
                       op != cmp_eq);
    }
    // The ids now belong to the result, so just the two operand nodes go.
    free_booltree(left);
    free_booltree(right);
    return result;
  }
  if (left->type == pa_ref && is_string_leaf(right)) {
    if (left->pa_ref.attr != nullptr) return OptimizeStringConstraint(left, op, right);
    // A label's position compared with a string: no value to look up;
    // evaluation refuses the comparison.
    return operator_node(op, left, right);
  }
  return try_optimization(operator_node(op, left, right));
}

// Wraps a single operand in a cmp_ex node, leaving the right side empty.
Constraint *do_RelExExpr(Constraint *left) {
  if (!zel::building() || left == nullptr) {
    free_booltree(left);
    return nullptr;
  }
  return try_optimization(operator_node(cmp_ex, left, nullptr));
}

Constraint *do_SimpleVariableReference(char *varName) {
  Constrainttree result = nullptr;
  if (zel::building()) {
    Attribute *attr = default_attribute();
    Variable v = FindVariable(varName);
    // default_attribute has already printed the error, and the empty branch keeps a second message
    // from following it.
    if (attr == nullptr) {
      // reported
    } else if (v == nullptr) {
      command_error("%s: no such variable.", varName);
    } else {
      int count = 0;
      int *ids = GetVariableItems(v, query_corpus->corpus, attr, &count);
      // Without a label, a variable that matches no ids ends up as the constant false.
      result = id_list(attr, nullptr, 0, ids, count, 0);
    }
  }
  free(varName);
  return result;
}

// ---- References
// ----------------------------------------------------------------------------------

Constraint *do_IDReference(char *id_name, int auto_delete) {
  Constrainttree result = nullptr;
  if (zel::building()) {
    // A name is tried as a positional attribute, then as a label, then as a structural attribute.
    // A label called "word" is thus hidden by an attribute of that name, except within a global
    // constraint, where positional attributes are skipped.
    Attribute *attr = within_gc ? nullptr : zel::query_attribute(id_name, ATTYPE_POSITIONAL);
    LabelEntry label = nullptr;
    int type = pa_ref;
    if (attr == nullptr && CurEnv != nullptr) {
      label = labellookup(CurEnv->labels, id_name, LAB_USED, 0);
    }
    if (attr == nullptr && label == nullptr) {
      attr = zel::query_attribute(id_name, ATTYPE_STRUCTURAL);
      type = struc_ref;
    }
    // An unqualified label has no attribute, so attr stays null and the node stands for the
    // position of the label.
    if (label != nullptr) {
      result = attribute_reference(pa_ref, nullptr, label, auto_delete_of(label, auto_delete));
    } else if (attr == nullptr) {
      command_error(within_gc ? "``%s'' is not a (qualified) label reference"
                              : "``%s'' is neither a positional/structural attribute nor a label "
                                "reference",
                    id_name);
    } else if (auto_delete) {
      command_error("Auto-delete expression '~%s' not allowed ('%s' is not a label)", id_name,
                    id_name);
    } else {
      result = attribute_reference(type, attr, nullptr, 0);
    }
  }
  free(id_name);
  return result;
}

Constraint *do_LabelReference(char *label_name, int auto_delete) {
  Constrainttree result = nullptr;
  // The text has the form label.attribute: "a.word" is cut at the first dot into "a" and "word".
  // Both halves stay in one allocation, so the single free at the end covers them.
  char *dot = zel::building() ? strchr(label_name, '.') : nullptr;
  if (!zel::building()) {
    // nothing
  } else if (CurEnv == nullptr || eep < 0) {
    command_error("No label references allowed");
  } else if (dot == nullptr) {
    command_error("``%s'' is not a valid label reference.", label_name);
  } else {
    *dot = '\0';
    const char *attribute_name = dot + 1;
    LabelEntry label = labellookup(CurEnv->labels, label_name, LAB_USED, 0);
    Attribute *attr;
    // The label is checked first, so an undefined one is reported even when the attribute is
    // unknown as well. A positional attribute then wins over a structural one of the same name.
    if (label == nullptr) {
      command_error("Label ``%s'' used before it was defined", label_name);
    } else if ((attr = zel::query_attribute(attribute_name, ATTYPE_POSITIONAL)) != nullptr) {
      result = attribute_reference(pa_ref, attr, label, auto_delete_of(label, auto_delete));
    } else if ((attr = zel::query_attribute(attribute_name, ATTYPE_STRUCTURAL)) == nullptr) {
      command_error("Attribute ``%s'' is not defined for corpus", attribute_name);
    } else if (!cl_struc_values(attr)) {
      command_error("Need attribute with values (``%s'' has no values)", attribute_name);
    } else {
      result = attribute_reference(struc_ref, attr, label, auto_delete_of(label, auto_delete));
    }
  }
  free(label_name);
  return result;
}

Constraint *FunctionCall(char *f_name, ActualParamList *apl) {
  zelmessage(ZEL_MSG_MESSAGE, "FunctionCall: %s(...)", f_name);
  Constrainttree result = nullptr;
  if (zel::building()) {
    int count = 0;
    for (ActualParamList *a = apl; a != nullptr; a = a->next) ++count;
    const int builtin = find_predefined(f_name);
    Attribute *dynattr = nullptr;
    // A built-in function hides a dynamic attribute of the same name, since the attribute is
    // looked up only when no built-in was found. The number of arguments is checked for built-ins
    // alone.
    if (builtin >= 0 && builtin_function[builtin].nr_args != count) {
      command_error("Illegal number of arguments for %s (needs %d, got %d)", f_name,
                    builtin_function[builtin].nr_args, count);
    } else if (builtin < 0 && (dynattr = zel::query_attribute(f_name, ATTYPE_DYNAMIC)) == nullptr) {
      command_error("Function or dynamic attribute ``%s'' is not defined", f_name);
    } else {
      result = zel::new_constraint_node(func);
      result->func.builtin = builtin;
      result->func.dynattr = dynattr;
      result->func.args = apl;
      result->func.nr_args = count;
      // The node owns the arguments now; clearing the pointer keeps the call below from freeing
      // them. In the error cases apl is still set and is released there.
      apl = nullptr;
    }
  }
  free_argument_list(apl);
  free(f_name);
  return result;
}

// ---- Boolean operators -------------------------------------------------------------------------

namespace {

bool is_constant(Constrainttree ct) { return ct->type == const_node; }

// The common exit of the boolean operators when nothing can be built. Either operand may be null,
// while the other can be a finished tree that would leak if it were not freed here.
Constrainttree discard(Constrainttree a, Constrainttree b) {
  free_booltree(a);
  free_booltree(b);
  return nullptr;
}

// Keeps keep, frees drop.
Constrainttree keep_one(Constrainttree keep, Constrainttree drop) {
  free_booltree(drop);
  return keep;
}

}  // namespace

// Combines two tests and drops constants: "x & true" is x and "x & false" is false. With two
// constants, left counts as the constant and right as the other side, so true with false keeps
// right, which is false.
Constraint *bool_and(Constraint *left, Constraint *right) {
  if (!zel::building() || left == nullptr || right == nullptr) return discard(left, right);
  if (!is_constant(left) && !is_constant(right)) return operator_node(op_and, left, right);
  Constrainttree c = is_constant(left) ? left : right;
  Constrainttree other = c == left ? right : left;
  return c->const_node.value ? keep_one(other, c) : keep_one(c, other);
}

Constraint *bool_or(Constraint *left, Constraint *right) {
  if (!zel::building() || left == nullptr || right == nullptr) return discard(left, right);
  if (!is_constant(left) && !is_constant(right)) {
    return try_optimization(operator_node(op_or, left, right));
  }
  Constrainttree c = is_constant(left) ? left : right;
  Constrainttree other = c == left ? right : left;
  // The mirror image of bool_and: true decides the result, while false leaves the other side
  // standing.
  return c->const_node.value ? keep_one(c, other) : keep_one(other, c);
}

// Negates in place where it can: a constant or an unlabelled id list is flipped and a double "not"
// is removed. Other trees get an op_not node.
Constraint *bool_not(Constraint *left) {
  if (!zel::building() || left == nullptr) return discard(left, nullptr);
  if (is_constant(left)) {
    left->const_node.value = !left->const_node.value;
    return left;
  }
  // Flipping the negation of an id list is its negation only where the
  // token exists: an unset label makes both forms false, so a labelled
  // list keeps an explicit "not".
  if (left->type == idlist && left->idlist.label == nullptr) {
    left->idlist.negated = !left->idlist.negated;
    return left;
  }
  if (left->type == op_node && left->node.op_id == op_not) {
    Constrainttree operand = left->node.left;
    // The operand is detached first, because free_booltree would otherwise free it together with
    // the "not" node.
    left->node.left = nullptr;
    free_booltree(left);
    return operand;
  }
  return operator_node(op_not, left, nullptr);
}

Constraint *bool_implies(Constraint *left, Constraint *right) {
  if (!zel::building() || left == nullptr || right == nullptr) return discard(left, right);
  if (!is_constant(left) && !is_constant(right)) {
    return try_optimization(operator_node(op_implies, left, right));
  }
  // "true -> x" is x. For "false -> x" the left constant is turned into true and reused as the
  // result.
  if (is_constant(left)) {
    if (left->const_node.value) return keep_one(right, left);
    left->const_node.value = 1;  // false implies anything
    return keep_one(left, right);
  }
  // "x -> true" is true whatever x is, while "x -> false" is "not x", which bool_not may simplify
  // further.
  if (right->const_node.value) return keep_one(right, left);
  free_booltree(right);
  return bool_not(left);
}

// ---- Inline code of rules
// ---------------------------------------------------------------------------

Constraint *make_matchall_constraint(void) { return zel::building() ? constant(1) : nullptr; }

// Takes over varname. The node is a placeholder for the right side of a comparison, where
// do_RelExpr replaces it with the ids of the variable.
Constraint *make_variable_ref(char *varname) {
  if (!zel::building()) {
    free(varname);
    return nullptr;
  }
  Constrainttree ct = zel::new_constraint_node(variable_ref);
  ct->variable_ref.varname = varname;
  return ct;
}

Constraint *make_num_leaf(int value) {
  if (!zel::building()) return nullptr;
  Constrainttree ct = zel::new_constraint_node(num_leaf);
  ct->leaf.value.number = value;
  return ct;
}

Constraint *make_real_leaf(double value) {
  if (!zel::building()) return nullptr;
  Constrainttree ct = zel::new_constraint_node(real_leaf);
  ct->leaf.value.real = value;
  return ct;
}

// Wraps one argument in a list cell that takes over param. The zeroed cell has a null next, so it
// already is a complete list of length one.
ActualParamList *make_argument(Constraint *param) {
  if (!zel::building() || param == nullptr) {
    free_booltree(param);
    return nullptr;
  }
  auto *cell = static_cast<ActualParamList *>(cl_calloc(1, sizeof(ActualParamList)));
  cell->param = param;
  return cell;
}

ActualParamList *append_argument(ActualParamList *list, ActualParamList *cell) {
  if (!zel::building() || list == nullptr || cell == nullptr) {
    // Both lists are freed, since a function call with an argument missing can't be built. As in
    // do_RelExpr, null is an internal error only while the command is still valid.
    if (zel::building()) zel::internal_error("list != NULL");
    free_argument_list(list);
    free_argument_list(cell);
    return nullptr;
  }
  // The cell goes to the end, so the list keeps the arguments in the order in which they were
  // appended, and its head stays the same.
  ActualParamList *last = list;
  while (last->next != nullptr) last = last->next;
  last->next = cell;
  return list;
}
