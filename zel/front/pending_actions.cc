// Stubs of the actions of modules still to come (see pending_actions.h).
// Each is replaced by the real action when its module lands.

#include "zel/front/pending_actions.h"

#include <cstdlib>

#include "zel/front/grammar_actions.h"
#include "zel/front/parser.h"
#include "zel/output/messages.h"

CorpusList *query_corpus = nullptr;
CorpusList *old_query_corpus = nullptr;

namespace {

// Reports the unavailable feature once per command (the first report
// clears generate_code, which silences the rest of the command).
void Unavailable(const char *sentence) {
  if (!zel::ShouldExecute()) return;
  zelmessage(ZEL_MSG_ERROR, "%s", sentence);
  generate_code = 0;
}

constexpr char kNoQueries[] = "Queries are not available in this build.";

}  // namespace

// ---- Query construction ------------------------------------------------------

void prepare_input(void) { generate_code = 1; }
void prepare_Query(void) {}
CorpusList *after_Query(CorpusList *) { return nullptr; }
CorpusList *after_CorpusSetExpr(CorpusList *) { return nullptr; }
void do_SearchPattern(Evaltree, Constraint *) {}
CorpusList *do_StandardQuery(int, int) {
  Unavailable(kNoQueries);
  return nullptr;
}
CorpusList *do_MUQuery(Evaltree, int, int) {
  Unavailable(kNoQueries);
  return nullptr;
}
CorpusList *do_TABQuery(Evaltree) {
  Unavailable(kNoQueries);
  return nullptr;
}
void prepare_AlignmentConstraints(char *id) { free(id); }

int do_WordformPattern(Constraint *, int) { return -1; }
int do_NamedWfPattern(int, char *label, int) {
  free(label);
  return -1;
}
int do_XMLTag(char *s_name, int, int, char *regex, int) {
  free(s_name);
  free(regex);
  return -1;
}
int do_AnchorPoint(FieldType, int) { return -1; }

Evaltree reg_seq(Evaltree, Evaltree) { return nullptr; }
Evaltree reg_disj(Evaltree, Evaltree) { return nullptr; }
Evaltree do_MeetStatement(Evaltree, Evaltree, MeetContext *) { return nullptr; }
Evaltree do_UnionStatement(Evaltree, Evaltree) { return nullptr; }
Evaltree make_first_tabular_pattern(int, Evaltree) { return nullptr; }
Evaltree add_tabular_pattern(Evaltree, MeetContext *, int) { return nullptr; }
void do_OptDistance(MeetContext *context, int, int) { *context = MeetContext{0, nullptr, 0, 0}; }
void do_StructuralContext(MeetContext *context, char *name) {
  *context = MeetContext{0, nullptr, 0, 0};
  free(name);
}
void do_Description(SearchContext *context, int, char *name) {
  *context = SearchContext{0, 0, nullptr, 0};
  free(name);
}

void enter_match_label(void) {}
void enter_matchend_label(void) {}
Evaltree make_pattern_leaf(int) { return nullptr; }
Evaltree make_repeat_node(Evaltree, int, int) { return nullptr; }
Evaltree set_repeat_operand(Evaltree, Evaltree) { return nullptr; }
void set_search_context(int, const SearchContext *) {}
void set_default_search_context(void) {}
void set_alignment_negation(int) {}

Constraint *do_StringConstraint(char *s, int) {
  free(s);
  return nullptr;
}
Constraint *do_SimpleVariableReference(char *varName) {
  free(varName);
  return nullptr;
}
Constraint *do_RelExpr(Constraint *, int, Constraint *) { return nullptr; }
Constraint *do_RelExExpr(Constraint *) { return nullptr; }
Constraint *do_mval_string(char *s, int, int) {
  free(s);
  return nullptr;
}
Constraint *do_flagged_string(char *s, int) {
  free(s);
  return nullptr;
}
Constraint *do_flagged_re_variable(char *varname, int) {
  free(varname);
  return nullptr;
}
Constraint *do_IDReference(char *id_name, int) {
  free(id_name);
  return nullptr;
}
Constraint *do_LabelReference(char *label_name, int) {
  free(label_name);
  return nullptr;
}
Constraint *FunctionCall(char *f_name, ActualParamList *) {
  free(f_name);
  return nullptr;
}
Constraint *bool_and(Constraint *, Constraint *) { return nullptr; }
Constraint *bool_or(Constraint *, Constraint *) { return nullptr; }
Constraint *bool_implies(Constraint *, Constraint *) { return nullptr; }
Constraint *bool_not(Constraint *) { return nullptr; }

Constraint *make_matchall_constraint(void) { return nullptr; }
Constraint *make_variable_ref(char *varname) {
  free(varname);
  return nullptr;
}
Constraint *make_num_leaf(int) { return nullptr; }
Constraint *make_real_leaf(double) { return nullptr; }
ActualParamList *make_argument(Constraint *) { return nullptr; }
ActualParamList *append_argument(ActualParamList *, ActualParamList *) { return nullptr; }

// ---- Evaluation trees and environments ----------------------------------------

void free_argument_list(ActualParamList *) {}

// ---- Command actions ----------------------------------------------------------

CorpusList *in_CorpusCommand(char *, CorpusList *) { return nullptr; }
CorpusList *in_UnnamedCorpusCommand(CorpusList *) { return nullptr; }
void after_CorpusCommand(CorpusList *) {}
CorpusList *ActivateCorpus(CorpusList *) {
  Unavailable("Activating a corpus is not available in this build.");
  return nullptr;
}
CorpusList *do_setop(int, CorpusList *, CorpusList *) {
  Unavailable("Set operations are not available in this build.");
  return nullptr;
}
void do_exec(char *fname) {
  if (!zel::ShouldExecute()) return;
  zelmessage(ZEL_MSG_MESSAGE, "exec cmd: %s\n", fname);
  zelmessage(ZEL_MSG_ERROR, "The source statement is not yet supported");
  generate_code = 0;
}
