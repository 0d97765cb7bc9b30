// Stubs of the actions of modules still to come (see pending_actions.h).
// Each is replaced by the real action when its module lands.

#include "zel/front/pending_actions.h"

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

constexpr char kNoQueries[] = "Meet/union and tabular queries are not available in this build.";

}  // namespace

// ---- Query construction: meet/union and tabular queries -------------------------

namespace {

// The tree of a meet/union or tabular query belongs to environment 0, as
// the tree of a standard query does; without one it is freed.
void KeepTree(Evaltree tree) {
  if (eep >= 0 && Environment[0].evaltree == nullptr) {
    Environment[0].evaltree = tree;
  } else {
    free_evaltree(&tree);
  }
}

}  // namespace

CorpusList *do_MUQuery(Evaltree evalt, int, int) {
  KeepTree(evalt);
  Unavailable(kNoQueries);
  return nullptr;
}
CorpusList *do_TABQuery(Evaltree patterns) {
  KeepTree(patterns);
  Unavailable(kNoQueries);
  return nullptr;
}

// ---- Evaluation: alignment constraints -------------------------------------------

void check_alignment_constraints(Matchlist *) {
  zelmessage(ZEL_MSG_ERROR, "Alignment constraints are not available in this build.");
  zel::abort_evaluation();
}

// ---- Command actions ----------------------------------------------------------

void do_exec(char *fname) {
  if (!zel::ShouldExecute()) return;
  zelmessage(ZEL_MSG_MESSAGE, "exec cmd: %s\n", fname);
  zelmessage(ZEL_MSG_ERROR, "The source statement is not yet supported");
  generate_code = 0;
}
