// Completion of the word under the cursor in the shell.
//
// The candidates depend on where the word stands: after "/" the names of
// the defined macros ("/name["); right after "set" the option names; else
// the command keywords, the corpus names of the corpus list (matched
// without regard to case) and the attribute names of the current corpus.

#ifndef ZEL_TOOLS_SHELL_COMPLETION_H_
#define ZEL_TOOLS_SHELL_COMPLETION_H_

#include <string>
#include <string_view>
#include <vector>

namespace zel::shell {

// The sorted, distinct completions of word, where before is the text of
// the line in front of it.
std::vector<std::string> completion_candidates(std::string_view before, std::string_view word);

// Makes readline complete words with completion_candidates.
void install_completion();

}  // namespace zel::shell

#endif  // ZEL_TOOLS_SHELL_COMPLETION_H_
