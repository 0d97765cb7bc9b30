// Debug printers of evaluation trees, constraint trees and pattern lists.
// They write to stdout (bad indexes to stderr), two blanks per depth level.

#include <cstdio>

#include "zel/eval/builtins.h"
#include "zel/eval/evaltree.h"
#include "zel/front/options.h"

namespace {

void print_indent(int indent) {
  for (int i = 0; i < indent; ++i) fputs("  ", stdout);
}

// Indexed by operator code, so the order must follow the codes from op_and to cmp_ex; code 3,
// op_not, gives "!".
const char *const kOperatorSymbols[] = {"&", "|", "->", "!", ">", "<", ">=", "<=", "=", "!=", "?"};

// Ends the line itself. A code outside the table is printed as a number instead of being used as
// an index.
void print_operator(int op_id) {
  if (op_id >= op_and && op_id <= cmp_ex) {
    printf("%s\n", kOperatorSymbols[op_id]);
  } else {
    printf("ILLEGAL OP: %d\n", op_id);
  }
}

// Stands in an empty string for a missing attribute, because printf's %s must not be given a null
// pointer.
const char *attribute_name(const Attribute *attr) { return attr != nullptr ? attr->name : ""; }

}  // namespace

// Writes no newline, since print_evaltree() puts two factors on one line.
void print_rep_factor(int factor) {
  if (factor == repeat_none) {
    fputs("none", stdout);
  } else if (factor == repeat_unbounded) {
    fputs("inf", stdout);
  } else {
    printf("%d", factor);
  }
}

// Prints the tree sideways: the left operand, the operator, then the right operand, with operands
// one level deeper than their operator. A null tree prints nothing, so callers may pass absent
// operands unchecked.
void print_booltree(Constrainttree ctptr, int indent) {
  if (ctptr == nullptr) return;
  if (tree_debug) fputs("booltree is not nil", stdout);
  switch (ctptr->type) {
    case op_node: {
      const int op = ctptr->node.op_id;
      if (tree_debug) printf("current node is operator (type = %d)\n", ctptr->type);
      // An unknown code is neither unary nor binary. It takes the path of the unary operators
      // below, where the right operand is not printed.
      const bool unary = op == op_not || op == cmp_ex;
      const bool binary = op >= op_and && op <= cmp_ex && !unary;
      if (tree_debug) {
        printf(unary    ? "operator (id = %d) is unary\n"
               : binary ? "operator (id = %d) is binary\n"
                        : "operator (id = %d) is unknown\n",
               op);
      }
      if (binary) {
        print_booltree(ctptr->node.left, indent + 1);
        print_indent(indent);
        print_operator(op);
        print_booltree(ctptr->node.right, indent + 1);
      } else {
        // With a single operand the operator comes first, so "!" stands above what it negates.
        print_indent(indent);
        print_operator(op);
        print_booltree(ctptr->node.left, indent + 1);
      }
      return;
    }
    case const_node:
      print_indent(indent);
      printf("constant %d\n", ctptr->const_node.value);
      return;
    case func: {
      print_indent(indent);
      // A negative builtin means a call of a dynamic attribute, which supplies the name; the table
      // must not be indexed then.
      const char *name = ctptr->func.builtin >= 0 ? builtin_function[ctptr->func.builtin].name
                                                  : attribute_name(ctptr->func.dynattr);
      printf("%s(\n", name);
      for (ActualParamList *arg = ctptr->func.args; arg != nullptr; arg = arg->next) {
        // The comma goes on a line of its own before each argument but the first, at the depth of
        // the function name.
        if (arg != ctptr->func.args) {
          print_indent(indent);
          fputs(", \n", stdout);
        }
        print_booltree(arg->param, indent + 1);
      }
      print_indent(indent);
      fputs(")\n", stdout);
      return;
    }
    case pa_ref:
      print_indent(indent);
      // A label without an attribute comes out as the label and its dot, such as "a.".
      if (ctptr->pa_ref.label != nullptr) printf("%s.", ctptr->pa_ref.label->name);
      printf("%s\n", attribute_name(ctptr->pa_ref.attr));
      return;
    case struc_ref:
      print_indent(indent);
      printf("%s\n", attribute_name(ctptr->struc_ref.attr));
      return;
    case str_leaf:
      print_indent(indent);
      switch (ctptr->leaf.pat_type) {
        case NORMAL:
          printf("NORMAL %s\n", ctptr->leaf.value.text);
          break;
        case REGEX:
          printf("REGEX %s\n", ctptr->leaf.value.text);
          break;
        // Whatever is neither NORMAL nor REGEX is read as a lexicon id, from the number member of
        // the value union.
        default:
          printf("CID %d\n", ctptr->leaf.value.number);
          break;
      }
      return;
    case num_leaf:
      print_indent(indent);
      printf("%d\n", ctptr->leaf.value.number);
      return;
    case real_leaf:
      print_indent(indent);
      printf("%f\n", ctptr->leaf.value.real);
      return;
    case idlist:
      print_indent(indent);
      if (ctptr->idlist.label != nullptr) {
        printf("%smembership of %s.%s value in ", ctptr->idlist.negated ? "non-" : "",
               ctptr->idlist.label->name, attribute_name(ctptr->idlist.attr));
      } else {
        printf("%smembership of %s value in ", ctptr->idlist.negated ? "non-" : "",
               attribute_name(ctptr->idlist.attr));
      }
      // Each id is followed by a blank, the last one too; the tests compare that trailing blank.
      for (int i = 0; i < ctptr->idlist.id_count; ++i) printf("%d ", ctptr->idlist.ids[i]);
      putchar('\n');
      return;
    case variable_ref:
      print_indent(indent);
      printf("Variable reference to %s\n", ctptr->variable_ref.varname);
      return;
    default:
      print_indent(indent);
      printf("ILLEGAL EVAL NODE TYPE: %d\n", ctptr->type);
      return;
  }
}

// Prints one pattern of an environment. last_pattern is the highest valid index, not a count, so
// -1 stands for an empty list and refuses every index. The environment number is checked first
// because the last test reads Environment[envidx].
void print_pattern(int envidx, int index, int indent) {
  if (envidx < 0 || envidx > eep || index < 0 || index > Environment[envidx].last_pattern) {
    fprintf(stderr, "Illegal index in print_pattern: %d\n", index);
    return;
  }
  const AVStructure &avs = Environment[envidx].pattern_list[index];
  switch (avs.type) {
    case avs_token:
      // A token pattern with a null constraint leaves no line at all, unlike a matchall pattern,
      // which prints "[]".
      print_booltree(avs.token.constraint, indent);
      return;
    case avs_tag: {
      print_indent(indent);
      printf("<%s%s", avs.tag.closing ? "/" : "", attribute_name(avs.tag.attr));
      if (avs.tag.constraint != nullptr) printf(" %s", avs.tag.constraint);
      const int flags = avs.tag.flags;
      if (flags != 0) {
        // Bits 1, 2 and 4 add the letters c, d and l: flags 5 prints " %cl".
        printf(" %s%s%s%s", "%", flags & 1 ? "c" : "", flags & 2 ? "d" : "", flags & 4 ? "l" : "");
      }
      puts(">");
      return;
    }
    case avs_matchall:
      print_indent(indent);
      puts("[]");
      return;
    default:
      fprintf(stderr, "Unknown pattern type in print_pattern: %d\n", avs.type);
      return;
  }
}

void show_patternlist(int envidx) {
  // An environment number out of range is treated as an empty list, so the header, "Size: 0" and
  // the footer still appear.
  const int size = envidx >= 0 && envidx <= eep ? Environment[envidx].last_pattern + 1 : 0;
  printf("\n==================== Pattern List:\n");
  printf("Size: %d\n", size);
  for (int i = 0; i < size; ++i) {
    printf("Pattern #%d:\n", i);
    print_pattern(envidx, i, 1);
  }
  printf("\n==================== End of Pattern List\n");
}

// Follows the layout of print_booltree() for binary nodes, and hands leaves and table columns to
// print_pattern(). envidx must name the environment whose pattern list the pattern numbers of the
// tree refer to.
void print_evaltree(int envidx, Evaltree etptr, int indent) {
  if (etptr == nullptr) return;
  switch (etptr->type) {
    case node:
      // A repetition has its operand on the left only; the range follows it, so min 1 without
      // upper bound gives "{ 1 , inf }".
      if (etptr->node.op_id == op_repeat) {
        print_evaltree(envidx, etptr->node.left, indent + 1);
        print_indent(indent);
        fputs("{ ", stdout);
        print_rep_factor(etptr->node.min);
        fputs(" , ", stdout);
        print_rep_factor(etptr->node.max);
        puts(" }");
        return;
      }
      print_evaltree(envidx, etptr->node.left, indent + 1);
      print_indent(indent);
      // Every operator that is not one of the two sequence kinds is shown as "|".
      puts(etptr->node.op_id == op_seq ? "." : etptr->node.op_id == op_seq2 ? "," : "|");
      print_evaltree(envidx, etptr->node.right, indent + 1);
      return;
    case leaf:
      print_pattern(envidx, etptr->leaf.pattern_no, indent);
      return;
    case meet_union:
      print_indent(indent);
      // Operator 0 is a meet and any other value a union. The line comes before both operands
      // here, as the windows belong to the node itself.
      if (etptr->cooc.op_id == 0) {
        printf("Meet <%d/%d, %s>\n", etptr->cooc.left_window, etptr->cooc.right_window,
               etptr->cooc.region_attr != nullptr ? etptr->cooc.region_attr->name : "words");
      } else {
        puts("Union ");
      }
      print_evaltree(envidx, etptr->cooc.left, indent + 1);
      print_evaltree(envidx, etptr->cooc.right, indent + 1);
      return;
    case tabular:
      print_indent(indent);
      puts("Tabular");
      // Columns are chained through next, and each holds the distance range from its predecessor.
      // The range is therefore read from the following column, and the last column prints none.
      for (Evaltree column = etptr; column != nullptr; column = column->tabular.next) {
        print_pattern(envidx, column->tabular.pattern_no, indent + 1);
        if (column->tabular.next != nullptr) {
          print_indent(indent + 1);
          printf("  {%d,%d}\n", column->tabular.next->tabular.min_distance,
                 column->tabular.next->tabular.max_distance);
        }
      }
      return;
    // Other node kinds print nothing, whereas print_booltree() reports them.
    default:
      return;
  }
}
