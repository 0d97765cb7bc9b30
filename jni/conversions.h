// Conversion of values between Java and the library, and the mapping of
// library failures to host error codes.
//
// No function here leaves a Java exception pending: a JNI failure is
// cleared and reported as a NULL result.
#ifndef ZEL_JNI_CONVERSIONS_H_
#define ZEL_JNI_CONVERSIONS_H_

#include <jni.h>

#ifdef __cplusplus
extern "C" {
#endif

// New java.lang.Boolean / java.lang.Integer holding value; NULL if the JVM
// cannot make one.
jobject toBoolean(JNIEnv *env, jboolean value);
jobject toInteger(JNIEnv *env, jint value);

// Sets list[0..count-1] to -1.
void minus_one_list(int *list, int count);

// Maps cl_errno to ruz_errno (for a bad regular expression also copying the
// compiler's message into ruz_error_string), traces the mapping on standard
// error and returns NULL, the result of a failed object-valued call.
jobject throwCLException(JNIEnv *env, jobject object);

// Raise no Java exception (failures are reported through ruz_errno alone)
// and return NULL; throwAnException stores code in ruz_errno.
jobject throwException(JNIEnv *env, jobject object, int code);
jobject throwAnException(JNIEnv *env, jobject object, int code);

#ifdef __cplusplus
}  // extern "C"

#include <string>
#include <vector>

namespace zel::host {

// Decodes a library text for Java. Library texts are UTF-8 or, in 8-bit
// corpora, Latin-1; JNI's NewStringUTF accepts neither safely (it wants
// modified UTF-8), so well-formed UTF-8 sequences are decoded and every
// other byte is taken as a Latin-1 character.
std::u16string host_text_to_utf16(const char *text);

// A new Java string for a library text (see host_text_to_utf16); NULL for
// NULL text or when the JVM cannot make one.
jstring new_java_string(JNIEnv *env, const char *text);

// A new String[count] of null elements, or NULL (with
// RUZ_CL_OUT_OF_MEMORY) when the JVM cannot make one.
jobjectArray new_string_array(JNIEnv *env, jsize count);

// A new String[] of names (ASCII, any other byte read as Latin-1), with
// RUZ_OK; NULL as new_string_array.
jobjectArray new_name_array(JNIEnv *env, const std::vector<const char *> &names);

// The modified UTF-8 form of a Java string argument, released when the
// object goes out of scope. get() is NULL for a null argument or when the
// JVM cannot provide the characters.
class JavaText {
 public:
  JavaText(JNIEnv *env, jstring string);
  ~JavaText();
  JavaText(const JavaText &) = delete;
  JavaText &operator=(const JavaText &) = delete;

  const char *get() const { return chars_; }

 private:
  JNIEnv *env_;
  jstring string_;
  const char *chars_;
};

}  // namespace zel::host

#endif  // __cplusplus

#endif  // ZEL_JNI_CONVERSIONS_H_
