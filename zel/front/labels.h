// Labels of a query and the tables of their values.
//
// A SymbolTable maps label names to slots.  It has two namespaces: the user
// namespace (labels written in the query, the special labels "match",
// "matchend", "target", "keyword", "collocate" and "_") and the RDAT
// namespace (region-end labels of structure tags, selected by LAB_RDAT in
// the flags).  Both share one slot numbering, 0 .. next_index - 1 in order
// of creation; "_" (the current position) never has a slot (ref -1).
// Entries are kept newest first and are never removed one by one.
//
// A RefTab holds one corpus position per slot (-1: unset) for one running
// state of the matcher.  Make it with new_reftab once the query is complete,
// so that it has a slot for every label.
//
// Slot and size mismatches are reported through zelmessage and the call
// fails; the process goes on.
//
// Ownership: a table owns its entries and their names; delete_symbol_table
// and delete_reftab free what new_symbol_table and new_reftab made.

#ifndef ZEL_FRONT_LABELS_H_
#define ZEL_FRONT_LABELS_H_

#ifdef __cplusplus
extern "C" {
#endif

// Label flags (a bit set).
#define LAB_DEFINED 1  // the label is set somewhere
#define LAB_USED 2     // the label is referred to
#define LAB_SPECIAL 4  // match, matchend, target, keyword, collocate or "_"
#define LAB_RDAT 8     // entry of the RDAT namespace

typedef struct _label_entry {
  int flags;
  char *name;  // owned
  int ref;     // slot in a RefTab; -1 for "_"
  struct _label_entry *next;
} LabelEntryBuffer;
typedef struct _label_entry *LabelEntry;

typedef struct _symbol_table {
  LabelEntry user;  // user namespace, newest first
  LabelEntry rdat;  // RDAT namespace, newest first
  int next_index;   // slots allocated so far
} SymbolTableBuffer;
typedef struct _symbol_table *SymbolTable;

typedef struct _RefTab {
  int size;   // number of slots
  int *data;  // size positions; -1 where unset
} RefTabBuffer;
typedef struct _RefTab *RefTab;

SymbolTable new_symbol_table(void);
// Frees st with all entries of both namespaces.  NULL: nothing.
void delete_symbol_table(SymbolTable st);

// The entry named s in the namespace that flags select; flags are added to
// a found entry.  Without one: create makes a new entry with the next slot
// (LAB_SPECIAL added for a field name, in any case); "_" in the user
// namespace is made even without create, special and without a slot.
// Otherwise NULL.
LabelEntry labellookup(SymbolTable st, const char *s, int flags, int create);
// The entry named s in the namespace that flags select, or NULL; changes
// nothing.
LabelEntry findlabel(SymbolTable st, const char *s, int flags);
// Not provided: reports an internal error and changes nothing.
void droplabel(SymbolTable st, LabelEntry label);

// Warns about every non-special user label that is defined but not used
// ("Label %s defined but not used") or used but not defined.  Returns 0
// when some label is used but never defined (the query is then refused),
// else 1: a label that is only defined is harmless and merely warned about.
int check_labels(SymbolTable st);

// The first entry of the namespace that LAB_RDAT in flags selects whose
// flags contain all of flags, and the next one after prev.  NULL at the end.
LabelEntry symbol_table_new_iterator(SymbolTable st, int flags);
LabelEntry symbol_table_iterator(LabelEntry prev, int flags);

// Debug listings on stderr: the entries of both namespaces, and the value
// of every label in rt at position cpos.
void print_symbol_table(SymbolTable st);
void print_label_values(SymbolTable st, RefTab rt, int cpos);

// A RefTab with one slot for each slot of st, all -1.
RefTab new_reftab(SymbolTable st);
// NULL: nothing.
void delete_reftab(RefTab rt);

// These run for every transition of every state the matcher simulates, so
// they are plain loads, stores and one memcpy, with no allocation.
//
// Sets every slot to -1.
void reset_reftab(RefTab rt);
// Copies every slot of from into to.  Returns 1, or 0 (reported) when the
// sizes differ or a table is missing; to is then unchanged.
int dup_reftab(RefTab from, RefTab to);
// Stores cpos in slot; NULL rt: nothing.  Returns 1, or 0 (reported) for a
// slot outside 0 .. size - 1.
int set_reftab(RefTab rt, int slot, int cpos);
// The position in slot; cpos itself for slot -1 ("_"); -1 for a NULL rt
// and (reported on stderr) for a slot out of range.
int get_reftab(RefTab rt, int slot, int cpos);

// Frees a list of entries with their names.
void free_labellist(LabelEntry l);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // ZEL_FRONT_LABELS_H_
