/*
 * Stores macros in a hash table keyed by name and number of arguments, and expands calls to them
 * while the scanner runs. Definitions come from the built-in list, macro files or define_macro and
 * are split into segments: literal text, argument references and "$$". A call goes through
 * expand_macro, which reads the arguments with yylex, looks up the macro and pushes the filled-in
 * text on InputBufferList, a stack of input texts. Popping a text clears the active mark of its
 * macro, the mark by which recursion is noticed. init_macros has to run before macros are defined
 * or called.
 */
#include "zel/front/macros.h"

#include <ctype.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cl/ilist.h"
#include "cl/memory.h"
#include "zel/front/grammar.h"
#include "zel/front/hashing.h"
#include "zel/front/lexer.h"
#include "zel/front/options.h"
#include "zel/front/parser.h"
#include "zel/output/messages.h"
#include "zel/output/streams.h"

// Null until init_macros runs. bucket_of and MacroHashAdd use it without a test, so their callers
// have to check it first.
MacroHashTable MacroHash = nullptr;
InputBuffer InputBufferList = nullptr;
// Arguments of the expansion pushed last, owned here. Unused places are null, and expand frees the
// old strings before it stores new ones.
char *macro_arg[MAX_MACRO_ARGS];
unsigned int pseudo_arg_counter = 0;
// The iterator's place is global, so there is one walk at a time: starting a second one moves the
// first. -1 with a null entry means before the first bucket.
int iterator_bucket = -1;
MacroEntry iterator_entry = nullptr;

namespace {

constexpr int kMacroHashSize = 8000;
// IMPORT lines may nest this deep.
constexpr int kMaxImportDepth = 20;

// The replacement character U+FFFD that frames argument names when a
// definition is printed.
constexpr char kArgumentMark[] = "\xEF\xBF\xBD";

// expand_macro calls whose arguments are being read (each one nests the
// scanner inside itself).
int expansions_in_progress = 0;
// Depth of the IMPORT lines being read.
int import_depth = 0;

bool is_name_start(char c) { return isalpha(static_cast<unsigned char>(c)) || c == '_'; }
// The cast is needed because isalnum is undefined for negative values other than EOF, which a
// plain char may hold for bytes above 127. A hyphen is allowed here but not as the first character
// of a macro name.
bool is_name_char(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; }

int stack_depth() {
  int depth = 0;
  for (InputBuffer b = InputBufferList; b != nullptr; b = b->next) depth++;
  return depth;
}

// The number of arguments is part of the key, so macros with the same name and different counts
// are separate entries.
int bucket_of(const char *name, int args) {
  return static_cast<int>(hash_macro(name, static_cast<unsigned int>(args)) %
                          static_cast<unsigned int>(MacroHash->size));
}

void free_segments(MacroSegment segment) {
  while (segment != nullptr) {
    MacroSegment next = segment->next;
    free(segment->string);
    free(segment);
    segment = next;
  }
}

// Frees the entry alone; it must be out of its chain, and no input buffer may still point to it,
// because PopInputBuffer writes to buffer->macro.
void free_entry(MacroEntry macro) {
  free(macro->name);
  for (char *argname : macro->argnames) free(argname);
  free_segments(macro->replacement);
  free(macro);
}

void free_table(MacroHashTable table) {
  for (int i = 0; i < table->size; ++i) {
    for (MacroEntry macro = table->hash[i]; macro != nullptr;) {
      MacroEntry next = macro->next;
      free_entry(macro);
      macro = next;
    }
  }
  free(table->hash);
  free(table);
}

void free_arguments(char **args) {
  for (int i = 0; i < MAX_MACRO_ARGS; ++i) {
    free(args[i]);
    args[i] = nullptr;
  }
}

char *copy_of(const char *start, size_t length) {
  char *copy = static_cast<char *>(cl_malloc(length + 1));
  memcpy(copy, start, length);
  copy[length] = '\0';
  return copy;
}

// ---- Definitions ------------------------------------------------------------

// 1 + the largest digit d of a "$d" in the prototype (0 without one).
int arguments_of_prototype(const char *prototype) {
  // Takes the largest digit, not the number of items, so "$0=Att $2=Lab" gives 3; parse_prototype
  // then refuses it because the second item is not "$1".
  int args = 0;
  for (const char *p = prototype; *p; ++p) {
    if (p[0] == '$' && isdigit(static_cast<unsigned char>(p[1]))) {
      args = std::max(args, p[1] - '0' + 1);
    }
  }
  return args;
}

// Reads the items "$i=name" of the prototype into the argument names.
bool parse_prototype(MacroEntry macro, const char *prototype) {
  const char *p = prototype;
  for (int i = 0; *p != '\0'; ++i) {
    if (*p != '$') {
      zelmessage(ZEL_MSG_ERROR, "Syntax error in macro prototype %s(%s)", macro->name, prototype);
      return false;
    }
    // Items must come as $0, $1, $2 without gaps, so the digit has to equal the index i. The limit
    // is tested as well, which keeps i below MAX_MACRO_ARGS when argnames[i] is filled.
    if (i >= MAX_MACRO_ARGS || p[1] != '0' + i) {
      zelmessage(ZEL_MSG_ERROR, "Invalid argument $%c in macro prototype %s(%s)", p[1], macro->name,
                 prototype);
      return false;
    }
    if (p[2] != '=') {
      zelmessage(ZEL_MSG_ERROR, "Missing '=' in macro prototype %s(%s)", macro->name, prototype);
      return false;
    }
    const char *name = p + 3;
    const char *end = name;
    while (is_name_char(*end)) ++end;
    if (end == name) {
      zelmessage(ZEL_MSG_ERROR, "Syntax error in macro prototype %s(%s)", macro->name, prototype);
      return false;
    }
    for (int j = 0; j < i; ++j) {
      // The lengths are compared as well, because strncmp alone would take a new "Lab" for an
      // earlier "Lab1".
      if (strlen(macro->argnames[j]) == static_cast<size_t>(end - name) &&
          strncmp(macro->argnames[j], name, end - name) == 0) {
        zelmessage(ZEL_MSG_ERROR, "Argument $%d defined twice in prototype %s(%s)", i, macro->name,
                   prototype);
        return false;
      }
    }
    macro->argnames[i] = copy_of(name, end - name);
    p = end;
    while (*p == ' ' || *p == '\t') ++p;
  }
  return true;
}

void add_literal(MacroEntry macro, const char *start, const char *end) {
  if (start == end) return;
  MacroAddSegment(macro)->string = copy_of(start, end - start);
}

// Splits the body into literal text, "$d" arguments and "$$".
bool parse_body(MacroEntry macro, const char *body) {
  // literal marks the start of plain text not yet stored. For "$1.$0" the segments become argument
  // 1, "." and argument 0. A "$" before anything other than a digit or "$" stays plain text.
  const char *literal = body;
  const char *p = body;
  while (*p != '\0') {
    if (p[0] == '$' && (p[1] == '$' || isdigit(static_cast<unsigned char>(p[1])))) {
      add_literal(macro, literal, p);
      // A new segment has arg -1 and no string, and that state already stands for "$$"; only a
      // digit changes it.
      MacroSegment segment = MacroAddSegment(macro);
      if (p[1] != '$') {
        segment->arg = p[1] - '0';
        if (segment->arg >= macro->args) {
          zelmessage(ZEL_MSG_ERROR, "Invalid argument $%d in macro %s(%d).", segment->arg,
                     macro->name, macro->args);
          return false;
        }
      }
      p += 2;
      literal = p;
    } else {
      ++p;
    }
  }
  add_literal(macro, literal, p);
  return true;
}

// ---- Built-in macros ----------------------------------------------------------

struct BuiltinMacro {
  std::string name;
  std::string prototype;
  std::string body;
};

// "$first=<prefix>first+offset ..." up to $last.
std::string numbered_prototype(int first, int last, const char *prefix, int offset) {
  // With first 0, last 1, prefix "Lab" and offset 1 this gives "$0=Lab1 $1=Lab2".
  std::string prototype;
  for (int k = first; k <= last; ++k) {
    if (!prototype.empty()) prototype += ' ';
    prototype += "$" + std::to_string(k) + "=" + prefix + std::to_string(k + offset);
  }
  return prototype;
}

// The references "$first" .. "$last", each between quote, joined by ",".
std::string references(int first, int last, const char *quote) {
  std::string refs;
  for (int k = first; k <= last; ++k) {
    if (k > first) refs += ',';
    refs += quote + ("$" + std::to_string(k)) + quote;
  }
  return refs;
}

std::vector<BuiltinMacro> builtin_macros() {
  std::vector<BuiltinMacro> macros;
  macros.push_back({"unify", "$0=Att $1=Label", "$1.$0"});
  // Each size is a macro of its own that handles one label and calls the next smaller size: for n
  // = 3 the body is "unify($1.$0, /unify($0,'$2'))", whose inner call finds the two-argument
  // macro. As these are different entries, the recursion test in expand does not stop them.
  for (int n = 3; n <= MAX_MACRO_ARGS; ++n) {
    macros.push_back({"unify", "$0=Att " + numbered_prototype(1, n - 1, "Lab", 0),
                      "unify($1.$0, /unify($0," + references(2, n - 1, "'") + "))"});
  }
  macros.push_back({"region", "$0=Tag", "(<$0> []* </$0>)"});
  macros.push_back({"region", "$0=Tag $1=Label", "(<$0> $1:[] []* </$0>)"});
  macros.push_back({"in_region", "$0=Tag $1=Pattern", "(<$0> []* ($1) []* </$0>)"});
  macros.push_back({"in_region", "$0=Tag $1=Pattern1 $2=Pattern2",
                    "(<$0> []* ( ($1) []* ($2) | ($2) []* ($1) ) []* </$0>)"});
  macros.push_back({"undef", "$0=Label", "(ignore(~$0))"});
  // Built the same way: for n = 3 the body is "(/undef($0) & /undef($1,$2))", and the chain ends
  // at the one-argument macro above.
  for (int n = 2; n <= MAX_MACRO_ARGS; ++n) {
    macros.push_back({"undef", numbered_prototype(0, n - 1, "Lab", 1),
                      "(/undef($0) & /undef(" + references(1, n - 1, "") + "))"});
  }
  macros.push_back({"codist", "$0=Word $1=Att2", "/codist[word, '$0', $1]"});
  macros.push_back({"codist", "$0=Att1 $1=Word $2=Att2",
                    "_Codist_Results = [$0 = '$1']; group _Codist_Results match $2 by match $0; "
                    "discard _Codist_Results;"});
  return macros;
}

// ---- Macro files ------------------------------------------------------------------

// Reads one line (newline kept) into line; false at the end of the file.
// *too_long is set when more than MACRO_FILE_LINE_LENGTH characters come
// before the newline.
bool read_line(FILE *file, std::string *line, bool *too_long) {
  line->clear();
  *too_long = false;
  int c;
  while ((c = getc(file)) != EOF) {
    line->push_back(static_cast<char>(c));
    if (c == '\n') return true;
    // Tested after the newline, so a line of just MACRO_FILE_LINE_LENGTH characters plus its
    // newline still passes. The rest of a longer line is left unread, as read_macro_file stops
    // there.
    if (line->size() > MACRO_FILE_LINE_LENGTH) {
      *too_long = true;
      return true;
    }
  }
  // A last line without a newline still counts; false comes only when nothing was read.
  return !line->empty();
}

bool starts_with(const char *text, const char *prefix) {
  return strncmp(text, prefix, strlen(prefix)) == 0;
}

// The block being read from a macro file.
struct MacroBlock {
  bool open = false;
  char *name = nullptr;
  int args = 0;
  char *prototype = nullptr;
  std::string body;

  void Close() {
    free(name);
    free(prototype);
    *this = MacroBlock();
  }
};

bool read_macro_file(const char *path);

// Handles one cleaned, non-empty line; false after an error.
bool macro_file_line(char *line, const char *path, int line_no, MacroBlock *block) {
  if (starts_with(line, "IMPORT")) {
    if (block->open) {
      zelmessage(ZEL_MSG_ERROR, "IMPORT directive in MACRO %s(%d) block (file '%s', line %d)\n",
                 block->name, block->args, path, line_no);
      return false;
    }
    // Points into the line buffer of the calling read_macro_file. The nested call has a line of
    // its own, so the name stays valid while that file is read.
    char *file = line + strlen("IMPORT");
    while (*file == ' ' || *file == '\t') ++file;
    if (*file == '\0') {
      zelmessage(ZEL_MSG_ERROR, "No filename specified in IMPORT directive (file '%s', line %d)\n",
                 path, line_no);
      return false;
    }
    // Stops a file that imports itself, directly or through others, before the calls and open
    // files pile up.
    if (import_depth >= kMaxImportDepth) {
      zelmessage(ZEL_MSG_ERROR,
                 "IMPORT directives nested deeper than %d files (file '%s', line %d)\n",
                 kMaxImportDepth, path, line_no);
      return false;
    }
    import_depth++;
    read_macro_file(file);
    import_depth--;
    return true;
  }
  if (starts_with(line, "MACRO")) {
    if (block->open) {
      zelmessage(ZEL_MSG_ERROR,
                 "New MACRO block before definition of MACRO %s(%d) ends (file '%s', line %d)\n",
                 block->name, block->args, path, line_no);
      return false;
    }
    // "MACRO" is left off but the blank after it is kept, because parse_macro_name expects its
    // text to begin with one.
    block->name = parse_macro_name(line + strlen("MACRO"), &block->args, &block->prototype);
    if (block->name == nullptr) {
      zelmessage(ZEL_MSG_ERROR, "MACRO syntax error (file '%s', line %d)\n", path, line_no);
      return false;
    }
    block->open = true;
    return true;
  }
  if (strcmp(line, ";") == 0) {
    if (!block->open) {
      zelmessage(ZEL_MSG_ERROR, "No MACRO block to end here (file '%s', line %d)\n", path, line_no);
      return false;
    }
    if (block->body.empty()) {
      zelmessage(ZEL_MSG_ERROR, "Definition of MACRO %s(%d) is empty (file '%s', line %d)\n",
                 block->name, block->args, path, line_no);
      return false;
    }
    // Each block is defined as soon as its ";" is read, so macros before a later error in the file
    // stay defined.
    if (!define_macro(block->name, block->args, block->prototype, block->body.c_str())) {
      zelmessage(ZEL_MSG_ERROR,
                 "Syntax error in definition of MACRO %s(%d) (file '%s', definition ending on "
                 "line %d)\n",
                 block->name, block->args, path, line_no);
      return false;
    }
    block->Close();
    return true;
  }
  if (!block->open) {
    zelmessage(ZEL_MSG_ERROR, "Missing MACRO block start (file '%s', line %d)\n", path, line_no);
    return false;
  }
  // Lines are joined with one space, so that words at the end of one line and the start of the
  // next do not run together.
  if (!block->body.empty()) block->body += ' ';
  block->body += line;
  return true;
}

bool read_macro_file(const char *path) {
  FILE *file = zel::open_command_file(path, "r");
  if (file == nullptr) {
    zelmessage(ZEL_MSG_ERROR, "Can't open macro definition file '%s'", path);
    return false;
  }
  MacroBlock block;
  std::string line;
  bool too_long = false;
  bool ok = true;
  for (int line_no = 1; ok && read_line(file, &line, &too_long); ++line_no) {
    if (too_long) {
      zelmessage(ZEL_MSG_ERROR,
                 "Line exceeds maximum length of %d characters (file '%s', line %d)\n",
                 MACRO_FILE_LINE_LENGTH, path, line_no);
      ok = false;
      break;
    }
    // Works inside the string's own buffer and returns a pointer into it, valid until the next
    // read_line.
    char *cleaned = preprocess_input_line(line.data());
    if (cleaned == nullptr) {
      zelmessage(ZEL_MSG_ERROR, "Unbalanced quotation marks (file '%s', line %d)\n", path, line_no);
      ok = false;
    } else if (*cleaned != '\0') {
      ok = macro_file_line(cleaned, path, line_no, &block);
    }
  }
  if (ok && block.open) {
    zelmessage(ZEL_MSG_ERROR, "End of file while defining MACRO %s(%d) (file '%s')\n", block.name,
               block.args, path);
    ok = false;
  }
  block.Close();
  fclose(file);
  return ok;
}

// ---- Expansion -------------------------------------------------------------------------

bool is_closing_bracket(int token) { return token == ')' || token == ']'; }

void free_token_value(int token) {
  if (zel::token_has_string(token)) free(yylval.strval);
}

// Reads the arguments of a call up to its closing bracket into args
// (count in *nargs).  False after an error (args then holds what was read).
bool read_arguments(char **args, int *nargs) {
  *nargs = 0;
  int token = yylex();
  if (is_closing_bracket(token)) return true;
  for (;;) {
    char *value;
    if (token == ID || token == STRING) {
      value = yylval.strval;
    } else if (token == INTEGER) {
      value = cl_strdup(yytext);
    } else {
      free_token_value(token);
      zelmessage(ZEL_MSG_ERROR, "Invalid macro argument type (%d).", token);
      return false;
    }
    // The value is not yet in args, so it has to be freed here; what is in args is freed by
    // expand.
    if (*nargs == MAX_MACRO_ARGS) {
      free(value);
      zelmessage(ZEL_MSG_ERROR, "Too many arguments in macro call.");
      return false;
    }
    args[(*nargs)++] = value;
    token = yylex();
    // A comma right before the closing bracket is accepted: "a,b," gives 2 arguments.
    if (token == ',') {
      token = yylex();
      if (is_closing_bracket(token)) return true;
      continue;
    }
    if (is_closing_bracket(token)) return true;
    free_token_value(token);
    zelmessage(ZEL_MSG_ERROR, "Macro syntax error.");
    return false;
  }
}

// The text of an argument segment, or the pseudo-argument.
const char *segment_text(MacroSegment segment, const char *pseudo) {
  // The three kinds are told apart by their fields: text has a string, "$$" has neither string nor
  // argument (arg -1), and the rest name a place in macro_arg.
  if (segment->string != nullptr) return segment->string;
  if (segment->arg < 0) return pseudo;
  return macro_arg[segment->arg] != nullptr ? macro_arg[segment->arg] : "";
}

void trace_call(const char *name, char **args, int nargs) {
  fprintf(stderr, "EXPAND MACRO %s(", name);
  for (int i = 0; i < nargs; ++i) fprintf(stderr, "%s%s", i > 0 ? ", " : "", args[i]);
  fprintf(stderr, ")");
}

// The expansion of macro with the arguments now in macro_arg.
bool push_expansion(MacroEntry macro, const char *pseudo) {
  size_t length = 0;
  // The first pass only measures, so that the buffer gets the right size and nothing is pushed on
  // failure. The limit is tested after each segment. For "(<$0> []* </$0>)" with "s" the sum is 2
  // + 1 + 8 + 1 + 2 = 14.
  for (MacroSegment s = macro->replacement; s != nullptr; s = s->next) {
    length += strlen(segment_text(s, pseudo));
    if (length > MAX_MACRO_EXPANSION) {
      zelmessage(ZEL_MSG_ERROR, "Macro %s(%d) expands to more than %d characters.", macro->name,
                 macro->args, MAX_MACRO_EXPANSION);
      return false;
    }
  }
  InputBuffer buffer = PushInputBuffer(static_cast<int>(length));
  // The link lets PopInputBuffer clear active again; until then a call of the same macro is
  // refused as recursion.
  buffer->macro = macro;
  macro->active = 1;
  if (macro_debug) {
    fprintf(stderr, " ==>\n");
    for (InputBuffer b = InputBufferList; b != nullptr; b = b->next) fputs("  ", stderr);
  }
  char *out = buffer->data;
  for (MacroSegment s = macro->replacement; s != nullptr; s = s->next) {
    const char *text = segment_text(s, pseudo);
    size_t n = strlen(text);
    memcpy(out, text, n);
    out += n;
  }
  *out = '\0';
  return true;
}

bool expand(const char *name, const char *pseudo) {
  // Kept in a local array because reading arguments may itself expand macros, and each of those
  // expansions replaces macro_arg.
  char *args[MAX_MACRO_ARGS] = {};
  int nargs = 0;
  bool ok = read_arguments(args, &nargs);
  MacroEntry macro = nullptr;
  if (ok && MacroHash == nullptr) {
    zelmessage(ZEL_MSG_ERROR, "Macro hash not initialised.");
    ok = false;
  }
  // Looked up only now, since the number of arguments is part of the key.
  if (ok && (macro = MacroHashLookup(name, nargs)) == nullptr) {
    zelmessage(ZEL_MSG_ERROR, "Macro %s(%d) is not defined.", name, nargs);
    ok = false;
  }
  if (ok && macro->active) {
    zelmessage(ZEL_MSG_ERROR, "Recursion in definition of macro %s(%d).", name, nargs);
    ok = false;
  }
  if (!ok) {
    free_arguments(args);
    return false;
  }
  if (macro_debug && InputBufferList == nullptr) trace_call(name, args, nargs);
  // The arguments of nested calls read above have been used up; these are
  // the arguments of this expansion.
  free_arguments(macro_arg);
  // Only the pointers are copied: macro_arg now owns the strings, and args must not be freed.
  std::copy(args, args + MAX_MACRO_ARGS, macro_arg);
  return push_expansion(macro, pseudo);
}

// ---- Listing -------------------------------------------------------------------------

MacroEntry next_macro(const char *prefix) {
  if (!enable_macros || MacroHash == nullptr) return nullptr;
  // Text from "[" on is ignored, so "region[" looks for names that begin with "region". Unlike
  // list_macros, this compares with case.
  size_t length = prefix != nullptr ? strcspn(prefix, "[") : 0;
  for (;;) {
    if (iterator_entry != nullptr) iterator_entry = iterator_entry->next;
    while (iterator_entry == nullptr) {
      if (iterator_bucket + 1 >= MacroHash->size) {
        // Left at size, so further calls keep returning null until macro_iterator_new.
        iterator_bucket = MacroHash->size;
        return nullptr;
      }
      iterator_entry = MacroHash->hash[++iterator_bucket];
    }
    if (strncmp(iterator_entry->name, prefix != nullptr ? prefix : "", length) == 0) {
      return iterator_entry;
    }
  }
}

std::string argument_name(MacroEntry macro, int i) {
  return macro->argnames[i] != nullptr ? macro->argnames[i] : std::to_string(i);
}

}  // namespace

// ---- Table -------------------------------------------------------------------------------

MacroHashTable MakeMacroHash(int size) {
  MacroHashTable table = static_cast<MacroHashTable>(cl_malloc(sizeof(MacroHashTableBuffer)));
  table->size = find_prime(size);
  table->hash = static_cast<MacroEntry *>(cl_calloc(table->size, sizeof(MacroEntry)));
  return table;
}

MacroEntry MacroHashAdd(const char *name, int args) {
  // Zeroed memory makes a new entry inactive, with no segments and null argument names.
  MacroEntry macro = static_cast<MacroEntry>(cl_calloc(1, sizeof(MacroEntryBuffer)));
  macro->name = cl_strdup(name);
  macro->args = args;
  int bucket = bucket_of(name, args);
  macro->next = MacroHash->hash[bucket];
  MacroHash->hash[bucket] = macro;
  return macro;
}

MacroEntry MacroHashLookup(const char *name, int args) {
  if (MacroHash == nullptr) return nullptr;
  for (MacroEntry macro = MacroHash->hash[bucket_of(name, args)]; macro; macro = macro->next) {
    if (macro->args == args && strcmp(macro->name, name) == 0) return macro;
  }
  return nullptr;
}

void MacroHashDelete(MacroEntry macro) {
  // link is the address of the pointer that leads to macro, so the first entry of a chain needs no
  // special case when it is taken out.
  MacroEntry *link =
      MacroHash != nullptr ? &MacroHash->hash[bucket_of(macro->name, macro->args)] : nullptr;
  while (link != nullptr && *link != nullptr && *link != macro) link = &(*link)->next;
  if (link == nullptr || *link == nullptr) {
    zelmessage(ZEL_MSG_ERROR, "MacroHashDelete: MacroEntry not found in hash ???");
    generate_code = 0;
    return;
  }
  *link = macro->next;
  // Text of a deleted macro may still be on the input stack. Its link is cleared, so that
  // PopInputBuffer does not write to freed memory and the trace prints "(redefined macro)".
  for (InputBuffer b = InputBufferList; b != nullptr; b = b->next) {
    if (b->macro == macro) b->macro = nullptr;
  }
  if (iterator_entry == macro) iterator_entry = nullptr;
  free_entry(macro);
}

MacroSegment MacroAddSegment(MacroEntry macro) {
  MacroSegment segment = static_cast<MacroSegment>(cl_calloc(1, sizeof(MacroSegmentBuffer)));
  segment->arg = -1;
  MacroSegment *link = &macro->replacement;
  while (*link != nullptr) link = &(*link)->next;
  *link = segment;
  return segment;
}

void init_macros(void) {
  // Comes before free_table, since popping a buffer writes to its macro.
  delete_macro_buffers(0);
  if (MacroHash != nullptr) free_table(MacroHash);
  MacroHash = MakeMacroHash(kMacroHashSize);
  // Drops a place in the old table that iterator_entry may still hold.
  macro_iterator_new();
  for (const BuiltinMacro &builtin : builtin_macros()) {
    // The 0 is not used: with a prototype, define_macro works out the count from it.
    if (!define_macro(builtin.name.c_str(), 0, builtin.prototype.c_str(), builtin.body.c_str())) {
      zelmessage(ZEL_MSG_ERROR, "Error in definition of built-in macros. Contact support :o)");
      return;
    }
  }
}

// ---- Definitions -----------------------------------------------------------------------

int define_macro(const char *name, int args, const char *prototype, const char *body) {
  if (prototype != nullptr) args = arguments_of_prototype(prototype);
  if (args < 0 || args > MAX_MACRO_ARGS) {
    zelmessage(ZEL_MSG_ERROR, "Invalid number of arguments in macro definition: %s(%d)\n", name,
               args);
    return 0;
  }
  if (MacroHash == nullptr) {
    zelmessage(ZEL_MSG_ERROR, "Macro hash not initialised.");
    return 0;
  }
  MacroEntry old = MacroHashLookup(name, args);
  if (old != nullptr) {
    if (!silent) fprintf(stderr, "WARNING Macro %s(%d) redefined\n", name, args);
    MacroHashDelete(old);
  }
  MacroEntry macro = MacroHashAdd(name, args);
  // The entry is already in the table here, so after a failed parse MacroHashDelete takes it out
  // with the names and segments stored so far.
  if ((prototype != nullptr && !parse_prototype(macro, prototype)) || !parse_body(macro, body)) {
    MacroHashDelete(macro);
    return 0;
  }
  return 1;
}

void load_macro_file(const char *path) { read_macro_file(path); }

// Accepts " name(2)" with a count or " name($0=Tag)" with a prototype, and nothing after ")".
// Empty brackets give an empty prototype, which define_macro counts as 0 arguments. The caller
// frees the name and the prototype.
char *parse_macro_name(const char *text, int *nargs, char **prototype) {
  *nargs = 0;
  *prototype = nullptr;
  const char *p = text;
  if (*p != ' ' && *p != '\t') return nullptr;
  while (*p == ' ' || *p == '\t') ++p;
  const char *name = p;
  if (!is_name_start(*p)) return nullptr;
  while (is_name_char(*p)) ++p;
  const char *name_end = p;
  if (*p++ != '(') return nullptr;
  const char *close = strchr(p, ')');
  if (close == nullptr || close[1] != '\0') return nullptr;
  const char *digits_end = p;
  while (isdigit(static_cast<unsigned char>(*digits_end))) ++digits_end;
  if (digits_end == close && close > p) {
    // At most two digits, so atoi cannot overflow.
    if (close - p > 2) return nullptr;
    *nargs = atoi(p);
    if (*nargs > MAX_MACRO_ARGS) return nullptr;
  } else {
    *prototype = copy_of(p, close - p);
  }
  return copy_of(name, name_end - name);
}

// Cleans the line in place: cuts a comment, trims blanks at both ends and returns null when a
// quote stays open. "  a '#' b  # c" becomes "a '#' b", because "#" starts a comment only outside
// quotes.
char *preprocess_input_line(char *line) {
  char *start = line;
  while (*start == ' ' || *start == '\t') ++start;
  char quote = '\0';
  for (char *p = start; *p != '\0'; ++p) {
    if (*p == '\\') {
      // A backslash needs a character after it to protect, inside and outside quotes; at the end
      // of the line it is refused.
      if (p[1] == '\0' || p[1] == '\n') return nullptr;
      ++p;
    } else if (quote != '\0') {
      if (*p == quote) quote = '\0';
    } else if (*p == '"' || *p == '\'') {
      quote = *p;
    } else if (*p == '#') {
      *p = '\0';
      break;
    }
  }
  if (quote != '\0') return nullptr;
  char *end = start + strlen(start);
  while (end > start && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\n')) --end;
  *end = '\0';
  return start;
}

// ---- Expansion ----------------------------------------------------------------------------

int expand_macro(const char *name) {
  // "_pseudo_" has 8 characters and a 32-bit number up to 10 digits, so with the end mark 19 bytes
  // are enough.
  char pseudo[20];
  // Each call takes a new number, so that names built from "$$" in two expansions differ.
  snprintf(pseudo, sizeof pseudo, "_pseudo_%u", pseudo_arg_counter++);
  // Counts calls still reading arguments as well as pushed texts, because nested argument reading
  // uses the C++ stack without pushing a buffer.
  if (expansions_in_progress + stack_depth() >= MAX_MACRO_DEPTH) {
    zelmessage(ZEL_MSG_ERROR, "Macro calls nested deeper than %d levels.", MAX_MACRO_DEPTH);
    return 0;
  }
  expansions_in_progress++;
  bool ok = expand(name, pseudo);
  expansions_in_progress--;
  return ok;
}

// The text starts as zero bytes, with one more than size for the end mark; the caller fills it in
// and sets macro.
InputBuffer PushInputBuffer(int size) {
  InputBuffer buffer = static_cast<InputBuffer>(cl_calloc(1, sizeof(InputBufferRec)));
  buffer->data = static_cast<char *>(cl_calloc(size + 1, 1));
  buffer->next = InputBufferList;
  InputBufferList = buffer;
  return buffer;
}

void PopInputBuffer(void) {
  InputBuffer buffer = InputBufferList;
  if (buffer == nullptr) return;
  InputBufferList = buffer->next;
  // From here on the macro may be called again. The link is null if the macro was deleted while
  // its text was in use.
  if (buffer->macro != nullptr) buffer->macro->active = 0;
  free(buffer->data);
  free(buffer);
}

int delete_macro_buffers(int trace) {
  if (trace && InputBufferList != nullptr) {
    fprintf(stderr, "MACRO STACK TRACE:\n");
    for (InputBuffer b = InputBufferList; b != nullptr; b = b->next) {
      if (b->macro != nullptr) {
        fprintf(stderr, "%s(%d): ", b->macro->name, b->macro->args);
      } else {
        fprintf(stderr, "(redefined macro): ");
      }
      // position limits the output to the part of the text before it; the innermost expansion is
      // printed first.
      fprintf(stderr, "%.*s <--\n", b->position, b->data);
    }
  }
  int count = 0;
  while (InputBufferList != nullptr) {
    PopInputBuffer();
    count++;
  }
  return count;
}

int yy_input_from_macro(void) { return InputBufferList != nullptr; }

// ---- Listing --------------------------------------------------------------------------------

void list_macros(const char *prefix) {
  if (!enable_macros || MacroHash == nullptr) return;
  size_t prefix_length = prefix != nullptr ? strlen(prefix) : 0;
  std::vector<std::string> items;
  for (int i = 0; i < MacroHash->size; ++i) {
    for (MacroEntry macro = MacroHash->hash[i]; macro; macro = macro->next) {
      if (prefix_length == 0 || strncasecmp(macro->name, prefix, prefix_length) == 0) {
        items.push_back("/" + std::string(macro->name) + "(" + std::to_string(macro->args) + ")");
      }
    }
  }
  // The table order depends on hash values, so the list is sorted; that also brings equal initials
  // together for the headings below.
  std::sort(items.begin(), items.end(), [](const std::string &a, const std::string &b) {
    return strcmp(a.c_str(), b.c_str()) < 0;
  });
  if (!pretty_print) {
    for (const std::string &item : items) printf("\t%s\n", item.c_str());
    return;
  }
  start_indented_list(0, 0, 0);
  char initial = '\0';
  for (const std::string &item : items) {
    // item[0] is the "/", so the initial is at 1. Names are sorted with case, so "R" and "r" get
    // separate headings.
    if (item[1] != initial) {
      initial = item[1];
      char heading[8];
      snprintf(heading, sizeof heading, " %c:", initial);
      print_indented_list_br(heading);
    }
    print_indented_list_item(item.c_str());
  }
  end_indented_list();
}

void print_macro_definition(const char *name, int args) {
  if (!enable_macros) {
    zelmessage(ZEL_MSG_ERROR, "Macros not enabled.\n");
    return;
  }
  if (MacroHash == nullptr) zelmessage(ZEL_MSG_ERROR, "Macro hash not initialised.");
  MacroEntry macro = MacroHashLookup(name, args);
  if (macro == nullptr) {
    printf("Macro %s(%d) not defined.\n", name, args);
    return;
  }
  printf("/%s[", macro->name);
  for (int i = 0; i < macro->args; ++i) {
    printf("%s%s%s%s", i > 0 ? ", " : "", kArgumentMark, argument_name(macro, i).c_str(),
           kArgumentMark);
  }
  printf("] = \n");
  for (MacroSegment s = macro->replacement; s != nullptr; s = s->next) {
    if (s->string != nullptr) {
      fputs(s->string, stdout);
    } else {
      std::string text = s->arg >= 0 ? argument_name(macro, s->arg) : "$$";
      printf("%s%s%s", kArgumentMark, text.c_str(), kArgumentMark);
    }
  }
  printf("\n");
}

void macro_statistics(void) {
  if (MacroHash == nullptr) {
    fprintf(stderr, "Macro hash was not initialised.\n");
    return;
  }
  int buckets[4] = {0, 0, 0, 0};
  for (int i = 0; i < MacroHash->size; ++i) {
    int n = 0;
    for (MacroEntry macro = MacroHash->hash[i]; macro; macro = macro->next) n++;
    buckets[std::min(n, 3)]++;
  }
  fprintf(stderr, "Macro hash statistics:\n");
  fprintf(stderr, "\t%-6d empty buckets\n", buckets[0]);
  fprintf(stderr, "\t%-6d buckets hold 1 macro\n", buckets[1]);
  fprintf(stderr, "\t%-6d buckets hold 2 macros\n", buckets[2]);
  fprintf(stderr, "\t%-6d buckets hold 3 or more macros\n", buckets[3]);
}

void macro_iterator_new(void) {
  iterator_bucket = -1;
  iterator_entry = nullptr;
}

char *macro_iterator_next(const char *prefix, int *nargs) {
  MacroEntry macro = next_macro(prefix);
  if (macro == nullptr) return nullptr;
  *nargs = macro->args;
  // Still owned by the table; the caller must not free it, and it is gone when the macro is
  // deleted.
  return macro->name;
}

MacroEntry macro_iterator_next_macro(const char *prefix) { return next_macro(prefix); }

char *macro_iterator_next_prototype(const char *prefix) {
  MacroEntry macro = next_macro(prefix);
  if (macro == nullptr) return nullptr;
  std::string prototype = "/" + std::string(macro->name) + "[";
  for (int i = 0; i < macro->args; ++i) {
    if (i > 0) prototype += ',';
    prototype += macro->argnames[i] != nullptr ? macro->argnames[i] : "_";
  }
  prototype += "]";
  // A new string that the caller frees, unlike the name from macro_iterator_next.
  return cl_strdup(prototype.c_str());
}
