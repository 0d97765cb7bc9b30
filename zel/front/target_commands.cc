/*
 * Guards the set-target and subset commands and hands the work to the evaluation functions. The
 * two searches run in two steps around the parsing of the constraint: the first call puts the
 * corpus to search into query_corpus, the second evaluates and frees the constraint. A failed
 * evaluation clears generate_code. The set-target pair puts the former query_corpus back, while a
 * subset leaves its copy there as the result.
 */
#include "zel/front/target_commands.h"

#include "cl/progress.h"
#include "zel/front/bookkeeping.h"
#include "zel/front/grammar_actions.h"
#include "zel/front/options.h"
#include "zel/front/parser.h"
#include "zel/output/messages.h"
#include "zel/results/targets.h"

namespace {

bool has_field(const CorpusList *cl, FieldType field) {
  switch (field) {
    case MatchField:
    case MatchEndField:
      return true;
    case TargetField:
      return cl->targets != nullptr;
    case KeywordField:
      return cl->keywords != nullptr;
    default:
      return false;
  }
}

}  // namespace

void do_set_target(CorpusList *cl, FieldType goal, FieldType source) {
  if (cl == nullptr || goal == NoField || !zel::should_execute()) return;
  if (!set_target(cl, goal, source)) generate_code = 0;
}

void begin_target_search(CorpusList *cl) {
  if (cl == nullptr || !zel::should_execute()) return;
  old_query_corpus = query_corpus;
  query_corpus = cl;
  // The constraint is built in an environment of its own.
  free_environments();
  if (next_environment()) CurEnv->query_corpus = cl;
  do_start_timer();
}

void do_set_complex_target(CorpusList *cl, FieldType goal, int strategy, Constraint *boolt,
                           int direction, int number, char *id, FieldType field, int inclusive) {
  // Decided once, before generate_code can be cleared below, so that a failed evaluation still
  // restores what begin_target_search saved.
  const bool search = cl != nullptr && zel::should_execute();
  if (search &&
      !evaluate_target(cl, goal, field, inclusive, strategy, boolt, direction, number, id)) {
    generate_code = 0;
  }
  // Freed even when nothing was searched, because the caller has given the constraint away.
  free_booltree(boolt);
  if (search) {
    query_corpus = old_query_corpus;
    old_query_corpus = nullptr;
    free_environments();
  }
}

void prepare_do_subset(CorpusList *cl, FieldType field) {
  if (!zel::should_execute()) return;
  if (cl == nullptr || cl->type != SUB) {
    zel::command_error("The subset operator can only be applied to subcorpora.");
    return;
  }
  if (cl->size <= 0) {
    zelmessage(ZEL_MSG_WARNING,
               "The subcorpus is empty, subset operation therefore without any effect.");
    generate_code = 0;
    return;
  }
  if (!has_field(cl, field)) {
    zel::command_error("The <%s> anchor is not defined for this subcorpus.",
                       field_type_to_name(field));
    return;
  }
  if (progress_bar) {
    progress_bar_clear_line();
    progress_bar_message(1, 1, "    preparing");
  }
  query_corpus = make_temp_corpus(cl, "RHS");
  generate_code = 1;
}

CorpusList *do_subset(FieldType field, Constraint *boolt) {
  CorpusList *result = nullptr;
  if (zel::should_execute()) {
    if (evaluate_subset(query_corpus, field, boolt)) {
      // This is the copy made by prepare_do_subset, so the subcorpus named in the command is not
      // the one returned.
      result = query_corpus;
    } else {
      generate_code = 0;
    }
  }
  free_booltree(boolt);
  if (progress_bar) progress_bar_clear_line();
  return result;
}
