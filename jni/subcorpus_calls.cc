// Subcorpora: listing, sizes, fields and ranges of query results, and
// dropping them.

#include <cstdio>
#include <vector>

#include "cl/access.h"
#include "jni/conversions.h"
#include "jni/corpus_lookup.h"
#include "jni/field_codes.h"
#include "jni/host_calls.h"
#include "jni/host_errors.h"
#include "jni/memruzserver.h"
#include "jni/names.h"
#include "jni/native_call_lock.h"
#include "zel/front/options.h"

namespace {

using cl::or_null;
using zel::host::FieldCode;
using zel::host::JavaText;

}  // namespace

// Returns null for a malformed name or an unknown corpus. This function sets no error code itself,
// so the reason is whatever the two lookup helpers left.
JNIEXPORT jobjectArray JNICALL
Java_org_halvo_searchengine_zel_MemRuzServer_listSubcorpora(JNIEnv *env, jobject, jstring corpus) {
  // Declared first, the lock is released last, after the converted text has been destroyed.
  zel::host::NativeCallLock lock;
  JavaText name(env, corpus);
  if (server_debug) std::fprintf(stderr, "Ruz: RUZ_ZEL_LIST_SUBCORPORA(%s)\n", or_null(name.get()));
  if (!check_corpus_name(name.get())) return nullptr;
  CorpusList *mother = ruz_find_corpus(name.get());
  if (mother == nullptr) return nullptr;
  return zel::host::new_name_array(env, zel::host::subcorpus_names(mother));
}

// The size counts the ranges of the entry, not its tokens. It is returned as an object so that
// null can report a failed lookup, distinct from 0 for an empty result.
JNIEXPORT jobject JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_subCorpusSize(
    JNIEnv *env, jobject, jstring subcorpus) {
  zel::host::NativeCallLock lock;
  JavaText spec(env, subcorpus);
  if (server_debug) std::printf("Ruz: RUZ_ZEL_SUBCORPUS_SIZE('%s')\n", or_null(spec.get()));
  CorpusList *cl = ruz_find_corpus(spec.get());
  if (cl == nullptr) return nullptr;
  return toInteger(env, cl->size);
}

// There are three answers: true, false, and null when the check itself failed.
JNIEXPORT jobject JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_subCorpusHasField(
    JNIEnv *env, jobject, jstring subcorpus, jbyte field) {
  zel::host::NativeCallLock lock;
  JavaText spec(env, subcorpus);
  FieldCode code(field);
  if (server_debug) {
    std::fprintf(stderr, "Ruz: RUZ_ZEL_SUBCORPUS_HAS_FIELD('%s', %s)\n", or_null(spec.get()),
                 code.shown());
  }
  // The answer travels separately from the return value of the helper, which only says whether the
  // question could be decided.
  bool has = false;
  if (!zel::host::subcorpus_has_field(spec.get(), code, &has)) return nullptr;
  return toBoolean(env, has ? JNI_TRUE : JNI_FALSE);
}

// The positions are gathered in a C++ vector first, so a bad spec, field or range returns before
// any Java array is allocated.
JNIEXPORT jintArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_dumpSubCorpus(
    JNIEnv *env, jobject, jstring subcorpus, jbyte field, jint first, jint last) {
  zel::host::NativeCallLock lock;
  JavaText spec(env, subcorpus);
  FieldCode code(field);
  if (server_debug) {
    std::fprintf(stderr, "RuzLib: RUZ_ZEL_DUMP_SUBCORPUS('%s', %s, %d, %d)\n", or_null(spec.get()),
                 code.shown(), first, last);
  }
  std::vector<jint> positions;
  if (!zel::host::dump_subcorpus(spec.get(), code, first, last, &positions)) return nullptr;
  jintArray result = env->NewIntArray(static_cast<jsize>(positions.size()));
  // A failed allocation leaves a Java exception pending. It is cleared so that the caller sees
  // null and an error code, as with the other failures here.
  if (result == nullptr) {
    env->ExceptionClear();
    ruz_errno = RUZ_CL_OUT_OF_MEMORY;
    return nullptr;
  }
  // The array was created with the length of the vector, so the region fits exactly, also when it
  // is empty.
  env->SetIntArrayRegion(result, 0, static_cast<jsize>(positions.size()), positions.data());
  return result;
}

// Success is true and failure is null; false is not returned.
JNIEXPORT jobject JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_dropSubCorpus(
    JNIEnv *env, jobject, jstring subcorpus) {
  zel::host::NativeCallLock lock;
  JavaText spec(env, subcorpus);
  if (server_debug)
    std::fprintf(stderr, "Ruz: RUZ_ZEL_DROP_SUBCORPUS('%s')\n", or_null(spec.get()));
  if (!zel::host::drop_subcorpus(spec.get())) return nullptr;
  return toBoolean(env, JNI_TRUE);
}

// Answers only whether a system corpus of that name exists.
JNIEXPORT jobject JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_dropCorpus(JNIEnv *env,
                                                                                  jobject,
                                                                                  jstring corpus) {
  zel::host::NativeCallLock lock;
  JavaText name(env, corpus);
  if (server_debug) std::fprintf(stderr, "Ruz: RUZ_CL_DROP_CORPUS()\n");
  // Nothing is dropped: system corpora stay for the life of the engine.
  bool exists = name.get() != nullptr && findcorpus(name.get(), SYSTEM, 0) != nullptr;
  // Set after the lookup, so an unknown or null name yields false without leaving an error code
  // behind.
  ruz_errno = RUZ_OK;
  return toBoolean(env, exists ? JNI_TRUE : JNI_FALSE);
}
