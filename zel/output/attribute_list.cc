/*
 * Builds and edits the doubly linked lists of attribute names, and binds the names to the
 * attributes of a corpus. A new entry is linked in by link_after and a single entry is taken out
 * by Unchain, so the neighbour links of a living list change in these two places alone. VerifyList
 * and RecomputeAL look the names up afresh, whatever an entry pointed to before.
 */
#include "zel/output/attribute_list.h"

#include <cstdlib>
#include <cstring>

#include "cl/memory.h"

namespace {

void free_entry(AttributeInfo *entry) {
  std::free(entry->name);
  std::free(entry);
}

// A null prev makes entry the new head. The successor is read before the links around it change.
void link_after(AttributeList *list, AttributeInfo *prev, AttributeInfo *entry) {
  entry->prev = prev;
  entry->next = prev ? prev->next : list->list;
  if (entry->next) entry->next->prev = entry;
  if (prev)
    prev->next = entry;
  else
    list->list = entry;
}

AttributeInfo *last_entry(AttributeList *list) {
  AttributeInfo *entry = list->list;
  while (entry && entry->next) entry = entry->next;
  return entry;
}

}  // namespace

AttributeList *NewAttributeList(int element_type) {
  auto *list = static_cast<AttributeList *>(cl_malloc(sizeof(AttributeList)));
  list->list_valid = 0;
  list->element_type = element_type;
  list->list = nullptr;
  return list;
}

void DestroyAttributeList(AttributeList **list) {
  if (!list || !*list) return;
  AttributeInfo *entry = (*list)->list;
  while (entry) {
    AttributeInfo *next = entry->next;
    free_entry(entry);
    entry = next;
  }
  std::free(*list);
  *list = nullptr;
}

AttributeInfo *AddNameToAL(AttributeList *list, const char *name, int status, int position) {
  if (!list || !name || MemberAL(list, name)) return nullptr;
  auto *entry = static_cast<AttributeInfo *>(cl_malloc(sizeof(AttributeInfo)));
  entry->name = cl_strdup(name);
  entry->attribute = nullptr;
  entry->status = status;
  AttributeInfo *prev = nullptr;
  // Position 1 leaves prev null, which means the front. For n >= 2 prev starts at the first entry
  // and moves up to n - 2 steps: e at position 3 in b c a goes after c, giving b c e a.
  if (position == 0) {
    prev = last_entry(list);
  } else if (position >= 2) {
    prev = list->list;
    for (int i = 2; i < position && prev && prev->next; i++) prev = prev->next;
  }
  link_after(list, prev, entry);
  list->list_valid = 0;
  return entry;
}

int RemoveNameFromAL(AttributeList *list, const char *name) {
  // A null from FindInAL passes through Unchain, so an absent name needs no test of its own.
  AttributeInfo *entry = Unchain(list, FindInAL(list, name));
  if (!entry) return 0;
  free_entry(entry);
  return 1;
}

AttributeInfo *FindInAL(AttributeList *list, const char *name) {
  if (!list || !name) return nullptr;
  for (AttributeInfo *entry = list->list; entry; entry = entry->next)
    if (strcmp(entry->name, name) == 0) return entry;
  return nullptr;
}

int MemberAL(AttributeList *list, const char *name) { return FindInAL(list, name) != nullptr; }

int NrOfElementsAL(AttributeList *list) {
  int count = 0;
  if (list)
    for (AttributeInfo *entry = list->list; entry; entry = entry->next) count++;
  return count;
}

int VerifyList(AttributeList *list, Corpus *corpus, int remove_bad) {
  if (!list) return 0;
  int valid = 1;
  AttributeInfo *entry = list->list;
  while (entry) {
    // Unchain clears entry->next and the entry is then freed, so the successor is saved first.
    AttributeInfo *next = entry->next;
    entry->attribute = corpus ? cl_new_attribute(corpus, entry->name, list->element_type) : nullptr;
    if (!entry->attribute) {
      if (remove_bad)
        free_entry(Unchain(list, entry));
      else
        valid = 0;
    }
    entry = next;
  }
  // Set after the loop, because Unchain resets list_valid with each removal. With remove_bad the
  // result is 1 even if the list ended up empty.
  list->list_valid = valid;
  return valid;
}

int RecomputeAL(AttributeList *list, Corpus *corpus, int init_as_visible) {
  if (!list) return 0;
  AttributeInfo *entry = list->list;
  while (entry) {
    AttributeInfo *next = entry->next;
    entry->attribute = corpus ? cl_new_attribute(corpus, entry->name, list->element_type) : nullptr;
    if (!entry->attribute) free_entry(Unchain(list, entry));
    entry = next;
  }
  if (corpus) {
    for (Attribute *attribute = corpus->attributes; attribute; attribute = attribute->next) {
      if (attribute->type != list->element_type) continue;
      // AddNameToAL returns null for a name already listed, so kept entries keep their status and
      // place; init_as_visible reaches new entries only.
      AttributeInfo *added = AddNameToAL(list, attribute->name, init_as_visible, 0);
      if (added) added->attribute = attribute;
    }
  }
  list->list_valid = 0;
  return 1;
}

namespace zel {

// Looks at status alone, so an unresolved entry counts too.
bool any_selected(const AttributeList *list) {
  for (AttributeInfo *entry = list ? list->list : nullptr; entry; entry = entry->next)
    if (entry->status > 0) return true;
  return false;
}

}  // namespace zel

AttributeInfo *Unchain(AttributeList *list, AttributeInfo *entry) {
  if (!list || !entry) return nullptr;
  // Membership is checked by address, so an entry of another list is refused and neither list
  // changes.
  AttributeInfo *member = list->list;
  while (member && member != entry) member = member->next;
  if (!member) return nullptr;
  if (entry->prev)
    entry->prev->next = entry->next;
  else
    list->list = entry->next;
  if (entry->next) entry->next->prev = entry->prev;
  entry->next = entry->prev = nullptr;
  list->list_valid = 0;
  return entry;
}
