/*
 * Builds an evaluation environment from the parts of a query as the parser meets them, then runs
 * it. Pattern builders append entries to CurEnv->pattern_list and return their index; leaves and
 * operator nodes join those indexes into a tree, which do_SearchPattern compiles into an automaton
 * for do_StandardQuery. Meet/union and tabular trees skip the automaton and go straight to their
 * own run functions. prepare_Query has to come first, because it takes environment 0 and sets the
 * query_corpus that the attribute checks use. An error clears generate_code, so later builders
 * release what they are given while the parse goes on.
 */
#include "zel/front/query_builders.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cl/bitfields.h"
#include "cl/charsets.h"
#include "cl/memory.h"
#include "cl/regex.h"
#include "cl/strings.h"
#include "cl/structural.h"
#include "zel/eval/matcher.h"
#include "zel/eval/meet_union.h"
#include "zel/eval/tabular.h"
#include "zel/front/bookkeeping.h"
#include "zel/front/builder_util.h"
#include "zel/front/constraint_builders.h"
#include "zel/front/input.h"
#include "zel/front/options.h"
#include "zel/front/parser.h"
#include "zel/output/messages.h"
#include "zel/results/intervals.h"
#include "zel/results/ranges.h"

// Shares its corpus with an environment: prepare_Query and prepare_AlignmentConstraints store the
// same pointer in CurEnv->query_corpus, and no builder here frees it.
CorpusList *query_corpus = nullptr;
CorpusList *old_query_corpus = nullptr;
// Heap text. Each free is followed at once by a NULL or a new string, so the next free can't meet
// a stale pointer.
char *searchstr = nullptr;
int last_cyc = 0;

namespace {

using zel::command_error;

// The pattern-list entry a new pattern gets, or NULL after "Too many
// patterns".
AVS new_pattern(int type) {
  // last_pattern is the index of the last entry in use, not a count, so the list is full once it
  // equals MAXPATTERNS - 1.
  if (CurEnv->last_pattern + 1 >= MAXPATTERNS) {
    command_error("Too many patterns (max is %d)", MAXPATTERNS);
    return nullptr;
  }
  AVS avs = &CurEnv->pattern_list[++CurEnv->last_pattern];
  // Zeroing the entry lets callers set only what they have: a tag without a value test, for
  // instance, keeps a NULL constraint and a NULL regex. The type is stored afterwards so that it
  // survives.
  memset(avs, 0, sizeof *avs);
  avs->type = type;
  return avs;
}

// Valid only while CurEnv is still the environment whose list holds avs.
int pattern_index(AVS avs) { return static_cast<int>(avs - CurEnv->pattern_list); }

Evaltree operator_node(int op, Evaltree left, Evaltree right) {
  Evaltree et = zel::new_evaltree_node(node);
  et->node.op_id = op;
  et->node.left = left;
  et->node.right = right;
  // make_repeat_node overwrites both bounds; sequences and alternatives keep repeat_none.
  et->node.min = et->node.max = repeat_none;
  return et;
}

// Frees both trees and gives NULL: what a sequence builder does when the
// command is no longer valid.
Evaltree discard(Evaltree a, Evaltree b) {
  // Builders with a single operand pass NULL for the other one, so this relies on free_evaltree
  // taking a NULL tree.
  free_evaltree(&a);
  free_evaltree(&b);
  return nullptr;
}

LabelEntry special_label(const char *name) {
  // LAB_SPECIAL is the flag do_NamedWfPattern tests when it refuses to let a query set such a name
  // itself.
  return labellookup(CurEnv->labels, name, LAB_DEFINED | LAB_SPECIAL, 1);
}

// Refuses a tree of depth levels when it is deeper than the evaluation can
// walk.
bool too_deep(int depth) {
  // A depth equal to the limit still passes. Nothing is freed here: a caller that has not yet
  // stored its tree must free it when this returns true.
  if (depth <= zel::kMaxTreeDepth) return false;
  command_error("Query is nested too deeply (more than %d levels), not evaluated.",
                zel::kMaxTreeDepth);
  return true;
}

// The corpus the current command's queries run on: environment 0's.
CorpusList *environment_corpus() { return eep >= 0 ? Environment[0].query_corpus : nullptr; }

}  // namespace

// ---- Framing --------------------------------------------------------------------------------

void prepare_input(void) {
  free_environments();
  // An error in the previous command may have left this 0, which would stop the builders of the
  // new one.
  generate_code = 1;
  free(searchstr);
  searchstr = nullptr;
  last_cyc = 0;
}

void prepare_Query(void) {
  generate_code = 1;
  within_gc = 0;
  if (parseonly) return;  // the query is only parsed
  if (current_corpus == nullptr) {
    command_error("No corpus activated");
    return;
  }
  if (!access_corpus(current_corpus)) {
    command_error("Current corpus can't be accessed");
    return;
  }
  // The text read so far: up to the first token of the query.  The
  // strings of the query are checked again where they are used.
  zel::valid_in_charset(QueryBuffer, current_corpus);
  // The environment is taken only after the corpus checks, and it must exist before
  // CurEnv->query_corpus can be set below.
  if (!next_environment()) {
    command_error("Can't allocate another evaluation environment");
    return;
  }
  // prepare_input must have freed the earlier environments, so the one just taken is number 0. The
  // run functions and environment_corpus read Environment[0] directly and depend on this.
  if (eep != 0) {
    zel::internal_error("eep == 0");
    return;
  }
  // The range operation below and the query result change this copy, so the ranges of
  // current_corpus stay as they are.
  query_corpus = make_temp_corpus(current_corpus, "RHS");
  CurEnv->query_corpus = query_corpus;
  // Comparing sizes shows whether ranges were dropped: 10 before and 8 after gives the warning, 10
  // and 10 does not.
  const int before = query_corpus->size;
  RangeSetop(query_corpus, range_disjoint, nullptr, nullptr);
  if (query_corpus->size < before) {
    zelmessage(ZEL_MSG_WARNING, "Overlapping matches in %s:%s deleted for subquery execution.",
               zel::corpus_name(current_corpus), current_corpus->name);
  }
}

CorpusList *after_Query(CorpusList *cl) {
  // Set before the validity test, so a failed query is recorded as a query too.
  last_cyc = 1;
  within_gc = 0;
  if (!generate_code || cl == nullptr) return nullptr;
  // The corpus queried, not its temporary copy "RHS".
  free(cl->query_corpus_name);
  // A copy, because cl frees its own string when the name is replaced and must not share the one
  // in current_corpus.
  cl->query_corpus_name = current_corpus != nullptr ? cl_strdup(current_corpus->name) : nullptr;
  free(cl->query_text);
  // After an overflow the buffer does not hold the whole query, so no text is kept rather than a
  // truncated one.
  cl->query_text = QueryBufferP > 0 && !QueryBufferOverflow ? cl_strdup(QueryBuffer) : nullptr;
  return cl;
}

CorpusList *after_CorpusSetExpr(CorpusList *cl) {
  last_cyc = 3;
  if (!next_environment()) {
    zelmessage(ZEL_MSG_ERROR, "Can't allocate another evaluation environment");
    return cl;
  }
  // The environment and the caller share this one corpus; no copy is made.
  CurEnv->query_corpus = cl;
  return cl;
}

void do_SearchPattern(Evaltree expr, Constraint *constraint) {
  if (!zel::building()) {
    free_evaltree(&expr);
    free_booltree(constraint);
    return;
  }
  // Both trees go to the environment before any check, so the error returns below must not free
  // them.
  CurEnv->evaltree = expr;
  CurEnv->global_constraint = constraint;
  // The deeper tree decides: a pattern tree of depth 3 with a constraint of depth 5 is tested as
  // 5. The test precedes evaltree2searchstr so that an overly deep tree is not turned into text.
  if (too_deep(std::max(zel::evaltree_depth(expr), zel::constraint_depth(constraint)))) return;
  if (!check_labels(CurEnv->labels)) {
    command_error("Illegal use of labels, not evaluated.");
    return;
  }
  int size = 0;
  free(searchstr);
  searchstr = evaltree2searchstr(expr, &size);
  if (search_debug) {
    printf("Evaltree: \n");
    print_evaltree(eep, expr, 0);
    printf("Search String: ``%s''\n", searchstr != nullptr ? searchstr : "");
  }
  // A missing text has been reported by evaltree2searchstr.
  if (searchstr == nullptr) {
    generate_code = 0;
  } else if (strspn(searchstr, " \t\n") == strlen(searchstr)) {
    // strspn counts the leading white space. For a text of two blanks both sides are 2, and for an
    // empty text both are 0, so a query with nothing to match does not reach regex2dfa.
    command_error("Query is vacuous, not evaluated.");
  } else if (!regex2dfa(searchstr, &CurEnv->dfa)) {
    generate_code = 0;  // regex2dfa has said why
  }
  // The text has served its purpose once regex2dfa has filled CurEnv->dfa, and it is dropped after
  // a failure as well.
  free(searchstr);
  searchstr = nullptr;
}

// Works in a fixed order: run the query, reduce by the matching strategy, then cut. The result is
// environment 0's own query corpus, changed in place.
CorpusList *do_StandardQuery(int cut_value, int keep_flag) {
  zelmessage(ZEL_MSG_MESSAGE, "Query");
  // A NULL tree means that do_SearchPattern stored nothing, so there is no query to run.
  if (parseonly || !generate_code || eep < 0 || Environment[0].evaltree == nullptr) return nullptr;
  for (int i = 0; i <= eep; ++i) show_environment(i);
  if (timing) do_start_timer();
  if (keep_flag && (current_corpus == nullptr || current_corpus->type != SUB)) {
    zelmessage(ZEL_MSG_WARNING,
               "``Keep Ranges'' only allowed when \nquerying subcorpora (ignored)");
    // Only the flag is dropped; the query still runs, without keeping ranges.
    keep_flag = 0;
  }
  const int cut = zel::effective_cut(cut_value);
  if (!zel_run_query(cut, keep_flag)) {
    generate_code = 0;
    return nullptr;
  }
  CorpusList *result = Environment[0].query_corpus;
  // When result_reduced is set, -1 replaces the strategy, so the switch takes the default branch
  // and the result is not reduced here.
  switch (zel::result_reduced ? -1 : matching_strategy) {
    case SHORTEST_MATCH:
      RangeSetop(result, range_shortest, nullptr, nullptr);
      break;
    case STANDARD_MATCH:
      RangeSetop(result, range_standard, nullptr, nullptr);
      break;
    case LONGEST_MATCH:
      RangeSetop(result, range_longest, nullptr, nullptr);
      break;
    default:
      break;
  }
  // The strategy may have removed ranges, so the first matches are counted only now. With 8
  // matches and a cut of 3, bits 0 to 2 mark the ones to keep and matches 3 to 7 go. A cut of 0
  // means no limit.
  if (cut > 0 && result->size > cut) {
    Bitfield first = create_bitfield(result->size);
    for (int i = 0; i < cut; ++i) set_bit(first, i);
    if (!delete_intervals(result, first, 3)) {
      zelmessage(ZEL_MSG_ERROR, "Couldn't reduce query result to first %d matches.\n", cut);
    }
    destroy_bitfield(&first);
  }
  free(searchstr);
  searchstr = nullptr;
  return result;
}

namespace {

// The tree of a meet/union or tabular query belongs to environment 0, as
// a standard query's does (freed with the environments); the tree to
// evaluate, or NULL when there is none or the command is no longer valid.
Evaltree keep_query_tree(Evaltree tree) {
  // A tree already in environment 0 stays and the new one is freed; overwriting it would lose the
  // only pointer to the first.
  if (!zel::building() || eep < 0 || Environment[0].evaltree != nullptr) {
    free_evaltree(&tree);
    return nullptr;
  }
  Environment[0].evaltree = tree;
  return tree;
}

// The checks shared by meet/union and tabular queries before they run:
// environment 0 is the current one; the environments are shown and the
// timer started.
bool begin_query_run() {
  if (eep != 0 || CurEnv != &Environment[0]) {
    zel::internal_error("evalenv == &Environment[0]");
    return false;
  }
  show_environment(0);
  if (timing) do_start_timer();
  return true;
}

}  // namespace

CorpusList *do_MUQuery(Evaltree evalt, int keep_flag, int cut_value) {
  zelmessage(ZEL_MSG_MESSAGE, "Meet/Union Query");
  Evaltree tree = keep_query_tree(evalt);
  if (tree == nullptr) return nullptr;
  // A single leaf is accepted as well, for a query of one pattern without meet or union. From here
  // on the environment owns the tree, so the error returns free nothing.
  if (tree->type != meet_union && tree->type != leaf) {
    zel::internal_error("evalt->type == meet_union || evalt->type == leaf");
    return nullptr;
  }
  // The depth test comes first, so a refused tree neither shows the environment nor starts the
  // timer.
  if (too_deep(zel::evaltree_depth(tree)) || !begin_query_run()) return nullptr;
  if (keep_flag && (current_corpus == nullptr || current_corpus->type != SUB)) {
    zelmessage(ZEL_MSG_WARNING, "``Keep Ranges'' only allowed when \nquerying subcorpora");
    keep_flag = 0;
  }
  // The cut is handed to the run itself; unlike do_StandardQuery, nothing is reduced afterwards.
  if (!zel_run_mu_query(keep_flag, cut_value)) {
    generate_code = 0;
    return nullptr;
  }
  return Environment[0].query_corpus;
}

CorpusList *do_TABQuery(Evaltree patterns) {
  Evaltree tree = keep_query_tree(patterns);
  if (tree == nullptr) return nullptr;
  // Only the first column is checked; the others hang from it through tabular.next.
  if (tree->type != tabular) {
    zel::internal_error("patterns->type == tabular");
    return nullptr;
  }
  if (!begin_query_run()) return nullptr;
  if (!zel_run_tab_query()) {
    generate_code = 0;
    return nullptr;
  }
  return Environment[0].query_corpus;
}

void prepare_AlignmentConstraints(char *id) {
  if (!zel::building()) {
    free(id);
    return;
  }
  CorpusList *aligned = findcorpus(id, SYSTEM, 0);
  if (aligned == nullptr) {
    zelmessage(ZEL_MSG_WARNING, "System corpus ``%s'' is undefined", id);
    generate_code = 0;
  } else if (!access_corpus(aligned)) {
    zelmessage(ZEL_MSG_WARNING, "Corpus ``%s'' can't be accessed", id);
    generate_code = 0;
  } else {
    // Taken from environment 0 and not from query_corpus, which after an earlier alignment
    // constraint points to that constraint's aligned corpus.
    CorpusList *main = environment_corpus();
    Attribute *alignment = nullptr;
    if (main != nullptr && main->corpus != nullptr && aligned->corpus->registry_name != nullptr) {
      // The alignment attribute of the main corpus bears the registry name of the aligned corpus.
      // If either side is missing, alignment stays NULL and the one error below covers it.
      alignment = cl_new_attribute(main->corpus, aligned->corpus->registry_name, ATTYPE_ALIGNMENT);
    }
    if (alignment == nullptr) {
      command_error("Corpus ``%s'' is not aligned to corpus ``%s''", zel::corpus_name(main), id);
    } else if (!next_environment()) {
      command_error("Can't allocate another evaluation environment (too many alignments)");
      query_corpus = nullptr;
    } else {
      CurEnv->aligned = alignment;
      CurEnv->query_corpus = aligned;
      // Patterns built from now on are checked against the aligned corpus.
      query_corpus = aligned;
    }
  }
  free(id);
}

void set_alignment_negation(int negated) {
  // Acts on whichever environment is current, so it must be called before the next constraint
  // takes a new one.
  if (zel::building() && CurEnv != nullptr) CurEnv->negated = negated;
}

// ---- Patterns ---------------------------------------------------------------------------------

int do_WordformPattern(Constraint *boolt, int lookahead) {
  if (!zel::building()) {
    free_booltree(boolt);
    return -1;
  }
  if (boolt == nullptr) {
    zel::internal_error("boolt != NULL");
    return -1;
  }
  if (too_deep(zel::constraint_depth(boolt))) {
    free_booltree(boolt);
    return -1;
  }
  // Only the constant 1 becomes a match-all entry. A condition folded to 0 stays an avs_token with
  // its constraint and so still matches nothing.
  const bool matchall = boolt->type == const_node && boolt->const_node.value == 1;
  AVS avs = new_pattern(matchall ? avs_matchall : avs_token);
  if (avs == nullptr) {
    free_booltree(boolt);
    return -1;
  }
  if (matchall) {
    // A match-all entry has no place for the constraint, so it is released here; in the other
    // branch the entry takes it over.
    free_booltree(boolt);
    avs->matchall.lookahead = lookahead;
  } else {
    avs->token.constraint = boolt;
    avs->token.lookahead = lookahead;
  }
  return pattern_index(avs);
}

int do_NamedWfPattern(int is_target, char *label, int pat_idx) {
  zelmessage(ZEL_MSG_MESSAGE, "NamedWfPattern");
  if (!zel::building() || pat_idx < 0) {
    free(label);
    return 0;
  }
  AVS avs = &CurEnv->pattern_list[pat_idx];
  // Tag and anchor entries have no label or target mark to set, so their index must not be passed
  // here.
  if (avs->type != avs_token && avs->type != avs_matchall) {
    zel::internal_error("\"Can't be\" && 0");
    free(label);
    return -1;
  }
  LabelEntry entry = nullptr;
  if (label != nullptr) {
    entry = labellookup(CurEnv->labels, label, LAB_DEFINED, 1);
    // Special names such as "match" are entered by enter_match_label and enter_matchend_label. The
    // label text is freed only after the message has used it.
    if (entry->flags & LAB_SPECIAL) {
      command_error("Can't set special label %s", label);
      free(label);
      return -1;
    }
    free(label);
  }
  if (avs->type == avs_token) {
    avs->token.label = entry;
    avs->token.target_mark = is_target;
  } else {
    avs->matchall.label = entry;
    avs->matchall.target_mark = is_target;
  }
  // An unmarked pattern leaves has_target alone, so it does not undo the mark of an earlier one.
  // The label "target" is separate from the pattern's own label, and a pattern can have both.
  if (is_target) {
    CurEnv->has_target = 1;
    CurEnv->target_label = labellookup(CurEnv->labels, "target", LAB_DEFINED | LAB_USED, 1);
  }
  return pat_idx;
}

namespace {

// The value test of an opening tag: the value (LaTeX escapes converted) is
// kept, and compiled unless it is a literal string.  false after an error.
bool set_tag_value(AVS avs, char *value, int op, int flags) {
  cl_string_latex2iso(value, value, static_cast<int>(strlen(value) + 1));
  // The entry owns the value from here on, before any failure, so the caller must not free it when
  // this returns false.
  avs->tag.constraint = value;
  avs->tag.flags = flags;
  // Odd operators are the negated ones: 3 & 1 is 1 for "not contains", 4 & 1 is 0 for "matches".
  avs->tag.negated = op & 1;
  const bool multi_value = op >= 2;
  // Plain text with "=" or "!=" and no flags needs no regex, and tag.regex stays NULL. Flags other
  // than 0 and 4 force one even for plain text, as do the operators from 2 up.
  if (flags == 4 || (!zel::has_regex_characters(value) && flags == 0 && !multi_value)) return true;
  char *pattern = multi_value ? zel::multi_value_pattern(value, op) : nullptr;
  if (multi_value && pattern == nullptr) {
    generate_code = 0;
    return false;
  }
  avs->tag.regex = cl_new_regex(multi_value ? pattern : value, flags, zel::query_charset());
  // NULL when the value itself was compiled, which free accepts.
  free(pattern);
  if (avs->tag.regex != nullptr) return true;
  command_error("Illegal regular expression: %s", value);
  return false;
}

// The region-end label of a tag under "StrictRegions": an opening tag
// defines it, a closing tag uses the one an opening tag defined.
void set_region_end_label(AVS avs, const char *name) {
  if (!avs->tag.closing) {
    avs->tag.region_end_label = labellookup(CurEnv->labels, name, LAB_DEFINED | LAB_RDAT, 1);
  } else if ((avs->tag.region_end_label = findlabel(CurEnv->labels, name, LAB_RDAT)) != nullptr) {
    // Reached only if a label was found. Otherwise the closing tag keeps a NULL label, which is
    // not an error here.
    avs->tag.region_end_label->flags |= LAB_USED;
  }
}

// Takes over value on every path but only reads name, which do_XMLTag frees afterwards. Returns
// the pattern index or -1.
int xml_tag(const char *name, int is_closing, int op, char *value, int flags) {
  Attribute *attr = zel::query_attribute(name, ATTYPE_STRUCTURAL);
  // The tests form one chain so that at most one error is reported, and the NULL test must come
  // first because cl_struc_values needs an attribute.
  if (attr == nullptr) {
    command_error("Structural attribute %s.%s does not exist.", zel::corpus_name(query_corpus),
                  name);
  } else if (value != nullptr && !cl_struc_values(attr)) {
    command_error("Structural attribute %s.%s does not have annotated values.",
                  zel::corpus_name(query_corpus), name);
  } else if (op >= 2 && flags == 4) {
    command_error("Can't use literal strings with 'contains' and 'matches' operators.");
  }
  if (!generate_code || (value != nullptr && !zel::valid_in_charset(value, query_corpus))) {
    free(value);
    return -1;
  }
  AVS avs = new_pattern(avs_tag);
  if (avs == nullptr) {
    free(value);
    return -1;
  }
  avs->tag.closing = is_closing;
  avs->tag.attr = attr;
  // For a closing tag the short circuit skips set_tag_value, so the value is still owned here and
  // is freed. For an opening tag the entry already holds it, and a second free would be a double
  // free.
  if (value != nullptr && (is_closing || !set_tag_value(avs, value, op, flags))) {
    if (is_closing) free(value);
    return -1;
  }
  if (strict_regions) set_region_end_label(avs, name);
  return pattern_index(avs);
}

}  // namespace

int do_XMLTag(char *s_name, int is_closing, int op, char *regex, int flags) {
  zelmessage(ZEL_MSG_MESSAGE, "StructureDescr: <%s%s>", is_closing ? "/" : "", s_name);
  int index = -1;
  if (zel::building()) {
    index = xml_tag(s_name, is_closing, op, regex, flags);
  } else {
    free(regex);
  }
  free(s_name);
  return index;
}

int do_AnchorPoint(FieldType field, int is_closing) {
  zelmessage(ZEL_MSG_MESSAGE, "Anchor: <%s%s>", is_closing ? "/" : "", field_type_to_name(field));
  if (!zel::building()) return -1;
  switch (field) {
    case TargetField:
      // Targets and keywords are optional arrays of a corpus, so they are checked; the start and
      // end of a match exist for each range and need no test.
      if (query_corpus == nullptr || query_corpus->targets == nullptr) {
        command_error("<target> anchor not defined in %s", zel::corpus_name(query_corpus));
        return -1;
      }
      break;
    case KeywordField:
      if (query_corpus == nullptr || query_corpus->keywords == nullptr) {
        command_error("<keyword> anchor not defined in %s", zel::corpus_name(query_corpus));
        return -1;
      }
      break;
    case MatchField:
    case MatchEndField:
      break;
    default:
      zel::internal_error("0 && \"Can't be\"");
      return -1;
  }
  AVS avs = new_pattern(avs_anchor);
  if (avs == nullptr) return -1;
  avs->anchor.closing = is_closing;
  avs->anchor.field = field;
  return pattern_index(avs);
}

// ---- Sequence structure -----------------------------------------------------------------------

Evaltree reg_seq(Evaltree left, Evaltree right) {
  if (!zel::building()) return discard(left, right);
  return operator_node(op_seq, left, right);
}

Evaltree reg_disj(Evaltree left, Evaltree right) {
  if (!zel::building()) return discard(left, right);
  return operator_node(op_alt, left, right);
}

Evaltree make_pattern_leaf(int pattern_no) {
  // A negative number is the -1 of a pattern builder that failed; it becomes a NULL tree without a
  // second message.
  if (!zel::building() || pattern_no < 0) return nullptr;
  Evaltree et = zel::new_evaltree_node(leaf);
  et->leaf.pattern_no = pattern_no;
  return et;
}

Evaltree make_repeat_node(Evaltree operand, int min, int max) {
  if (!zel::building()) return discard(operand, nullptr);
  // {2,5}, {0,0} and {2,} (max -1) pass. {3,2} fails the last test, and a max of -2 fails the
  // second.
  if (min < 0 || max < repeat_unbounded || (max != repeat_unbounded && max < min)) {
    // With an unbounded maximum only the minimum can be at fault, so the message leaves the
    // maximum out.
    if (max == repeat_unbounded) {
      command_error("Invalid repetition {%d,}: the minimum must not be negative", min);
    } else {
      command_error("Invalid repetition {%d,%d}: the bounds must satisfy 0 <= min <= max", min,
                    max);
    }
    return discard(operand, nullptr);
  }
  Evaltree et = operator_node(op_repeat, operand, nullptr);
  et->node.min = min;
  et->node.max = max;
  return et;
}

Evaltree set_repeat_operand(Evaltree repeat, Evaltree operand) {
  // repeat is NULL when make_repeat_node refused its bounds; the operand is then freed here.
  if (!zel::building() || repeat == nullptr) return discard(repeat, operand);
  // The node must have been made with a NULL operand, since an earlier one would be overwritten
  // without being freed.
  repeat->node.left = operand;
  return repeat;
}

Evaltree do_MeetStatement(Evaltree left, Evaltree right, MeetContext *context) {
  if (!zel::building()) return discard(left, right);
  Evaltree et = zel::new_evaltree_node(meet_union);
  et->cooc.op_id = 0;
  et->cooc.left = left;
  et->cooc.right = right;
  et->cooc.left_window = context->left;
  et->cooc.right_window = context->right;
  // context->type is not stored. A non-NULL region_attr marks a window of regions, NULL a window
  // of tokens.
  et->cooc.region_attr = context->attrib;
  return et;
}

Evaltree do_UnionStatement(Evaltree left, Evaltree right) {
  if (!zel::building()) return discard(left, right);
  Evaltree et = zel::new_evaltree_node(meet_union);
  // 1 marks a union, where do_MeetStatement stores 0. A union has no window, so those fields are
  // not set.
  et->cooc.op_id = 1;
  et->cooc.left = left;
  et->cooc.right = right;
  return et;
}

namespace {

Evaltree tabular_node(int pattern_index, int min_distance, int max_distance, Evaltree next) {
  Evaltree et = zel::new_evaltree_node(tabular);
  et->tabular.pattern_no = pattern_index;
  et->tabular.min_distance = min_distance;
  et->tabular.max_distance = max_distance;
  et->tabular.next = next;
  return et;
}

}  // namespace

Evaltree make_first_tabular_pattern(int pattern_index, Evaltree next) {
  if (!zel::building() || pattern_index < 0) return discard(next, nullptr);
  // The first column has no predecessor to measure from, so its distances are 0.
  return tabular_node(pattern_index, 0, 0, next);
}

Evaltree add_tabular_pattern(Evaltree patterns, MeetContext *context, int pattern_index) {
  if (!zel::building() || pattern_index < 0) return discard(patterns, nullptr);
  // The distances count from the preceding column, which is why a new column must go to the end of
  // the chain.
  Evaltree column = tabular_node(pattern_index, context->left, context->right, nullptr);
  if (patterns == nullptr) return column;
  Evaltree last = patterns;
  while (last->tabular.next != nullptr) last = last->tabular.next;
  last->tabular.next = column;
  return patterns;
}

// ---- Contexts
// ------------------------------------------------------------------------------------

void do_OptDistance(MeetContext *context, int l_bound, int u_bound) {
  // Bad bounds only draw warnings and are corrected, so the query still runs. The left bound is
  // settled first because the right one is compared with it: (5,3) becomes (5,5), (-2,-5) becomes
  // (0,0), and (4,-1) stays, -1 being unbounded.
  if (l_bound < 0) {
    zelmessage(ZEL_MSG_WARNING, "Left/Min. distance must be >= 0 (reset to 0)");
    l_bound = 0;
  }
  if (u_bound < -1) {
    zelmessage(ZEL_MSG_WARNING, "Right/Max. distance must be >= 0 (reset to 0)");
    u_bound = 0;
  }
  if (u_bound != -1 && u_bound < l_bound) {
    zelmessage(ZEL_MSG_WARNING, "Right/Max. distance must be >= Left/Max. distance");
    u_bound = l_bound;
  }
  *context = MeetContext{0, nullptr, l_bound, u_bound};
}

void do_StructuralContext(MeetContext *context, char *name) {
  *context = MeetContext{0, nullptr, 1, 1};
  if (!zel::building()) {
    // nothing is looked up
  } else if (query_corpus == nullptr) {
    context->left = 0;
    generate_code = 0;
  } else {
    Attribute *attr = zel::query_attribute(name, ATTYPE_STRUCTURAL);
    if (attr != nullptr) {
      // Type and attribute are set together, so type 1 always comes with a usable attribute.
      context->type = 1;
      context->attrib = attr;
    } else {
      const Corpus *corpus = query_corpus->corpus;
      command_error("Structure ``%s'' is not defined for corpus ``%s''", name,
                    corpus->id != nullptr ? corpus->id : corpus->registry_name);
    }
  }
  free(name);
}

void do_Description(SearchContext *context, int nr, char *name) {
  *context = SearchContext{0, 0, nullptr, 0};
  if (zel::building()) {
    // Looks in environment 0's corpus even inside an alignment constraint; set_search_context then
    // exchanges the attribute for that of the aligned corpus.
    CorpusList *corpus = environment_corpus();
    if (nr < 0) {
      command_error("Can't expand to negative size: %d", nr);
    } else if (corpus == nullptr) {
      command_error("No query corpus yielded and/or accessible");
    } else {
      context->size = nr;
      // "word" and "words" name tokens and keep unit_type 0: "5 words" gives size 5 without an
      // attribute, while "2 s" gives size 2, unit_type 1 and the attribute s.
      if (name != nullptr && strcmp(name, "word") != 0 && strcmp(name, "words") != 0) {
        Attribute *attr = cl_new_attribute(corpus->corpus, name, ATTYPE_STRUCTURAL);
        if (attr == nullptr) {
          command_error("Structure ``%s'' is not defined for corpus ``%s''", name,
                        zel::corpus_name(corpus));
        } else {
          context->unit_type = 1;
          context->attrib = attr;
        }
      }
    }
  }
  free(name);
}

void set_search_context(int direction, const SearchContext *space) {
  if (!zel::building() || CurEnv == nullptr) return;
  CurEnv->search_context = *space;
  // Must follow the structure copy, which would otherwise overwrite the direction with the one in
  // space.
  CurEnv->search_context.direction = direction;
  // The within clause of an alignment constraint bounds matches in the
  // aligned corpus: its structure is that corpus's attribute of the name
  // (do_Description looked it up in the searched corpus).
  Attribute *attr = space->attrib;
  // Non-NULL only in the environment of an alignment constraint, as CurEnv->aligned is set there
  // alone.
  CorpusList *aligned = CurEnv->aligned != nullptr ? CurEnv->query_corpus : nullptr;
  if (attr != nullptr && aligned != nullptr && aligned->corpus != nullptr &&
      attr->mother != aligned->corpus) {
    CurEnv->search_context.attrib =
        cl_new_attribute(aligned->corpus, attr->name, ATTYPE_STRUCTURAL);
    // On failure the attribute is left NULL, so the one from the searched corpus does not remain
    // in the environment.
    if (CurEnv->search_context.attrib == nullptr) {
      command_error("Structure ``%s'' is not defined for corpus ``%s''", attr->name,
                    zel::corpus_name(aligned));
    }
  }
}

void set_default_search_context(void) {
  if (!zel::building() || CurEnv == nullptr) return;
  // hard_boundary is read now, so a later change of the option does not affect an environment
  // already filled.
  CurEnv->search_context = SearchContext{0, 0, nullptr, hard_boundary};
}

void enter_match_label(void) {
  // The label goes into the current environment's own table, so each environment that needs it has
  // to enter it again.
  if (zel::building() && CurEnv != nullptr) CurEnv->match_label = special_label("match");
}

void enter_matchend_label(void) {
  if (zel::building() && CurEnv != nullptr) CurEnv->matchend_label = special_label("matchend");
}
