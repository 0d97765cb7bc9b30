/*
 * Keeps the names of query labels in two linked lists and their positions in arrays of int. A
 * lookup walks one list, chosen by LAB_RDAT, and a new label takes the next slot from next_index,
 * which both lists share. new_reftab sizes its array from next_index, so labels come first and
 * tables after: a table made earlier lacks slots for later labels. The ref of an entry is the
 * index that set_reftab and get_reftab take.
 */
#include "zel/front/labels.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cl/memory.h"
#include "zel/output/messages.h"
#include "zel/results/corpuslist.h"

namespace {

constexpr const char kCurrentPosition[] = "_";

// Reports a broken precondition of the callers' own bookkeeping.  The
// engine runs inside the host's process, so this never aborts.
void internal_error(const char *what) { zelmessage(ZEL_MSG_ERROR, "Internal error: %s", what); }

// Returns the address of the list head, not the head itself, so that prepend can put a new entry
// there and labellookup can tell the two lists apart by address.
LabelEntry *namespace_of(SymbolTable st, int flags) {
  return (flags & LAB_RDAT) ? &st->rdat : &st->user;
}

LabelEntry find_in(LabelEntry list, const char *name) {
  for (LabelEntry l = list; l != nullptr; l = l->next) {
    if (strcmp(l->name, name) == 0) return l;
  }
  return nullptr;
}

LabelEntry prepend(LabelEntry *list, const char *name, int flags, int ref) {
  auto *l = static_cast<LabelEntry>(cl_malloc(sizeof(LabelEntryBuffer)));
  *l = LabelEntryBuffer{flags, cl_strdup(name), ref, *list};
  *list = l;
  return l;
}

// An entry must have all bits of flags set; with flags 0 the first entry matches. An entry with
// flags 3 matches 1, 2 or 3 but not 4.
LabelEntry first_matching(LabelEntry l, int flags) {
  while (l != nullptr && (l->flags & flags) != flags) l = l->next;
  return l;
}

void print_namespace(const char *title, LabelEntry list) {
  for (LabelEntry l = list; l != nullptr; l = l->next) {
    fprintf(stderr, "\t%s\t%s(flags: %d)  ->  RefTab[%d]\n", title, l->name, l->flags, l->ref);
  }
}

void print_values(const char *title, LabelEntry list, RefTab rt, int cpos) {
  fprintf(stderr, "%s:\t", title);
  for (LabelEntry l = list; l != nullptr; l = l->next) {
    fprintf(stderr, "%s=%d  ", l->name, get_reftab(rt, l->ref, cpos));
  }
  fputc('\n', stderr);
}

}  // namespace

SymbolTable new_symbol_table(void) {
  return static_cast<SymbolTable>(cl_calloc(1, sizeof(SymbolTableBuffer)));
}

void delete_symbol_table(SymbolTable st) {
  if (st == nullptr) return;
  free_labellist(st->user);
  free_labellist(st->rdat);
  free(st);
}

LabelEntry labellookup(SymbolTable st, const char *s, int flags, int create) {
  if (st == nullptr || s == nullptr) return nullptr;
  LabelEntry *list = namespace_of(st, flags);
  if (LabelEntry found = find_in(*list, s)) {
    found->flags |= flags;
    return found;
  }
  // Stands before the create test so that "_" is made even on a plain reference. Its ref of -1
  // leaves next_index alone, and get_reftab answers -1 with the current position.
  if (list == &st->user && strcmp(s, kCurrentPosition) == 0) {
    return prepend(list, s, flags | LAB_SPECIAL, -1);
  }
  if (!create) return nullptr;
  if (field_name_to_type(s) != NoField) flags |= LAB_SPECIAL;
  return prepend(list, s, flags, st->next_index++);
}

LabelEntry findlabel(SymbolTable st, const char *s, int flags) {
  if (st == nullptr || s == nullptr) return nullptr;
  return find_in(*namespace_of(st, flags), s);
}

void droplabel(SymbolTable, LabelEntry) { internal_error("droplabel(): function not implemented"); }

int check_labels(SymbolTable st) {
  if (st == nullptr) return 1;
  int consistent = 1;
  for (LabelEntry l = st->user; l != nullptr; l = l->next) {
    if (l->flags & LAB_SPECIAL) continue;
    // A label with neither LAB_USED nor LAB_DEFINED gets both warnings, and the second one makes
    // the result 0.
    if (!(l->flags & LAB_USED)) {
      zelmessage(ZEL_MSG_WARNING, "Label %s defined but not used", l->name);
    }
    if (!(l->flags & LAB_DEFINED)) {
      zelmessage(ZEL_MSG_WARNING, "Label %s used but not defined", l->name);
      consistent = 0;
    }
  }
  return consistent;
}

LabelEntry symbol_table_new_iterator(SymbolTable st, int flags) {
  if (st == nullptr) return nullptr;
  return first_matching(*namespace_of(st, flags), flags);
}

LabelEntry symbol_table_iterator(LabelEntry prev, int flags) {
  return prev != nullptr ? first_matching(prev->next, flags) : nullptr;
}

void print_symbol_table(SymbolTable st) {
  fprintf(stderr, "Contents of SYMBOL TABLE:\n");
  if (st == nullptr) return;
  print_namespace("USER", st->user);
  print_namespace("RDAT", st->rdat);
}

void print_label_values(SymbolTable st, RefTab rt, int cpos) {
  fprintf(stderr, "Label values:\n");
  // A table made before the last label was added has too few slots: with size 3 and next_index 4
  // only ERROR is printed.
  if (st == nullptr || rt == nullptr || rt->size != st->next_index) {
    fprintf(stderr, "ERROR\n");
    return;
  }
  print_values("USER", st->user, rt, cpos);
  print_values("RDAT", st->rdat, rt, cpos);
}

void free_labellist(LabelEntry l) {
  while (l != nullptr) {
    // Read before the free, since l->next is gone with the entry.
    LabelEntry next = l->next;
    free(l->name);
    free(l);
    l = next;
  }
}

// ---- Label value tables -----------------------------------------------------
//
// Why this is fast: a RefTab is one allocation, the record followed by its
// slots, so copying a state's labels is a single memcpy over a few
// contiguous ints and reading or writing a label is a bounds check and one
// access.  Nothing on these paths allocates or frees.

RefTab new_reftab(SymbolTable st) {
  int size = st != nullptr ? st->next_index : 0;
  // The slots follow the record in the same block, so 3 slots of 4 bytes take 12 bytes more than
  // the record, and delete_reftab frees both with one call.
  auto *rt = static_cast<RefTab>(cl_malloc(sizeof(RefTabBuffer) + sizeof(int) * size));
  rt->size = size;
  rt->data = reinterpret_cast<int *>(rt + 1);
  reset_reftab(rt);
  return rt;
}

void delete_reftab(RefTab rt) { free(rt); }

void reset_reftab(RefTab rt) {
  if (rt == nullptr) {
    internal_error("reset_reftab(): no RefTab");
    return;
  }
  memset(rt->data, 0xFF, sizeof(int) * rt->size);  // every byte 0xFF: -1 in each slot
}

int dup_reftab(RefTab from, RefTab to) {
  if (from == nullptr || to == nullptr) {
    internal_error(from == nullptr ? "rt1" : "rt2");
    return 0;
  }
  // to->data has room for to->size ints only, so the sizes are compared before memcpy.
  if (from->size != to->size) {
    zelmessage(ZEL_MSG_ERROR,
               "dup_reftab()<symtab.c>: Tried to dup() RefTab (%d entries) to RefTab of different "
               "size (%d entries)",
               from->size, to->size);
    return 0;
  }
  memcpy(to->data, from->data, sizeof(int) * from->size);
  return 1;
}

int set_reftab(RefTab rt, int slot, int cpos) {
  if (rt == nullptr) return 1;
  if (slot < 0 || slot >= rt->size) {
    zelmessage(ZEL_MSG_ERROR, "RefTab index #%d not in range 0 .. %d", slot, rt->size - 1);
    return 0;
  }
  rt->data[slot] = cpos;
  return 1;
}

int get_reftab(RefTab rt, int slot, int cpos) {
  // Tested before rt, so "_" has a value even without a table. set_reftab has no such case and
  // refuses slot -1 of a table as out of range.
  if (slot == -1) return cpos;
  if (rt == nullptr) return -1;
  if (slot < 0 || slot >= rt->size) {
    fprintf(stderr, "get_reftab()<symtab.c>: RefTab index #%d not in range 0 .. %d\n", slot,
            rt->size - 1);
    return -1;
  }
  return rt->data[slot];
}
