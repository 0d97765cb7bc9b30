/*
 * Implements both list kinds with one set of templates, which the C functions at the end
 * instantiate, since a template can't have C linkage itself. Set and append both go through
 * set_element, which calls grow_list when the index lies beyond the allocated slots. Creation and
 * growth zero the slots they add, and that is what lets a write past the end leave a gap of 0 or
 * NULL without clearing it.
 */
#include "cl/lists.h"

#include <limits.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <type_traits>

#include "cl/memory.h"
#include "cl/strings.h"

namespace {

constexpr int kMinLumpSize = 64;

template <typename List>
List *new_list() {
  List *l = static_cast<List *>(cl_malloc(sizeof(List)));
  l->size = 0;
  l->allocated = kMinLumpSize;
  l->lumpsize = kMinLumpSize;
  l->data = static_cast<decltype(l->data)>(cl_calloc(kMinLumpSize, sizeof(*l->data)));
  return l;
}

// Makes room for new_size elements and zeroes the new slots.  Growth adds
// at least lumpsize slots so that appending stays amortised O(1).
template <typename List>
void grow_list(List *l, int new_size) {
  if (new_size <= l->allocated) return;
  int new_allocated = new_size;
  // A small step is rounded up to a lump, a large one is taken exactly: with 64 slots and a lump
  // of 64, 65 elements give 128 slots but 1000 give 1000. The sum is made in 64 bits because it
  // can pass INT_MAX before the cap.
  if (new_size - l->allocated < l->lumpsize)
    new_allocated = static_cast<int>(
        std::min<int64_t>(static_cast<int64_t>(l->allocated) + l->lumpsize, INT_MAX));
  l->data = static_cast<decltype(l->data)>(
      cl_realloc(l->data, static_cast<size_t>(new_allocated) * sizeof(*l->data)));
  // realloc leaves the added tail uninitialised. This must run before allocated is updated, as the
  // old value marks where the tail begins.
  std::fill(l->data + l->allocated, l->data + new_allocated,
            std::remove_reference_t<decltype(*l->data)>{});
  l->allocated = new_allocated;
}

template <typename List, typename Value>
void set_element(List *l, int n, Value val) {
  if (n < 0 || n == INT_MAX) return;  // size n + 1 must stay representable
  if (n >= l->size) {
    grow_list(l, n + 1);
    l->size = n + 1;
  }
  l->data[n] = val;
}

template <typename List>
void delete_list(List *l) {
  free(l->data);
  free(l);
}

template <typename List>
void set_lump_size(List *l, int s) {
  if (s >= kMinLumpSize) l->lumpsize = s;
}

}  // namespace

extern "C" {

cl_int_list cl_new_int_list(void) { return new_list<_cl_int_list>(); }
void cl_delete_int_list(cl_int_list l) { delete_list(l); }
void cl_int_list_lumpsize(cl_int_list l, int s) { set_lump_size(l, s); }
int cl_int_list_size(cl_int_list l) { return l->size; }

int cl_int_list_get(cl_int_list l, int n) {
  if (n < 0 || n >= l->size) return 0;
  return l->data[n];
}

void cl_int_list_set(cl_int_list l, int n, int val) { set_element(l, n, val); }
// The current size is the index of the next free slot; at size INT_MAX the append is dropped.
void cl_int_list_append(cl_int_list l, int val) { set_element(l, l->size, val); }
void cl_int_list_qsort(cl_int_list l) { std::sort(l->data, l->data + l->size); }

cl_string_list cl_new_string_list(void) { return new_list<_cl_string_list>(); }
void cl_delete_string_list(cl_string_list l) { delete_list(l); }

// The strings must come from malloc or the cl_ allocators, and a pointer may stand in one slot
// only, or it would be freed twice. Clearing the slots makes a second call harmless.
void cl_free_string_list(cl_string_list l) {
  for (int i = 0; i < l->size; i++) {
    free(l->data[i]);
    l->data[i] = nullptr;
  }
}

void cl_string_list_lumpsize(cl_string_list l, int s) { set_lump_size(l, s); }
int cl_string_list_size(cl_string_list l) { return l->size; }

char *cl_string_list_get(cl_string_list l, int n) {
  if (n < 0 || n >= l->size) return nullptr;
  return l->data[n];
}

void cl_string_list_set(cl_string_list l, int n, char *val) { set_element(l, n, val); }
void cl_string_list_append(cl_string_list l, char *val) { set_element(l, l->size, val); }

void cl_string_list_qsort(cl_string_list l) {
  std::sort(l->data, l->data + l->size,
            [](const char *a, const char *b) { return cl_strcmp(a, b) < 0; });
}

// qsort passes the addresses of the elements, so each argument is dereferenced once to reach the
// string.
int cl_string_list_strcmp(const void *a, const void *b) {
  return cl_strcmp(*static_cast<char *const *>(a), *static_cast<char *const *>(b));
}

}  // extern "C"
