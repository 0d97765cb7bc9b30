#include "jni/conversions.h"

#include <cstdio>

#include "cl/globals.h"
#include "cl/regex.h"
#include "jni/host_errors.h"

namespace {

jobject NewBoxed(JNIEnv *env, const char *class_name, const char *signature, jvalue value) {
  jclass box = env->FindClass(class_name);
  if (box == nullptr) {
    env->ExceptionClear();
    return nullptr;
  }
  jobject result = nullptr;
  jmethodID constructor = env->GetMethodID(box, "<init>", signature);
  if (constructor != nullptr) result = env->NewObjectA(box, constructor, &value);
  if (result == nullptr) env->ExceptionClear();
  env->DeleteLocalRef(box);
  return result;
}

}  // namespace

jobject toBoolean(JNIEnv *env, jboolean value) {
  jvalue v;
  v.z = value;
  return NewBoxed(env, "java/lang/Boolean", "(Z)V", v);
}

jobject toInteger(JNIEnv *env, jint value) {
  jvalue v;
  v.i = value;
  return NewBoxed(env, "java/lang/Integer", "(I)V", v);
}

void minus_one_list(int *list, int count) {
  for (int i = 0; i < count; ++i) list[i] = -1;
}

jobject throwCLException(JNIEnv *env, jobject object) {
  std::fprintf(stderr, "throwCLException: %d\n", cl_errno);
  if (cl_errno == CDA_OK) std::fprintf(stderr, "ZELLIB: cderrno == CDA_OK\n");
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
      break;
    case CDA_ILLEGAL_PATTERN:
    case CDA_BAD_REGEX:
      ruz_set_error_string(cl_regex_error);
      break;
    default:
      std::fprintf(stderr, "ZELLIB: unknown value in cderrno\n");
      break;
  }
  std::fprintf(stderr, "ZELLIB: throwCLException: call throwException\n");
  return throwException(env, object, ruz_errno);
}

jobject throwException(JNIEnv *, jobject, int) { return nullptr; }

jobject throwAnException(JNIEnv *, jobject, int code) {
  ruz_errno = code;
  return nullptr;
}

namespace zel::host {

namespace {

// Length of the well-formed UTF-8 sequence at p (1 to 4 bytes) and its code
// point, or 0 when p does not start one. Rejects overlong forms, surrogates
// and code points above U+10FFFF, as a strict decoder must.
int DecodeUtf8(const unsigned char *p, char32_t *code_point) {
  unsigned char lead = p[0];
  int length;
  char32_t value;
  if (lead < 0x80) {
    *code_point = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
  } else {
    return 0;
  }
  // A zero byte fails the continuation test, so this never reads past the
  // end of the text.
  for (int i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    value = (value << 6) | (p[i] & 0x3F);
  }
  static const char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kMinimum[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return 0;
  }
  *code_point = value;
  return length;
}

}  // namespace

std::u16string HostTextToUtf16(const char *text) {
  std::u16string result;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  while (*p != 0) {
    char32_t c;
    int length = DecodeUtf8(p, &c);
    if (length == 0) {  // not UTF-8: a Latin-1 byte
      c = *p;
      length = 1;
    }
    if (c >= 0x10000) {
      c -= 0x10000;
      result.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      result.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      result.push_back(static_cast<char16_t>(c));
    }
    p += length;
  }
  return result;
}

jstring NewJavaString(JNIEnv *env, const char *text) {
  if (text == nullptr) return nullptr;
  std::u16string chars = HostTextToUtf16(text);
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
  if (chars_ != nullptr) env_->ReleaseStringUTFChars(string_, chars_);
}

}  // namespace zel::host
