// The prologue of every data accessor: failing with an error code, checking
// the attribute's type, and getting a component with its data; and the
// "(null)" that messages show for a missing name.
//
// Inline: the accessors run once per token; a loaded component costs two
// loads.

#ifndef CL_ACCESS_H_
#define CL_ACCESS_H_

#include "cl/attributes.h"
#include "cl/globals.h"

#ifdef __cplusplus

namespace cl {

// s, or "(null)" for NULL: a possibly missing name in a message.
inline const char *or_null(const char *s) { return s != nullptr ? s : "(null)"; }

// Sets cl_errno to code and returns it.
inline int fail(int code) {
  cl_errno = code;
  return code;
}

// Sets cl_errno to code and returns NULL.
template <typename T>
T *fail_null(int code) {
  cl_errno = code;
  return nullptr;
}

// CDA_OK if attribute is non-NULL and of type |type|, else the error code;
// sets cl_errno to that code either way.
inline int attribute_check(const Attribute *attribute, int type) {
  cl_errno = attribute == nullptr      ? CDA_NULL_ATTRIBUTE
             : attribute->type != type ? CDA_WRONG_ATTRIBUTE_TYPE
                                       : CDA_OK;
  return cl_errno;
}

// The component if its data is loaded, else NULL.
inline Component *loaded_component(Attribute *attribute, int cid) {
  Component *c = attribute->components[cid];
  return c != nullptr && c->data.data != nullptr ? c : nullptr;
}

// The component with its data, mapping it on first use; NULL if it cannot
// be had.
inline Component *component_with_data(Attribute *attribute, int cid) {
  Component *c = loaded_component(attribute, cid);
  return c != nullptr ? c : ensure_component(attribute, cid, 0);
}

}  // namespace cl

#endif  // __cplusplus

#endif  // CL_ACCESS_H_
