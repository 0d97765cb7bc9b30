// Stubs of the actions of modules still to come (see pending_actions.h).
// Each is replaced by the real action when its module lands.

#include "zel/front/pending_actions.h"

#include <cstdio>
#include <cstdlib>

#include "zel/front/grammar_actions.h"
#include "zel/front/parser.h"
#include "zel/output/messages.h"

namespace {

// Reports the unavailable feature once per command (the first report
// clears generate_code, which silences the rest of the command).
void Unavailable(const char *sentence) {
  if (!zel::ShouldExecute()) return;
  zelmessage(ZEL_MSG_ERROR, "%s", sentence);
  generate_code = 0;
}

void UnavailableCommand(const char *name) {
  char sentence[128];
  snprintf(sentence, sizeof sentence, "The ``%s'' command is not available in this build.", name);
  Unavailable(sentence);
}

constexpr char kNoQueries[] = "Meet/union and tabular queries are not available in this build.";

}  // namespace

// ---- Query construction: meet/union and tabular queries -------------------------

CorpusList *do_MUQuery(Evaltree, int, int) {
  Unavailable(kNoQueries);
  return nullptr;
}
CorpusList *do_TABQuery(Evaltree) {
  Unavailable(kNoQueries);
  return nullptr;
}

// ---- Evaluation: alignment constraints -------------------------------------------

void check_alignment_constraints(Matchlist *) {
  zelmessage(ZEL_MSG_ERROR, "Alignment constraints are not available in this build.");
  zel::abort_evaluation();
}

// ---- Command actions ----------------------------------------------------------

void prepare_do_subset(CorpusList *, FieldType) { UnavailableCommand("subset"); }
CorpusList *do_subset(FieldType, Constraint *) { return nullptr; }
void do_cat(CorpusList *, Redir *, int, int) { UnavailableCommand("cat"); }
void do_save(CorpusList *, Redir *) { UnavailableCommand("save"); }
void do_attribute_show(char *, int) { UnavailableCommand("show"); }
void do_set_target(CorpusList *, FieldType, FieldType) { UnavailableCommand("set target"); }
void begin_target_search(CorpusList *) { UnavailableCommand("set target"); }
void do_set_complex_target(CorpusList *, FieldType, int, Constraint *, int, int, char *, FieldType,
                           int) {
  UnavailableCommand("set target");
}
void do_info(CorpusList *) { UnavailableCommand("info"); }
void do_group(CorpusList *, FieldType, int, char *, FieldType, int, char *, int, int, Redir *) {
  UnavailableCommand("group");
}
void do_group2(CorpusList *, FieldType, int, char *, int, int, Redir *) {
  UnavailableCommand("group");
}
void do_reduce(CorpusList *, int, int) { UnavailableCommand("reduce"); }
void do_cut(CorpusList *, int, int) { UnavailableCommand("cut"); }
void do_delete_lines(CorpusList *, FieldType, int) { UnavailableCommand("delete"); }
void do_delete_lines_num(CorpusList *, int, int) { UnavailableCommand("delete"); }
void do_sleep(int) { UnavailableCommand("sleep"); }
void do_exec(char *fname) {
  if (!zel::ShouldExecute()) return;
  zelmessage(ZEL_MSG_MESSAGE, "exec cmd: %s\n", fname);
  zelmessage(ZEL_MSG_ERROR, "The source statement is not yet supported");
  generate_code = 0;
}
void do_size(CorpusList *, FieldType) { UnavailableCommand("size"); }
void do_dump(CorpusList *, int, int, Redir *) { UnavailableCommand("dump"); }
int do_undump(char *, int, int, InputRedir *) {
  UnavailableCommand("undump");
  return 0;
}
void do_start_timer(void) {}
void do_timing(const char *) {}

// ---- Range operations, sorting, printing ----------------------------------------

int SortSubcorpus(CorpusList *, SortClause, int cutoff, Redir *) {
  UnavailableCommand(cutoff > 0 ? "count" : "sort");
  return 0;
}
int SortSubcorpusRandomize(CorpusList *, int) {
  UnavailableCommand("sort");
  return 0;
}
void FreeSortClause(SortClause) {}
SortClause make_sort_clause(char *attribute_name, int, FieldType, int, FieldType, int, int, int) {
  free(attribute_name);
  return nullptr;
}
void PrintContextDescriptor(ContextDescriptor *) { UnavailableCommand("show cd"); }
void catalog_corpus(CorpusList *, Redir *, int, int, int) { UnavailableCommand("cat"); }
TabulationItem new_tabulation_item(void) { return nullptr; }
void append_tabulation_item(TabulationItem) {}
void free_tabulation_list(void) {}
int print_tabulation(CorpusList *, int, int, Redir *) {
  UnavailableCommand("tabulate");
  return 0;
}
TabulationItem make_tabulation_item(char *attribute_name, int, FieldType, int, FieldType, int) {
  free(attribute_name);
  return nullptr;
}
void free_tabulation_item(TabulationItem) {}

// ---- Users and hosts of the socket server ---------------------------------------

void add_user_to_list(char *, char *) { UnavailableCommand("user"); }
void add_grant_to_last_user(char *) { UnavailableCommand("user"); }
void add_host_to_list(char *) { UnavailableCommand("host"); }
void add_hosts_in_subnet_to_list(char *) { UnavailableCommand("host"); }
