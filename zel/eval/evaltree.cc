#include "zel/eval/evaltree.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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
  zelmessage(ZEL_MSG_ERROR, "%s", text);
  abort_evaluation();
  return 0;
}

int eval_internal_error(const char *condition) {
  return evaluation_error("Internal error: %s", condition);
}

Constrainttree new_constraint_node(int type) {
  Constrainttree ct = static_cast<Constrainttree>(cl_calloc(1, sizeof(Constraint)));
  ct->type = type;
  return ct;
}

Evaltree new_evaltree_node(int type) {
  Evaltree et = static_cast<Evaltree>(cl_calloc(1, sizeof(union e_tree)));
  et->type = type;
  return et;
}

}  // namespace zel

void init_booltree(Constrainttree *ctptr) { *ctptr = nullptr; }

void free_booltree(Constrainttree ctptr) {
  if (ctptr == nullptr) return;
  switch (ctptr->type) {
    case op_node:
      free_booltree(ctptr->node.left);
      free_booltree(ctptr->node.right);
      break;
    case func:
      free_argument_list(ctptr->func.args);
      break;
    case str_leaf:
      if (ctptr->leaf.pat_type == REGEX) cl_delete_regex(ctptr->leaf.regex);
      if (ctptr->leaf.pat_type != CID) free(ctptr->leaf.value.text);
      break;
    case idlist:
      free(ctptr->idlist.ids);
      break;
    case variable_ref:
      free(ctptr->variable_ref.varname);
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
      zel::eval_internal_error("0 && \"Illegal node type in free_booltree\"");
      break;
  }
  free(ctptr);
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
  Evaltree et = *etptr;
  if (et == nullptr) return;
  switch (et->type) {
    case node:
      if (et->node.op_id != op_repeat) {
        if (et->node.left == nullptr) zel::eval_internal_error("(*etptr)->node.left != NULL");
        if (et->node.right == nullptr) zel::eval_internal_error("(*etptr)->node.right != NULL");
      }
      free_evaltree(&et->node.left);
      free_evaltree(&et->node.right);
      break;
    case meet_union:
      if (et->cooc.left == nullptr) zel::eval_internal_error("(*etptr)->cooc.left != NULL");
      if (et->cooc.right == nullptr) zel::eval_internal_error("(*etptr)->cooc.right != NULL");
      free_evaltree(&et->cooc.left);
      free_evaltree(&et->cooc.right);
      break;
    case tabular:
      // Columns are a chain: freed in a loop, not by recursion.
      for (Evaltree column = et->tabular.next; column != nullptr;) {
        Evaltree next = column->type == tabular ? column->tabular.next : nullptr;
        free(column);
        column = next;
      }
      break;
    default:
      break;
  }
  free(et);
  *etptr = nullptr;
}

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
    if (right->leaf.pat_type == NORMAL) {
      zel::eval_internal_error("right->leaf.pat_type != NORMAL");
      return tree;
    }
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
  if (tree->node.op_id != op_or || !as_id_test(left, &a) || !as_id_test(right, &b) ||
      a.attr == nullptr || a.attr != b.attr || a.label != b.label) {
    return tree;
  }
  Matchlist ids = take_ids(a);
  Matchlist more = take_ids(b);
  Setop(&ids, ml_union, &more);
  free_matchlist(&more);

  Constrainttree set = zel::new_constraint_node(idlist);
  set->idlist.attr = a.attr;
  set->idlist.label = a.label;
  set->idlist.negated = 0;
  set->idlist.del = 0;
  set->idlist.id_count = ids.tabsize;
  set->idlist.ids = ids.start;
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
    if (max == repeat_unbounded && min <= 1) {
      *out += "( " + child + (min == 0 ? " )*" : " )+");
      return Fits(*out);
    }
    if (min == 0 && max == 1) {
      *out += "[ " + child + " ]";
      return Fits(*out);
    }
    for (int i = 0; i < min; ++i) {
      *out += child + " ";
      if (!Fits(*out)) return false;
    }
    if (max == repeat_unbounded) {
      *out += "( " + child + " )*";
      return Fits(*out);
    }
    for (int i = min; i < max; ++i) {
      *out += "[" + child + " ";
      if (!Fits(*out)) return false;
    }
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
    if (renderer.too_long()) zelmessage(ZEL_MSG_ERROR, "Expression too complex ... aborting.");
    return nullptr;
  }
  char *result = static_cast<char *>(cl_malloc(text.size() + 1));
  memcpy(result, text.c_str(), text.size() + 1);
  *size = static_cast<int>(text.size() + 1);
  return result;
}
