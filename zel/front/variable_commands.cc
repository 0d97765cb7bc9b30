/*
 * Carries out the variable commands by name: each looks the variable up in the table, then calls
 * the operations of variables.h or walks the item slots to print them. Unknown names are reported
 * through zelmessage and change nothing, except in a definition, which creates the variable first.
 * Listings and counts skip free slots.
 */
#include "zel/front/variable_commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cl/ilist.h"
#include "cl/strings.h"
#include "zel/output/messages.h"

namespace {

// do_PrintAllVariables shows at most this many slots of each variable.
constexpr int kSlotsShownInListing = 44;

// The variable called name, or NULL after the error "%s: no such variable".
Variable find_or_complain(const char *name) {
  Variable v = FindVariable(name);
  if (v == nullptr) zelmessage(ZEL_MSG_ERROR, "%s: no such variable", name ? name : "");
  return v;
}

// The number of strings v holds (its used slots).
int used_items(Variable v) {
  int used = 0;
  for (int i = 0; i < v->nr_items; i++) used += v->items[i].free ? 0 : 1;
  return used;
}

}  // namespace

void do_SetVariableValue(char *varName, char op, char *varValues) {
  if (FindVariable(varName) == nullptr && NewVariable(varName) == nullptr) {
    zelmessage(ZEL_MSG_WARNING, "Can't find variable, probably fatal");
  }
  // A file name must reach the open call byte for byte, so a backslash in it is not taken for an
  // accent escape.
  if (op != '<' && varValues != nullptr) {
    cl_string_latex2iso(varValues, varValues, static_cast<int>(strlen(varValues) + 1));
  }
  if (!SetVariableValue(varName, op, varValues)) {
    zelmessage(ZEL_MSG_ERROR, "Error in variable value definition.");
  }
}

void do_AddSubVariables(char *var1Name, int add, char *var2Name) {
  Variable target = FindVariable(var1Name);
  Variable source = FindVariable(var2Name);
  if (target == nullptr || source == nullptr) {
    const char *missing = target == nullptr ? var1Name : var2Name;
    zelmessage(ZEL_MSG_ERROR, "Variable $%s not defined.", missing ? missing : "");
    return;
  }
  // The strings belong to source; when source is target, removing one
  // frees only the string just handled.
  int count = 0;
  // The array is a snapshot of pointers. Adding a variable to itself changes nothing, since every
  // string is already present.
  char **strings = GetVariableStrings(source, &count);
  for (int i = 0; i < count; i++) {
    if (add) {
      // Only a failed allocation gives 0 here; the strings added so far stay.
      if (!VariableAddItem(target, strings[i])) break;
    } else {
      VariableSubtractItem(target, strings[i]);
    }
  }
  free(strings);
}

void printSingleVariableValue(Variable v, int max_items) {
  if (v == nullptr) return;
  printf("$%s = \n", v->my_name);
  start_indented_list(0, 0, 0);
  for (int i = 0; i < v->nr_items; i++) {
    // The limit counts slots, free ones included: with max_items 44, slots 0 to 43 are looked at
    // and slot 44, if it exists, gives the dots.
    if (max_items > 0 && i >= max_items) {
      print_indented_list_item("...");
      break;
    }
    if (!v->items[i].free) print_indented_list_item(v->items[i].sval);
  }
  end_indented_list();
}

void do_PrintVariableValue(char *varName) {
  Variable v = find_or_complain(varName);
  if (v != nullptr) printSingleVariableValue(v, 0);
}

void do_PrintAllVariables(void) {
  variables_iterator_new();
  for (Variable v = variables_iterator_next(); v != nullptr; v = variables_iterator_next()) {
    printSingleVariableValue(v, kSlotsShownInListing);
  }
}

void do_printVariableSize(char *varName) {
  Variable v = find_or_complain(varName);
  if (v != nullptr) printf("$%s has %d entries\n", v->my_name, used_items(v));
}
