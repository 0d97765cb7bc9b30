/*
 * Turns a field code into its name constant after masking it to the low byte, so 0x110 reads as
 * match and -1 (0xFF) as invalid.
 */
#include "jni/field_codes.h"

const char *ruz_field_name(int code) {
  switch (code & 0xFF) {
    case RUZ_FIELD_MATCH:
      return RUZ_CONST_FIELD_MATCH_STR;
    case RUZ_FIELD_MATCHEND:
      return RUZ_CONST_FIELD_MATCHEND_STR;
    case RUZ_FIELD_TARGET:
      return RUZ_CONST_FIELD_TARGET_STR;
    case RUZ_FIELD_KEYWORD:
      return RUZ_CONST_FIELD_KEYWORD_STR;
    default:
      return nullptr;
  }
}
