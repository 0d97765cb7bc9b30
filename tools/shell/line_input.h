// When a typed line finishes a command.
//
// The shell reads lines, but the scanner must see whole commands: a line
// whose command lacks its final ";" continues on the next line, and the
// lines are handed over together.  The test follows the scanner's rules for
// what cannot hold a ";": quoted strings (they end at the end of a line)
// and comments ("#" to the end of the line).

#ifndef ZEL_TOOLS_SHELL_LINE_INPUT_H_
#define ZEL_TOOLS_SHELL_LINE_INPUT_H_

#include <string_view>

namespace zel::shell {

// True when text (one or more lines) can be handed to the interpreter: its
// last character outside strings and comments is ";", its last command is
// "exit" (which needs no ";"), or it holds only blanks and comments.
bool command_complete(std::string_view text);

}  // namespace zel::shell

#endif  // ZEL_TOOLS_SHELL_LINE_INPUT_H_
