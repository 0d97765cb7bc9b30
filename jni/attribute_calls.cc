// Attribute access: token strings and ids, lexicon lookups, occurrences,
// regions and beads.
//
// Every array method makes one library call per element, in order. Int
// results are written straight into the Java array; recurring string
// results share one Java string (see MapToStrings), whose creation is what
// costs most.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cl/alignment.h"
#include "cl/globals.h"
#include "cl/positional.h"
#include "cl/regex.h"
#include "cl/structural.h"
#include "jni/attribute_cache.h"
#include "jni/charset_text.h"
#include "jni/conversions.h"
#include "jni/host_errors.h"
#include "jni/memruzserver.h"
#include "jni/native_call_lock.h"
#include "zel/front/options.h"

namespace {

using zel::host::CorpusText;
using zel::host::JavaText;
using zel::host::NewStringArray;
using zel::host::OrNull;

CorpusCharset CharsetOf(Attribute *a) { return cl_corpus_charset(a->mother); }

// False (with RUZ_CL_INTERNAL_ERROR) for a null array argument.
bool CheckArray(jarray array) {
  if (array != nullptr) return true;
  ruz_errno = RUZ_CL_INTERNAL_ERROR;
  ruz_set_error_string("argument array is null");
  return false;
}

// The elements of an int[] argument; false for a null array.
bool ReadInts(JNIEnv *env, jintArray array, std::vector<jint> *values) {
  if (!CheckArray(array)) return false;
  values->resize(env->GetArrayLength(array));
  env->GetIntArrayRegion(array, 0, static_cast<jsize>(values->size()), values->data());
  return true;
}

jintArray NewInts(JNIEnv *env, const jint *values, size_t count) {
  jintArray array = env->NewIntArray(static_cast<jsize>(count));
  if (array == nullptr) {
    env->ExceptionClear();
    ruz_errno = RUZ_CL_OUT_OF_MEMORY;
    return nullptr;
  }
  if (count > 0 && values != nullptr) {
    env->SetIntArrayRegion(array, 0, static_cast<jsize>(count), values);
  }
  return array;
}

// "Ruz: RUZ_CL_<command>('<attribute>', [<v> <v> ...])" on stderr.
void TraceInts(JNIEnv *env, const char *command, const char *attribute, jintArray array) {
  std::vector<jint> values;
  ReadInts(env, array, &values);
  std::fprintf(stderr, "Ruz: RUZ_CL_%s('%s', [", command, OrNull(attribute));
  for (jint v : values) std::fprintf(stderr, "%d ", v);
  std::fprintf(stderr, "])\n");
}

// The common shape of the int[] -> int[] methods: per_element maps each
// argument to its result. The loop reads the argument and writes the result
// array in place (critical regions: no copies, no JNI calls inside).
template <typename PerElement>
jintArray MapInts(JNIEnv *env, jstring attribute, jintArray arguments, int type,
                  const char *command, PerElement per_element) {
  JavaText name(env, attribute);
  if (!CheckArray(arguments)) return nullptr;
  jsize count = env->GetArrayLength(arguments);
  if (server_debug) TraceInts(env, command, name.get(), arguments);
  Attribute *a = ruz_lookup_attribute(name.get(), type);
  if (a == nullptr) return nullptr;
  jintArray results = NewInts(env, nullptr, count);
  if (results == nullptr || count == 0) return results;
  auto *in = static_cast<jint *>(env->GetPrimitiveArrayCritical(arguments, nullptr));
  auto *out = in ? static_cast<jint *>(env->GetPrimitiveArrayCritical(results, nullptr)) : nullptr;
  if (out != nullptr) {
    for (jsize i = 0; i < count; ++i) out[i] = per_element(a, in[i]);
    env->ReleasePrimitiveArrayCritical(results, out, 0);
  }
  if (in != nullptr) env->ReleasePrimitiveArrayCritical(arguments, in, JNI_ABORT);
  if (out == nullptr) {
    env->ExceptionClear();
    ruz_errno = RUZ_CL_OUT_OF_MEMORY;
    return nullptr;
  }
  return results;
}

// The int[] -> String[] methods. Creating a Java string costs far more than
// the library call, so a text that recurs (the library returns one pointer
// per lexicon entry or annotation) is shared by the elements that have it;
// Java strings are immutable, so sharing is invisible. The strings made
// recently are kept in a small direct-mapped table of local references,
// indexed by the text's address: frequent words stay in it, and a string
// pushed out is already held by the result array. A bounded table keeps the
// number of live local references fixed and costs no global references,
// which are slow to create and delete.
constexpr size_t kRecentStrings = 4096;  // a power of two

struct RecentString {
  const char *text = nullptr;
  jstring string = nullptr;
};

template <typename PerElement>
jobjectArray MapToStrings(JNIEnv *env, jstring attribute, jintArray arguments, int type,
                          const char *command, PerElement per_element) {
  JavaText name(env, attribute);
  std::vector<jint> values;
  if (!ReadInts(env, arguments, &values)) return nullptr;
  if (server_debug) TraceInts(env, command, name.get(), arguments);
  Attribute *a = ruz_lookup_attribute(name.get(), type);
  if (a == nullptr) return nullptr;
  jobjectArray strings = NewStringArray(env, static_cast<jsize>(values.size()));
  if (strings == nullptr) return nullptr;
  CorpusCharset charset = CharsetOf(a);
  if (env->PushLocalFrame(static_cast<jint>(kRecentStrings) + 16) != 0) {
    env->ExceptionClear();
    ruz_errno = RUZ_CL_OUT_OF_MEMORY;
    return nullptr;
  }
  std::vector<RecentString> recent(kRecentStrings);
  for (size_t i = 0; i < values.size(); ++i) {
    const char *text = per_element(a, values[i]);
    if (text == nullptr) continue;  // the element stays null
    RecentString &slot = recent[(reinterpret_cast<uintptr_t>(text) >> 3) & (kRecentStrings - 1)];
    if (slot.text != text) {
      jstring made = zel::host::NewCorpusString(env, text, charset);
      if (made == nullptr) continue;
      if (slot.string != nullptr) env->DeleteLocalRef(slot.string);
      slot = {text, made};
    }
    env->SetObjectArrayElement(strings, static_cast<jsize>(i), slot.string);
  }
  env->PopLocalFrame(nullptr);
  return strings;
}

// Start (want_start) or end of the region containing position, else the
// library's code.
int RegionBound(Attribute *a, int position, bool want_start) {
  int start, end;
  if (!cl_cpos2struc2cpos(a, position, &start, &end)) return cl_errno;
  return want_start ? start : end;
}

}  // namespace

JNIEXPORT jobjectArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_cpos2Str(
    JNIEnv *env, jobject, jstring attribute, jintArray positions) {
  zel::host::NativeCallLock lock;
  return MapToStrings(env, attribute, positions, ATTYPE_POSITIONAL, "CPOS2STR",
                      [](Attribute *a, int p) { return cl_cpos2str(a, p); });
}

JNIEXPORT jintArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_cpos2Id(
    JNIEnv *env, jobject, jstring attribute, jintArray positions) {
  zel::host::NativeCallLock lock;
  return MapInts(env, attribute, positions, ATTYPE_POSITIONAL, "CPOS2ID",
                 [](Attribute *a, int p) { return cl_cpos2id(a, p); });
}

JNIEXPORT jobjectArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_id2Str(
    JNIEnv *env, jobject, jstring attribute, jintArray ids) {
  zel::host::NativeCallLock lock;
  return MapToStrings(env, attribute, ids, ATTYPE_POSITIONAL, "ID2STR",
                      [](Attribute *a, int id) { return cl_id2str(a, id); });
}

JNIEXPORT jintArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_id2Freq(JNIEnv *env,
                                                                                 jobject,
                                                                                 jstring attribute,
                                                                                 jintArray ids) {
  zel::host::NativeCallLock lock;
  return MapInts(env, attribute, ids, ATTYPE_POSITIONAL, "ID2FREQ", [](Attribute *a, int id) {
    int freq = cl_id2freq(a, id);
    return freq < 0 ? 0 : freq;
  });
}

JNIEXPORT jintArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_str2Id(
    JNIEnv *env, jobject, jstring attribute, jobjectArray strings) {
  zel::host::NativeCallLock lock;
  JavaText name(env, attribute);
  if (strings == nullptr) {
    ruz_errno = RUZ_CL_INTERNAL_ERROR;
    ruz_set_error_string("argument array is null");
    return nullptr;
  }
  jsize count = env->GetArrayLength(strings);
  if (server_debug) {
    std::fprintf(stderr, "Ruz: RUZ_CL_STR2ID('%s', [", OrNull(name.get()));
    for (jsize i = 0; i < count; ++i) {
      auto element = static_cast<jstring>(env->GetObjectArrayElement(strings, i));
      CorpusText text(env, element, utf8);
      std::fprintf(stderr, "'%s' ", OrNull(text.get()));
      if (element != nullptr) env->DeleteLocalRef(element);
    }
    std::fprintf(stderr, "])\n");
  }
  Attribute *a = ruz_lookup_attribute(name.get(), ATTYPE_POSITIONAL);
  if (a == nullptr) return nullptr;
  CorpusCharset charset = CharsetOf(a);
  std::vector<jint> ids(count);
  for (jsize i = 0; i < count; ++i) {
    auto element = static_cast<jstring>(env->GetObjectArrayElement(strings, i));
    CorpusText text(env, element, charset);
    // A string with no form in the corpus's charset is in no lexicon.
    int id = text.ok() ? cl_str2id(a, text.get()) : -1;
    ids[i] = id < 0 ? -1 : id;
    if (element != nullptr) env->DeleteLocalRef(element);
  }
  return NewInts(env, ids.data(), ids.size());
}

JNIEXPORT jintArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_id2Cpos(JNIEnv *env,
                                                                                 jobject,
                                                                                 jstring attribute,
                                                                                 jint id) {
  zel::host::NativeCallLock lock;
  JavaText name(env, attribute);
  if (server_debug) std::fprintf(stderr, "Ruz: RUZ_CL_ID2CPOS('%s', %d)\n", OrNull(name.get()), id);
  Attribute *a = ruz_lookup_attribute(name.get(), ATTYPE_POSITIONAL);
  if (a == nullptr) return nullptr;
  int freq = 0;
  int *positions = cl_id2cpos_oldstyle(a, id, &freq, nullptr, 0);
  jintArray result = NewInts(env, positions, positions != nullptr ? freq : 0);
  std::free(positions);
  return result;
}

JNIEXPORT jintArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_idList2Cpos(
    JNIEnv *env, jobject, jstring attribute, jintArray ids) {
  zel::host::NativeCallLock lock;
  JavaText name(env, attribute);
  std::vector<jint> values;
  if (!ReadInts(env, ids, &values)) return nullptr;
  if (server_debug) TraceInts(env, "IDLIST2CPOS", name.get(), ids);
  Attribute *a = ruz_lookup_attribute(name.get(), ATTYPE_POSITIONAL);
  if (a == nullptr) return nullptr;
  int size = 0;
  int *positions =
      cl_idlist2cpos_oldstyle(a, values.data(), static_cast<int>(values.size()), 1, &size);
  jintArray result = NewInts(env, positions, positions != nullptr ? size : 0);
  std::free(positions);
  return result;
}

JNIEXPORT jintArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_regex2Id(JNIEnv *env,
                                                                                  jobject,
                                                                                  jstring attribute,
                                                                                  jstring regex) {
  zel::host::NativeCallLock lock;
  JavaText name(env, attribute);
  if (server_debug) {
    CorpusText shown(env, regex, utf8);
    std::fprintf(stderr, "Ruz: RUZ_CL_REGEX2ID('%s', '%s')\n", OrNull(name.get()),
                 OrNull(shown.get()));
  }
  Attribute *a = ruz_lookup_attribute(name.get(), ATTYPE_POSITIONAL);
  if (a == nullptr) return nullptr;
  CorpusText pattern(env, regex, CharsetOf(a));
  if (!pattern.ok()) {
    ruz_errno = RUZ_CL_REGEX_ERROR;
    ruz_set_error_string(regex == nullptr
                             ? "no regular expression"
                             : "the expression has characters the corpus's charset lacks");
    return NewInts(env, nullptr, 0);
  }
  int count = 0;
  int *ids = cl_regex2id(a, pattern.get(), 0, &count);
  if (ids == nullptr && (cl_errno == CDA_BAD_REGEX || cl_errno == CDA_ILLEGAL_PATTERN)) {
    // No match and no valid expression look alike as empty arrays; the code
    // tells them apart.
    ruz_errno = RUZ_CL_REGEX_ERROR;
    ruz_set_error_string(cl_regex_error);
  }
  jintArray result = NewInts(env, ids, ids != nullptr ? count : 0);
  std::free(ids);
  return result;
}

JNIEXPORT jintArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_cpos2Struc(
    JNIEnv *env, jobject, jstring attribute, jintArray positions) {
  zel::host::NativeCallLock lock;
  return MapInts(env, attribute, positions, ATTYPE_STRUCTURAL, "CPOS2STRUC",
                 [](Attribute *a, int p) { return cl_cpos2struc(a, p); });
}

JNIEXPORT jintArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_cpos2LBound(
    JNIEnv *env, jobject, jstring attribute, jintArray positions) {
  zel::host::NativeCallLock lock;
  return MapInts(env, attribute, positions, ATTYPE_STRUCTURAL, "CPOS2LBOUND",
                 [](Attribute *a, int p) { return RegionBound(a, p, true); });
}

JNIEXPORT jintArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_cpos2RBound(
    JNIEnv *env, jobject, jstring attribute, jintArray positions) {
  zel::host::NativeCallLock lock;
  return MapInts(env, attribute, positions, ATTYPE_STRUCTURAL, "CPOS2RBOUND",
                 [](Attribute *a, int p) { return RegionBound(a, p, false); });
}

JNIEXPORT jintArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_cpos2Alg(
    JNIEnv *env, jobject, jstring attribute, jintArray positions) {
  zel::host::NativeCallLock lock;
  return MapInts(env, attribute, positions, ATTYPE_ALIGNMENT, "CPOS2ALG",
                 [](Attribute *a, int p) { return cl_cpos2alg(a, p); });
}

JNIEXPORT jobjectArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_struc2Str(
    JNIEnv *env, jobject, jstring attribute, jintArray regions) {
  zel::host::NativeCallLock lock;
  return MapToStrings(env, attribute, regions, ATTYPE_STRUCTURAL, "STRUC2STR",
                      [](Attribute *a, int s) -> const char * { return cl_struc2str(a, s); });
}

JNIEXPORT jintArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_struc2Cpos(
    JNIEnv *env, jobject object, jstring attribute, jint region) {
  zel::host::NativeCallLock lock;
  JavaText name(env, attribute);
  if (server_debug) {
    std::fprintf(stderr, "Ruz: RUZ_CL_STRUC2CPOS('%s', %d)\n", OrNull(name.get()), region);
  }
  Attribute *a = ruz_lookup_attribute(name.get(), ATTYPE_STRUCTURAL);
  if (a == nullptr) return nullptr;
  jint bounds[2];
  if (!cl_struc2cpos(a, region, &bounds[0], &bounds[1])) {
    return static_cast<jintArray>(throwCLException(env, object));
  }
  return NewInts(env, bounds, 2);
}

JNIEXPORT jintArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_alg2Cpos(JNIEnv *env,
                                                                                  jobject object,
                                                                                  jstring attribute,
                                                                                  jint bead) {
  zel::host::NativeCallLock lock;
  JavaText name(env, attribute);
  if (server_debug) {
    std::fprintf(stderr, "Ruz: RUZ_CL_ALG2CPOS('%s', %d)\n", OrNull(name.get()), bead);
  }
  Attribute *a = ruz_lookup_attribute(name.get(), ATTYPE_ALIGNMENT);
  if (a == nullptr) return nullptr;
  jint positions[4];
  if (!cl_alg2cpos(a, bead, &positions[0], &positions[1], &positions[2], &positions[3])) {
    return static_cast<jintArray>(throwCLException(env, object));
  }
  return NewInts(env, positions, 4);
}
