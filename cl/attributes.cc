/*
 * Keeps the attributes of a corpus in a singly linked list: finds, iterates, appends, deletes and
 * prints them. Appending goes through AttributeAppender, which holds the end of the list and a set
 * of the declared names and types; setup_attribute() builds a fresh one per call. Iteration uses
 * the global loop_ptr, so two loops cannot be interleaved, and deletion resets it when it points
 * at the attribute being freed.
 */
#include "cl/attributes.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "cl/access.h"
#include "cl/memory.h"

extern "C" {
Attribute *loop_ptr = nullptr;
}

namespace {

using cl::or_null;

struct TypeText {
  int type;
  const char *text;
};

// Searched by value and not indexed, since the types are bit flags with gaps between them.
constexpr TypeText kAttributeTypes[] = {
    {ATTYPE_NONE, "NONE (ILLEGAL)"},
    {ATTYPE_POSITIONAL, "Positional Attribute"},
    {ATTYPE_STRUCTURAL, "Structural Attribute"},
    {ATTYPE_ALIGNMENT, "Alignment Attribute"},
    {ATTYPE_DYNAMIC, "Dynamic Attribute"},
};

struct ArgType {
  int type;
  const char *word;  // in registry files; NULL: not declarable
  const char *text;
};

constexpr ArgType kArgumentTypes[] = {
    {ATTAT_NONE, nullptr, "NONE(ILLEGAL)"},
    {ATTAT_POS, "POS", "CorpusPosition"},
    {ATTAT_STRING, "STRING", "String"},
    {ATTAT_INT, "INT", "Integer"},
    {ATTAT_VAR, "VARARG", "Variable[StringList]"},
    {ATTAT_FLOAT, "FLOAT", "Float"},
    {ATTAT_PAREF, nullptr, "PARef"},
};

void free_arglist(DynArg *arg) {
  while (arg != nullptr) {
    // Read before the free, as the record is gone afterwards.
    DynArg *next = arg->next;
    free(arg);
    arg = next;
  }
}

}  // namespace

extern "C" {

Attribute *cl_new_attribute_oldstyle(Corpus *corpus, const char *name, int type, char *data) {
  (void)data;
  if (corpus == nullptr) {
    fprintf(stderr, "attributes:find_attribute(): called with NULL corpus\n");
    return nullptr;
  }
  if (name == nullptr) return nullptr;
  for (Attribute *a = corpus->attributes; a != nullptr; a = a->next) {
    // The type must be equal, not merely share a bit, so a mask such as ATTYPE_ALL finds nothing.
    // Two attributes may share a name if their types differ.
    if (a->type == type && strcmp(a->name, name) == 0) return a;
  }
  return nullptr;
}

Attribute *cl_new_attribute(Corpus *corpus, const char *name, int type) {
  return cl_new_attribute_oldstyle(corpus, name, type, nullptr);
}

Attribute *first_corpus_attribute(Corpus *corpus) {
  loop_ptr = corpus != nullptr ? corpus->attributes : nullptr;
  return loop_ptr;
}

// Once the end is reached the cursor stays NULL, and further calls keep returning NULL.
Attribute *next_corpus_attribute(void) {
  if (loop_ptr != nullptr) loop_ptr = loop_ptr->next;
  return loop_ptr;
}

const char *aid_name(int type) {
  for (const TypeText &t : kAttributeTypes) {
    if (t.type == type) return t.text;
  }
  return "ILLEGAL ATTRIBUTE TYPE";
}

const char *argid_name(int type) {
  for (const ArgType &t : kArgumentTypes) {
    if (t.type == type) return t.text;
  }
  return "ILLEGAL*ARGUMENT*TYPE";
}

DynArg *makearg(const char *type_word) {
  if (type_word == nullptr) return nullptr;
  for (const ArgType &t : kArgumentTypes) {
    // Types without a word are skipped, which also keeps strcmp() from receiving NULL.
    if (t.word != nullptr && strcmp(t.word, type_word) == 0) {
      // The caller owns the record and chains it through next; once in an attribute's arglist it
      // is freed by cl_delete_attribute().
      DynArg *arg = static_cast<DynArg *>(cl_malloc(sizeof(DynArg)));
      arg->type = t.type;
      arg->next = nullptr;
      return arg;
    }
  }
  return nullptr;
}

Attribute *setup_attribute(Corpus *corpus, char *name, int type, char *data) {
  (void)data;
  // Must precede the appender, whose constructor dereferences the corpus.
  if (corpus == nullptr || name == nullptr) return nullptr;
  return cl::AttributeAppender(corpus).setup(name, type);
}

int cl_delete_attribute(Attribute *attribute) {
  if (attribute == nullptr) return 0;
  Corpus *corpus = attribute->mother;
  bool unlinked = false;
  if (corpus != nullptr) {
    // Walks the links themselves instead of the attributes, so removing the first one needs no
    // special case.
    for (Attribute **link = &corpus->attributes; *link != nullptr; link = &(*link)->next) {
      if (*link == attribute) {
        *link = attribute->next;
        unlinked = true;
        break;
      }
    }
  }
  // Only a warning: an attribute that is in no list is still freed below.
  if (!unlinked) {
    fprintf(stderr,
            "attributes:cl_delete_attribute():\n"
            "  Warning: Attribute %s not in list of corpus attributes\n",
            or_null(attribute->name));
  }
  // Prevents next_corpus_attribute() from reading freed memory. A loop that deletes its current
  // attribute ends at the next step, so fetch the successor first.
  if (loop_ptr == attribute) loop_ptr = nullptr;
  // Comes before the frees below, since dropping a component still needs the attribute.
  for (int cid = 0; cid < CID_COUNT; cid++) drop_component(attribute, cid);
  // The per-type parts share a union, so only the part matching the type may be read and freed.
  switch (attribute->type) {
    case ATTYPE_POSITIONAL:
      free(attribute->pos.hc);
      break;
    case ATTYPE_DYNAMIC:
      free(attribute->dyn.call);
      free_arglist(attribute->dyn.arglist);
      break;
    default:
      break;
  }
  free(attribute->name);
  free(attribute->path);
  free(attribute);
  return 1;
}

int drop_attribute(Corpus *corpus, const char *name, int type) {
  if (corpus == nullptr) {
    fprintf(stderr, "attributes:drop_attribute(): called with NULL corpus\n");
    return 0;
  }
  Attribute *attr = cl_new_attribute_oldstyle(corpus, name, type, nullptr);
  return attr != nullptr ? cl_delete_attribute(attr) : 0;
}

void describe_attribute(Attribute *attribute) {
  printf("Attribute %s:\n", or_null(attribute->name));
  printf("  Type:        %s\n", aid_name(attribute->type));
  // The type test guards the union: for another type, dyn would overlay unrelated data.
  if (attribute->type == ATTYPE_DYNAMIC) {
    printf("  Arguments:   (");
    for (DynArg *arg = attribute->dyn.arglist; arg != nullptr; arg = arg->next) {
      printf("%s%s", argid_name(arg->type), arg->next != nullptr ? ", " : "");
    }
    printf("):%s\n               by \"%s\"\n", argid_name(attribute->dyn.res_type),
           or_null(attribute->dyn.call));
  }
  printf("\n");
  for (int cid = 0; cid < CID_COUNT; cid++) {
    if (attribute->components[cid] != nullptr) describe_component(attribute->components[cid]);
  }
  printf("\n\n");
}

}  // extern "C"

namespace cl {
namespace {

// The zero byte cannot occur in a C string, so it separates name and type without ambiguity.
// Without it, "x6" with type 4 and "x" with type 64 would both become "x64".
std::string declared_key(const char *name, int type) {
  std::string key(name);
  key += '\0';
  key += std::to_string(type);
  return key;
}

}  // namespace

// Walks the list once, recording each attribute, and stops with tail_ at the NULL link where the
// next one goes; in an empty corpus that is the list head itself.
AttributeAppender::AttributeAppender(Corpus *corpus)
    : corpus_(corpus), tail_(&corpus->attributes), count_(0) {
  for (; *tail_ != nullptr; tail_ = &(*tail_)->next, count_++) {
    declared_.insert(declared_key((*tail_)->name, (*tail_)->type));
  }
}

Attribute *AttributeAppender::setup(char *name, int type) {
  if (name == nullptr) return nullptr;
  // One insert both tests for a duplicate and records the new key.
  if (!declared_.insert(declared_key(name, type)).second) {
    fprintf(stderr,
            "attributes:setup_attribute(): Warning: \n"
            "  Attribute %s of type %s already defined in corpus %s\n",
            name, aid_name(type), or_null(corpus_->id));
    return nullptr;
  }
  // Zeroed memory gives NULL for next, path and all components, so only the fields that differ are
  // set below.
  Attribute *attr = static_cast<Attribute *>(cl_calloc(1, sizeof(Attribute)));
  attr->type = type;
  attr->name = name;
  attr->mother = corpus_;
  switch (type) {
    case ATTYPE_POSITIONAL:
      // 0 would be a valid block number, so "none decoded yet" has to be -1.
      attr->pos.this_block_nr = -1;
      break;
    case ATTYPE_STRUCTURAL:
      attr->struc.has_attribute_values = -1;
      break;
    default:
      break;
  }
  // A "word" declared first gets 0 and the next attributes 1, 2 and so on. If "lemma" comes first
  // it gets 1 and a following attribute other than "word" also gets 1, so the number is not a
  // unique key.
  attr->attr_number = (type == ATTYPE_POSITIONAL && strcmp(name, "word") == 0) ? 0 : 1;
  if (count_ >= 1) attr->attr_number += count_ - 1;
  *tail_ = attr;
  // Moves on to the new attribute's own next link, which keeps appending at constant cost.
  tail_ = &attr->next;
  count_++;
  return attr;
}

}  // namespace cl
