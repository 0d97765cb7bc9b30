// Attribute access: token strings and ids, lexicon lookups, occurrences,
// regions and beads.
//
// Every array method makes one library call per element, in order. Int
// results are written straight into the Java array; recurring string
// results share one Java string (see map_to_strings), whose creation is what
// costs most.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cl/alignment.h"
#include "cl/structural.h"
#include "jni/attribute_cache.h"
#include "jni/charset_text.h"
#include "jni/conversions.h"
#include "jni/host_calls.h"
#include "jni/host_errors.h"
#include "jni/memruzserver.h"
#include "jni/native_call_lock.h"
#include "zel/front/options.h"

namespace {

using zel::host::CorpusText;
using zel::host::IntElementCall;
using zel::host::JavaText;
using zel::host::new_string_array;
using zel::host::StringElementCall;

// The charset belongs to the corpus that owns the attribute, so text can be converted only once
// the attribute has been opened.
CorpusCharset charset_of(Attribute *a) { return cl_corpus_charset(a->mother); }

// False (with RUZ_CL_INTERNAL_ERROR) for a null array argument.
bool check_array(jarray array) {
  if (array != nullptr) return true;
  ruz_errno = RUZ_CL_INTERNAL_ERROR;
  ruz_set_error_string("argument array is null");
  return false;
}

// The elements of an int[] argument; false for a null array.
bool read_ints(JNIEnv *env, jintArray array, std::vector<jint> *values) {
  if (!check_array(array)) return false;
  // The vector takes the array's exact length, so the region copied next is in bounds; an empty
  // array is valid and gives an empty vector.
  values->resize(env->GetArrayLength(array));
  env->GetIntArrayRegion(array, 0, static_cast<jsize>(values->size()), values->data());
  return true;
}

// Builds the Java result array. With null values the elements keep the zeros Java gives a new
// array, which map_ints uses to get an array it fills later.
jintArray new_ints(JNIEnv *env, const jint *values, size_t count) {
  jintArray array = env->NewIntArray(static_cast<jsize>(count));
  if (array == nullptr) {
    // A failed allocation leaves a Java exception pending. It is cleared so that the caller sees
    // null and the code in ruz_errno instead, as with the other failures.
    env->ExceptionClear();
    ruz_errno = RUZ_CL_OUT_OF_MEMORY;
    return nullptr;
  }
  if (count > 0 && values != nullptr) {
    env->SetIntArrayRegion(array, 0, static_cast<jsize>(count), values);
  }
  return array;
}

// The common shape of the int[] -> int[] methods: call.element maps each
// argument to its result. The loop reads the argument and writes the result
// array in place (critical regions: no copies, no JNI calls inside).
jintArray map_ints(JNIEnv *env, jstring attribute, jintArray arguments, const IntElementCall &call) {
  JavaText name(env, attribute);
  if (!check_array(arguments)) return nullptr;
  jsize count = env->GetArrayLength(arguments);
  std::vector<jint> traced;  // the arguments are copied only for the trace
  // When tracing is off the vector stays empty, so the lookup below receives a count of zero
  // although the call may have many arguments.
  if (server_debug) read_ints(env, arguments, &traced);
  Attribute *a = zel::host::lookup_for_elements(call.command, call.attribute_type, name.get(),
                                              traced.data(), traced.size());
  if (a == nullptr) return nullptr;
  // The result array has to exist before the critical regions begin, because creating it is a JNI
  // call and none may be made inside them.
  jintArray results = new_ints(env, nullptr, count);
  if (results == nullptr || count == 0) return results;
  auto *in = static_cast<jint *>(env->GetPrimitiveArrayCritical(arguments, nullptr));
  // The second region is requested only if the first was granted, so a null out stands for the
  // failure of either.
  auto *out = in ? static_cast<jint *>(env->GetPrimitiveArrayCritical(results, nullptr)) : nullptr;
  if (out != nullptr) {
    for (jsize i = 0; i < count; ++i) out[i] = call.element(a, in[i]);
    // Mode 0 writes the results back to the Java array if the VM handed out a copy, and frees that
    // copy.
    env->ReleasePrimitiveArrayCritical(results, out, 0);
  }
  // The arguments were only read, so JNI_ABORT drops a possible copy without writing it back. This
  // release must also happen when the results could not be pinned.
  if (in != nullptr) env->ReleasePrimitiveArrayCritical(arguments, in, JNI_ABORT);
  // Tested only after both releases, since ExceptionClear is a JNI call and must stay outside the
  // critical regions.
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

// One entry of the table: the address of a library text, which is not owned, and the local
// reference to the Java string made from it. Both are null while the entry is unused.
struct RecentString {
  const char *text = nullptr;
  jstring string = nullptr;
};

// Converts each argument to a text and stores its Java string in the result. The arguments are
// copied out first, not pinned, because the loop makes JNI calls for its elements.
jobjectArray map_to_strings(JNIEnv *env, jstring attribute, jintArray arguments,
                          const StringElementCall &call) {
  JavaText name(env, attribute);
  std::vector<jint> values;
  if (!read_ints(env, arguments, &values)) return nullptr;
  Attribute *a = zel::host::lookup_for_elements(call.command, call.attribute_type, name.get(),
                                              values.data(), values.size());
  if (a == nullptr) return nullptr;
  // Created before the local frame is pushed, so that popping the frame leaves this reference
  // valid for the return.
  jobjectArray strings = new_string_array(env, static_cast<jsize>(values.size()));
  if (strings == nullptr) return nullptr;
  CorpusCharset charset = charset_of(a);
  // Reserves one local reference per table entry, plus 16 spare for those that exist briefly, such
  // as a new string whose predecessor is not yet deleted.
  if (env->PushLocalFrame(static_cast<jint>(kRecentStrings) + 16) != 0) {
    env->ExceptionClear();
    ruz_errno = RUZ_CL_OUT_OF_MEMORY;
    return nullptr;
  }
  std::vector<RecentString> recent(kRecentStrings);
  for (size_t i = 0; i < values.size(); ++i) {
    const char *text = call.element(a, values[i]);
    if (text == nullptr) continue;  // the element stays null
    // Drops the low three address bits and keeps the next twelve. Address 65544 gives 8193 and so
    // entry 1; 98312 gives 12289 and also entry 1, so these two texts displace each other.
    RecentString &slot = recent[(reinterpret_cast<uintptr_t>(text) >> 3) & (kRecentStrings - 1)];
    // The whole address decides, not the content. Equal texts at different addresses merely get
    // separate Java strings, but a text must not change at its address during the loop, or the old
    // string would be reused.
    if (slot.text != text) {
      jstring made = zel::host::new_corpus_string(env, text, charset);
      // This element stays null, and the entry keeps its earlier text and string, which still
      // belong together.
      if (made == nullptr) continue;
      // Keeps the table to one live reference per entry, which the frame's capacity counts on.
      // Elements already stored in the array keep the displaced string alive.
      if (slot.string != nullptr) env->DeleteLocalRef(slot.string);
      slot = {text, made};
    }
    env->SetObjectArrayElement(strings, static_cast<jsize>(i), slot.string);
  }
  // Releases all strings still in the table at once; nothing needs to be carried out of the frame,
  // hence the null argument.
  env->PopLocalFrame(nullptr);
  return strings;
}

}  // namespace

JNIEXPORT jobjectArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_cpos2Str(
    JNIEnv *env, jobject, jstring attribute, jintArray positions) {
  // Declared first here and in the methods below, so it is released last, after the return value
  // is built and the other local objects are gone.
  zel::host::NativeCallLock lock;
  return map_to_strings(env, attribute, positions, zel::host::kCpos2Str);
}

JNIEXPORT jintArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_cpos2Id(
    JNIEnv *env, jobject, jstring attribute, jintArray positions) {
  zel::host::NativeCallLock lock;
  return map_ints(env, attribute, positions, zel::host::kCpos2Id);
}

JNIEXPORT jobjectArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_id2Str(
    JNIEnv *env, jobject, jstring attribute, jintArray ids) {
  zel::host::NativeCallLock lock;
  return map_to_strings(env, attribute, ids, zel::host::kId2Str);
}

JNIEXPORT jintArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_id2Freq(JNIEnv *env,
                                                                                 jobject,
                                                                                 jstring attribute,
                                                                                 jintArray ids) {
  zel::host::NativeCallLock lock;
  return map_ints(env, attribute, ids, zel::host::kId2Freq);
}

// Does not go through map_ints, since reading and converting each string takes JNI calls, which a
// critical region forbids. The ids are gathered in a vector and copied to Java at the end.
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
    // Sized in full beforehand: texts points into these strings, and growing the vector later
    // could move them.
    std::vector<std::string> shown(count);
    std::vector<const char *> texts(count);
    for (jsize i = 0; i < count; ++i) {
      auto element = static_cast<jstring>(env->GetObjectArrayElement(strings, i));
      // The trace uses UTF-8 because the attribute, and with it the corpus's charset, is not known
      // yet. A string that cannot be converted leaves a null pointer in the list.
      CorpusText text(env, element, utf8);
      if (text.ok()) texts[i] = (shown[i] = text.get()).c_str();
      // Without this, each element would hold a local reference until the method returns, and a
      // long array could exhaust them.
      if (element != nullptr) env->DeleteLocalRef(element);
    }
    zel::host::trace_string_list("STR2ID", name.get(), texts.data(), texts.size());
  }
  Attribute *a = ruz_lookup_attribute(name.get(), ATTYPE_POSITIONAL);
  if (a == nullptr) return nullptr;
  CorpusCharset charset = charset_of(a);
  std::vector<jint> ids(count);
  for (jsize i = 0; i < count; ++i) {
    auto element = static_cast<jstring>(env->GetObjectArrayElement(strings, i));
    // A string with no form in the corpus's charset is in no lexicon.
    CorpusText text(env, element, charset);
    // The id is stored at the string's own index, so the result has the same length and order as
    // the argument, with one id per string.
    ids[i] = zel::host::str2id_element(a, text.get());
    if (element != nullptr) env->DeleteLocalRef(element);
  }
  return new_ints(env, ids.data(), ids.size());
}

JNIEXPORT jintArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_id2Cpos(JNIEnv *env,
                                                                                 jobject,
                                                                                 jstring attribute,
                                                                                 jint id) {
  zel::host::NativeCallLock lock;
  JavaText name(env, attribute);
  // Traced before the lookup, so that calls with an unknown attribute show up as well.
  if (server_debug) zel::host::trace_call_with_number("CL_ID2CPOS", name.get(), id);
  Attribute *a = ruz_lookup_attribute(name.get(), ATTYPE_POSITIONAL);
  if (a == nullptr) return nullptr;
  // The result's length is known only after the call, so it arrives in a vector. An empty one
  // becomes an empty Java array, not null.
  std::vector<int> positions = zel::host::id2cpos(a, id);
  return new_ints(env, positions.data(), positions.size());
}

JNIEXPORT jintArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_idList2Cpos(
    JNIEnv *env, jobject, jstring attribute, jintArray ids) {
  zel::host::NativeCallLock lock;
  JavaText name(env, attribute);
  std::vector<jint> values;
  if (!read_ints(env, ids, &values)) return nullptr;
  Attribute *a = zel::host::lookup_for_elements("IDLIST2CPOS", ATTYPE_POSITIONAL, name.get(),
                                              values.data(), values.size());
  if (a == nullptr) return nullptr;
  // The positions for the whole list come back as one flat array, with nothing in it to mark which
  // id a position belongs to.
  std::vector<int> positions = zel::host::id_list2cpos(a, values);
  return new_ints(env, positions.data(), positions.size());
}

JNIEXPORT jintArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_regex2Id(JNIEnv *env,
                                                                                  jobject,
                                                                                  jstring attribute,
                                                                                  jstring regex) {
  zel::host::NativeCallLock lock;
  JavaText name(env, attribute);
  if (server_debug) {
    CorpusText shown(env, regex, utf8);
    zel::host::trace_call_with_text("CL_REGEX2ID", name.get(), shown.get());
  }
  Attribute *a = ruz_lookup_attribute(name.get(), ATTYPE_POSITIONAL);
  if (a == nullptr) return nullptr;
  // Converted a second time, now to the corpus's charset, because the pattern is matched against
  // text in that charset and not in the trace's UTF-8.
  CorpusText pattern(env, regex, charset_of(a));
  // A null regex is not a conversion failure and is passed on to regex2id. For an expression that
  // cannot be converted the caller gets an empty array, not null, and must look at ruz_errno to
  // tell it from no matches.
  if (regex != nullptr && !pattern.ok()) {
    ruz_errno = RUZ_CL_REGEX_ERROR;
    ruz_set_error_string("the expression has characters the corpus's charset lacks");
    return new_ints(env, nullptr, 0);
  }
  std::vector<int> ids = zel::host::regex2id(a, pattern.get());
  return new_ints(env, ids.data(), ids.size());
}

JNIEXPORT jintArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_cpos2Struc(
    JNIEnv *env, jobject, jstring attribute, jintArray positions) {
  zel::host::NativeCallLock lock;
  return map_ints(env, attribute, positions, zel::host::kCpos2Struc);
}

JNIEXPORT jintArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_cpos2LBound(
    JNIEnv *env, jobject, jstring attribute, jintArray positions) {
  zel::host::NativeCallLock lock;
  return map_ints(env, attribute, positions, zel::host::kCpos2LBound);
}

JNIEXPORT jintArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_cpos2RBound(
    JNIEnv *env, jobject, jstring attribute, jintArray positions) {
  zel::host::NativeCallLock lock;
  return map_ints(env, attribute, positions, zel::host::kCpos2RBound);
}

JNIEXPORT jintArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_cpos2Alg(
    JNIEnv *env, jobject, jstring attribute, jintArray positions) {
  zel::host::NativeCallLock lock;
  return map_ints(env, attribute, positions, zel::host::kCpos2Alg);
}

JNIEXPORT jobjectArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_struc2Str(
    JNIEnv *env, jobject, jstring attribute, jintArray regions) {
  zel::host::NativeCallLock lock;
  return map_to_strings(env, attribute, regions, zel::host::kStruc2Str);
}

JNIEXPORT jintArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_struc2Cpos(
    JNIEnv *env, jobject object, jstring attribute, jint region) {
  zel::host::NativeCallLock lock;
  JavaText name(env, attribute);
  if (server_debug) zel::host::trace_call_with_number("CL_STRUC2CPOS", name.get(), region);
  Attribute *a = ruz_lookup_attribute(name.get(), ATTYPE_STRUCTURAL);
  if (a == nullptr) return nullptr;
  jint bounds[2];
  // The bounds are uninitialised until this call succeeds, so they are read only afterwards. A
  // failure here is handed to throwCLException, whereas a failed lookup above returns null with
  // its code in ruz_errno.
  if (!cl_struc2cpos(a, region, &bounds[0], &bounds[1])) {
    return static_cast<jintArray>(throwCLException(env, object));
  }
  return new_ints(env, bounds, 2);
}

JNIEXPORT jintArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_alg2Cpos(JNIEnv *env,
                                                                                  jobject object,
                                                                                  jstring attribute,
                                                                                  jint bead) {
  zel::host::NativeCallLock lock;
  JavaText name(env, attribute);
  if (server_debug) zel::host::trace_call_with_number("CL_ALG2CPOS", name.get(), bead);
  Attribute *a = ruz_lookup_attribute(name.get(), ATTYPE_ALIGNMENT);
  if (a == nullptr) return nullptr;
  // Holds the bead's four positions in the order of the out-parameters of cl_alg2cpos; the Java
  // caller receives them in that same order. As in struc2Cpos, they are read only after success.
  jint positions[4];
  if (!cl_alg2cpos(a, bead, &positions[0], &positions[1], &positions[2], &positions[3])) {
    return static_cast<jintArray>(throwCLException(env, object));
  }
  return new_ints(env, positions, 4);
}
