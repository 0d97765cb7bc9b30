/*
 * Finds completions for the word at the cursor and feeds them to readline. install_completion
 * registers complete, which stores the result of completion_candidates in pending; readline then
 * draws the entries out through next_candidate. completion_candidates picks one source from the
 * word and the text before it: macros, options, or names. The candidates are read from the
 * interpreter's global tables at each call, so they follow its current state.
 */
#include "tools/shell/completion.h"

#include <editline/readline.h>
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "cl/attributes.h"
#include "cl/corpus.h"
#include "zel/front/macros.h"
#include "zel/front/options.h"
#include "zel/results/corpuslist.h"

namespace zel::shell {

namespace {

// The keywords of the command language that a user types.
constexpr const char *kKeywords[] = {
    "cat",       "cd",       "collocate", "contains", "count",     "cut",       "define",
    "delete",    "desc",     "diff",      "discard",  "dump",      "exclusive", "exit",
    "expand",    "farthest", "foreach",   "from",     "group",     "host",      "inclusive",
    "info",      "inter",    "join",      "keyword",  "left",      "leftmost",  "macro",
    "match",     "matchend", "matches",   "maximal",  "meet",      "nearest",   "not",
    "randomize", "reduce",   "reverse",   "right",    "rightmost", "save",      "set",
    "show",      "size",     "sleep",     "sort",     "source",    "subset",    "tabulate",
    "target",    "undump",   "union",     "unlock",   "user",      "where",     "with",
    "within",    "without",  "MU",        "TAB",      "NULL",      "asc",       "by",
    "on",        "off",      "yes",       "no",       "to",
};

// The length test comes first, so the comparison stays inside text, which need not end in a null
// byte. An empty prefix matches everything.
bool starts_with(std::string_view text, std::string_view prefix, bool ignore_case) {
  if (text.size() < prefix.size()) return false;
  if (!ignore_case) return text.substr(0, prefix.size()) == prefix;
  return strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// True when before ends with the word "set" that starts a command.
bool after_set(std::string_view before) {
  // In "cat A;\nset " the word starts at 7 and the last non-blank before it is the ";" at 5, so
  // the result is true. In "reset " that character is the "e" at 1, so it is false.
  size_t end = before.find_last_not_of(" \t");
  if (end == std::string_view::npos) return false;
  before = before.substr(0, end + 1);
  if (before.size() < 3 || before.substr(before.size() - 3) != "set") return false;
  size_t start = before.size() - 3;
  size_t previous = before.find_last_not_of(" \t\n", start == 0 ? 0 : start - 1);
  return start == 0 || previous == std::string_view::npos || before[previous] == ';';
}

// word must begin with "/", which is cut off for the lookup and put back in the candidate.
void add_macros(std::string_view word, std::vector<std::string> &out) {
  std::string prefix(word.substr(1));
  macro_iterator_new();
  int nargs = 0;
  while (const char *name = macro_iterator_next(prefix.c_str(), &nargs)) {
    out.push_back("/" + std::string(name) + "[");
  }
}

void add_options(std::string_view word, std::vector<std::string> &out) {
  for (const ZelOption *row = zeloptions; row->name != nullptr; ++row) {
    if (starts_with(row->name, word, true)) out.push_back(row->name);
  }
}

void add_names(std::string_view word, std::vector<std::string> &out) {
  for (const char *keyword : kKeywords) {
    if (starts_with(keyword, word, false)) out.push_back(keyword);
  }
  for (CorpusList *cl = FirstCorpusFromList(); cl != nullptr; cl = NextCorpusFromList(cl)) {
    // Entries of type TEMP are not offered.
    if (cl->name == nullptr || cl->type == TEMP) continue;
    if (starts_with(cl->name, word, true)) out.push_back(cl->name);
  }
  if (current_corpus != nullptr && current_corpus->corpus != nullptr) {
    for (Attribute *a = current_corpus->corpus->attributes; a != nullptr; a = a->next) {
      if (a->name != nullptr && starts_with(a->name, word, false)) out.push_back(a->name);
    }
  }
}

// The candidates of the completion in progress, handed out one by one.
std::vector<std::string> pending;

char *next_candidate(const char *, int state) {
  // The position survives between calls; readline passes state 0 on the first call of each
  // completion, which rewinds it. Readline frees the strings it gets, hence the strdup.
  static size_t next = 0;
  if (state == 0) next = 0;
  return next < pending.size() ? strdup(pending[next++].c_str()) : nullptr;
}

char **complete(const char *text, int start, int) {
  rl_attempted_completion_over = 1;  // never fall back to file names
  pending = completion_candidates(std::string_view(rl_line_buffer, start), text);
  // A macro candidate already ends in "[", and its arguments follow directly, so no blank is
  // added.
  rl_completion_append_character = text[0] == '/' ? '\0' : ' ';
  if (pending.empty()) return nullptr;
  return rl_completion_matches(text, next_candidate);
}

}  // namespace

std::vector<std::string> completion_candidates(std::string_view before, std::string_view word) {
  std::vector<std::string> out;
  // The slash is tested first, so it selects macros even right after "set".
  if (!word.empty() && word[0] == '/') {
    add_macros(word, out);
  } else if (after_set(before)) {
    add_options(word, out);
  } else {
    add_names(word, out);
  }
  // unique drops only neighbouring duplicates, so the sort must come first. A name can occur
  // twice, for instance as both keyword and attribute.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// "/" is not among the break characters, so a macro word reaches complete with its slash.
void install_completion() {
  // "[" and "=" end words too, so that [lemma="x"] completes lemma.
  rl_basic_word_break_characters = " \t\n\"'`@$><=;|&{([,";
  rl_attempted_completion_function = complete;
}

}  // namespace zel::shell
