// Query construction: the token conditions of a query, built as constraint
// trees (zel/eval/evaltree.h) and simplified while they are built.
//
// Why this is fast: evaluation compares integers, not strings.  A string
// becomes the lexicon id of the tested attribute (one lookup now), a
// regular expression on a p-attribute becomes the sorted list of the ids it
// matches (one pass over the lexicon now; evaluation is a binary search),
// a list whose ids cover more than half of the corpus is stored as the
// other ids with the negation inverted, and tests that can never or always
// hold fold to constants, so that an always-true pattern becomes a
// match-all entry and a string missing from the lexicon finds nothing
// without scanning.
//
// The conventions of query_builders.h hold: generate_code is tested first;
// a semantic error is reported, clears generate_code and gives NULL; the
// builders own the strings and trees passed to them and free what they do
// not keep.  Names and attributes are looked up in query_corpus.

#ifndef ZEL_FRONT_CONSTRAINT_BUILDERS_H_
#define ZEL_FRONT_CONSTRAINT_BUILDERS_H_

#include "zel/eval/evaltree.h"

#ifdef __cplusplus
extern "C" {
#endif

// Flags of string tests are the grammar's: 1 %c (ignore case), 2 %d
// (ignore diacritics), 4 %l (literal).
//
// A bare "string" %flags: equality with the "DefaultNonbrackAttr"
// attribute (falling back to "word").
Constraint *do_StringConstraint(char *s, int flags);
// A bare $variable: membership of the default attribute's value.
Constraint *do_SimpleVariableReference(char *varName);
// left op right; a variable on the right becomes an id list of left's
// attribute, a string an id test.
Constraint *do_RelExpr(Constraint *left, int op, Constraint *right);
// The existence test "left".
Constraint *do_RelExExpr(Constraint *left);
// The pattern of a "[not] contains | matches" test of a multi-valued
// attribute (op bit 1 not, 2 contains, 4 matches) as a string leaf.
Constraint *do_mval_string(char *s, int op, int flags);
// A string leaf: literal (NORMAL) or a compiled regular expression (REGEX).
Constraint *do_flagged_string(char *s, int flags);
// RE($name): the variable's strings joined by "|" as one expression.
Constraint *do_flagged_re_variable(char *varname, int flags);
// A plain name: a p-attribute (outside the global constraint), a label, or
// a structural attribute's boundary flags.
Constraint *do_IDReference(char *id_name, int auto_delete);
// label.attribute.
Constraint *do_LabelReference(char *label_name, int auto_delete);
// A built-in function or a dynamic attribute called with the arguments.
Constraint *FunctionCall(char *f_name, ActualParamList *apl);
Constraint *bool_and(Constraint *left, Constraint *right);
Constraint *bool_or(Constraint *left, Constraint *right);
Constraint *bool_implies(Constraint *left, Constraint *right);
Constraint *bool_not(Constraint *left);

// left (a p-attribute reference) op right (a string leaf or a constant):
// an id test, an id list or a constant.
Constraint *OptimizeStringConstraint(Constraint *left, int op, Constraint *right);
// A copy of a multi-value pattern in which every unescaped "." is "[^|]";
// NULL after an error for a pattern ending in a backslash.
char *mval_string_conversion(const char *s);

// Inline code of rules: the constant true of "[]" and "[::]"; a
// variable_ref node (the variable exists); integer and floating-point
// constants; an argument cell holding param, and the appending of cell at
// the end of list (REQUIRES: list != NULL).
Constraint *make_matchall_constraint(void);
Constraint *make_variable_ref(char *varname);
Constraint *make_num_leaf(int value);
Constraint *make_real_leaf(double value);
ActualParamList *make_argument(Constraint *param);
ActualParamList *append_argument(ActualParamList *list, ActualParamList *cell);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // ZEL_FRONT_CONSTRAINT_BUILDERS_H_
