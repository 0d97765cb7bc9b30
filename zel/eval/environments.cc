/*
 * Hands out evaluation environments from a fixed array used as a stack, where eep is the index of
 * the topmost one in use and -1 means none. next_environment() takes the following slot, gives it
 * start values and a new symbol table, and makes it CurEnv. free_environment() releases the
 * contents of one slot but leaves eep as it is; only free_environments() empties the stack and
 * clears the global pointers.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "cl/regex.h"
#include "zel/eval/evaltree.h"
#include "zel/front/options.h"
#include "zel/output/messages.h"

// Zero-initialised static storage: the pattern slots are paged in only when
// a query uses them.
EvalEnvironment Environment[MAXENVIRONMENT];
int eep = -1;
EvalEnvironment *CurEnv = nullptr;
EvalEnvironment *evalenv = nullptr;

namespace zel {
unsigned environment_generation[MAXENVIRONMENT];
}  // namespace zel

int next_environment(void) {
  // Tested before eep is raised, so a refused request leaves eep and CurEnv unchanged.
  if (eep >= MAXENVIRONMENT - 1) {
    zelmessage(ZEL_MSG_ERROR, "No more environments for evaluation (max %d exceeded)",
               MAXENVIRONMENT);
    return 0;
  }
  EvalEnvironment *env = &Environment[++eep];
  static unsigned generations = 0;
  // Counts across all slots, so a reused slot gets a new number. The first is 1, which leaves 0
  // for slots never handed out.
  zel::environment_generation[eep] = ++generations;
  env->query_corpus = nullptr;
  env->rp = 0;
  env->labels = new_symbol_table();
  // Index of the last entry, not a count, so -1 is an empty list.
  env->last_pattern = -1;
  env->global_constraint = nullptr;
  env->evaltree = nullptr;
  init_dfa(&env->dfa);
  env->has_target = 0;
  env->target_label = nullptr;
  env->match_label = nullptr;
  env->matchend_label = nullptr;
  env->search_context = SearchContext{};
  env->aligned = nullptr;
  env->negated = 0;
  CurEnv = env;
  return 1;
}

namespace {

// Releases what one pattern-list entry owns and clears its fields.
int release_pattern(AVS avs) {
  switch (avs->type) {
    case avs_token:
      free_booltree(avs->token.constraint);
      avs->token.constraint = nullptr;
      // Only cleared, not followed: free_environment() has already deleted the symbol table that
      // held the label.
      avs->token.label = nullptr;
      avs->token.target_mark = 0;
      avs->token.lookahead = 0;
      return 1;
    case avs_tag:
      free(avs->tag.constraint);
      avs->tag.constraint = nullptr;
      cl_delete_regex(avs->tag.regex);
      avs->tag.regex = nullptr;
      avs->tag.attr = nullptr;
      avs->tag.flags = 0;
      avs->tag.region_end_label = nullptr;
      return 1;
    case avs_matchall:
      avs->matchall.label = nullptr;
      avs->matchall.target_mark = 0;
      avs->matchall.lookahead = 0;
      return 1;
    case avs_anchor:
      avs->anchor.field = NoField;
      return 1;
    default:
      return zel::eval_internal_error("\"Illegal AVS type in pattern list of ee\" && 0");
  }
}

}  // namespace

int free_environment(int index) {
  if (index < 0 || index > eep) {
    zelmessage(ZEL_MSG_ERROR, "Environment %d not occupied", index);
    return 0;
  }
  EvalEnvironment *env = &Environment[index];
  env->query_corpus = nullptr;
  delete_symbol_table(env->labels);
  env->labels = nullptr;
  // The special labels were entries of that table.
  env->target_label = env->match_label = env->matchend_label = nullptr;
  int ok = 1;
  // Keeps the loop inside the array even if last_pattern is larger.
  const int last = std::min(env->last_pattern, MAXPATTERNS - 1);
  // With &= an entry of unknown type marks the result as failed, but the remaining entries are
  // still released.
  for (int i = 0; i <= last; ++i) ok &= release_pattern(&env->pattern_list[i]);
  env->last_pattern = -1;
  free_booltree(env->global_constraint);
  env->global_constraint = nullptr;
  free_evaltree(&env->evaltree);
  if (env->dfa.Next_State != nullptr) free_dfa(&env->dfa);
  env->search_context = SearchContext{};
  env->has_target = 0;
  return ok;
}

int free_environments(void) {
  int ok = 1;
  for (int i = 0; i <= eep; ++i) {
    if (!free_environment(i)) {
      zelmessage(ZEL_MSG_ERROR, "Problems while free'ing environment %d", i);
      ok = 0;
      break;
    }
  }
  // Done after a failure too, so that no global keeps pointing at a released slot.
  eep = -1;
  CurEnv = nullptr;
  evalenv = nullptr;
  return ok;
}

void show_environment(int index) {
  // Comes before the index test, so with no show option set even an unused index prints nothing.
  if (!show_compdfa && !show_evaltree && !show_gconstraints && !show_patlist) return;
  if (index < 0 || index > eep) {
    fprintf(stderr, "Environment %d not used\n", index);
    return;
  }
  EvalEnvironment *env = &Environment[index];
  printf("\n ================= ENVIRONMENT #%d ===============\n\n", index);
  printf("Has %starget indicator.\n", env->has_target ? "" : "no ");
  if (show_compdfa) {
    printf("\n==================== DFA:\n");
    show_complete_dfa(&env->dfa);
  }
  if (show_evaltree) {
    printf("\n==================== Evaluation Tree:\n");
    print_evaltree(index, env->evaltree, 0);
  }
  if (show_gconstraints) {
    printf("\n==================== Global Constraints:\n");
    print_booltree(env->global_constraint, 0);
  }
  if (show_patlist) show_patternlist(index);
  printf(" ================= END ENVIRONMENT #%d =============\n", index);
  fflush(stdout);
}
