/*
 * Resolves a qualified attribute name to an open attribute by way of one global table, AttHash,
 * which make_attribute_hash must have created before a lookup can succeed. ruz_lookup_attribute
 * asks att_hash_lookup for the name's slot and, when that holds no attribute, splits the name,
 * finds the corpus and records what it opened there. Failures come back as null with a code in
 * ruz_errno. A slot can lose its attribute but keeps its name until the table is freed, and
 * probing relies on that.
 */
#include "jni/attribute_cache.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cl/memory.h"
#include "jni/corpus_lookup.h"
#include "jni/host_errors.h"
#include "jni/names.h"
#include "zel/front/hashing.h"
#include "zel/front/options.h"

AttHashTable *AttHash = nullptr;

namespace {

// Reports an internal failure of the cache. The host's process must live
// on, so instead of ending it the failure becomes the lookup's result.
void cache_failure(const char *message) {
  std::fprintf(stderr, "ERROR Internal error in function\n");
  std::fprintf(stderr, "ERROR %s() <server>\n", "att_hash_lookup");
  std::fprintf(stderr, "ERROR ''%s''\n", message);
  ruz_errno = RUZ_CL_INTERNAL_ERROR;
  ruz_set_error_string(message);
}

}  // namespace

void make_attribute_hash(int size) {
  free_attribute_hash();
  int slots = find_prime(size);
  // The size serves as a modulus and must not be zero, so there is at least one slot.
  if (slots < 1) slots = 1;
  AttHash = static_cast<AttHashTable *>(cl_malloc(sizeof(AttHashTable)));
  AttHash->size = slots;
  AttHash->slots = static_cast<AttHashSlot *>(cl_calloc(slots, sizeof(AttHashSlot)));
}

void free_attribute_hash(void) {
  if (AttHash == nullptr) return;
  for (int i = 0; i < AttHash->size; ++i) std::free(AttHash->slots[i].name);
  std::free(AttHash->slots);
  std::free(AttHash);
  AttHash = nullptr;
}

AttHashSlot *att_hash_lookup(const char *name) {
  if (AttHash == nullptr) {
    cache_failure("AttHash not initialised. (The engine has not been started.)");
    return nullptr;
  }
  const unsigned int size = static_cast<unsigned int>(AttHash->size);
  // A fifth of the table, rounded down, but at least one: 11 slots give 2 probes, 16411 give 3282,
  // 3 give 1.
  const unsigned int probes = size / 5 > 0 ? size / 5 : 1;
  unsigned int index = hash_string(name) % size;
  for (unsigned int i = 0; i < probes; ++i, index = (index + 1) % size) {
    AttHashSlot *slot = &AttHash->slots[index];
    // Names are never removed singly, so the first free slot proves that the name is not stored
    // further along.
    if (slot->name == nullptr) {
      slot->name = cl_strdup(name);
      slot->attribute = nullptr;
      slot->type = 0;
      return slot;
    }
    if (std::strcmp(slot->name, name) == 0) return slot;
  }
  cache_failure("Too many collisions.");
  return nullptr;
}

Attribute *ruz_lookup_attribute(const char *name, int type) {
  if (name == nullptr) {
    ruz_errno = RUZ_CL_NO_SUCH_ATTRIBUTE;
    return nullptr;
  }
  AttHashSlot *slot = att_hash_lookup(name);
  if (slot == nullptr) return nullptr;
  if (slot->attribute != nullptr) {
    if (slot->type == type) {
      if (server_debug) std::fprintf(stderr, "Ruz: AttHash: attribute '%s' found in hash.\n", name);
      ruz_errno = RUZ_OK;
      return slot->attribute;
    }
    if (server_debug) {
      std::fprintf(stderr, "Ruz: AttHash: attribute '%s' found, wrong attribute type.\n", name);
    }
    ruz_errno = RUZ_CL_WRONG_ATTRIBUTE_TYPE;
    return nullptr;
  }
  if (server_debug) {
    std::fprintf(stderr, "Ruz: AttHash: attribute '%s' not found, trying to open ...\n", name);
  }
  char *corpus_name;
  char *attribute_name;
  if (!split_attribute_spec(name, &corpus_name, &attribute_name)) {
    if (server_debug) {
      std::fprintf(stderr, "Ruz: ruz_lookup_attribute: failed to split attribute '%s'\n", name);
    }
    ruz_errno = RUZ_CL_NO_SUCH_ATTRIBUTE;
    return nullptr;
  }
  Attribute *attribute = nullptr;
  CorpusList *corpus = zel::host::find_system_corpus(corpus_name);
  // Without a corpus no code is set here; ruz_errno stays as the corpus search left it.
  if (corpus != nullptr) {
    attribute = cl_new_attribute_oldstyle(corpus->corpus, attribute_name, type, nullptr);
    if (attribute != nullptr) {
      // Stored only on success, so after a failed open the next call tries again, even with
      // another type.
      slot->attribute = attribute;
      slot->type = type;
      ruz_errno = RUZ_OK;
    } else {
      ruz_errno = RUZ_CL_NO_SUCH_ATTRIBUTE;
    }
  }
  std::free(corpus_name);
  std::free(attribute_name);
  return attribute;
}

int ruz_drop_attribute(const char *name) {
  if (name == nullptr) return 0;
  AttHashSlot *slot = att_hash_lookup(name);
  if (slot == nullptr || slot->attribute == nullptr) return 0;
  if (!cl_delete_attribute(slot->attribute)) return 0;
  // The name must stay: a free slot here would end the probe early for names stored past it.
  slot->attribute = nullptr;
  slot->type = 0;
  return 1;
}

namespace zel::host {

void forget_cached_attributes() {
  if (AttHash == nullptr) return;
  for (int i = 0; i < AttHash->size; ++i) {
    AttHash->slots[i].attribute = nullptr;
    AttHash->slots[i].type = 0;
  }
}

}  // namespace zel::host
