/*
 * Keeps the variable table, the item slots of each variable and, in a separate map keyed by the
 * variable's address, a hash index of its strings and free slots. Changes to the items go through
 * add_item, subtract_item and VariableDeleteItems, which must keep slots and index in step. They
 * also clear valid when the set may have changed, and VerifyVariable then translates the strings
 * into lexicon ids again. GetVariableItems builds its sorted array from those cached ids.
 */
#include "zel/front/variables.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <queue>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cl/positional.h"
#include "zel/output/messages.h"
#include "zel/output/streams.h"

Variable *VariableSpace = nullptr;
int nr_variables = 0;
int variables_iterator_idx = 0;

namespace {

constexpr int kTableGrowth = 16;  // variable table slots added at a time
constexpr int kItemGrowth = 8;    // item slots added at a time

// What a variable keeps beside its public slots, so that no operation has
// to walk them: the slot of every used string, the free slots (smallest
// first, because additions fill the first free slot) and the number of
// slots allocated, which grows geometrically while nr_items grows by 8.
struct ItemIndex {
  // An entry must be erased before its string is freed. Growing the item array does not disturb
  // the views, since realloc moves the sval pointers and not the text.
  std::unordered_map<std::string_view, int> slot_of;  // views into the items' sval
  std::priority_queue<int, std::vector<int>, std::greater<int>> free_slots;
  int capacity = 0;
};

std::unordered_map<const VariableBuffer *, ItemIndex> &indexes() {
  static std::unordered_map<const VariableBuffer *, ItemIndex> indexes;
  return indexes;
}

// REQUIRES: v was made by NewVariable, which creates its index, so that
// this never allocates.
ItemIndex &index_of(const VariableBuffer *v) { return indexes()[v]; }

void report_no_memory() {
  // Read first, because printing the message may change errno. A std::bad_alloc need not set it,
  // hence the fallback to ENOMEM below.
  int error = errno;
  zelmessage(ZEL_MSG_ERROR, "Fatal Error #6: no memory left.");
  fprintf(stderr, "%s\n", strerror(error != 0 ? error : ENOMEM));
}

// A NUL-terminated copy of text, or NULL (reported) without memory.
char *copy_text(std::string_view text) {
  char *copy = static_cast<char *>(malloc(text.size() + 1));
  if (copy == nullptr) {
    report_no_memory();
    return nullptr;
  }
  memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

// Leaves the slot in the same state as a new one from grow_items. The caller updates the index.
void clear_slot(VariableItem *item) {
  free(item->sval);
  item->free = 1;
  item->sval = nullptr;
  item->ival = -1;
}

// Makes kItemGrowth more slots, all free.  false (reported) without memory.
bool grow_items(VariableBuffer *v, ItemIndex &index) {
  int needed = v->nr_items + kItemGrowth;
  if (needed > index.capacity) {
    // Doubling keeps the number of reallocations small: as nr_items goes 8, 16, 24, 32, 40, the
    // capacity goes 8, 16, 32, 32, 64.
    int capacity = std::max(needed, 2 * index.capacity);
    // On failure the old block is still valid and neither v->items nor the capacity has changed,
    // so the variable stays usable.
    void *items = realloc(v->items, sizeof(VariableItem) * capacity);
    if (items == nullptr) {
      report_no_memory();
      return false;
    }
    v->items = static_cast<VariableItem *>(items);
    index.capacity = capacity;
  }
  int first_new = v->nr_items;
  for (int slot = first_new; slot < needed; slot++) v->items[slot] = VariableItem{1, nullptr, -1};
  // Set before the pushes, which may throw std::bad_alloc up to add_item: a slot number in the
  // heap then always lies within nr_items.
  v->nr_items = needed;
  // A push that fails leaves a free slot that is never reused: harmless.
  for (int slot = first_new; slot < needed; slot++) index.free_slots.push(slot);
  return true;
}

bool add_item(VariableBuffer *v, std::string_view text) {
  ItemIndex &index = index_of(v);
  if (index.slot_of.count(text) != 0) return true;
  v->valid = 0;
  char *copy = copy_text(text);
  if (copy == nullptr) return false;
  try {
    // The key must view the copy, because the caller's text may not outlive the call. The slot is
    // not known yet, so -1 stands in until one is taken; the entry is removed again if that fails.
    auto entry = index.slot_of.emplace(std::string_view(copy, text.size()), -1).first;
    if (index.free_slots.empty() && !grow_items(v, index)) {
      index.slot_of.erase(entry);
      free(copy);
      return false;
    }
    int slot = index.free_slots.top();
    index.free_slots.pop();
    // The id stays -1 until VerifyVariable looks the string up.
    v->items[slot] = VariableItem{0, copy, -1};
    entry->second = slot;
  } catch (const std::bad_alloc &) {
    // Erasing by key also works when emplace itself threw and there is no entry. It has to come
    // before the free, since the key views the copy.
    index.slot_of.erase(std::string_view(copy, text.size()));
    free(copy);
    report_no_memory();
    return false;
  }
  return true;
}

void subtract_item(VariableBuffer *v, std::string_view text) {
  v->valid = 0;
  ItemIndex &index = index_of(v);
  auto entry = index.slot_of.find(text);
  if (entry == index.slot_of.end()) return;
  int slot = entry->second;
  index.slot_of.erase(entry);  // before the string it views is freed
  clear_slot(&v->items[slot]);
  try {
    index.free_slots.push(slot);
  } catch (const std::bad_alloc &) {
    // The slot stays free but is not reused: harmless.
  }
}

// Calls add(token) for every token of text separated by blanks, tabs and
// newlines, until it returns false.  Returns false when it did.
template <typename Fn>
bool for_each_token(std::string_view text, Fn add) {
  constexpr std::string_view kSeparators = " \t\n";
  size_t start = text.find_first_not_of(kSeparators);
  while (start != std::string_view::npos) {
    size_t end = text.find_first_of(kSeparators, start);
    // For a last token that ends the text, end is npos: the token is the rest of the text, and the
    // next search from npos finds nothing and ends the loop. For "x y", start 0 and end 1 give
    // "x", then start 2 and end npos give "y".
    if (!add(text.substr(start, end == std::string_view::npos ? end : end - start))) return false;
    start = text.find_first_not_of(kSeparators, end);
  }
  return true;
}

// Adds the lines of the word-list file path (see the header).
int read_word_list(VariableBuffer *v, const char *path) {
  FILE *file = open_file(path, "r");
  if (file == nullptr) {
    perror(path);
    zelmessage(ZEL_MSG_WARNING, "Can't open %s: no such file or directory", path);
    return 0;
  }
  char *line = nullptr;
  size_t size = 0;
  ssize_t length;
  int line_number = 0;
  bool ok = true;
  // getline reuses and enlarges one buffer, so add_item has to make its own copy of each line.
  // Testing ok first stops the reading after a failed addition.
  while (ok && (length = getline(&line, &size, file)) >= 0) {
    line_number++;
    // Only the length is shortened. The newline stays in the buffer, so the line must be used with
    // its length and not as a C string.
    if (length > 0 && line[length - 1] == '\n') length--;
    if (length == 0) continue;
    if (memchr(line, '\0', length) != nullptr) {
      zelmessage(ZEL_MSG_WARNING, "Line %d of %s holds a zero byte: not added", line_number, path);
      continue;
    }
    ok = add_item(v, std::string_view(line, length));
  }
  // getline returns -1 both at the end of the file and on a read error; ferror tells them apart.
  // Items read before the error stay in the variable.
  if (ok && ferror(file)) {
    perror(path);
    ok = false;
  }
  // getline may have allocated the buffer even if it failed, so it is freed on this path in any
  // case.
  free(line);
  fclose(file);
  return ok ? 1 : 0;
}

// text must not point into *field, which is freed before the copy is made. If the copy fails the
// field is NULL, which same_text never matches, so the ids are computed again at the next request.
void replace_text(char **field, const char *text) {
  free(*field);
  *field = text != nullptr ? copy_text(text) : nullptr;
}

// NULL equals nothing here, not even another NULL, so a cleared name cannot pass for a cached one.
bool same_text(const char *a, const char *b) {
  return a != nullptr && b != nullptr && strcmp(a, b) == 0;
}

}  // namespace

Variable NewVariable(const char *varname) {
  if (varname == nullptr) return nullptr;
  int slot = 0;
  while (slot < nr_variables && VariableSpace[slot] != nullptr) slot++;
  if (slot == nr_variables) {
    void *table = realloc(VariableSpace, sizeof(Variable) * (nr_variables + kTableGrowth));
    if (table == nullptr) return nullptr;
    VariableSpace = static_cast<Variable *>(table);
    // realloc leaves the added part uninitialised, while the searches through the table rely on
    // NULL to mark a free slot.
    for (int i = nr_variables; i < nr_variables + kTableGrowth; i++) VariableSpace[i] = nullptr;
    nr_variables += kTableGrowth;
  }
  // The zeroed buffer is already a proper empty variable: no items, no cached names, valid 0.
  auto *v = static_cast<Variable>(calloc(1, sizeof(VariableBuffer)));
  char *name = copy_text(varname);
  if (v == nullptr || name == nullptr) {
    // One of the two may have been allocated; free accepts NULL for the other.
    free(v);
    free(name);
    return nullptr;
  }
  try {
    indexes().emplace(v, ItemIndex());
  } catch (const std::bad_alloc &) {
    free(v);
    free(name);
    return nullptr;
  }
  v->my_name = name;
  // Entered into the table last, so a failure above leaves at most some extra free slots and no
  // half-built variable.
  VariableSpace[slot] = v;
  return v;
}

// Compares case too. If NewVariable was called twice with one name, the variable in the lower slot
// is found.
Variable FindVariable(const char *varname) {
  if (varname == nullptr) return nullptr;
  for (int i = 0; i < nr_variables; i++) {
    Variable v = VariableSpace[i];
    if (v != nullptr && strcmp(v->my_name, varname) == 0) return v;
  }
  return nullptr;
}

void DropVariable(Variable *vp) {
  if (vp == nullptr || *vp == nullptr) return;
  Variable v = *vp;  // vp may be the table slot itself
  int slot = 0;
  while (slot < nr_variables && VariableSpace[slot] != v) slot++;
  *vp = nullptr;
  // Up to here v has only been compared, not read, so a pointer to a variable already freed can be
  // reported without touching its memory.
  if (slot == nr_variables) {
    fprintf(stderr, "Error #5 in variable logic. Please contact developer.\n");
    return;
  }
  VariableSpace[slot] = nullptr;
  // Must run before the index is erased: it calls index_of, which would otherwise create a new
  // entry for an address about to be freed.
  VariableDeleteItems(v);
  indexes().erase(v);
  free(v->my_name);
  free(v->my_corpus);
  free(v->my_attribute);
  free(v);
}

// With '=' and '<' text must not point into the variable's own strings, since these are freed
// before text is read. If an addition fails halfway, the tokens before it stay.
int SetVariableValue(const char *name, char op, const char *text) {
  if (name == nullptr) return 0;
  Variable v = FindVariable(name);
  if (v == nullptr && (v = NewVariable(name)) == nullptr) {
    zelmessage(ZEL_MSG_ERROR, "Out of memory.");
    return 0;
  }
  // A NULL text counts as no tokens, so '=' then just empties the variable and '+' and '-' change
  // nothing.
  std::string_view tokens = text != nullptr ? text : "";
  switch (op) {
    case '=':
      VariableDeleteItems(v);
      return for_each_token(tokens, [v](std::string_view t) { return add_item(v, t); });
    case '+':
      return for_each_token(tokens, [v](std::string_view t) { return add_item(v, t); });
    case '-':
      return for_each_token(tokens, [v](std::string_view t) {
        subtract_item(v, t);
        // Removing a string that is not there is no error, so the walk goes on to the last token.
        return true;
      });
    case '<':
      VariableDeleteItems(v);
      return read_word_list(v, text != nullptr ? text : "");
    // The variable may have been created above even though the operator is refused; its items are
    // untouched.
    default:
      return 0;
  }
}

int VariableAddItem(Variable v, const char *item) {
  if (v == nullptr || item == nullptr) return 1;
  return add_item(v, item) ? 1 : 0;
}

int VariableSubtractItem(Variable v, const char *item) {
  if (v == nullptr) return 1;
  if (item == nullptr) {
    v->valid = 0;
    return 1;
  }
  subtract_item(v, item);
  return 1;
}

int VariableDeleteItems(Variable v) {
  if (v == nullptr) return 1;
  for (int i = 0; i < v->nr_items; i++) free(v->items[i].sval);
  free(v->items);
  v->items = nullptr;
  v->valid = 0;
  v->nr_items = 0;
  v->valid_items = 0;
  v->invalid_items = 0;
  // Drops the views to the freed strings and the old slot numbers together, and sets the capacity
  // back to 0 so that the next addition allocates a new array.
  index_of(v) = ItemIndex();
  return 1;
}

int VariableItemMember(Variable v, const char *item) {
  if (v == nullptr || item == nullptr) return 0;
  return index_of(v).slot_of.count(item) != 0 ? 1 : 0;
}

char **GetVariableStrings(Variable v, int *nr_items) {
  int count = 0;
  char **strings = nullptr;
  // The index holds one entry for each used slot, so its size gives the array length without a
  // first walk over the slots.
  size_t used = v != nullptr ? index_of(v).slot_of.size() : 0;
  if (used > 0) {
    strings = static_cast<char **>(malloc(sizeof(char *) * used));
    if (strings == nullptr) report_no_memory();
  }
  if (strings != nullptr) {
    for (int i = 0; i < v->nr_items; i++) {
      if (!v->items[i].free && v->items[i].sval != nullptr) strings[count++] = v->items[i].sval;
    }
  }
  if (nr_items != nullptr) *nr_items = count;
  return strings;
}

int VerifyVariable(Variable v, Corpus *corpus, Attribute *attribute) {
  if (v == nullptr) return 0;
  if (v->valid && corpus != nullptr && attribute != nullptr &&
      same_text(v->my_corpus, corpus->registry_name) && same_text(v->my_attribute, attribute->name)) {
    return 1;
  }
  // The old names go before the arguments are checked, so a refused request leaves the variable
  // without a cached attribute and not with a stale one.
  v->valid = 0;
  replace_text(&v->my_corpus, nullptr);
  replace_text(&v->my_attribute, nullptr);
  if (corpus == nullptr || attribute == nullptr || attribute->type != ATTYPE_POSITIONAL) return 0;

  replace_text(&v->my_corpus, corpus->registry_name);
  replace_text(&v->my_attribute, attribute->name);
  v->valid_items = 0;
  v->invalid_items = 0;
  for (int i = 0; i < v->nr_items; i++) {
    VariableItem &item = v->items[i];
    if (item.free) continue;
    if (item.sval == nullptr) {
      fprintf(stderr, "Error #1 in variable logic. Contact developer.\n");
      item.ival = -1;
    } else {
      int id = cl_str2id(attribute, item.sval);
      // Any negative result of the lookup is stored as -1, the one value that stands for an item
      // without an id.
      item.ival = id >= 0 ? id : -1;
    }
    if (item.ival >= 0) {
      v->valid_items++;
    } else {
      v->invalid_items++;
    }
  }
  // Set only when something was found, so a list with no item in the lexicon is looked up afresh
  // on each call.
  v->valid = v->valid_items > 0 ? 1 : 0;
  return v->valid;
}

int *GetVariableItems(Variable v, Corpus *corpus, Attribute *attribute, int *nr_items) {
  int count = 0;
  int *ids = nullptr;
  if (VerifyVariable(v, corpus, attribute) && v->valid_items > 0) {
    ids = static_cast<int *>(malloc(sizeof(int) * v->valid_items));
    if (ids == nullptr) report_no_memory();
  }
  if (ids != nullptr) {
    for (int i = 0; i < v->nr_items; i++) {
      const VariableItem &item = v->items[i];
      if (item.free || item.ival < 0) continue;
      // The array has room for exactly valid_items ids; this stops the loop before it writes past
      // the end if the count and the slots disagree.
      if (count == v->valid_items) {
        fprintf(stderr, "Error #2 in variable logic. Please contact developer.\n");
        break;
      }
      ids[count++] = item.ival;
    }
    if (count < v->valid_items) {
      fprintf(stderr, "Error #3 in variable logic. Please contact developer.\n");
    }
    // The ids were collected in slot order, which says nothing about their order in the lexicon.
    std::sort(ids, ids + count);
    if (count == 0) {
      free(ids);
      ids = nullptr;
    }
  }
  if (nr_items != nullptr) *nr_items = count;
  return ids;
}

void variables_iterator_new(void) { variables_iterator_idx = 0; }

Variable variables_iterator_next(void) {
  while (variables_iterator_idx >= 0 && variables_iterator_idx < nr_variables) {
    // The index moves on before the variable is returned, so the caller may drop that variable and
    // continue. The position is global: a second iteration started inside the first would reset
    // it.
    Variable v = VariableSpace[variables_iterator_idx++];
    if (v != nullptr) return v;
  }
  return nullptr;
}
