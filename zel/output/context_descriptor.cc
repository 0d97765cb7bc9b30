/*
 * Keeps the settings that say how much context a concordance line shows and which attributes
 * appear in it, and ties those settings to a corpus. Names and widths can be set before a corpus
 * is known; updating or verifying a descriptor then looks the names up and stores the attributes
 * found. Those attributes belong to one corpus, so update_display_context has to run on the global
 * CD when the corpus changes. The rest turns option strings into print structures and flags, and
 * prints a descriptor for people or as tab-separated lines.
 */
#include "zel/output/context_descriptor.h"

#include <strings.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cl/memory.h"
#include "cl/structural.h"
#include "zel/front/options.h"
#include "zel/output/messages.h"
#include "zel/results/corpuslist.h"

// Starts with zero characters on both sides and no lists. initialize_context_descriptor repeats
// these positional values, so a change to the struct's field order has to be made in both places.
ContextDescriptor CD = {0, CHAR_CONTEXT, nullptr, nullptr, 0,      CHAR_CONTEXT, nullptr, nullptr,
                        0, nullptr,      nullptr, nullptr, nullptr};
PrintOptions GlobalPrintOptions;

namespace {

// Width of a side whose structure is not named.
constexpr int kFallbackWidth = 25;

// The four lists of a descriptor with their element types.
struct ListSlot {
  // A pointer to member lets one loop reach the same list in whichever descriptor it is given.
  AttributeList *ContextDescriptor::*list;
  int element_type;
};
// Creating, resolving, verifying and destroying all loop over this table, so a list left out of it
// would be skipped by each of them.
constexpr ListSlot kListSlots[] = {
    {&ContextDescriptor::attributes, ATTYPE_POSITIONAL},
    {&ContextDescriptor::structure_attributes, ATTYPE_STRUCTURAL},
    {&ContextDescriptor::print_structures, ATTYPE_STRUCTURAL},
    {&ContextDescriptor::aligned_corpora, ATTYPE_ALIGNMENT},
};

void destroy_lists(ContextDescriptor *cd) {
  for (const ListSlot &slot : kListSlots) DestroyAttributeList(&(cd->*slot.list));
}

// Only an exact 1 counts as annotated, so an unresolved attribute or any other result of the call
// reads as "no values".
bool is_annotated(Attribute *attribute) { return attribute && cl_struc_values(attribute) == 1; }

// One side of a descriptor, for the code that treats both alike.
struct Side {
  // These point into the descriptor, so writes through a Side change the descriptor itself, and a
  // Side must not outlive it.
  int *width;
  int *type;
  char **structure_name;
  Attribute **structure;
  const char *label;  // "Left", "Right"
};

Side left_side(ContextDescriptor *cd) {
  return {&cd->left_width, &cd->left_type, &cd->left_structure_name, &cd->left_structure, "Left"};
}
Side right_side(ContextDescriptor *cd) {
  return {&cd->right_width, &cd->right_type, &cd->right_structure_name, &cd->right_structure,
          "Right"};
}

// Resolves the structure of a region or bead side; 0 if it had to be
// changed.
int verify_side(Corpus *corpus, const Side &side) {
  *side.structure = nullptr;
  // Character and token contexts need no structure; the pointer was reset above, so nothing stays
  // from an earlier corpus.
  if (*side.type != STRUC_CONTEXT && *side.type != ALIGN_CONTEXT) return 1;
  // A region or bead context without a name cannot be looked up, so the side becomes 25 characters
  // wide and the change is reported with 0.
  if (!*side.structure_name) {
    *side.width = kFallbackWidth;
    *side.type = CHAR_CONTEXT;
    return 0;
  }
  // Structural attributes are tried before alignments whatever the side's type was, so a name that
  // exists as both is taken as a region and the type is set to match.
  if (Attribute *regions = cl_new_attribute(corpus, *side.structure_name, ATTYPE_STRUCTURAL)) {
    *side.type = STRUC_CONTEXT;
    *side.structure = regions;
    return 1;
  }
  if (Attribute *beads = cl_new_attribute(corpus, *side.structure_name, ATTYPE_ALIGNMENT)) {
    *side.type = ALIGN_CONTEXT;
    *side.structure = beads;
    // An alignment context is always one bead: a width of 3 is reported and set to 1. This still
    // returns 1, so the correction does not count as a failure.
    if (*side.width != 1) {
      zelmessage(ZEL_MSG_WARNING, "%s Context '%d %s' changed to '1 %s' (alignment attribute).",
                 side.label, *side.width, *side.structure_name, *side.structure_name);
      *side.width = 1;
    }
    return 1;
  }
  // The descriptor owns the name as a heap string, so it is freed before the pointer is cleared.
  std::free(*side.structure_name);
  *side.structure_name = nullptr;
  return 0;
}

// Replaces a negative width by its absolute value, so -5 becomes 5, and returns 0 to report the
// change. INT_MIN has no positive counterpart in an int and negating it would overflow, so it
// becomes INT_MAX.
int make_width_positive(int *width) {
  if (*width >= 0) return 1;
  fprintf(stderr, "concordance.o/verify_context_descriptor: WARNING: lwidth < 0\n");
  *width = *width == INT_MIN ? INT_MAX : -*width;
  return 0;
}

const char *unit_text(int type, const char *structure_name) {
  switch (type) {
    case CHAR_CONTEXT:
      return "characters";
    case WORD_CONTEXT:
      return "tokens";
    default:
      return structure_name ? structure_name : "???";
  }
}

// Names and selection status stay in the list, and only the corpus-bound pointers are dropped.
// Clearing list_valid marks the list as unresolved.
void forget_attributes(AttributeList *list) {
  if (!list) return;
  for (AttributeInfo *entry = list->list; entry; entry = entry->next) entry->attribute = nullptr;
  list->list_valid = 0;
}

// The names of "PrintStructures", split at ":", " " and ",".
template <typename Visit>
void for_each_print_structure_name(const char *text, Visit visit) {
  // strtok_r writes into the text it splits, so it works on a copy and the option string stays
  // intact. Runs of separators count as one, so "s: p" visits "s" and "p". The visited name points
  // into this copy and is valid only during the visit.
  std::string names(text ? text : "");
  for (char *save = nullptr, *name = strtok_r(names.data(), ": ,", &save); name;
       name = strtok_r(nullptr, ": ,", &save))
    visit(name);
}

// The print options and their words; a "no" in front of a word clears it.
struct PrintOptionWord {
  const char *word;
  int PrintOptions::*flag;
};
constexpr PrintOptionWord kPrintOptionWords[] = {
    {"wrap", &PrintOptions::print_wrap},   {"table", &PrintOptions::print_tabular},
    {"tbl", &PrintOptions::print_tabular}, {"header", &PrintOptions::print_header},
    {"hdr", &PrintOptions::print_header},  {"border", &PrintOptions::print_border},
    {"bdr", &PrintOptions::print_border},  {"number", &PrintOptions::number_lines},
    {"num", &PrintOptions::number_lines},
};

// Strips a leading "no" before the lookup, so "nowrap" clears the wrap flag while "number" is left
// whole. A new option word that itself begins with "no" could therefore never match. Case is
// ignored, and an unknown word changes nothing and gives false.
bool set_print_option(const char *word) {
  int value = 1;
  const char *name = word;
  if (strncasecmp(name, "no", 2) == 0) {
    value = 0;
    name += 2;
  }
  for (const PrintOptionWord &option : kPrintOptionWords) {
    if (strcasecmp(name, option.word) == 0) {
      GlobalPrintOptions.*option.flag = value;
      return true;
    }
  }
  return false;
}

}  // namespace

ContextDescriptor *NewContextDescriptor(void) {
  auto *cd = static_cast<ContextDescriptor *>(cl_malloc(sizeof(ContextDescriptor)));
  initialize_context_descriptor(cd);
  return cd;
}

// Overwrites the pointers without freeing what they held, so it suits only new or already emptied
// descriptors. For one in use, call clear_context_descriptor.
int initialize_context_descriptor(ContextDescriptor *cd) {
  if (!cd) return 0;
  *cd = ContextDescriptor{0, CHAR_CONTEXT, nullptr, nullptr, 0,      CHAR_CONTEXT, nullptr, nullptr,
                          0, nullptr,      nullptr, nullptr, nullptr};
  return 1;
}

// Releases the struct alone. Lists and structure names it still holds have to be released
// beforehand, as clear_context_descriptor does.
void FreeContextDescriptor(ContextDescriptor *cd) { std::free(cd); }

// Creates the lists that are still missing and resolves all four against corpus, so the print
// structures can be walked afterwards without a null check. Print structures without values are
// then removed, as they would have nothing to show.
int update_context_descriptor(Corpus *corpus, ContextDescriptor *cd) {
  if (!cd) return 0;
  for (const ListSlot &slot : kListSlots) {
    AttributeList *&list = cd->*slot.list;
    if (!list) list = NewAttributeList(slot.element_type);
    RecomputeAL(list, corpus, 0);
  }
  AttributeInfo *entry = cd->print_structures->list;
  while (entry) {
    // The successor is read first because the entry may be gone after the removal.
    AttributeInfo *next = entry->next;
    if (!is_annotated(entry->attribute)) RemoveNameFromAL(cd->print_structures, entry->name);
    entry = next;
  }
  return 1;
}

int verify_context_descriptor(Corpus *corpus, ContextDescriptor *cd, int remove_bad) {
  if (!cd) {
    fprintf(stderr, "verify_context_descriptor(): WARNING: Context Descriptor empty!\n");
    return 0;
  }
  // Without a corpus no name can be checked, so the lists are dropped rather than kept unverified.
  if (!corpus) {
    fprintf(stderr, "verify_context_descriptor(): WARNING: Corpus Descriptor empty!\n");
    destroy_lists(cd);
    return 0;
  }
  // Results are joined with &= and not &&, so a failure on one side does not stop the remaining
  // checks and repairs. The sides come before the widths, so a negative width on an alignment side
  // has already become 1 when make_width_positive sees it.
  int ok = verify_side(corpus, left_side(cd));
  ok &= verify_side(corpus, right_side(cd));
  ok &= make_width_positive(&cd->left_width);
  ok &= make_width_positive(&cd->right_width);
  for (const ListSlot &slot : kListSlots) {
    AttributeList *&list = cd->*slot.list;
    if (!list) continue;
    ok &= VerifyList(list, corpus, remove_bad);
    // A list left without entries is destroyed, so after verification an empty selection is a
    // missing list.
    if (!list->list) DestroyAttributeList(&list);
  }
  return ok;
}

// Builds the list of print structures from the option string printStructure. With a corpus, names
// that are undeclared or have no values are skipped with a warning, and the option string is
// rewritten to the accepted names. Without one the string is left alone. The caller gets the list,
// or NULL when it would be empty or fails verification.
AttributeList *ComputePrintStructures(CorpusList *cl) {
  AttributeList *list = NewAttributeList(ATTYPE_STRUCTURAL);
  // Without a corpus the names wait, selected, until a corpus resolves them.
  Corpus *corpus = cl ? cl->corpus : nullptr;
  std::string accepted;
  for_each_print_structure_name(printStructure, [&](const char *name) {
    if (corpus) {
      Attribute *structure = cl_new_attribute(corpus, name, ATTYPE_STRUCTURAL);
      // A corpus with a mother is reported under the mother's name.
      const char *corpus_name = cl->mother_name ? cl->mother_name : cl->name;
      if (!structure) {
        zelmessage(ZEL_MSG_WARNING, "Structure ``%s'' not declared for corpus ``%s''.", name,
                   corpus_name ? corpus_name : "");
        return;
      }
      if (!is_annotated(structure)) {
        zelmessage(ZEL_MSG_WARNING, "Structure ``%s'' does not have any values.", name);
        return;
      }
    }
    if (AddNameToAL(list, name, 1, 0))
      accepted += (accepted.empty() ? "" : " ") + std::string(name);
  });
  if (!corpus) {
    if (!list->list) DestroyAttributeList(&list);
    return list;
  }
  if (!VerifyList(list, corpus, 0)) {
    zelmessage(ZEL_MSG_ERROR, "Problems while computing print structure list");
    DestroyAttributeList(&list);
    return nullptr;
  }
  // Replaced only after the names were split and the list verified, so a failure above leaves the
  // old setting in place. For "a, b" with b rejected the new string is "a"; with nothing accepted
  // it is NULL.
  std::free(printStructure);
  printStructure = accepted.empty() ? nullptr : cl_strdup(accepted.c_str());
  if (!list->list) DestroyAttributeList(&list);
  return list;
}

void PrintAttributes(FILE *stream, const char *header, AttributeList *list, int show_if_annot) {
  if (!list || !list->list) {
    fprintf(stream, "%s    <none>\n", header);
    return;
  }
  // Entries after the first are indented by the header's length, so all names line up in one
  // column under it.
  const int indent = static_cast<int>(strlen(header));
  for (AttributeInfo *entry = list->list; entry; entry = entry->next) {
    if (entry == list->list)
      fputs(header, stream);
    else
      fprintf(stream, "%*s", indent, "");
    fputs(entry->status > 0 ? "  * " : "    ", stream);
    if (show_if_annot && is_annotated(entry->attribute))
      fprintf(stream, "%-20s [A]\n", entry->name);
    else
      fprintf(stream, "%s\n", entry->name);
  }
}

// Prints a table for people when pretty_print is set, otherwise one tab-separated line per
// attribute for programs. The print structures appear in neither form.
void PrintContextDescriptor(ContextDescriptor *cd) {
  if (!cd) return;
  if (pretty_print) {
    printf("===Context Descriptor=======================================\n\n");
    printf("left context:     %d %s\n", cd->left_width,
           unit_text(cd->left_type, cd->left_structure_name));
    printf("right context:    %d %s\n", cd->right_width,
           unit_text(cd->right_type, cd->right_structure_name));
    printf("corpus position:  %s\n", cd->print_cpos ? "shown" : "not shown");
    printf("target anchors:   %s\n\n", show_targets ? "shown" : "not shown");
    PrintAttributes(stdout, "Positional Attributes:", cd->attributes, 0);
    printf("\n");
    PrintAttributes(stdout, "Structural Attributes:", cd->structure_attributes, 1);
    printf("\n");
    PrintAttributes(stdout, "Aligned Corpora:      ", cd->aligned_corpora, 0);
    printf("\n============================================================\n");
    return;
  }
  // Lists may be missing in a descriptor that was not updated, and a missing one is treated as
  // empty.
  auto entries = [](AttributeList *list) { return list ? list->list : nullptr; };
  for (AttributeInfo *entry = entries(cd->attributes); entry; entry = entry->next)
    printf("p-Att\t%s\n", entry->name);
  // The last tab is printed even without values, so these lines keep three fields.
  for (AttributeInfo *entry = entries(cd->structure_attributes); entry; entry = entry->next)
    printf("s-Att\t%s\t%s\n", entry->name, is_annotated(entry->attribute) ? "-V" : "");
  for (AttributeInfo *entry = entries(cd->aligned_corpora); entry; entry = entry->next)
    printf("a-Att\t%s\n", entry->name);
}

void ParsePrintOptions(void) {
  std::string words(printModeOptions ? printModeOptions : "");
  for (char *save = nullptr, *word = strtok_r(words.data(), " \t\n,.", &save); word;
       word = strtok_r(nullptr, " \t\n,.", &save)) {
    // The option is set before silent is tested; with the two conditions swapped, silent mode
    // would ignore every option instead of only hiding the warning.
    if (!set_print_option(word) && !silent)
      fprintf(stderr, "Warning: %s: unknown print option\n", word);
  }
}

namespace zel {

// Frees the names and lists and resets the fields, but keeps the struct, so it also works on the
// static CD. cd must not be NULL.
void clear_context_descriptor(ContextDescriptor *cd) {
  std::free(cd->left_structure_name);
  std::free(cd->right_structure_name);
  destroy_lists(cd);
  initialize_context_descriptor(cd);
}

void update_display_context(Corpus *corpus) {
  // The resolved context structures belong to the previous corpus.
  CD.left_structure = CD.right_structure = nullptr;
  // Without a corpus the positional and structural lists are dropped, while print structures and
  // aligned corpora keep their names and selection for the next corpus.
  if (!corpus) {
    DestroyAttributeList(&CD.attributes);
    DestroyAttributeList(&CD.structure_attributes);
    forget_attributes(CD.print_structures);
    forget_attributes(CD.aligned_corpora);
    return;
  }
  update_context_descriptor(corpus, &CD);
  // A line needs at least one positional attribute, so "word" is selected, but only when nothing
  // else is; an existing selection is kept.
  if (!zel::any_selected(CD.attributes))
    if (AttributeInfo *word = FindInAL(CD.attributes, "word")) word->status = 1;
}

}  // namespace zel
