// Names of the query-evaluation records that the front end passes around
// before it knows their layout, and the within-clause record itself.
//
// The grammar carries evaluation trees, constraint trees and argument lists
// as opaque pointers; their layouts live with the evaluation code
// (zel/eval/evaltree.h).  SearchContext is complete here because the grammar
// stores it by value (the expand clause of a corpus command).

#ifndef ZEL_EVAL_TREE_TYPES_H_
#define ZEL_EVAL_TREE_TYPES_H_

#include "cl/corpus.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef union e_tree *Evaltree;               // regular structure over patterns
typedef union c_tree Constraint;              // one node of a token constraint
typedef union c_tree *Constrainttree;         // a token constraint
typedef struct _ActualParamList ActualParamList;  // argument cells of a call

// The search space of a query (its within clause) or the expand clause of
// a corpus command.
typedef struct _SearchContext {
  int direction;      // 0 both sides, 1 left, 2 right
  int unit_type;      // 0 counts tokens, 1 counts regions of attrib
  Attribute *attrib;  // structural attribute when unit_type is 1, else null
  int size;           // number of tokens or regions
} SearchContext;

#ifdef __cplusplus
}
#endif

#endif  // ZEL_EVAL_TREE_TYPES_H_
