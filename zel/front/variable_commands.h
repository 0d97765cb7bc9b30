// The variable commands of the command language: defining, combining and
// printing word-list variables (see zel/front/variables.h).
//
// The grammar calls these with strings it frees itself after the call;
// nothing here keeps them.  Listings go to stdout; diagnostics through
// zelmessage.

#ifndef ZEL_FRONT_VARIABLE_COMMANDS_H_
#define ZEL_FRONT_VARIABLE_COMMANDS_H_

#include "zel/front/variables.h"

#ifdef __cplusplus
extern "C" {
#endif

// $name = / += / -= value (op '=', '+', '-'), or $name < "file" (op '<').
// Creates the variable if needed.  Except for '<', LaTeX accent escapes in
// varValues are converted in place first (cl_string_latex2iso).
void do_SetVariableValue(char *varName, char op, char *varValues);

// Adds (add 1) or removes (add 0) every string of variable var2Name to or
// from var1Name.  Both must exist.
void do_AddSubVariables(char *var1Name, int add, char *var2Name);

// Prints "$name = " and the strings of the variable as an indented list.
void do_PrintVariableValue(char *varName);
// Prints every variable in table order, each cut after 44 slots.
void do_PrintAllVariables(void);
// Prints "$name has N entries" with the number of strings the variable holds.
void do_printVariableSize(char *varName);

// Prints "$name = " and, as an indented list, the strings of the used slots
// in slot order.  With max_items > 0 the listing stops at slot max_items
// with "..." when further slots follow.
void printSingleVariableValue(Variable v, int max_items);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // ZEL_FRONT_VARIABLE_COMMANDS_H_
