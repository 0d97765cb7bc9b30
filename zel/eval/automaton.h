// The pattern automaton: a deterministic automaton over pattern indexes.
//
// regex2dfa() reads the automaton text of an evaluation tree (see
// evaltree2searchstr in evaltree.h: quoted pattern indexes, blanks for
// concatenation, "|", "( )", "[ ]" for optional parts, postfix "*" and "+")
// and writes the transition table of the equivalent minimal automaton into
// a DFA.  States are formed by expanding a system of hash-consed regular
// expressions into (first symbol, remainder) pairs, in breadth-first order
// over symbols sorted by their text; equivalent states are then merged and
// renumbered densely in order of first appearance, so state 0 is the start
// state and the numbering is fixed by the text alone.
//
// The builder's working tables (symbols, expressions, equations, states,
// the 16384-byte character store and the 300-entry parse stack) are
// process-global and rebuilt on every call.  Nothing ends the process: a
// text that overflows a table, exceeds the error limit or cannot be parsed
// is reported through zelmessage ("[1] <message>") and regex2dfa() returns
// 0 with the DFA untouched.  Repairable errors ("Unmatched )." ...) are
// reported and the automaton is built from the repaired parse.
//
// Not thread-safe.

#ifndef ZEL_EVAL_AUTOMATON_H_
#define ZEL_EVAL_AUTOMATON_H_

#ifdef __cplusplus
extern "C" {
#endif

typedef struct dfa {
  int N_States;      // rows of Next_State: states formed before merging
  int N_Inputs;      // input symbols: pattern indexes 0 .. N_Inputs - 1
  int **Next_State;  // N_States rows of N_Inputs successor states
  int *Final;        // N_States + 1 flags: the state accepts
  int E_State;       // the error state, equal to N_States
} DFA;

// Clears all fields of dfa (no memory is released).  REQUIRES: dfa.
void init_dfa(DFA *dfa);
// Releases the table of dfa and clears both counts.
void free_dfa(DFA *dfa);
// Prints the table to stdout, one row per state:
//   s<i>(final) or s<i><tab>, then per input "\t<j> -> " and "E\t" or "s<k>,".
void show_complete_dfa(DFA *dfa);
// Prints the merged states of the last build to stdout ("ShowDFA").
void WriteStates(void);

// Builds the automaton of searchstr into dfa for environment eep (whose
// last_pattern + 1 gives N_Inputs).  Returns 1 on success; on failure 0,
// with the reason reported and dfa unchanged.  A dfa that held a table is
// freed first on success.
// REQUIRES: searchstr is not empty and not only blanks.
int regex2dfa(const char *searchstr, DFA *dfa);

#ifdef __cplusplus
}  // extern "C"

namespace zel {

// How equivalent states are found.  Both give the same automaton: the
// pairwise test by assumption is the reference (kept for tests); partition
// refinement is linear per round instead of cubic in the states.
enum class MergeMethod { kRefinement, kPairs };

// regex2dfa for an explicit number of input symbols (no environment needed).
// Every symbol of the text must be a pattern index below inputs.
int build_dfa(const char *searchstr, int inputs, DFA *dfa,
              MergeMethod method = MergeMethod::kRefinement);

}  // namespace zel
#endif

#endif  // ZEL_EVAL_AUTOMATON_H_
