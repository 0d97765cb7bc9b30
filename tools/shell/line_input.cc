/*
 * Decides in one pass over the text whether it ends a command, tracking quotes and comments so
 * that a ";" inside them is ignored.
 */
#include "tools/shell/line_input.h"

#include <string>

namespace zel::shell {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

bool command_complete(std::string_view text) {
  // The significant text since the last ";": characters outside comments
  // (strings count, they can hold no command end).
  std::string since_end;
  bool any = false;
  char last = '\0';
  char quote = '\0';
  bool comment = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\n') {
      quote = '\0';
      comment = false;
    } else if (comment) {
      continue;
    } else if (quote != '\0') {
      // An escaped character is skipped, so \" does not close the string; a newline is left for
      // the next round, where it ends the string.
      if (c == '\\' && i + 1 < text.size() && text[i + 1] != '\n') {
        ++i;
      } else if (c == quote) {
        quote = '\0';
      }
      continue;
    } else if (c == '#') {
      comment = true;
      continue;
    } else if (c == '"' || c == '\'') {
      quote = c;
    }
    if (is_blank(c)) continue;
    any = true;
    last = c;
    if (c == ';') {
      since_end.clear();
    } else {
      // Blanks never get here, so "  exit  " is collected as "exit".
      since_end += c;
    }
  }
  return !any || last == ';' || since_end == "exit";
}

}  // namespace zel::shell
