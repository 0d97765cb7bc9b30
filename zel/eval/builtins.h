// Built-in functions of query conditions: f, distance, dist, distabs, int,
// lbound, rbound, unify, ambiguity, add, sub, mul, prefix, is_prefix, minus,
// ignore.
//
// builtin_function is the table of their names, argument types and result
// types; a function's id is its position, stored in the func node of a
// constraint.  The builder checks the number of arguments when a query is
// built; call_predefined_function() checks number and types again at every
// call and computes the result from argument values that get_leaf_value()
// (constraint_eval.h) has evaluated.
//
// Errors are reported through zelmessage and make the call fail.  String
// results of unify, prefix and minus are written into the result's
// string_buffer; other string results are not copied.

#ifndef ZEL_EVAL_BUILTINS_H_
#define ZEL_EVAL_BUILTINS_H_

#include "cl/dynamic.h"
#include "zel/eval/evaltree.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  int id;            // position in builtin_function
  const char *name;  // NULL ends the table
  int nr_args;
  int *argtypes;    // nr_args ATTAT_* types
  int result_type;  // ATTAT_*
} BuiltinF;

// Argument type lists of the table.
extern int f_args[];          // STRING
extern int distance_args[];   // POS, POS
extern int distabs_args[];    // POS, POS
extern int bound_args[];      // INT
extern int unify_args[];      // STRING, STRING (also prefix, is_prefix, minus)
extern int ambiguity_args[];  // STRING
extern int string_arg[];      // STRING
extern int arith_args[];      // INT, INT
extern int ignore_args[];     // POS

extern BuiltinF builtin_function[];

// The id of the built-in function called name, or -1.
int find_predefined(const char *name);
// 1 when name is a built-in function, else 0.
int is_predefined_function(const char *name);

// Calls function bf_id on the nr_args values apl (ctptr is the func node,
// whose argument nodes some functions inspect).  Returns 1 with the value
// in *result, or 0 after an error message (result type ATTAT_NONE).
int call_predefined_function(int bf_id, TypedValue *apl, int nr_args, Constrainttree ctptr,
                             TypedValue *result);

// "ATTAT_NONE" ... "ATTAT_PAREF"; "<UNKNOWN>" for any other type.
const char *attat_name(int type);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // ZEL_EVAL_BUILTINS_H_
