/* Grammar of registry files.
 *
 * Clauses come in a fixed order: the header (NAME, then the optional ID,
 * HOME, INFO, ADMIN, HOST, USER, GROUP clauses and properties), then any
 * number of attribute declarations, then the end of the file.
 *
 * Ownership: every string token is a new string.  A rule that keeps one
 * stores it in the corpus or attribute and clears its stack slot; bison
 * frees whatever is left on the stack after an error (%destructor).  An
 * action that aborts frees its own right-hand side first, since bison does
 * not clean up the symbols of the rule whose action aborted.
 */

%define api.prefix {creg}
%define api.pure full
%param {void *scanner}

%code requires {
#include "cl/attributes.h"
}

%code {
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <unordered_set>

#include "cl/memory.h"
#include "cl/registry.h"

#define YYMAXDEPTH 10000

int creglex(CREGSTYPE *lval, void *scanner);
void cregerror(void *scanner, const char *message);

namespace {

using cl::creg_attribute;
using cl::creg_corpus;

void registry_error(const char *format, ...) __attribute__((format(printf, 1, 2)));

void registry_error(const char *format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  cregerror(nullptr, text);
}

void prepend_id(IDList *list, char *string) {
  IDBuf *entry = static_cast<IDBuf *>(cl_malloc(sizeof(IDBuf)));
  entry->string = string;
  entry->next = *list;
  *list = entry;
}

void free_args(DynArg *arg) {
  while (arg != nullptr) {
    DynArg *next = arg->next;
    free(arg);
    arg = next;
  }
}

// The argument list in the opposite order (the grammar collects it
// backwards, prepending each argument).
DynArg *reversed(DynArg *arg) {
  DynArg *out = nullptr;
  while (arg != nullptr) {
    DynArg *next = arg->next;
    arg->next = out;
    out = arg;
    arg = next;
  }
  return out;
}

// What the file has declared so far, so that each declaration costs the
// same however many came before it.
struct Declarations {
  explicit Declarations(Corpus *corpus) : attributes(corpus) {}
  cl::AttributeAppender attributes;
  std::unordered_set<std::string> properties;
};
std::unique_ptr<Declarations> declared;

// Creates the attribute of a declaration; false after reporting a
// duplicate (name is then still the caller's).
bool begin_attribute(char *name, int type, const char *duplicate_message) {
  creg_attribute = declared->attributes.setup(name, type);
  if (creg_attribute != nullptr) return true;
  registry_error(duplicate_message, name);
  return false;
}

void add_property(char *name, char *value) {
  bool redefinition = !declared->properties.insert(name).second;
  cl::add_corpus_property(creg_corpus, name, value, redefinition);
}

void default_directory() {
  if (creg_attribute->path == nullptr && creg_corpus->path != nullptr) {
    creg_attribute->path = cl_strdup(creg_corpus->path);
  }
}

void end_attribute() {
  default_directory();
  declare_default_components(creg_attribute);
  creg_attribute = nullptr;
}

}  // namespace
}

%union {
  char *str;
  int cid;
  DynArg *args;
}

%token NAME_SYM ID_SYM INFO_SYM HOME_SYM ATTRIBUTE_SYM
%token DIR_SYM CORPUS_SYM REVCORP_SYM REVCIDX_SYM FREQS_SYM LEXICON_SYM LEXIDX_SYM LEXSRT_SYM
%token STRUCTURE_SYM ALIGNED_SYM DYNAMIC_SYM ADMIN_SYM ACCESS_SYM USER_SYM GROUP_SYM ASSERT_SYM
%token HOST_SYM MAPTABLE_SYM NGRAM_SYM DOTS PROPERTY_SYM
%token <str> IDENTIFIER STRING NUMBER

%type <str> id path opt_path property_value
%type <cid> component_keyword
%type <args> arguments argument

%destructor { free($$); } <str>
%destructor { free_args($$); } <args>

%%

/* A corpus without attributes is refused once the whole file has parsed
 * (parse_registry); an action here would run before the parser has seen
 * the end of the file. */
registry:
    header declarations
  ;

header:
    name_clause id_clause home_clause info_clause admin_clause
    host_clause user_clause group_clause properties
  ;

name_clause:
    NAME_SYM STRING { creg_corpus->name = $2; $2 = nullptr; }
  ;

id_clause:
    %empty
  | ID_SYM id { creg_corpus->id = $2; $2 = nullptr; }
  ;

home_clause:
    %empty
  | HOME_SYM path { creg_corpus->path = $2; $2 = nullptr; }
  ;

info_clause:
    %empty
  | INFO_SYM path { creg_corpus->info = $2; $2 = nullptr; }
  ;

admin_clause:
    %empty
  | ADMIN_SYM id { creg_corpus->admin = $2; $2 = nullptr; }
  ;

host_clause:
    %empty
  | HOST_SYM '{' host_ids '}'
  ;

host_ids:
    %empty
  | host_ids id { prepend_id(&creg_corpus->hosts, $2); $2 = nullptr; }
  ;

user_clause:
    %empty
  | USER_SYM '{' user_ids '}'
  ;

user_ids:
    %empty
  | user_ids id { prepend_id(&creg_corpus->users, $2); $2 = nullptr; }
  ;

group_clause:
    %empty
  | GROUP_SYM '{' group_ids '}'
  ;

group_ids:
    %empty
  | group_ids id { prepend_id(&creg_corpus->groups, $2); $2 = nullptr; }
  ;

properties:
    %empty
  | properties property
  ;

property:
    PROPERTY_SYM IDENTIFIER '=' property_value
      {
        add_property($2, $4);
        $2 = nullptr;
        $4 = nullptr;
      }
  ;

property_value:
    STRING
  | id
  ;

declarations:
    %empty
  | declarations declaration
  ;

declaration:
    positional_declaration
  | structural_declaration
  | alignment_declaration
  | dynamic_declaration
  | ignored_declaration
  ;

positional_declaration:
    ATTRIBUTE_SYM id
      {
        if (!begin_attribute($2, ATTYPE_POSITIONAL,
                             "Positional attribute %s declared twice -- semantic error")) {
          YYABORT;
        }
        $2 = nullptr;
      }
    positional_tail
      { end_attribute(); }
  ;

positional_tail:
    %empty
      { default_directory(); }
  | path
      { creg_attribute->path = $1; $1 = nullptr; }
  | '{' fields '}'
      { default_directory(); }
  ;

fields:
    %empty
  | fields field
  ;

field:
    component_keyword path
      {
        if (creg_attribute->components[$1] != nullptr) {
          registry_error("Component %s with path %s declared twice (or internal error)",
                         cid_name($1), $2);
          free($2);
          YYABORT;
        }
        declare_component(creg_attribute, $1, $2);
        free($2);
        $2 = nullptr;
      }
  ;

component_keyword:
    DIR_SYM       { $$ = CID_DIR; }
  | CORPUS_SYM    { $$ = CID_CORPUS; }
  | REVCORP_SYM   { $$ = CID_REVCORP; }
  | REVCIDX_SYM   { $$ = CID_REVCIDX; }
  | FREQS_SYM     { $$ = CID_FREQS; }
  | LEXICON_SYM   { $$ = CID_LEXICON; }
  | LEXIDX_SYM    { $$ = CID_LEXIDX; }
  | LEXSRT_SYM    { $$ = CID_LEXSRT; }
  ;

structural_declaration:
    STRUCTURE_SYM id
      {
        if (!begin_attribute($2, ATTYPE_STRUCTURAL,
                             "Structure attribute %s declared twice -- semantic error")) {
          YYABORT;
        }
        $2 = nullptr;
      }
    opt_path
      {
        creg_attribute->path = $4;
        $4 = nullptr;
        end_attribute();
      }
  ;

alignment_declaration:
    ALIGNED_SYM id
      {
        if (!begin_attribute($2, ATTYPE_ALIGNMENT,
                             "Alignment attribute %s declared twice -- semantic error")) {
          YYABORT;
        }
        $2 = nullptr;
      }
    opt_path
      {
        creg_attribute->path = $4;
        $4 = nullptr;
        end_attribute();
      }
  ;

dynamic_declaration:
    DYNAMIC_SYM id
      {
        if (!begin_attribute($2, ATTYPE_DYNAMIC,
                             "Dynamic attribute %s declared twice -- semantic error")) {
          YYABORT;
        }
        $2 = nullptr;
      }
    '(' arguments ')' ':' argument STRING
      {
        creg_attribute->dyn.arglist = reversed($5);
        creg_attribute->dyn.res_type = $8->type;
        free($8);
        creg_attribute->dyn.call = $9;
        $5 = nullptr;
        $8 = nullptr;
        $9 = nullptr;
        end_attribute();
      }
  ;

/* In reverse order: see reversed(). */
arguments:
    argument
  | arguments ',' argument
      {
        $3->next = $1;
        $$ = $3;
      }
  ;

argument:
    id
      {
        $$ = makearg($1);
        if ($$ == nullptr) {
          registry_error("Illegal argument type %s or not enough memory -- FATAL ERROR", $1);
          free($1);
          YYABORT;
        }
        free($1);
      }
  | DOTS
      {
        $$ = makearg("VARARG");
        if ($$ == nullptr) {
          registry_error("Internal error while parsing variable argument list -- FATAL ERROR");
          YYABORT;
        }
      }
  ;

ignored_declaration:
    MAPTABLE_SYM id id opt_path { free($2); free($3); free($4); }
  | NGRAM_SYM id id opt_path { free($2); free($3); free($4); }
  ;

id:
    IDENTIFIER
  | NUMBER
  ;

path:
    id
  | STRING
  ;

opt_path:
    %empty { $$ = nullptr; }
  | path
  ;

%%

void cregerror(void *scanner, const char *message) {
  (void)scanner;
  fprintf(stderr, "REGISTRY ERROR (%s/%s): %s\n", cl::creg_dir.c_str(), cl::creg_name.c_str(),
          message);
}

struct yy_buffer_state;
int creglex_init(void **scanner);
yy_buffer_state *creg_scan_buffer(char *base, size_t size, void *scanner);
int creglex_destroy(void *scanner);

namespace {

// The whole file, followed by the two NUL bytes that the scanner expects
// after its input; false if it is larger than kMaxRegistryBytes or can't be
// read. The scanner then works on one buffer: reading the file in chunks
// would make it scan a long token again from its start with every chunk.
bool read_registry_file(FILE *fd, std::string *text) {
  char chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, fd)) > 0) {
    if (text->size() + n > cl::kMaxRegistryBytes) return false;
    text->append(chunk, n);
  }
  if (ferror(fd)) return false;
  text->append(2, '\0');
  return true;
}

}  // namespace

namespace cl {

Corpus *creg_corpus = nullptr;
Attribute *creg_attribute = nullptr;
std::string creg_dir;
std::string creg_name;

Corpus *parse_registry(FILE *fd, const char *registry_dir, const char *registry_name) {
  creg_dir = registry_dir != nullptr ? registry_dir : "";
  creg_name = registry_name != nullptr ? registry_name : "";
  creg_attribute = nullptr;
  creg_corpus = static_cast<Corpus *>(cl_calloc(1, sizeof(Corpus)));
  creg_corpus->charset = latin1;
  creg_corpus->nr_of_loads = 1;

  int status = 1;
  std::string text;
  void *scanner = nullptr;
  if (!read_registry_file(fd, &text)) {
    if (ferror(fd)) {
      registry_error("can't read the file");
    } else {
      registry_error("the file is larger than %zu bytes -- not a registry file", kMaxRegistryBytes);
    }
  } else if (creglex_init(&scanner) != 0) {
    cregerror(nullptr, "memory exhausted");
  } else {
    declared = std::make_unique<Declarations>(creg_corpus);
    if (creg_scan_buffer(text.data(), text.size(), scanner) != nullptr) status = cregparse(scanner);
    declared.reset();
    creglex_destroy(scanner);
  }
  if (status == 0) {
    if (creg_corpus->attributes != nullptr) return creg_corpus;
    registry_error("Illegal corpus declaration -- no attributes defined");
  }

  if (creg_attribute != nullptr) cl_delete_attribute(creg_attribute);
  creg_attribute = nullptr;
  cl_delete_corpus(creg_corpus);
  creg_corpus = nullptr;
  cregerror(nullptr, "Parse Error.");
  return nullptr;
}

void reset_registry_parser() {
  creg_corpus = nullptr;
  creg_attribute = nullptr;
  creg_dir.clear();
  creg_name.clear();
}

}  // namespace cl
