// Attributes of a corpus and their components (data files).
//
// A corpus has positional, structural, alignment and dynamic attributes, in
// declaration order.  Each attribute owns up to CID_COUNT components, one per
// kind of data file, described by Component_Field_Specs.  A component is
// declared with a file name template ("$DIR/$ANAME.corpus"), expanded once by
// component_full_name(); its file is mapped on first use by
// ensure_component(), which every accessor calls before it reads data, and
// stays mapped until the component is dropped or its corpus deleted.
//
// Component states: declared (ComponentOnDisk / ComponentMissing) ->
// ComponentLoaded at the first ensure_component() that finds the file.  A
// dropped component is undeclared for the rest of the attribute's life.
//
// Not thread-safe: the attribute cursor and the expansion buffer are
// process-global.

#ifndef CL_ATTRIBUTES_H_
#define CL_ATTRIBUTES_H_

#include <stdint.h>

#include "cl/corpus.h"
#include "cl/storage.h"

#ifdef __cplusplus
extern "C" {
#endif

// Attribute types: one bit each, so that sets of types are masks.
enum {
  ATTYPE_NONE = 0,
  ATTYPE_POSITIONAL = 1,
  ATTYPE_STRUCTURAL = 2,
  ATTYPE_ALIGNMENT = 4,
  ATTYPE_DYNAMIC = 64
};
#define ATTYPE_ALL (ATTYPE_POSITIONAL | ATTYPE_STRUCTURAL | ATTYPE_ALIGNMENT | ATTYPE_DYNAMIC)

// Argument and value types of dynamic attributes (and of typed values in
// query evaluation).
enum {
  ATTAT_NONE = 0,
  ATTAT_POS = 1,
  ATTAT_STRING = 2,
  ATTAT_INT = 3,
  ATTAT_VAR = 4,  // any number of further arguments
  ATTAT_FLOAT = 5,
  ATTAT_PAREF = 6
};

// One declared argument type of a dynamic attribute.
typedef struct TDynArg {
  int type;  // ATTAT_*
  struct TDynArg *next;
} DynArg;

// Component ids: index into Component_Field_Specs and Attribute.components.
typedef enum EComponentID {
  CID_DIR = 0,      // the attribute's directory; never loaded
  CID_CORPUS,       // token stream
  CID_REVCORP,      // reverse index
  CID_REVCIDX,      // reverse index offsets
  CID_FREQS,        // frequencies
  CID_LEXICON,      // lexicon strings
  CID_LEXIDX,       // lexicon offsets
  CID_LEXSRT,       // sorted lexicon index
  CID_ALIGN,        // alignment
  CID_XALIGN,       // extended alignment
  CID_STRUC,        // region boundaries
  CID_STRAVS,       // region annotation strings
  CID_STRAVX,       // annotation index
  CID_CIS,          // Huffman-coded token stream
  CID_CISCODE,      // Huffman code descriptor
  CID_CISSYNC,      // synchronisation points of CIS
  CID_CRC,          // Golomb-coded reverse index
  CID_CRCIDX,       // offsets into CRC
  CID_INVALID = 18  // terminator; also the id of unknown names
} ComponentID;
#define CID_COUNT 18

typedef struct component_field_spec {
  ComponentID id;
  const char *name;          // "DIR", "CORPUS", ...
  int using_atts;            // mask of the attribute types that have it
  const char *default_path;  // default file name template
} component_field_spec;

// CID_COUNT rows indexed by id, then the "INVALID" row.
extern component_field_spec Component_Field_Specs[];

typedef enum EComponentState {
  ComponentLoaded = 0,   // data present
  ComponentOnDisk = 1,   // path set, file exists, not loaded
  ComponentMissing = 2,  // the DIR component, or path set but no such file
  ComponentInvalid = 3   // undeclared, id out of range, or no path
} ComponentState;

typedef struct TComponent {
  char *path;            // full file name after template expansion (owned)
  Corpus *corpus;        // not owned
  Attribute *attribute;  // not owned
  int id;                // a ComponentID
  int size;              // 32-bit items of the loaded file (CISCODE: tokens coded); 0 if missing
  MemBlob data;          // the loaded file
} Component;

struct CompHuffCodes;  // cl/huffman.h

// Per-type parts of an Attribute.
struct TPositionalPart {
  struct CompHuffCodes *hc;  // owned copy of the code descriptor; NULL until CISCODE loads
  int this_block_nr;         // last decoded block of the compressed stream, -1 = none
  int32_t this_block[128];   // that block's decoded ids
};
struct TStructuralPart {
  int has_attribute_values;  // -1 not yet known, 0 no annotations, 1 annotations
};
struct TDynamicPart {
  char *call;       // external call string (owned)
  int res_type;     // ATTAT_* of the result
  DynArg *arglist;  // declared argument types in order (owned)
};

struct TAttribute {
  int type;                          // ATTYPE_*
  char *name;                        // owned
  struct TAttribute *next;           // next attribute of the same corpus
  int attr_number;                   // informational numbering, see setup_attribute()
  char *path;                        // the attribute's directory ($APATH), may be NULL
  Corpus *mother;                    // not owned
  Component *components[CID_COUNT];  // NULL where undeclared
  union {
    struct TPositionalPart pos;
    struct TStructuralPart struc;
    struct TDynamicPart dyn;
  };
};

// Cursor of first_corpus_attribute() / next_corpus_attribute().
extern Attribute *loop_ptr;

// ---- Lookup and iteration -------------------------------------------------

// The attribute of corpus with exactly that type and name, or NULL.  Creates
// nothing; data is ignored.
Attribute *cl_new_attribute_oldstyle(Corpus *corpus, const char *name, int type, char *data);
// The same without the unused argument.
Attribute *cl_new_attribute(Corpus *corpus, const char *name, int type);

// Iteration over a corpus's attributes, one iteration at a time.
Attribute *first_corpus_attribute(Corpus *corpus);
Attribute *next_corpus_attribute(void);

// The component pointer.  REQUIRES: 0 <= cid < CID_COUNT.
Component *find_component(Attribute *attribute, int cid);
// 1 if cid is 0..17 and attributes of type have that component.
int MayHaveComponent(int type, int cid);
// The id of a table name, or CID_INVALID.
ComponentID component_id(const char *name);
// The table row, or NULL.
component_field_spec *find_cid_name(const char *name);
component_field_spec *find_cid_id(int cid);
// The row's name, or "((NULL))" for ids outside 0..17.
const char *cid_name(int cid);
// Description texts of an attribute type and an argument type.
const char *aid_name(int type);
const char *argid_name(int type);

// ---- Declaration (registry parser) ---------------------------------------

// Creates an attribute of type and appends it to corpus's list, taking over
// name.  NULL (with a warning; name is then not taken over) if the corpus
// already has one of that type and name.  Numbering: 0 for a positional
// "word", 1 for any other, plus k - 1 when k >= 1 attributes came before.
Attribute *setup_attribute(Corpus *corpus, char *name, int type, char *data);

// Declares component cid of attribute with the file name expanded from
// template (NULL: the table's default).  An existing component is reported
// and returned unchanged.  NULL for a NULL attribute or an id outside 0..17.
Component *declare_component(Attribute *attribute, int cid, const char *template_path);

// Declares, for ids 0..17 in order, every component of the attribute's type
// that is not declared yet, with the default templates.
void declare_default_components(Attribute *attribute);

// A new argument record for "STRING", "POS", "INT", "VARARG" or "FLOAT";
// NULL for any other word.
DynArg *makearg(const char *type_word);

// The full file name of component cid.  If the component exists with a
// path, that path.  Otherwise template (NULL: the table's default) is
// expanded -- $HOME (environment), $APATH (attribute's, else corpus's path),
// $ANAME (attribute name), $DIR, $CORPUS, ... (full names of the attribute's
// other components) -- and recorded as the component's path, declaring the
// component if needed.  The result lives in a static buffer until the next
// call.  NULL if the id is unknown without a template or the name would
// exceed 8191 bytes.
char *component_full_name(Attribute *attribute, int cid, const char *template_path);

// ---- Loading --------------------------------------------------------------

// The component with its data loaded, or NULL (undeclared, no path, no such
// file, or the file can't be mapped).  Accessors call it with try_creation 0
// and report NULL as CDA_NO_DATA.  Components are never built on demand.
Component *ensure_component(Attribute *attribute, int cid, int try_creation);

// Maps the component's file.  Returns the component (also when loading
// failed: check comp_component_state) or NULL if it is not declared.
Component *load_component(Attribute *attribute, int cid);

ComponentState component_state(Attribute *attribute, int cid);
ComponentState comp_component_state(Component *component);

// ---- Removal --------------------------------------------------------------

// Detaches the component from its attribute, unmaps its data and frees it.
// Returns 1.  REQUIRES: component is in its attribute's slot.
int comp_drop_component(Component *component);
// comp_drop_component() of component cid if it is declared.  Returns 1.
int drop_component(Attribute *attribute, int cid);
// Unlinks the attribute from its corpus, drops its components and frees it.
// Returns 1; 0 for NULL.
int cl_delete_attribute(Attribute *attribute);
// Finds the attribute as cl_new_attribute_oldstyle() does and deletes it.
// Returns 1, or 0 if there is none.
int drop_attribute(Corpus *corpus, const char *name, int type);

// ---- Description (stdout) -------------------------------------------------

void describe_attribute(Attribute *attribute);
void describe_component(Component *component);

#ifdef __cplusplus
}  // extern "C"

#include <string>
#include <unordered_set>

namespace cl {

// setup_attribute() for many declarations in a row (the registry parser):
// the same checks, messages and numbering at constant cost per attribute,
// where each setup_attribute() call walks the corpus's list.
// REQUIRES: while the appender is in use, no attribute of the corpus is
// added or removed in any other way.
class AttributeAppender {
 public:
  explicit AttributeAppender(Corpus *corpus);
  // As setup_attribute(corpus, name, type, NULL).
  Attribute *setup(char *name, int type);

 private:
  Corpus *corpus_;
  Attribute **tail_;                          // the link to the new attribute
  int count_;                                 // attributes before it
  std::unordered_set<std::string> declared_;  // type and name of each
};

}  // namespace cl
#endif

#endif  // CL_ATTRIBUTES_H_
