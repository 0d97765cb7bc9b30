// The names of components: the component table Component_Field_Specs (id,
// name, the attribute types that have it, the default file name template)
// and the file names that follow from it.
//
// The table is the one place where component file names are spelled.  The
// readers expand its templates (component_full_name() in components.cc);
// the builders and the encoder name the files they write with
// component_file(), whose suffixes are the templates with "$DIR/$ANAME"
// removed and references to other components resolved ("$CORPUS.rev" ->
// ".corpus.rev"), so a file written as component_file("DIR/NAME", cid) is
// the file an attribute NAME with directory DIR reads as component cid.
//
// The C lookups (component_id, cid_name, find_cid_name, find_cid_id,
// MayHaveComponent) are declared in cl/attributes.h.

#ifndef CL_COMPONENT_NAMES_H_
#define CL_COMPONENT_NAMES_H_

#include "cl/attributes.h"

#ifdef __cplusplus

#include <string>
#include <string_view>

namespace cl {

// Whether cid is a row of the table (0..17).
inline bool valid_cid(int cid) { return cid >= 0 && cid < CID_COUNT; }

// The file name suffix of component cid (".corpus", ".corpus.rev", ...);
// "" for CID_DIR, which is a directory, and for ids outside 0..17.
const std::string &component_suffix(int cid);

// prefix + component_suffix(cid).  REQUIRES: cid names a file component.
std::string component_file(std::string_view prefix, int cid);

// The component whose suffix file_name ends in, after at least one other
// character ("x.corpus.rev" -> CID_REVCORP, ".corpus" -> CID_INVALID), or
// CID_INVALID.
ComponentID component_of_file(std::string_view file_name);

}  // namespace cl

#endif  // __cplusplus

#endif  // CL_COMPONENT_NAMES_H_
