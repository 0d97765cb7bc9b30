// Test helpers: hand-built constraint and evaluation trees, and the test
// corpus "mini" (tests/data/mini.vrt).

#ifndef ZEL_EVAL_TREE_TEST_UTIL_H_
#define ZEL_EVAL_TREE_TEST_UTIL_H_

#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "cl/charsets.h"
#include "cl/corpus.h"
#include "cl/memory.h"
#include "cl/regex.h"
#include "zel/eval/evaltree.h"

namespace zel::testing {

// Lets a unique_ptr release a whole tree through free_booltree(); unique_ptr does not call it for
// a null pointer.
struct TreeDeleter {
  void operator()(Constraint *ct) const { free_booltree(ct); }
};
// A constraint tree freed at the end of the test.
using Tree = std::unique_ptr<Constraint, TreeDeleter>;

// Links the operands in without copying them. A subtree should thus have one parent and no Tree of
// its own, or it would be freed twice. Unary operators leave right null.
inline Constrainttree make_op(int op, Constrainttree left, Constrainttree right = nullptr) {
  Constrainttree ct = new_constraint_node(op_node);
  ct->node.op_id = op;
  ct->node.left = left;
  ct->node.right = right;
  return ct;
}

// TokenTest takes any nonzero value as true.
inline Constrainttree make_const(int value) {
  Constrainttree ct = new_constraint_node(const_node);
  ct->const_node.value = value;
  return ct;
}

// The attribute and the label are stored as bare pointers and must outlive the tree. A null attr
// with a label makes a reference to the label alone.
inline Constrainttree make_pa_ref(Attribute *attr, LabelEntry label = nullptr, int del = 0) {
  Constrainttree ct = new_constraint_node(pa_ref);
  ct->pa_ref.attr = attr;
  ct->pa_ref.label = label;
  ct->pa_ref.del = del;
  return ct;
}

// Same ownership as make_pa_ref(). TokenTest refuses this node kind, so a tree holding it does not
// compile there.
inline Constrainttree make_struc_ref(Attribute *attr, LabelEntry label = nullptr, int del = 0) {
  Constrainttree ct = new_constraint_node(struc_ref);
  ct->struc_ref.attr = attr;
  ct->struc_ref.label = label;
  ct->struc_ref.del = del;
  return ct;
}

// Stores a copy of the text, so a string literal may be passed although the tree is freed later.
inline Constrainttree make_str(const char *text) {
  Constrainttree ct = new_constraint_node(str_leaf);
  ct->leaf.pat_type = NORMAL;
  ct->leaf.value.text = cl_strdup(text);
  return ct;
}

// A REGEX leaf; with compile unset the expression is not compiled (regex
// stays NULL), to show that it is not used.
inline Constrainttree make_regex(const char *text, int flags = 0, bool compile = true) {
  // Borrows the text copy from make_str() and then changes the kind of the leaf.
  Constrainttree ct = make_str(text);
  ct->leaf.pat_type = REGEX;
  ct->leaf.flags = flags;
  if (compile) ct->leaf.regex = cl_new_regex(text, flags, utf8);
  return ct;
}

// Shares the node type of strings; pat_type tells that the value union holds a number. As the
// right operand of "=" or "!=" this is the only leaf TokenTest accepts.
inline Constrainttree make_cid(int id) {
  Constrainttree ct = new_constraint_node(str_leaf);
  ct->leaf.pat_type = CID;
  ct->leaf.value.number = id;
  return ct;
}

inline Constrainttree make_num(int n) {
  Constrainttree ct = new_constraint_node(num_leaf);
  ct->leaf.value.number = n;
  return ct;
}

inline Constrainttree make_real(double d) {
  Constrainttree ct = new_constraint_node(real_leaf);
  ct->leaf.value.real = d;
  return ct;
}

// Copies the ids into memory of the tree, as the vector ends with the call. Their order and
// duplicates are kept.
inline Constrainttree make_idlist(Attribute *attr, std::vector<int> ids, int negated = 0,
                                  LabelEntry label = nullptr, int del = 0) {
  Constrainttree ct = new_constraint_node(idlist);
  ct->idlist.attr = attr;
  ct->idlist.label = label;
  ct->idlist.negated = negated;
  ct->idlist.del = del;
  ct->idlist.id_count = static_cast<int>(ids.size());
  // An empty list allocates nothing; id_count 0 then keeps loops from touching ids.
  if (!ids.empty()) {
    ct->idlist.ids = static_cast<int *>(cl_malloc(sizeof(int) * ids.size()));
    memcpy(ct->idlist.ids, ids.data(), sizeof(int) * ids.size());
  }
  return ct;
}

// A call of built-in function builtin (or, with builtin -1, of dynattr).
inline Constrainttree make_func(int builtin, std::initializer_list<Constrainttree> args,
                                Attribute *dynattr = nullptr) {
  Constrainttree ct = new_constraint_node(func);
  ct->func.builtin = builtin;
  ct->func.dynattr = dynattr;
  // Points to the link to be filled next, first the head and then the next field of the newest
  // cell. This keeps the arguments in call order without a special case for the first one.
  ActualParamList **tail = &ct->func.args;
  for (Constrainttree arg : args) {
    *tail = static_cast<ActualParamList *>(cl_calloc(1, sizeof(ActualParamList)));
    (*tail)->param = arg;
    tail = &(*tail)->next;
    ++ct->func.nr_args;
  }
  return ct;
}

// The pattern number is an index into the pattern list of the environment given when the tree is
// used.
inline Evaltree make_leaf(int pattern) {
  Evaltree et = new_evaltree_node(leaf);
  et->leaf.pattern_no = pattern;
  return et;
}

// The printer reads min and max for op_repeat only, so other operators can leave the defaults.
inline Evaltree make_node(int op, Evaltree left, Evaltree right, int min = repeat_none,
                          int max = repeat_none) {
  Evaltree et = new_evaltree_node(node);
  et->node.op_id = op;
  et->node.left = left;
  et->node.right = right;
  et->node.min = min;
  et->node.max = max;
  return et;
}

// The repeated part is the left operand; the right one stays null.
inline Evaltree make_repeat(Evaltree child, int min, int max) {
  return make_node(op_repeat, child, nullptr, min, max);
}

// The test corpus "mini" (23 tokens), opened once per test program.
inline Corpus *mini_corpus() {
  // Initialised by the first call only, so later calls get the same pointer, even if opening
  // failed.
  static Corpus *corpus = cl_new_corpus(ZEL_BINARY_DIR "/tests/registry", "mini");
  return corpus;
}

inline Attribute *mini_attribute(const char *name, int type) {
  return cl_new_attribute(mini_corpus(), name, type);
}

}  // namespace zel::testing

#endif  // ZEL_EVAL_TREE_TEST_UTIL_H_
