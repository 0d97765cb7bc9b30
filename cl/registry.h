// The registry file parser (internal to the corpus library).
//
// A registry file is parsed into a new Corpus with its attributes declared;
// see registry.l for the tokens and registry.y for the grammar.  Messages go
// to stderr as "REGISTRY ERROR (<dir>/<name>): <text>".

#ifndef CL_REGISTRY_H_
#define CL_REGISTRY_H_

#include <stdio.h>

#include <string>

#include "cl/attributes.h"
#include "cl/corpus.h"

namespace cl {

// The parser's state, process-global: the corpus and attribute being built
// and the registry directory and corpus name used in messages (empty
// outside a parse).
extern Corpus *creg_corpus;
extern Attribute *creg_attribute;
extern std::string creg_dir;
extern std::string creg_name;

// Registry files are a few kilobytes; anything larger than this is refused
// unread, so that one damaged file in a registry directory can't stall or
// exhaust the engine while it reads them all at start-up.
constexpr size_t kMaxRegistryBytes = size_t{1} << 20;

// Parses the registry file open on fd, read whole (a larger file than
// kMaxRegistryBytes is an error), in time linear in its size.  Returns the
// new corpus (load count 1, not yet in the loaded-corpora list, still the
// parser's current corpus) or NULL after reporting the error; a partial
// corpus is deleted.
Corpus *parse_registry(FILE *fd, const char *registry_dir, const char *registry_name);

// Forgets the current corpus and attribute and the message names.
void reset_registry_parser();

}  // namespace cl

#endif  // CL_REGISTRY_H_
