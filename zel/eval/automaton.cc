#include "zel/eval/automaton.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cl/memory.h"
#include "zel/eval/evaltree.h"
#include "zel/front/options.h"
#include "zel/output/messages.h"

namespace {

// ---- Limits ----------------------------------------------------------------

constexpr int kCharSpace = 16384;  // ChArr
constexpr int kParseStack = 300;   // Stack
constexpr int kErrorLimit = 25;
// Not part of the text syntax, but a bound on what one query may cost: a
// text whose expansion runs away or whose table would not fit in memory is
// refused as too complex rather than exhausting the host process.
constexpr int kMaxStates = 10000;
constexpr long kMaxTableCells = 1L << 24;
constexpr int kMaxEquations = 1 << 21;

const char kTooComplex[] = "Expression too complex ... aborting.";

// Thrown after a fatal error has been reported; caught by the entry point,
// never passed beyond it.
struct Aborted {};

// ---- Working tables ----------------------------------------------------------

struct Symbol {
  const char *name;  // in ChArr
  int hash;          // 0 .. 255
  Symbol *next;      // bucket chain of HashTab
  Symbol *tail;      // creation order, FirstB .. LastB
  bool defined;
  int value;  // equation of the definition when defined
  int index;  // creation order
};

// Expression kinds.
enum ExpTag {
  kSymX = 0,
  kZeroX = 1,
  kOneX = 2,
  kAndX = 3,
  kOrX = 4,
  kStarX = 5,
  kPlusX = 6,
  kOptX = 7
};

struct Exp {
  ExpTag tag;
  int hash;          // bucket in ExpHash
  int class_number;  // equation index
  Exp *tail;         // bucket chain
  Symbol *symbol;    // kSymX
  int arg[2];        // operand equations: one for kStarX .. kOptX, two for kAndX, kOrX
};

struct Equation {
  Exp *value;     // what the equation stands for now
  int hash;       // hash of the expression it was created with
  bool on_stack;  // on XStack
};

// Equations reached on one symbol while a state is formed: sorted, unique.
struct InputBuffer {
  Symbol *symbol;
  std::vector<int> equations;
};

struct Shift {
  Symbol *symbol;
  int target;
};

struct State {
  int class_number;            // merging class; after merging the state number
  std::vector<int> equations;  // sorted equation indexes making up the state
  bool is_final;
  std::vector<Shift> shifts;  // in the sorted symbol order of the buffers
};

struct Pair {
  int a, b;  // classes, a < b
};

struct StackEntry {
  int tag;         // 0 statement, 1 definition, 2 "(", 3 "[", 4 "|", 5 concatenation
  int value;       // left operand (tags 4, 5)
  Symbol *symbol;  // name being defined (tag 1)
};

char ChArr[kCharSpace];
int ChP, LastW;
Symbol *HashTab[256];
Symbol *FirstB, *LastB;
std::deque<Symbol> symbol_store;
Exp *ExpHash[512];
std::deque<Exp> exp_store;
std::vector<Equation> EquTab;
std::vector<int> XStack;
std::vector<InputBuffer> IBuf;
int Is;
std::vector<State> STab;
std::vector<Pair> ETab;
StackEntry Stack[kParseStack];
int SP;
const char *searchstr;
int currpos;
int ERRORS, LINE;
int zero_q, one_q;  // the equations of the zero and one expressions

// ---- Errors -------------------------------------------------------------------

__attribute__((format(printf, 1, 2))) void REGEX2DFA_ERROR(const char *format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  zelmessage(ZEL_MSG_ERROR, "[%d] %s", LINE, text);
  if (++ERRORS == kErrorLimit) {
    zelmessage(ZEL_MSG_ERROR, "regex2dfa: Reached the %d error limit.", kErrorLimit);
    throw Aborted();
  }
}

[[noreturn]] void fatal(const char *message) {
  zelmessage(ZEL_MSG_ERROR, "[%d] %s", LINE, message);
  ++ERRORS;
  throw Aborted();
}

// ---- Symbols and expressions -----------------------------------------------------

int Hash(const char *text) {
  unsigned h = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
    h = ((h << 1) ^ *p) & 0xFF;
  }
  return static_cast<int>(h);
}

Symbol *LookUp(const char *text) {
  const int h = Hash(text);
  for (Symbol *s = HashTab[h]; s != nullptr; s = s->next) {
    if (strcmp(s->name, text) == 0) return s;
  }
  Symbol *s = &symbol_store.emplace_back(
      Symbol{text, h, HashTab[h], nullptr, false, -1, static_cast<int>(symbol_store.size())});
  HashTab[h] = s;
  if (LastB == nullptr) {
    FirstB = s;
  } else {
    LastB->tail = s;
  }
  LastB = s;
  return s;
}

// Position of (x, y) in the diagonal enumeration of the 512 x 512 square,
// scaled to 0 .. 511.
int DUP(int x, int y) {
  const long s = x + y;
  const long p =
      s < 512 ? s * (s + 1) / 2 + x : (1L << 18) - 1 - (511 - x) - (1023 - s) * (1022 - s) / 2;
  return static_cast<int>(p / 512);
}

int new_equation(int hash) {
  if (static_cast<int>(EquTab.size()) >= kMaxEquations) fatal(kTooComplex);
  EquTab.push_back(Equation{nullptr, hash, false});
  return static_cast<int>(EquTab.size()) - 1;
}

// The equation of the expression (tag, operands), shared with an identical
// one built before.  With rewrite, *rewrite is made to stand for the
// expression: a new expression takes *rewrite as its own equation.
int MakeExp(const int *rewrite, ExpTag tag, Symbol *symbol = nullptr, int a = -1, int b = -1) {
  int h = 0;
  switch (tag) {
    case kSymX:
      h = 256 + symbol->hash;
      break;
    case kZeroX:
      h = 0;
      break;
    case kOneX:
      h = 1;
      break;
    case kAndX:
      h = DUP(EquTab[a].hash, EquTab[b].hash) / 4 + 128;
      break;
    case kOrX:
      h = DUP(EquTab[a].hash, EquTab[b].hash) / 8 + 64;
      break;
    case kStarX:
      h = EquTab[a].hash * 20 / 512 + 12;
      break;
    case kPlusX:
      h = EquTab[a].hash * 10 / 512 + 2;
      break;
    case kOptX:
      h = EquTab[a].hash / 16 + 32;
      break;
  }
  for (Exp *e = ExpHash[h]; e != nullptr; e = e->tail) {
    if (e->tag == tag && e->symbol == symbol && e->arg[0] == a && e->arg[1] == b) {
      if (rewrite != nullptr) EquTab[*rewrite].value = e;
      return e->class_number;
    }
  }
  const int q = rewrite != nullptr ? *rewrite : new_equation(h);
  Exp *e = &exp_store.emplace_back(Exp{tag, h, q, ExpHash[h], symbol, {a, b}});
  ExpHash[h] = e;
  EquTab[q].value = e;
  return q;
}

void Store(Symbol *name, int q) {
  name->defined = true;
  name->value = q;
}

// ---- Lexer ----------------------------------------------------------------------

enum Token {
  kEnd = 0,
  kComma = 1,
  kRParen = 2,
  kRBracket = 3,
  kEqual = 4,
  kBar = 5,
  kZero = 6,
  kOne = 7,
  kSymbol = 8,
  kLParen = 9,
  kLBracket = 10,
  kPlus = 11,
  kStar = 12,
};

bool is_blank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ident_start(unsigned char c) { return is_letter(c) || c == '$' || c == '_'; }
bool is_ident_char(unsigned char c) { return is_ident_start(c) || (c >= '0' && c <= '9'); }

void store_char(char c) {
  if (ChP >= kCharSpace) fatal("Out of character space.");
  ChArr[ChP++] = c;
}

Token LEX() {
  auto at = [](int i) { return static_cast<unsigned char>(searchstr[i]); };
  while (at(currpos) != 0 && is_blank(at(currpos))) ++currpos;
  const unsigned char c = at(currpos);
  if (c == 0) return kEnd;
  ++currpos;
  switch (c) {
    case ',':
      return kComma;
    case ')':
      return kRParen;
    case ']':
      return kRBracket;
    case '=':
      return kEqual;
    case '|':
      return kBar;
    case '0':
      return kZero;
    case '1':
      return kOne;
    case '(':
      return kLParen;
    case '[':
      return kLBracket;
    case '+':
      return kPlus;
    case '*':
      return kStar;
    default:
      break;
  }
  if (c == '"') {
    LastW = ChP;
    for (; at(currpos) != '"'; ++currpos) {
      if (at(currpos) == 0) fatal("Missing closing \".");
      store_char(searchstr[currpos]);
    }
    ++currpos;
    store_char('\0');
    return kSymbol;
  }
  if (is_ident_start(c)) {
    LastW = ChP;
    store_char(static_cast<char>(c));
    for (; is_ident_char(at(currpos)); ++currpos) store_char(searchstr[currpos]);
    store_char('\0');
    return kSymbol;
  }
  REGEX2DFA_ERROR("extra character %c", c);
  return kEnd;
}

// ---- Parser -----------------------------------------------------------------------

// Action by stack-top tag (row) and lookahead token (column).
const char *const Action[6] = {
    ".ABCH|&&&&&+*", "I=BCH|&&&&&+*", "DD)FH|&&&&&+*",
    "EEG]H|&&&&&+*", "vvvvv|&&&&&+*", "xxxxxx&&&&&+*",
};

void push(int tag, int value = -1, Symbol *sym = nullptr) {
  if (SP >= kParseStack) fatal(kTooComplex);
  Stack[SP++] = StackEntry{tag, value, sym};
}

int symbol_value(Symbol *s) { return s->defined ? s->value : MakeExp(nullptr, kSymX, s); }

// Parses the whole text; returns false when it is corrupt.  *result gets
// the equation of the expression that ends the text.
bool Parse(int *result) {
  Token tok;
  int e = -1;  // current expression
statement:
  tok = LEX();
  if (tok == kSymbol) {
    Symbol *name = LookUp(ChArr + LastW);
    tok = LEX();
    if (tok == kEqual) {
      push(1, -1, name);
      tok = LEX();
      goto operand;
    }
    push(0);
    e = symbol_value(name);
    goto action;
  }
  push(0);
operand:
  switch (tok) {
    case kZero:
      e = zero_q;
      break;
    case kOne:
      e = one_q;
      break;
    case kSymbol:
      e = symbol_value(LookUp(ChArr + LastW));
      break;
    case kLParen:
      push(2);
      tok = LEX();
      goto operand;
    case kLBracket:
      push(3);
      tok = LEX();
      goto operand;
    default:
      REGEX2DFA_ERROR("Corrupt expression.");
      return false;
  }
  tok = LEX();
action:
  switch (Action[Stack[SP - 1].tag][tok]) {
    case '.':
      --SP;
      *result = e;
      return true;
    case '&':
      push(5, e);
      goto operand;
    case '|':
      push(4, e);
      tok = LEX();
      goto operand;
    case '*':
      e = MakeExp(nullptr, kStarX, nullptr, e);
      tok = LEX();
      goto action;
    case '+':
      e = MakeExp(nullptr, kPlusX, nullptr, e);
      tok = LEX();
      goto action;
    case 'v':
      e = MakeExp(nullptr, kOrX, nullptr, Stack[--SP].value, e);
      goto action;
    case 'x':
      e = MakeExp(nullptr, kAndX, nullptr, Stack[--SP].value, e);
      goto action;
    case 'F':
      REGEX2DFA_ERROR("( ... ].");
      [[fallthrough]];
    case ')':
      --SP;
      tok = LEX();
      goto action;
    case 'G':
      REGEX2DFA_ERROR("[ ... ).");
      [[fallthrough]];
    case ']':
      tok = LEX();
      --SP;
      e = MakeExp(nullptr, kOptX, nullptr, e);
      goto action;
    case '=':
      Store(Stack[SP - 1].symbol, e);
      --SP;
      goto statement;
    case 'A':
      fatal("Extra ','");
    case 'H':
      fatal("Left-hand side of '=' must be symbol.");
    case 'I':
      fatal("Missing evaluation.");
    case 'B':
      REGEX2DFA_ERROR("Unmatched ).");
      tok = LEX();
      goto action;
    case 'C':
      REGEX2DFA_ERROR("Unmatched ].");
      tok = LEX();
      goto action;
    case 'D':
      REGEX2DFA_ERROR("Unmatched (.");
      --SP;
      goto action;
    case 'E':
      REGEX2DFA_ERROR("Unmatched [.");
      --SP;
      e = MakeExp(nullptr, kOptX, nullptr, e);
      goto action;
  }
  fatal("Corrupt expression.");  // not reached: the table covers every cell
}

// ---- State formation ------------------------------------------------------------

void PushQ(int q) {
  if (EquTab[q].on_stack) return;
  EquTab[q].on_stack = true;
  XStack.push_back(q);
}

// Clears the marks of everything pushed while the current state was formed.
void PopQ() {
  for (int q : XStack) EquTab[q].on_stack = false;
  XStack.clear();
}

void AddBuf(Symbol *sym, int q) {
  int i = 0;
  while (i < Is && IBuf[i].symbol != sym && strcmp(IBuf[i].symbol->name, sym->name) < 0) ++i;
  if (i == Is || IBuf[i].symbol != sym) {
    if (Is == static_cast<int>(IBuf.size())) IBuf.emplace_back();
    // Rotate the spare entry at Is into place i, keeping its vector's storage.
    for (int j = Is; j > i; --j) std::swap(IBuf[j], IBuf[j - 1]);
    IBuf[i].symbol = sym;
    IBuf[i].equations.clear();
    ++Is;
  }
  std::vector<int> &set = IBuf[i].equations;
  auto pos = std::lower_bound(set.begin(), set.end(), q);
  if (pos == set.end() || *pos != q) set.insert(pos, q);
}

// The state made of the equation set, appended when there is none yet.
int AddState(const std::vector<int> &equs) {
  const int states = static_cast<int>(STab.size());
  for (int s = 0; s < states; ++s) {
    if (STab[s].equations.size() == equs.size() && STab[s].equations == equs) return s;
  }
  if (states >= kMaxStates) fatal(kTooComplex);
  STab.push_back(State{states, equs, false, {}});
  return states;
}

// Expands equation h of state s until it reaches a stable form.  Every
// rewrite replaces h's expression by an equivalent one.
void expand(int s, int h) {
  for (int steps = 0;; ++steps) {
    if (steps > kMaxEquations) fatal(kTooComplex);
    const Exp *e = EquTab[h].value;
    switch (e->tag) {
      case kSymX:
        AddBuf(e->symbol, one_q);
        return;
      case kZeroX:
        return;
      case kOneX:
        STab[s].is_final = true;
        return;
      case kOrX:
        PushQ(e->arg[0]);
        PushQ(e->arg[1]);
        return;
      case kStarX:  // A* = 1 | A+
        MakeExp(&h, kOrX, nullptr, one_q, MakeExp(nullptr, kPlusX, nullptr, e->arg[0]));
        continue;
      case kPlusX: {  // A+ = A A*
        const int a = e->arg[0];
        MakeExp(&h, kAndX, nullptr, a, MakeExp(nullptr, kStarX, nullptr, a));
        continue;
      }
      case kOptX:  // [A] = 1 | A
        MakeExp(&h, kOrX, nullptr, one_q, e->arg[0]);
        continue;
      case kAndX:
        break;
    }
    const int first = e->arg[0], rest = e->arg[1];
    const Exp *f = EquTab[first].value;
    const int a1 = f->arg[0], a2 = f->arg[1];
    switch (f->tag) {
      case kSymX:
        AddBuf(f->symbol, rest);
        return;
      case kZeroX:
        MakeExp(&h, kZeroX);
        continue;
      case kOneX:
        EquTab[h].value = EquTab[rest].value;
        continue;
      case kAndX:  // (A1 A2) B = A1 (A2 B)
        MakeExp(&h, kAndX, nullptr, a1, MakeExp(nullptr, kAndX, nullptr, a2, rest));
        continue;
      case kOrX: {  // (A1 | A2) B = A1 B | A2 B
        const int left = MakeExp(nullptr, kAndX, nullptr, a1, rest);
        const int right = MakeExp(nullptr, kAndX, nullptr, a2, rest);
        MakeExp(&h, kOrX, nullptr, left, right);
        continue;
      }
      case kStarX:  // A1* B = B | A1 h
        MakeExp(&h, kOrX, nullptr, rest, MakeExp(nullptr, kAndX, nullptr, a1, h));
        continue;
      case kPlusX:  // A1+ B = A1 (B | h)
        MakeExp(&h, kAndX, nullptr, a1, MakeExp(nullptr, kOrX, nullptr, rest, h));
        continue;
      case kOptX:  // [A1] B = B | A1 B
        MakeExp(&h, kOrX, nullptr, rest, MakeExp(nullptr, kAndX, nullptr, a1, rest));
        continue;
    }
  }
}

void FormState(int start) {
  AddState({start});
  for (int s = 0; s < static_cast<int>(STab.size()); ++s) {
    for (int q : STab[s].equations) PushQ(q);
    STab[s].is_final = false;
    Is = 0;
    for (size_t k = 0; k < XStack.size(); ++k) expand(s, XStack[k]);
    PopQ();
    for (int i = 0; i < Is; ++i) {
      const int target = AddState(IBuf[i].equations);
      STab[s].shifts.push_back(Shift{IBuf[i].symbol, target});
    }
  }
}

// ---- Merging ----------------------------------------------------------------------

// The pairs of ETab, for the presence test of AddEquiv: a linear search
// would make merging a chain of n states cost n^4.
std::unordered_set<uint64_t> etab_index;

void AddEquiv(int a, int b) {
  if (!etab_index.insert(static_cast<uint64_t>(a) << 32 | static_cast<uint32_t>(b)).second) return;
  ETab.push_back(Pair{a, b});
}

// Whether the pairs assumed equivalent, starting with ETab[0], hold up.
bool pairs_agree() {
  for (size_t k = 0; k < ETab.size(); ++k) {
    const State &x = STab[ETab[k].a];
    const State &y = STab[ETab[k].b];
    if (x.is_final != y.is_final || x.shifts.size() != y.shifts.size()) return false;
    for (size_t i = 0; i < x.shifts.size(); ++i) {
      if (x.shifts[i].symbol != y.shifts[i].symbol) return false;
      const int cx = STab[x.shifts[i].target].class_number;
      const int cy = STab[y.shifts[i].target].class_number;
      if (cx != cy) AddEquiv(cx < cy ? cx : cy, cx < cy ? cy : cx);
    }
  }
  return true;
}

// The reference: for each state, in index order, a test by assumption
// against every earlier class.  Quadratic in the states times the length of
// the pair chains, so a few thousand states take minutes.
void MergeStates() {
  const int states = static_cast<int>(STab.size());
  for (int s = 0; s < states; ++s) STab[s].class_number = s;
  for (int s = 0; s < states; ++s) {
    if (STab[s].class_number != s) continue;
    for (int t = 0; t < s; ++t) {
      if (STab[t].class_number != t) continue;
      ETab.clear();
      etab_index.clear();
      AddEquiv(t, s);
      if (!pairs_agree()) continue;
      for (const Pair &p : ETab) STab[p.b].class_number = STab[p.a].class_number;
      break;
    }
  }
  int next = 0;
  for (int s = 0; s < states; ++s) {
    STab[s].class_number =
        STab[s].class_number == s ? next++ : STab[STab[s].class_number].class_number;
  }
}

// The same classes and numbers by partition refinement.  The test by
// assumption merges exactly the states that no sequence of steps tells
// apart (same final flag, same symbols, equivalent targets), which is the
// coarsest partition stable under the transitions; its classes are then
// numbered in the order of their first state, as the reference renumbers
// them.  Each round costs one pass over the transitions.
void merge_states_by_refinement() {
  const int states = static_cast<int>(STab.size());
  std::vector<int> block(states);
  for (int s = 0; s < states; ++s) block[s] = STab[s].is_final ? 1 : 0;
  std::map<std::vector<int>, int> blocks;
  std::vector<int> signature, refined(states);
  for (size_t count = 0;;) {
    blocks.clear();
    for (int s = 0; s < states; ++s) {
      signature.assign(1, block[s]);
      for (const Shift &shift : STab[s].shifts) {
        signature.push_back(shift.symbol->index);
        signature.push_back(block[shift.target]);
      }
      refined[s] = blocks.emplace(signature, static_cast<int>(blocks.size())).first->second;
    }
    block.swap(refined);
    if (blocks.size() == count) break;
    count = blocks.size();
  }
  std::vector<int> number(states, -1);
  int next = 0;
  for (int s = 0; s < states; ++s) {
    if (number[block[s]] < 0) number[block[s]] = next++;
    STab[s].class_number = number[block[s]];
  }
}

// Calls visit(state) for the first state of every class, in index order.
template <typename F>
void for_each_merged_state(F visit) {
  int seen = 0;
  for (const State &s : STab) {
    if (s.class_number != seen) continue;  // classes appear in increasing order
    visit(s);
    ++seen;
  }
}

// ---- Entry ----------------------------------------------------------------------------

void init() {
  STab.clear();
  IBuf.clear();
  Is = 0;
  EquTab.clear();
  XStack.clear();
  ETab.clear();
  exp_store.clear();
  symbol_store.clear();
  std::fill(std::begin(ExpHash), std::end(ExpHash), nullptr);
  std::fill(std::begin(HashTab), std::end(HashTab), nullptr);
  FirstB = LastB = nullptr;
  ChP = LastW = 0;
  SP = 0;
  currpos = 0;
  ERRORS = 0;
  LINE = 1;
  zero_q = MakeExp(nullptr, kZeroX);
  one_q = MakeExp(nullptr, kOneX);
}

// The pattern index a symbol stands for, or -1.
int input_column(const Symbol *sym, int inputs) {
  char *end = nullptr;
  const long n = strtol(sym->name, &end, 10);
  if (end == sym->name || *end != '\0' || n < 0 || n >= inputs) return -1;
  return static_cast<int>(n);
}

void fill_table(int inputs, DFA *dfa) {
  const int states = static_cast<int>(STab.size());
  for_each_merged_state([&](const State &s) {
    for (const Shift &shift : s.shifts) {
      if (input_column(shift.symbol, inputs) < 0) {
        REGEX2DFA_ERROR("Illegal pattern index %s.", shift.symbol->name);
        throw Aborted();
      }
    }
  });
  dfa->N_States = states;
  dfa->E_State = states;
  dfa->N_Inputs = inputs;
  dfa->Next_State = static_cast<int **>(cl_malloc(sizeof(int *) * (states > 0 ? states : 1)));
  for (int i = 0; i < states; ++i) {
    dfa->Next_State[i] = static_cast<int *>(cl_malloc(sizeof(int) * (inputs > 0 ? inputs : 1)));
    std::fill(dfa->Next_State[i], dfa->Next_State[i] + inputs, states);
  }
  dfa->Final = static_cast<int *>(cl_calloc(states + 1, sizeof(int)));
  for_each_merged_state([&](const State &s) {
    if (s.is_final) dfa->Final[s.class_number] = 1;
    for (const Shift &shift : s.shifts) {
      dfa->Next_State[s.class_number][input_column(shift.symbol, inputs)] =
          STab[shift.target].class_number;
    }
  });
}

}  // namespace

namespace zel {

int build_dfa(const char *text, int inputs, DFA *dfa, MergeMethod method) {
  try {
    init();
    searchstr = text != nullptr ? text : "";
    int start = -1;
    const bool parsed = Parse(&start);
    if (!parsed) return 0;
    if (ERRORS > 0) zelmessage(ZEL_MSG_WARNING, "%d error(s)", ERRORS);
    FormState(start);
    if (method == MergeMethod::kPairs) {
      MergeStates();
    } else {
      merge_states_by_refinement();
    }
    if (static_cast<long>(STab.size()) * (inputs > 0 ? inputs : 1) > kMaxTableCells) {
      fatal(kTooComplex);
    }
    if (show_dfa) WriteStates();
    DFA built;
    init_dfa(&built);
    fill_table(inputs, &built);
    free_dfa(dfa);
    *dfa = built;
    return 1;
  } catch (const Aborted &) {
    return 0;
  }
}

}  // namespace zel

void init_dfa(DFA *dfa) {
  dfa->N_States = 0;
  dfa->N_Inputs = 0;
  dfa->Next_State = nullptr;
  dfa->Final = nullptr;
  dfa->E_State = 0;
}

void free_dfa(DFA *dfa) {
  if (dfa->Next_State != nullptr) {
    for (int i = 0; i < dfa->N_States; ++i) free(dfa->Next_State[i]);
    free(dfa->Next_State);
    dfa->Next_State = nullptr;
  }
  free(dfa->Final);
  dfa->Final = nullptr;
  dfa->N_States = 0;
  dfa->N_Inputs = 0;
}

void show_complete_dfa(DFA *dfa) {
  for (int i = 0; i < dfa->N_States; ++i) {
    printf("s%d", i);
    fputs(dfa->Final[i] ? "(final)" : "\t", stdout);
    for (int j = 0; j < dfa->N_Inputs; ++j) {
      printf("\t%d -> ", j);
      if (dfa->Next_State[i][j] == dfa->E_State) {
        fputs("E\t", stdout);
      } else {
        printf("s%d,", dfa->Next_State[i][j]);
      }
    }
    putchar('\n');
  }
}

void WriteStates(void) {
  for_each_merged_state([](const State &s) {
    printf("s%d =", s.class_number);
    if (s.is_final) fputs(s.shifts.empty() ? " fin" : " fin |", stdout);
    for (size_t i = 0; i < s.shifts.size(); ++i) {
      printf("%s %s s%d", i > 0 ? " |" : "", s.shifts[i].symbol->name,
             STab[s.shifts[i].target].class_number);
    }
    putchar('\n');
  });
}

int regex2dfa(const char *text, DFA *dfa) {
  if (eep < 0) return zel::eval_internal_error("eep >= 0");
  return zel::build_dfa(text, Environment[eep].last_pattern + 1, dfa);
}
