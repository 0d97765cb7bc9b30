#include "zel/front/input.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "zel/front/corpus_commands.h"
#include "zel/front/init.h"
#include "zel/front/lexer.h"
#include "zel/front/macros.h"
#include "zel/front/options.h"
#include "zel/front/parser.h"
#include "zel/output/messages.h"
#include "zel/results/corpuslist.h"
#include "zel/results/subcorpus_files.h"

const char *zel_input_string = nullptr;
int zel_input_string_position = 0;
FILE *zel_files[MAX_NESTED_FILES];
int zel_file_p = 0;
char QueryBuffer[QUERY_BUFFER_SIZE] = "";
int QueryBufferP = 0;
int QueryBufferOverflow = 0;
int reading_zelrc = 0;

namespace {

// Length of zel_input_string: the terminating zero byte is at this index.
int input_string_length = 0;

// The next character of the innermost macro expansion, or -2 when there is
// none (expansions that are used up are popped on the way).
int next_macro_character() {
  while (InputBufferList != nullptr) {
    InputBuffer buffer = InputBufferList;
    unsigned char c = static_cast<unsigned char>(buffer->data[buffer->position]);
    if (c != '\0') {
      buffer->position++;
      if (macro_debug) fputc(c, stderr);
      return c;
    }
    PopInputBuffer();
    if (macro_debug) {
      fputc('\n', stderr);
      for (InputBuffer b = InputBufferList; b != nullptr; b = b->next) fputs("  ", stderr);
    }
  }
  return -2;
}

void record_character(int c) {
  if (reading_zelrc || QueryBufferOverflow || c == EOF) return;
  if (QueryBufferP > QUERY_BUFFER_SIZE - 2) {
    if (write_history_file) {
      zelmessage(ZEL_MSG_WARNING,
                 "Query buffer overflow: Last statement will not be added to query history.");
    }
    QueryBufferOverflow++;
    QueryBufferP = 0;
    QueryBuffer[0] = '\0';
    return;
  }
  QueryBuffer[QueryBufferP++] = static_cast<char>(c);
  QueryBuffer[QueryBufferP] = '\0';
}

// Forgets what the scanner holds of earlier input: its read-ahead and the
// pending macro expansions.
void discard_pending_input() {
  delete_macro_buffers(0);
  yyrestart(yyin);
}

void print_prompt() {
  fputs(zel::prompt_text().c_str(), stdout);
  fflush(stdout);
}

}  // namespace

std::string zel::prompt_text() {
  CorpusList *cl = current_corpus;
  if (cl == nullptr) return "[no corpus]> ";
  if (cl->mother_name == nullptr || cl->name == cl->mother_name ||
      strcmp(cl->name, cl->mother_name) == 0) {
    return std::string(cl->name) + "> ";
  }
  return std::string(cl->mother_name) + ":" + cl->name + "[" + std::to_string(cl->size) + "]> ";
}

int yy_input_char(void) {
  int c = next_macro_character();
  if (c != -2) return c;
  if (zel_input_string != nullptr) {
    // The zero byte is delivered once; nothing behind it is ever read.
    if (zel_input_string_position > input_string_length) return 0;
    c = static_cast<unsigned char>(zel_input_string[zel_input_string_position++]);
  } else {
    c = getc(yyin != nullptr ? yyin : stdin);
  }
  record_character(c);
  return c;
}

void resetQueryBuffer(void) {
  QueryBufferP = 0;
  QueryBuffer[0] = '\0';
  QueryBufferOverflow = 0;
}

int zel_parse_string(const char *s) {
  if (s == nullptr) return 0;
  size_t length = strlen(s);
  if (length > static_cast<size_t>(INT_MAX - 2)) {
    zelmessage(ZEL_MSG_ERROR, "Command string of %zu characters is too long.", length);
    return 0;
  }
  if (which_app == ZEL_APP_SERVER) {
    QueryBufferP = 0;
    discard_pending_input();
  }
  zel_input_string = s;
  zel_input_string_position = 0;
  input_string_length = static_cast<int>(length);
  int result = 1;
  bool parsed_one = false;
  bool refused = false;
  while (zel_input_string_position < input_string_length && !exit_zel) {
    if (parsed_one && which_app == ZEL_APP_SERVER) {
      zelmessage(ZEL_MSG_ERROR,
                 "Multiple commands on a single line not allowed in ZELserver mode.");
      result = 0;
    } else {
      zel::take_corpus_command_failure();  // forget one of an earlier file
      if (yyparse() != 0) result = 0;
      refused |= zel::take_corpus_command_failure();
      parsed_one = true;
    }
    if (result == 0) break;
  }
  // The rest of a string that was not parsed to its end must not reach the
  // next one.
  if (result == 0 || exit_zel) discard_pending_input();
  zel_input_string = nullptr;
  zel_input_string_position = 0;
  input_string_length = 0;
  // A corpus command that was refused (a query with an error) fails the
  // string too, though the commands after it ran: the caller must not take
  // an older result for the one it asked for.
  return refused ? 0 : result;
}

int zel_parse_file(FILE *fd, int exit_on_parse_errors) {
  bool prompting = !silent && fd == stdin;
  if (zel_file_p >= MAX_NESTED_FILES) {
    fprintf(stderr, "ZEL: too many nested files (%d)\n", zel_file_p);
    if (fd != stdin) fclose(fd);
    return 0;
  }
  zel_files[zel_file_p++] = yyin;
  yyin = fd;
  yyrestart(yyin);

  int result = 1;
  while (!feof(fd) && !exit_zel) {
    if (child_process && ferror(fd)) {
      fprintf(stderr, "READ ERROR -- aborting ZEL session\n");
      break;
    }
    if (prompting) print_prompt();
    if (yyparse() != 0) {
      if (exit_on_parse_errors) result = 0;
      if (child_process && !reading_zelrc) fprintf(stderr, "PARSE ERROR\n");
    }
    if (child_process && !reading_zelrc) {
      fflush(stdout);
      fflush(stderr);
    }
    if (result == 0) break;
  }

  if (fd != stdin) fclose(fd);
  yyin = zel_files[--zel_file_p];
  // What the scanner read ahead from fd must not reach the outer input.
  yyrestart(yyin);
  if (save_on_exit) save_unsaved_subcorpora();
  return result;
}
