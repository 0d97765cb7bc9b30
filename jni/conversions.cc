/*
 * Moves values across the JNI boundary: numbers are boxed, library texts become Java strings and
 * arrays, and Java strings become C strings for the length of a call. Failures travel as a null
 * result plus a code in the shared ruz_errno, so JNI exceptions are cleared where they occur. The
 * string array builders rest on each other, with new_name_array filling what new_string_array
 * allocates.
 */
#include "jni/conversions.h"

#include <cstdio>

#include "cl/globals.h"
#include "cl/regex.h"
#include "cl/utf8.h"
#include "jni/charset_text.h"
#include "jni/host_errors.h"

namespace {

jobject new_boxed(JNIEnv *env, const char *class_name, const char *signature, jvalue value) {
  jclass box = env->FindClass(class_name);
  if (box == nullptr) {
    env->ExceptionClear();
    return nullptr;
  }
  jobject result = nullptr;
  jmethodID constructor = env->GetMethodID(box, "<init>", signature);
  if (constructor != nullptr) result = env->NewObjectA(box, constructor, &value);
  // Covers both a missing constructor and a failed allocation, since either leaves result null
  // with an exception pending.
  if (result == nullptr) env->ExceptionClear();
  env->DeleteLocalRef(box);
  return result;
}

}  // namespace

jobject toBoolean(JNIEnv *env, jboolean value) {
  jvalue v;
  // The union member set must agree with the constructor signature: z goes with (Z)V here, i with
  // (I)V in toInteger.
  v.z = value;
  return new_boxed(env, "java/lang/Boolean", "(Z)V", v);
}

jobject toInteger(JNIEnv *env, jint value) {
  jvalue v;
  v.i = value;
  return new_boxed(env, "java/lang/Integer", "(I)V", v);
}

void minus_one_list(int *list, int count) {
  for (int i = 0; i < count; ++i) list[i] = -1;
}

// Needs cl_errno still as the failed library call left it. map_cl_errno does the real work by
// setting ruz_errno; throwException then ignores its arguments and supplies the null. No JNI call
// is made, so env may be null.
jobject throwCLException(JNIEnv *env, jobject object) {
  std::fprintf(stderr, "throwCLException: %d\n", cl_errno);
  if (cl_errno == CDA_OK) std::fprintf(stderr, "ZELLIB: cderrno == CDA_OK\n");
  if (!zel::host::map_cl_errno()) std::fprintf(stderr, "ZELLIB: unknown value in cderrno\n");
  std::fprintf(stderr, "ZELLIB: throwCLException: call throwException\n");
  return throwException(env, object, ruz_errno);
}

jobject throwException(JNIEnv *, jobject, int) { return nullptr; }

jobject throwAnException(JNIEnv *, jobject, int code) {
  ruz_errno = code;
  return nullptr;
}

namespace zel::host {

std::u16string host_text_to_utf16(const char *text) {
  std::u16string result;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  while (*p != 0) {
    char32_t c;
    int length = cl::decode_utf8(p, &c);
    // Advancing by exactly one byte keeps the loop moving and lets decoding resume at the next
    // byte: 0xE2 0x82 at the end of the text gives U+00E2 and U+0082.
    if (length == 0) {  // not UTF-8: a Latin-1 byte
      c = *p;
      length = 1;
    }
    cl::append_utf16(c, &result);
    p += length;
  }
  return result;
}

jobjectArray new_string_array(JNIEnv *env, jsize count) {
  jclass string_class = env->FindClass("java/lang/String");
  jobjectArray array = nullptr;
  if (string_class != nullptr) array = env->NewObjectArray(count, string_class, nullptr);
  if (array == nullptr) {
    env->ExceptionClear();
    ruz_errno = RUZ_CL_OUT_OF_MEMORY;
  }
  if (string_class != nullptr) env->DeleteLocalRef(string_class);
  return array;
}

jobjectArray new_name_array(JNIEnv *env, const std::vector<const char *> &names) {
  jobjectArray array = new_string_array(env, static_cast<jsize>(names.size()));
  if (array == nullptr) return nullptr;
  for (size_t i = 0; i < names.size(); ++i) {
    jstring element = new_corpus_string(env, names[i], ascii);
    env->SetObjectArrayElement(array, static_cast<jsize>(i), element);
    // The array holds its own reference to the element. Without this release, a long list would
    // pile up local references until the native call returns.
    if (element != nullptr) env->DeleteLocalRef(element);
  }
  ruz_errno = RUZ_OK;
  return array;
}

jstring new_java_string(JNIEnv *env, const char *text) {
  if (text == nullptr) return nullptr;
  std::u16string chars = host_text_to_utf16(text);
  jstring result = env->NewString(reinterpret_cast<const jchar *>(chars.data()),
                                  static_cast<jsize>(chars.size()));
  if (result == nullptr) env->ExceptionClear();
  return result;
}

JavaText::JavaText(JNIEnv *env, jstring string) : env_(env), string_(string), chars_(nullptr) {
  if (string_ == nullptr) return;
  chars_ = env_->GetStringUTFChars(string_, nullptr);
  if (chars_ == nullptr) env_->ExceptionClear();
}

JavaText::~JavaText() {
  // Released only if characters were obtained, and with the same string they came from, so the
  // jstring must stay valid for the lifetime of this object.
  if (chars_ != nullptr) env_->ReleaseStringUTFChars(string_, chars_);
}

}  // namespace zel::host
