/*
 * Keeps the host's error code and detail text in process-wide variables and translates library
 * codes into host codes. map_cl_errno stores the translation of cl_errno and, for pattern errors,
 * the regex message as well. Both variables keep their last content until something overwrites
 * them.
 */
#include "jni/host_errors.h"

#include <cstring>

#include "cl/globals.h"
#include "cl/regex.h"

int ruz_errno = RUZ_OK;
char ruz_error_string[RUZ_ERROR_STRING_SIZE] = "No error.";

void ruz_set_error_string(const char *text) {
  if (text == nullptr) text = "";
  size_t length = std::strlen(text);
  // One byte is reserved for the terminator: a text of 2000 bytes is cut to 1023.
  if (length > RUZ_ERROR_STRING_SIZE - 1) length = RUZ_ERROR_STRING_SIZE - 1;
  std::memcpy(ruz_error_string, text, length);
  ruz_error_string[length] = '\0';
}

int ruz_code_for_cl_errno(int cl_error_code) {
  switch (cl_error_code) {
    case CDA_WRONG_ATTRIBUTE_TYPE:
      return RUZ_CL_WRONG_ATTRIBUTE_TYPE;
    case CDA_ID_OUT_OF_RANGE:
    case CDA_POSITION_OUT_OF_RANGE:
    case CDA_INDEX_OUT_OF_RANGE:
      return RUZ_CL_OUT_OF_RANGE;
    case CDA_ILLEGAL_PATTERN:
    case CDA_BAD_REGEX:
      return RUZ_CL_REGEX_ERROR;
    case CDA_NO_DATA:
      return RUZ_CL_DATA_ERROR;
    case CDA_NO_MEMORY:
      return RUZ_CL_OUT_OF_MEMORY;
    case -20:
      return RUZ_ZEL_LIBRARY_ERROR;
    default:  // CDA_OK, CDA_UNSPECIFIED, CDA_NOT_IMPLEMENTED and the rest
      return RUZ_CL_INTERNAL_ERROR;
  }
}

namespace zel::host {

bool map_cl_errno() {
  // Meant for use after a failure, since even CDA_OK is stored as RUZ_CL_INTERNAL_ERROR.
  ruz_errno = ruz_code_for_cl_errno(cl_errno);
  switch (cl_errno) {
    case CDA_OK:
    case CDA_WRONG_ATTRIBUTE_TYPE:
    case CDA_ID_OUT_OF_RANGE:
    case CDA_POSITION_OUT_OF_RANGE:
    case CDA_INDEX_OUT_OF_RANGE:
    case CDA_NO_DATA:
    case CDA_NO_MEMORY:
    case CDA_UNSPECIFIED:
    case CDA_NOT_IMPLEMENTED:
    case -20:
      return true;
    case CDA_ILLEGAL_PATTERN:
    case CDA_BAD_REGEX:
      ruz_set_error_string(cl_regex_error);
      return true;
    default:
      // ruz_errno already holds RUZ_CL_INTERNAL_ERROR here; false only adds that the code was not
      // a listed one.
      return false;
  }
}

}  // namespace zel::host
