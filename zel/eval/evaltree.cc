/*
 * Allocates, measures, rewrites and frees the constraint and evaluation trees of a query, and
 * renders an evaluation tree as the text its automaton is built from. Nodes start zeroed and carry
 * a kind that the walks switch on. Freeing and depth measurement keep their own stack and so cope
 * with any depth, while rendering recurses and relies on the builders' depth limit.
 * try_optimization may free the node it is given, so callers must go on with the one it returns.
 * Broken trees are reported through eval_internal_error, which also stops the running query.
 */
#include "zel/eval/evaltree.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cl/memory.h"
#include "zel/front/interrupts.h"
#include "zel/output/messages.h"
#include "zel/results/matchlist.h"

namespace zel {

bool evaluation_failed = false;

void abort_evaluation() {
  EvaluationIsRunning = 0;
  evaluation_failed = true;
}

int evaluation_error(const char *format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // The text goes through "%s" so that a percent sign in it is not taken for a format directive.
  zelmessage(ZEL_MSG_ERROR, "%s", text);
  abort_evaluation();
  // Zero lets a caller report and fail in one statement, as Render does when it returns this value
  // as false.
  return 0;
}

int eval_internal_error(const char *condition) {
  return evaluation_error("Internal error: %s", condition);
}

// Zeroing leaves the pointers null, so a node that is only partly filled in can already be passed
// to free_booltree.
Constrainttree new_constraint_node(int type) {
  Constrainttree ct = static_cast<Constrainttree>(cl_calloc(1, sizeof(Constraint)));
  ct->type = type;
  return ct;
}

// A zeroed operator node is not yet valid: its min is 0, while Render expects repeat_none (-2) for
// everything but a repetition.
Evaltree new_evaltree_node(int type) {
  Evaltree et = static_cast<Evaltree>(cl_calloc(1, sizeof(union e_tree)));
  et->type = type;
  return et;
}

}  // namespace zel

void init_booltree(Constrainttree *ctptr) { *ctptr = nullptr; }

// The frees walk the trees with a stack of their own, not by recursion: a
// condition such as [a & b & c & ...] nests as deep as it is long.

void free_booltree(Constrainttree ctptr) {
  std::vector<Constrainttree> pending;
  if (ctptr != nullptr) pending.push_back(ctptr);
  while (!pending.empty()) {
    Constrainttree ct = pending.back();
    pending.pop_back();
    switch (ct->type) {
      case op_node:
        if (ct->node.left != nullptr) pending.push_back(ct->node.left);
        if (ct->node.right != nullptr) pending.push_back(ct->node.right);
        break;
      case func:
        for (ActualParamList *arg = ct->func.args; arg != nullptr;) {
          // The successor is read before the cell is freed. The argument tree is only queued, so
          // nested calls do not recurse either.
          ActualParamList *next = arg->next;
          if (arg->param != nullptr) pending.push_back(arg->param);
          free(arg);
          arg = next;
        }
        break;
      case str_leaf:
        if (ct->leaf.pat_type == REGEX) cl_delete_regex(ct->leaf.regex);
        // value is a union. For a CID it holds a number, which must not reach free; a REGEX owns
        // its source string as well as the compiled form.
        if (ct->leaf.pat_type != CID) free(ct->leaf.value.text);
        break;
      case idlist:
        free(ct->idlist.ids);
        break;
      case variable_ref:
        free(ct->variable_ref.varname);
        break;
      case const_node:
      case pa_ref:
      case struc_ref:
      case num_leaf:
      case real_leaf:
        break;
      case sbound:
        zel::eval_internal_error("\"Should not be\" && 0");
        break;
      default:
        // The walk goes on after the report, so this node and those still pending are released all
        // the same.
        zel::eval_internal_error("0 && \"Illegal node type in free_booltree\"");
        break;
    }
    free(ct);
  }
}

void free_argument_list(ActualParamList *list) {
  while (list != nullptr) {
    ActualParamList *next = list->next;
    free_booltree(list->param);
    free(list);
    list = next;
  }
}

void free_evaltree(Evaltree *etptr) {
  std::vector<Evaltree> pending;
  // The root is saved on the stack before the caller's pointer is cleared, and a null tree leaves
  // the loop nothing to do.
  if (*etptr != nullptr) pending.push_back(*etptr);
  *etptr = nullptr;
  auto push = [&](Evaltree child) {
    if (child != nullptr) pending.push_back(child);
  };
  while (!pending.empty()) {
    Evaltree et = pending.back();
    pending.pop_back();
    switch (et->type) {
      case node:
        // A repetition has no right operand, so only the binary operators are checked for both.
        // push skips a missing one after the report.
        if (et->node.op_id != op_repeat) {
          if (et->node.left == nullptr) zel::eval_internal_error("(*etptr)->node.left != NULL");
          if (et->node.right == nullptr) zel::eval_internal_error("(*etptr)->node.right != NULL");
        }
        push(et->node.left);
        push(et->node.right);
        break;
      case meet_union:
        if (et->cooc.left == nullptr) zel::eval_internal_error("(*etptr)->cooc.left != NULL");
        if (et->cooc.right == nullptr) zel::eval_internal_error("(*etptr)->cooc.right != NULL");
        push(et->cooc.left);
        push(et->cooc.right);
        break;
      case tabular:
        if (et->tabular.next != nullptr && et->tabular.next->type == tabular) {
          push(et->tabular.next);
        }
        break;
      default:
        break;
    }
    free(et);
  }
}

namespace zel {

namespace {

// The depth of a tree by a walk with its own stack; children(node, push)
// calls push for each child.
template <typename Node, typename Children>
int depth_of(Node root, Children children) {
  // Every entry carries its level, starting at 1 for the root, so the result is the largest level
  // met: 1 for a lone leaf, 2 for an operator over leaves, 0 for null.
  int deepest = 0;
  std::vector<std::pair<Node, int>> pending;
  if (root != nullptr) pending.emplace_back(root, 1);
  while (!pending.empty()) {
    // The pair is copied, because a reference to back() would dangle after pop_back.
    auto [n, depth] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, depth);
    // Before C++20 a lambda cannot capture a structured binding by name, hence the copy d.
    children(n, [&, d = depth](Node child) {
      if (child != nullptr) pending.emplace_back(child, d + 1);
    });
  }
  return deepest;
}

}  // namespace

int constraint_depth(Constrainttree ct) {
  return depth_of(ct, [](Constrainttree n, auto push) { for_each_operand(n, push); });
}

// The next link of a tabular column is not followed, so a chain of columns counts as one level.
int evaltree_depth(Evaltree et) {
  return depth_of(et, [](Evaltree n, auto push) {
    if (n->type == node) {
      push(n->node.left);
      push(n->node.right);
    } else if (n->type == meet_union) {
      push(n->cooc.left);
      push(n->cooc.right);
    }
  });
}

}  // namespace zel

// ---- Rewriting of new operator nodes --------------------------------------------

namespace {

// An operand of an alternative that tests a token's id against a set.
struct IdTest {
  Attribute *attr;
  LabelEntry label;
  Constrainttree owner;  // the node holding ids (idlist), or NULL
  int single_id;         // the id of an equality test
};

bool as_id_test(Constrainttree ct, IdTest *test) {
  if (ct == nullptr) return false;
  if (ct->type == op_node && ct->node.op_id == cmp_eq) {
    Constrainttree l = ct->node.left, r = ct->node.right;
    if (l == nullptr || l->type != pa_ref || r == nullptr || r->type != str_leaf ||
        r->leaf.pat_type != CID) {
      return false;
    }
    *test = IdTest{l->pa_ref.attr, l->pa_ref.label, nullptr, r->leaf.value.number};
    return true;
  }
  // A negated list is refused because "not in {1}" or "equals 2" is not membership in the union of
  // the two sets.
  if (ct->type == idlist && !ct->idlist.negated) {
    *test = IdTest{ct->idlist.attr, ct->idlist.label, ct, -1};
    return true;
  }
  return false;
}

// The ids of an operand as an initial match list; an id list gives its
// array away.
Matchlist take_ids(const IdTest &test) {
  Matchlist list;
  init_matchlist(&list);
  if (test.owner != nullptr) {
    list.start = test.owner->idlist.ids;
    list.tabsize = test.owner->idlist.id_count;
    // The array now belongs to the match list. Without this reset, freeing the old tree would free
    // it a second time.
    test.owner->idlist.ids = nullptr;
    test.owner->idlist.id_count = 0;
  } else {
    list.start = static_cast<int *>(cl_malloc(sizeof(int)));
    list.start[0] = test.single_id;
    list.tabsize = 1;
  }
  return list;
}

}  // namespace

Constrainttree try_optimization(Constrainttree tree) {
  if (tree == nullptr || tree->type != op_node) return tree;
  Constrainttree left = tree->node.left, right = tree->node.right;

  if (right != nullptr && right->type == str_leaf && left != nullptr && left->type == pa_ref) {
    // A string compared with an attribute must have become an id or an expression by now. The tree
    // comes back intact and still belongs to the caller.
    if (right->leaf.pat_type == NORMAL) {
      zel::eval_internal_error("right->leaf.pat_type != NORMAL");
      return tree;
    }
    // A negative id matches no token, so != is true and any other comparison false. The result is
    // computed first because the operator is gone once the tree is freed.
    if (right->leaf.pat_type == CID && right->leaf.value.number < 0) {
      const int value = tree->node.op_id == cmp_ne;
      free_booltree(tree);
      Constrainttree constant = zel::new_constraint_node(const_node);
      constant->const_node.value = value;
      return constant;
    }
    return tree;
  }

  IdTest a, b;
  // The order matters: a and b are filled by as_id_test before they are compared. A null attribute
  // is excluded because such a reference yields a position, not an id.
  if (tree->node.op_id != op_or || !as_id_test(left, &a) || !as_id_test(right, &b) ||
      a.attr == nullptr || a.attr != b.attr || a.label != b.label) {
    return tree;
  }
  Matchlist ids = take_ids(a);
  Matchlist more = take_ids(b);
  // The union keeps ids ascending and unique, as an id list requires: {1, 4, 9} with {4} stays {1,
  // 4, 9}.
  Setop(&ids, ml_union, &more);
  free_matchlist(&more);

  Constrainttree set = zel::new_constraint_node(idlist);
  set->idlist.attr = a.attr;
  set->idlist.label = a.label;
  set->idlist.negated = 0;
  set->idlist.del = 0;
  set->idlist.id_count = ids.tabsize;
  set->idlist.ids = ids.start;
  // The new node has taken over the array, so the match list must let go of it before being freed.
  ids.start = nullptr;
  free_matchlist(&ids);
  free_booltree(tree);
  return set;
}

// ---- Automaton text ---------------------------------------------------------------

namespace {

// A text this long cannot be compiled: the automaton builder stores at
// most 16384 bytes of symbol text and nests at most 300 groups, so the
// expansion of a repetition is stopped here instead of filling memory.
constexpr size_t kMaxSearchText = 16 << 20;

// Render returns false both for a tree that has no text and for one that grew too large; too_long_
// tells the two apart.
class SearchText {
 public:
  // Appends the text of et; false when the tree has no text.
  bool Render(Evaltree et, std::string *out) {
    if (et == nullptr) return false;
    if (et->type == leaf) {
      *out += " \"" + std::to_string(et->leaf.pattern_no) + "\" ";
      return true;
    }
    if (et->type != node) return false;
    if (et->node.op_id != op_repeat) {
      if (et->node.min != repeat_none) {
        return zel::eval_internal_error("etptr->node.min == repeat_none");
      }
      std::string l, r;
      if (!Render(et->node.left, &l) || !Render(et->node.right, &r)) return false;
      switch (et->node.op_id) {
        case op_seq:
        case op_seq2:
          *out += l + " " + r;
          return Fits(*out);
        // The parentheses keep the alternative together inside a sequence: without them ( 0 | 1 )
        // 2 would read as 0 | 1 2.
        case op_alt:
          *out += "( " + l + " | " + r + " )";
          return Fits(*out);
        default:
          return false;
      }
    }
    if (et->node.min == repeat_none) {
      return zel::eval_internal_error("etptr->node.min != repeat_none");
    }
    std::string child;
    if (!Render(et->node.left, &child)) return false;
    const int min = et->node.min, max = et->node.max;
    // {0,} and {1,} become * and +. A higher minimum such as {2,} falls through to two copies and
    // a starred group.
    if (max == repeat_unbounded && min <= 1) {
      *out += "( " + child + (min == 0 ? " )*" : " )+");
      return Fits(*out);
    }
    if (min == 0 && max == 1) {
      *out += "[ " + child + " ]";
      return Fits(*out);
    }
    // The size is checked after every copy so that a huge minimum stops early. {0,0} adds nothing
    // here or below and succeeds with an empty text.
    for (int i = 0; i < min; ++i) {
      *out += child + " ";
      if (!Fits(*out)) return false;
    }
    if (max == repeat_unbounded) {
      *out += "( " + child + " )*";
      return Fits(*out);
    }
    // Optional copies nest, each inside the one before: for a child c, {2,4} gives c c [c [c ]],
    // with the brackets closed together at the end.
    for (int i = min; i < max; ++i) {
      *out += "[" + child + " ";
      if (!Fits(*out)) return false;
    }
    // The guard also keeps a negative difference from turning into an enormous unsigned count.
    if (max > min) out->append(static_cast<size_t>(max - min), ']');
    return Fits(*out);
  }

  bool too_long() const { return too_long_; }

 private:
  bool Fits(const std::string &text) {
    if (text.size() <= kMaxSearchText) return true;
    too_long_ = true;
    return false;
  }

  bool too_long_ = false;
};

}  // namespace

char *evaltree2searchstr(Evaltree etptr, int *size) {
  *size = 0;
  SearchText renderer;
  std::string text;
  if (!renderer.Render(etptr, &text)) {
    // Render has already reported a broken node, and a tree without text is no error, so only the
    // size limit needs a message.
    if (renderer.too_long()) zelmessage(ZEL_MSG_ERROR, "Expression too complex ... aborting.");
    return nullptr;
  }
  // The caller releases the result with free. The size counts the terminating zero, so an empty
  // text has size 1.
  char *result = static_cast<char *>(cl_malloc(text.size() + 1));
  memcpy(result, text.c_str(), text.size() + 1);
  *size = static_cast<int>(text.size() + 1);
  return result;
}
