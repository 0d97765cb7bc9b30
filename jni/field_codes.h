// Field codes: how the host names the positions of a match, one byte each
// (only the low 8 bits of an argument count).
//
//   16 (0x10) match   17 (0x11) matchend   0 target   9 keyword
//
// Any other code is an invalid field (RUZ_ZEL_INVALID_FIELD; traces show
// it as "<invalid field>").
#ifndef ZEL_JNI_FIELD_CODES_H_
#define ZEL_JNI_FIELD_CODES_H_

#ifdef __cplusplus
extern "C" {
#endif

enum {
  RUZ_FIELD_MATCH = 0x10,
  RUZ_FIELD_MATCHEND = 0x11,
  RUZ_FIELD_TARGET = 0x00,
  RUZ_FIELD_KEYWORD = 0x09,
};

// The field names of the codes, as field_name_to_type reads them.
#define RUZ_CONST_FIELD_MATCH_STR "match"
#define RUZ_CONST_FIELD_MATCHEND_STR "matchend"
#define RUZ_CONST_FIELD_TARGET_STR "target"
#define RUZ_CONST_FIELD_KEYWORD_STR "keyword"

// The name constant of a field code, or NULL for an invalid code.
const char *ruz_field_name(int code);

#ifdef __cplusplus
}  // extern "C"

#include "zel/results/corpuslist.h"

namespace zel::host {

// A field code argument of a native call.
class FieldCode {
 public:
  explicit FieldCode(int code) : name_(ruz_field_name(code)) {}
  bool valid() const { return name_ != nullptr; }
  // The field; NoField for an invalid code.
  FieldType type() const { return valid() ? field_name_to_type(name_) : NoField; }
  // The name traces show.
  const char *shown() const { return valid() ? name_ : "<invalid field>"; }

 private:
  const char *name_;
};

}  // namespace zel::host

#endif  // __cplusplus

#endif  // ZEL_JNI_FIELD_CODES_H_
