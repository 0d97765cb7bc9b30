// Word-list variables: named sets of strings that queries test tokens
// against ("$name").
//
// A variable holds its strings in item slots; a slot is used or free, and no
// two used slots hold the same string.  Removing a string frees its slot,
// adding one fills the first free slot or, when there is none, grows the
// array by 8 slots.  The slot order is the order in which GetVariableStrings
// and the printing commands show the strings.
//
// For a test against a corpus, VerifyVariable translates the strings into
// lexicon ids of one positional attribute and caches them in the items
// (ival); the cache stays valid until the items change or another corpus or
// attribute is asked for.
//
// Variables live in the table VariableSpace (free slots are NULL), found by
// exact name.  Nothing in the command language drops a variable.
//
// Memory: the table, the variables and their items are owned here.  A
// failed allocation is reported ("Fatal Error #6: no memory left." for
// items) and the call fails; the process goes on.
//
// Word-list files (operator '<'): one item per line, spaces included; the
// final newline of a line is removed (a carriage return before it stays),
// empty lines are skipped, a last line without newline counts.  Lines of any
// length are one item each.  Bytes are kept as they are: an item that is not
// valid in the corpus's encoding simply matches nothing.  A line holding a
// zero byte cannot be a C string; it is skipped with a warning.
//
// Lookups by string go through a hash index kept beside the slots, so
// adding, removing and testing are O(1) on average and a list of n items
// loads in O(n).

#ifndef ZEL_FRONT_VARIABLES_H_
#define ZEL_FRONT_VARIABLES_H_

#include "cl/attributes.h"
#include "cl/corpus.h"

#ifdef __cplusplus
extern "C" {
#endif

// One item slot.
typedef struct _variable_item {
  int free;    // 1 when the slot is unused
  char *sval;  // the string (owned), NULL in a free slot
  int ival;    // lexicon id of sval in the cached attribute, -1 if none or unknown
} VariableItem;

typedef struct _variable_buf {
  int valid;           // 1: the ivals belong to my_corpus / my_attribute and are current
  char *my_name;       // name without "$" (owned)
  char *my_corpus;     // registry name the ids were computed for, or NULL (owned)
  char *my_attribute;  // attribute the ids were computed for, or NULL (owned)
  int valid_items;     // items found in that attribute's lexicon
  int invalid_items;   // items not found
  int nr_items;        // item slots, used and free
  VariableItem *items;
} VariableBuffer;

typedef struct _variable_buf *Variable;

// The variable table: nr_variables slots, NULL when free.  It grows by 16
// slots at a time.
extern Variable *VariableSpace;
extern int nr_variables;
// Index of the next slot variables_iterator_next looks at.
extern int variables_iterator_idx;

// A new, empty variable in the first free table slot.  Does not check for
// an existing variable of that name.  NULL for a NULL name or when memory is
// exhausted.
Variable NewVariable(const char *varname);
// The variable named exactly varname, or NULL.
Variable FindVariable(const char *varname);
// Frees *vp with everything it owns, clears its table slot and sets *vp to
// NULL.  A pointer that is not in the table is reported ("Error #5 in
// variable logic...") and left alone, since it cannot be one of ours.
void DropVariable(Variable *vp);

// Finds or creates the variable name and changes it by op:
//   '='  replaces the items by the tokens of text (split at blanks, tabs and
//        newlines);
//   '+'  adds the tokens;  '-'  removes them;
//   '<'  replaces the items by the lines of the word-list file named text
//        ("~" and "$HOME" expanded).  A file that cannot be opened leaves
//        the variable empty and gives a warning.
// Returns 1 on success, 0 on failure or for any other op.
int SetVariableValue(const char *name, char op, const char *text);

// Adds a copy of item unless a used slot holds it already (which keeps the
// id cache valid).  Returns 1, or 0 when memory is exhausted.
int VariableAddItem(Variable v, const char *item);
// Frees the slot holding item, if any; always invalidates the id cache.
// Returns 1.
int VariableSubtractItem(Variable v, const char *item);
// Removes every item and slot.  Returns 1.
int VariableDeleteItems(Variable v);
// 1 when a used slot holds exactly item, else 0.
int VariableItemMember(Variable v, const char *item);

// A new array (free() it) of the strings of the used slots in slot order;
// the strings themselves belong to the variable and stay valid until it
// changes.  NULL with *nr_items 0 when there are none.
char **GetVariableStrings(Variable v, int *nr_items);

// Makes the id cache current for the positional attribute of corpus.
// Returns 1 when at least one item is in the attribute's lexicon, 0
// otherwise (and for an attribute that is not positional).
int VerifyVariable(Variable v, Corpus *corpus, Attribute *attribute);
// A new array (free() it) of the lexicon ids of the items found in the
// attribute, ascending, with their number in *nr_items; NULL with 0 when
// there are none.
int *GetVariableItems(Variable v, Corpus *corpus, Attribute *attribute, int *nr_items);

// Iteration over the table in slot order: variables_iterator_next returns
// the next variable, or NULL after the last one.  Free slots are passed
// over, so a dropped variable does not hide the ones after it.
void variables_iterator_new(void);
Variable variables_iterator_next(void);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // ZEL_FRONT_VARIABLES_H_
