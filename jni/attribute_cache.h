// The host binding's attribute cache.
//
// Attributes are named by qualified names ("SAMPLE.word") and opened once:
// an open-addressing table maps each name to the opened Attribute and the
// type it was opened with. Attributes belong to their corpora; the cache
// only refers to them.
#ifndef ZEL_JNI_ATTRIBUTE_CACHE_H_
#define ZEL_JNI_ATTRIBUTE_CACHE_H_

#include "cl/attributes.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct AttHashSlot {
  char *name;            // qualified attribute name (owned), or NULL: slot free
  Attribute *attribute;  // the opened attribute, or NULL
  int type;              // ATTYPE_* the attribute was opened with; 0 without one
} AttHashSlot;

typedef struct AttHashTable {
  int size;  // number of slots, a prime
  AttHashSlot *slots;
} AttHashTable;

// The cache; NULL until make_attribute_hash (start) creates it.
extern AttHashTable *AttHash;

// Creates an empty cache of find_prime (size) slots (16411 for 16384),
// replacing (and freeing) any existing one.
void make_attribute_hash(int size);

// Frees the cache and its names (not the attributes) and sets AttHash to
// NULL.
void free_attribute_hash(void);

// The slot of name: starting at hash_string (name) modulo the size, the
// first of at most size / 5 consecutive slots (wrapping) that holds name
// or, failing that, is free; a free slot receives a copy of name.
// Returns NULL with RUZ_CL_INTERNAL_ERROR and a message in
// ruz_error_string when there is no cache yet or no slot qualifies.
// REQUIRES: name != NULL.
AttHashSlot *att_hash_lookup(const char *name);

// The attribute with qualified name of type (ATTYPE_*), opened on first
// use. Sets ruz_errno: RUZ_OK; RUZ_CL_WRONG_ATTRIBUTE_TYPE when name was
// opened with another type; RUZ_CL_NO_SUCH_ATTRIBUTE for a malformed name
// or an attribute the corpus lacks; RUZ_ZEL_NO_SUCH_CORPUS when the corpus
// cannot be opened; RUZ_CL_INTERNAL_ERROR as att_hash_lookup.
Attribute *ruz_lookup_attribute(const char *name, int type);

// Deletes the open attribute of name (cl_delete_attribute) and empties its
// slot (the name stays). 1 if an attribute was deleted, else 0.
int ruz_drop_attribute(const char *name);

#ifdef __cplusplus
}  // extern "C"

namespace zel::host {

// Forgets every opened attribute (the names stay), for when the corpora
// that own them are released.
void forget_cached_attributes();

}  // namespace zel::host

#endif  // __cplusplus

#endif  // ZEL_JNI_ATTRIBUTE_CACHE_H_
