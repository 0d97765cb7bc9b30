// The listing of the corpus list that the "show" command prints.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cl/ilist.h"
#include "zel/front/options.h"
#include "zel/results/corpuslist.h"

void show_corpora_files(int type) {
  // TEMP (3) is rejected here too, so temporary corpora cannot be listed.
  if (type < 0 || type > 2) {
    fprintf(stderr, "show_corpora_files: internal error: unknown type %d\n", type);
    return;
  }
  if (type == 0 || type == SYSTEM) {
    // The names are copied out so that they can be sorted without reordering the corpus list
    // itself.
    std::vector<std::string> names;
    for (CorpusList *cl = FirstCorpusFromList(); cl != nullptr; cl = NextCorpusFromList(cl)) {
      if (cl->type == SYSTEM && cl->name != nullptr) names.emplace_back(cl->name);
    }
    std::sort(names.begin(), names.end());
    if (pretty_print) {
      printf("System corpora:\n");
      start_indented_list(0, 0, 0);
      char initial = '\0';
      for (const std::string &name : names) {
        // A heading is printed when the first letter changes. This relies on the sort above:
        // LATIN, MINI gives one heading for L and one for M.
        if (!name.empty() && name[0] != initial) {
          initial = name[0];
          char label[8];
          snprintf(label, sizeof label, " %c:", initial);
          print_indented_list_br(label);
        }
        print_indented_list_item(name.c_str());
      }
      end_indented_list();
    } else {
      for (const std::string &name : names) printf("%s\n", name.c_str());
    }
  }
  if (type == 0 || type == SUB) {
    if (pretty_print) printf("Named Query Results:\n");
    // Subcorpora are not sorted; they appear in list order, newest entry first.
    for (CorpusList *cl = FirstCorpusFromList(); cl != nullptr; cl = NextCorpusFromList(cl)) {
      if (cl->type != SUB) continue;
      char loaded = cl->loaded ? 'm' : '-';
      char saved = cl->saved ? 'd' : '-';
      char modified = cl->needs_update ? '*' : '-';
      const char *mother = cl->mother_name ? cl->mother_name : "???";
      // Both formats take the same arguments in the same order, so they must be changed together.
      // A loaded, unsaved, modified Last with two ranges gives m-* and MINI:Last in either layout.
      printf(pretty_print ? "   %c%c%c  %s:%s [%d]\n" : "%c%c%c\t%s:%s\t%d\n", loaded, saved,
             modified, mother, cl->name, cl->size);
    }
  }
}

void CorpusShowNames(int type) { show_corpora_files(type); }
