/*
 * Checks the parts of the conversions that need no JVM: the translation of library error codes and
 * the decoding of library texts. The error tests work through process-wide variables, setting
 * cl_errno and cl_regex_error, making the call, then reading ruz_errno and ruz_error_string. They
 * therefore depend on the order of statements, and each sets up the codes it relies on.
 */
#include "jni/conversions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cl/globals.h"
#include "cl/regex.h"
#include "jni/host_errors.h"

namespace {

// throwCLException uses no JNI call, so it runs here without a JVM.
TEST(ThrowCLException, MapsLibraryCodesToHostCodes) {
  // The last two rows use bare numbers in place of named codes: -20 must give
  // RUZ_ZEL_LIBRARY_ERROR, while 7 gives RUZ_CL_INTERNAL_ERROR, as CDA_OK does.
  const struct {
    int cl_code;
    int host_code;
  } cases[] = {
      {CDA_OK, RUZ_CL_INTERNAL_ERROR},
      {CDA_NULL_ATTRIBUTE, RUZ_CL_INTERNAL_ERROR},
      {CDA_WRONG_ATTRIBUTE_TYPE, RUZ_CL_WRONG_ATTRIBUTE_TYPE},
      {CDA_ID_OUT_OF_RANGE, RUZ_CL_OUT_OF_RANGE},
      {CDA_POSITION_OUT_OF_RANGE, RUZ_CL_OUT_OF_RANGE},
      {CDA_INDEX_OUT_OF_RANGE, RUZ_CL_OUT_OF_RANGE},
      {CDA_NO_SUCH_STRING, RUZ_CL_INTERNAL_ERROR},
      {CDA_NO_STRUCTURE, RUZ_CL_INTERNAL_ERROR},
      {CDA_NO_DATA, RUZ_CL_DATA_ERROR},
      {CDA_NO_MEMORY, RUZ_CL_OUT_OF_MEMORY},
      {CDA_UNSPECIFIED, RUZ_CL_INTERNAL_ERROR},
      {CDA_NOT_IMPLEMENTED, RUZ_CL_INTERNAL_ERROR},
      {CDA_INCONSISTENT_DATA, RUZ_CL_INTERNAL_ERROR},
      {-20, RUZ_ZEL_LIBRARY_ERROR},
      {7, RUZ_CL_INTERNAL_ERROR},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.cl_code);
    cl_errno = c.cl_code;
    // Reset for each row, because neighbouring rows often expect the same code and a leftover
    // value would hide a mapping that stored nothing.
    ruz_errno = RUZ_OK;
    EXPECT_EQ(throwCLException(nullptr, nullptr), nullptr);
    EXPECT_EQ(ruz_errno, c.host_code);
  }
}

TEST(ThrowCLException, BadRegexCopiesCompilerMessageCut) {
  for (int code : {CDA_ILLEGAL_PATTERN, CDA_BAD_REGEX}) {
    std::strcpy(cl_regex_error, "missing closing parenthesis");
    cl_errno = code;
    throwCLException(nullptr, nullptr);
    EXPECT_EQ(ruz_errno, RUZ_CL_REGEX_ERROR);
    EXPECT_STREQ(ruz_error_string, "missing closing parenthesis");
  }
  // cl_errno still holds CDA_BAD_REGEX from the last pass of the loop, so this call takes the same
  // path with a message too long for the host's string.
  std::string long_message(3000, 'x');
  std::strcpy(cl_regex_error, long_message.c_str());
  throwCLException(nullptr, nullptr);
  // 3000 characters are cut to 1023, which with the closing NUL makes 1024 bytes.
  EXPECT_EQ(std::strlen(ruz_error_string), 1023u);
  // Puts a neutral message back so that the long text does not reach later tests in the same
  // process.
  ruz_set_error_string("No error.");
}

TEST(ThrowAnException, StoresCodeOnly) {
  // Starting from RUZ_OK shows that throwException leaves ruz_errno alone, before throwAnException
  // is seen to change it.
  ruz_errno = RUZ_OK;
  EXPECT_EQ(throwException(nullptr, nullptr, RUZ_ZEL_INVALID_FIELD), nullptr);
  EXPECT_EQ(ruz_errno, RUZ_OK);
  EXPECT_EQ(throwAnException(nullptr, nullptr, RUZ_ZEL_INVALID_FIELD), nullptr);
  EXPECT_EQ(ruz_errno, RUZ_ZEL_INVALID_FIELD);
}

TEST(host_text_to_utf16, DecodesUtf8AndFallsBackToLatin1) {
  const struct {
    const char *text;
    std::u16string expected;
  } cases[] = {
      {"", u""},
      {"plain", u"plain"},
      {"gr\xC3\xBC\xC3\x9F", u"gr\u00FC\u00DF"},          // UTF-8 ü ß
      {"gr\xFC\xDF", u"gr\u00FC\u00DF"},                  // the same in Latin-1
      {"\xE2\x82\xAC", u"\u20AC"},                        // €
      {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},              // U+1F600: a surrogate pair
      {"\xC0\xAF", u"\u00C0\u00AF"},                      // overlong "/" is not UTF-8
      {"\xED\xA0\x80", u"\u00ED\u00A0\u0080"},            // encoded surrogate
      {"\xE2\x82", u"\u00E2\u0082"},                      // truncated at the end
      {"\xF4\x90\x80\x80", u"\u00F4\u0090\u0080\u0080"},  // above U+10FFFF
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(zel::host::host_text_to_utf16(c.text), c.expected);
  }
}

}  // namespace
