// Attribute lists: the named attributes a concordance shows.
//
// A list holds attribute names of one type (positional, structural or
// alignment: element_type, an ATTYPE_* value), each with a status (> 0:
// selected for display) and, once the list is verified against a corpus,
// the Attribute of that corpus.  Entries are doubly linked in display
// order; names are unique within a list.  list_valid is 1 only after
// VerifyList() resolved every entry; any change clears it.
//
// The list owns its entries and their names; the Attributes belong to the
// corpus they were resolved in and are valid only as long as it is loaded.
// Every function accepts a NULL list (and then does nothing or answers 0 /
// NULL).  Not thread-safe, like the rest of the interpreter.

#ifndef ZEL_OUTPUT_ATTRIBUTE_LIST_H_
#define ZEL_OUTPUT_ATTRIBUTE_LIST_H_

#include "cl/attributes.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct AttributeInfo {
  char *name;            // owned
  Attribute *attribute;  // the resolved attribute, or NULL
  int status;            // > 0: selected for display
  struct AttributeInfo *next;
  struct AttributeInfo *prev;
} AttributeInfo;

typedef struct AttributeList {
  int list_valid;       // 1 after VerifyList resolved every entry
  int element_type;     // ATTYPE_POSITIONAL, ATTYPE_STRUCTURAL or ATTYPE_ALIGNMENT
  AttributeInfo *list;  // first entry, or NULL
} AttributeList;

// A new empty list (not valid) of attributes of element_type.
AttributeList *NewAttributeList(int element_type);
// Frees every entry, its name and the list; sets *list to NULL.
void DestroyAttributeList(AttributeList **list);

// Adds name with status unless it is present already (then NULL).
// position 0 appends, 1 prepends, n >= 2 inserts after the (n-1)-th entry
// (at the end if the list is shorter).  Returns the new entry.
AttributeInfo *AddNameToAL(AttributeList *list, const char *name, int status, int position);
// Removes and frees the first entry called name; 1 if there was one.
int RemoveNameFromAL(AttributeList *list, const char *name);
// The first entry called name, or NULL.
AttributeInfo *FindInAL(AttributeList *list, const char *name);
// 1 if name is in the list, else 0.
int MemberAL(AttributeList *list, const char *name);
int NrOfElementsAL(AttributeList *list);

// Resolves every entry in corpus as an attribute of the list's type.  An
// entry that does not resolve is removed with remove_bad set; otherwise it
// keeps a NULL attribute and the result is 0.  Sets and returns list_valid.
int VerifyList(AttributeList *list, Corpus *corpus, int remove_bad);
// Keeps the entries that exist in corpus (none without a corpus) and
// appends, with status init_as_visible, every attribute of the corpus of
// the list's type not listed yet, in declaration order.  The list is left
// not valid.  Returns 1 (0 for a NULL list).
int RecomputeAL(AttributeList *list, Corpus *corpus, int init_as_visible);
// Unlinks entry if it belongs to the list and returns it (the caller owns
// it then); NULL otherwise.
AttributeInfo *Unchain(AttributeList *list, AttributeInfo *entry);

#ifdef __cplusplus
}  // extern "C"

namespace zel {

// true if an entry of list (NULL: none) is selected.
bool any_selected(const AttributeList *list);

}  // namespace zel
#endif

#endif  // ZEL_OUTPUT_ATTRIBUTE_LIST_H_
