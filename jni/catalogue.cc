// The corpus catalogue: corpora, their names, charsets and attributes.

#include <cstdio>

#include "cl/alignment.h"
#include "cl/attributes.h"
#include "cl/positional.h"
#include "cl/structural.h"
#include "jni/attribute_cache.h"
#include "jni/charset_text.h"
#include "jni/conversions.h"
#include "jni/corpus_lookup.h"
#include "jni/host_errors.h"
#include "jni/memruzserver.h"
#include "jni/native_call_lock.h"
#include "zel/front/options.h"
#include "zel/results/corpuslist.h"

namespace {

using zel::host::JavaText;
using zel::host::NewStringArray;
using zel::host::OrNull;

void SetString(JNIEnv *env, jobjectArray array, jsize index, const char *text,
               CorpusCharset charset) {
  jstring element = zel::host::NewCorpusString(env, text, charset);
  env->SetObjectArrayElement(array, index, element);
  if (element != nullptr) env->DeleteLocalRef(element);
}

const char *AttributeKindName(int type) {
  switch (type) {
    case ATTYPE_POSITIONAL:
      return "POSITIONAL";
    case ATTYPE_STRUCTURAL:
      return "STRUCTURAL";
    case ATTYPE_ALIGNMENT:
      return "ALIGNMENT";
    default:
      return nullptr;
  }
}

jobjectArray CorpusAttributes(JNIEnv *env, jobject object, jstring corpus, int type) {
  JavaText name(env, corpus);
  if (server_debug) {
    const char *kind = AttributeKindName(type);
    if (kind == nullptr) {
      std::printf("INTERNAL ERROR: do_ruz_corpus_attributes(): unknown attribute type");
      ruz_errno = RUZ_CL_WRONG_ATTRIBUTE_TYPE;
      return nullptr;
    }
    std::printf("Ruz: RUZ_CORPUS_%s_ATTRIBUTES('%s')\n", kind, OrNull(name.get()));
  }
  CorpusList *cl = zel::host::FindSystemCorpus(name.get());
  if (cl == nullptr) return nullptr;
  return Java_org_halvo_searchengine_zel_MemRuzServer_ruz_corpus_attributes(env, object, cl->corpus,
                                                                            type);
}

// The system corpus named by a corpus argument, after the trace line
// "Ruz: RUZ_CORPUS_<command>('<name>')".
CorpusList *TracedCorpus(JNIEnv *env, jstring corpus, const char *command) {
  JavaText name(env, corpus);
  if (server_debug) std::fprintf(stderr, "Ruz: RUZ_CORPUS_%s('%s')\n", command, OrNull(name.get()));
  return zel::host::FindSystemCorpus(name.get());
}

}  // namespace

jobjectArray Java_org_halvo_searchengine_zel_MemRuzServer_ruz_corpus_attributes(JNIEnv *env,
                                                                                jobject,
                                                                                Corpus *corpus,
                                                                                int type) {
  zel::host::NativeCallLock lock;
  jsize count = 0;
  for (Attribute *a = first_corpus_attribute(corpus); a != nullptr; a = next_corpus_attribute()) {
    if (a->type == type) ++count;
  }
  jobjectArray names = NewStringArray(env, count);
  if (names == nullptr) return nullptr;
  jsize index = 0;
  for (Attribute *a = first_corpus_attribute(corpus); a != nullptr && index < count;
       a = next_corpus_attribute()) {
    if (a->type == type) SetString(env, names, index++, a->name, ascii);
  }
  ruz_errno = RUZ_OK;
  return names;
}

JNIEXPORT jobjectArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_listCorpora(JNIEnv *env,
                                                                                        jobject) {
  zel::host::NativeCallLock lock;
  if (server_debug) std::printf("Ruz: RUZ_CORPUS_LIST_CORPORA()\n");
  jobjectArray names =
      zel::host::EntryNames(env, [](const CorpusList *cl) { return cl->type == SYSTEM; });
  if (names != nullptr) ruz_errno = RUZ_OK;
  return names;
}

JNIEXPORT jobjectArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_corpusProperties(
    JNIEnv *env, jobject, jstring corpus) {
  zel::host::NativeCallLock lock;
  JavaText name(env, corpus);
  if (server_debug) std::fprintf(stderr, "Ruz: RUZ_CORPUS_PROPERTIES('%s')\n", OrNull(name.get()));
  jobjectArray none = NewStringArray(env, 0);
  if (none != nullptr) ruz_errno = RUZ_OK;
  return none;
}

JNIEXPORT jstring JNICALL
Java_org_halvo_searchengine_zel_MemRuzServer_corpusCharset(JNIEnv *env, jobject, jstring corpus) {
  zel::host::NativeCallLock lock;
  CorpusList *cl = TracedCorpus(env, corpus, "CHARSET");
  if (cl == nullptr) return nullptr;
  return zel::host::NewCorpusString(env, cl_charset_name(cl_corpus_charset(cl->corpus)), ascii);
}

JNIEXPORT jstring JNICALL
Java_org_halvo_searchengine_zel_MemRuzServer_corpusFullName(JNIEnv *env, jobject, jstring corpus) {
  zel::host::NativeCallLock lock;
  CorpusList *cl = TracedCorpus(env, corpus, "FULL_NAME");
  if (cl == nullptr) return nullptr;
  return zel::host::NewCorpusString(env, cl->corpus->name, cl_corpus_charset(cl->corpus));
}

JNIEXPORT jstring JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_corpusInfo(JNIEnv *, jobject,
                                                                                  jstring) {
  zel::host::NativeCallLock lock;
  ruz_errno = RUZ_ZEL_NOT_IMPLEMENTED;
  return nullptr;
}

JNIEXPORT jobjectArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_getAttributes(
    JNIEnv *env, jobject object, jstring corpus, jint type) {
  zel::host::NativeCallLock lock;
  return CorpusAttributes(env, object, corpus, type);
}

JNIEXPORT jobjectArray JNICALL
Java_org_halvo_searchengine_zel_MemRuzServer_corpusPositionalAttributes(JNIEnv *env, jobject object,
                                                                        jstring corpus) {
  zel::host::NativeCallLock lock;
  return CorpusAttributes(env, object, corpus, ATTYPE_POSITIONAL);
}

JNIEXPORT jobjectArray JNICALL
Java_org_halvo_searchengine_zel_MemRuzServer_corpusStructuralAttributes(JNIEnv *env, jobject object,
                                                                        jstring corpus) {
  zel::host::NativeCallLock lock;
  return CorpusAttributes(env, object, corpus, ATTYPE_STRUCTURAL);
}

JNIEXPORT jobjectArray JNICALL
Java_org_halvo_searchengine_zel_MemRuzServer_corpusAlignementAttributes(JNIEnv *env, jobject object,
                                                                        jstring corpus) {
  zel::host::NativeCallLock lock;
  return CorpusAttributes(env, object, corpus, ATTYPE_ALIGNMENT);
}

JNIEXPORT jobject JNICALL
Java_org_halvo_searchengine_zel_MemRuzServer_corpusStructuralAttributeHasValues(JNIEnv *env,
                                                                                jobject,
                                                                                jstring attribute) {
  zel::host::NativeCallLock lock;
  JavaText name(env, attribute);
  if (server_debug) {
    std::fprintf(stderr, "Ruz: RUZ_CORPUS_STRUCTURAL_ATTRIBUTE_HAS_VALUES('%s')\n",
                 OrNull(name.get()));
  }
  Attribute *a = ruz_lookup_attribute(name.get(), ATTYPE_STRUCTURAL);
  if (a == nullptr) return nullptr;
  return toBoolean(env, cl_struc_values(a) > 0 ? JNI_TRUE : JNI_FALSE);
}

JNIEXPORT jobject JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_attributeSize(
    JNIEnv *env, jobject object, jstring attribute) {
  zel::host::NativeCallLock lock;
  JavaText name(env, attribute);
  if (server_debug) std::fprintf(stderr, "Ruz: RUZ_CL_ATTRIBUTE_SIZE('%s')\n", OrNull(name.get()));
  int size;
  if (Attribute *a = ruz_lookup_attribute(name.get(), ATTYPE_POSITIONAL)) {
    size = cl_max_cpos(a);
  } else if ((a = ruz_lookup_attribute(name.get(), ATTYPE_STRUCTURAL))) {
    size = cl_max_struc(a);
  } else if ((a = ruz_lookup_attribute(name.get(), ATTYPE_ALIGNMENT))) {
    size = cl_max_alg(a);
  } else {
    return nullptr;
  }
  if (size < 0) return throwCLException(env, object);
  return toInteger(env, size);
}

JNIEXPORT jobject JNICALL
Java_org_halvo_searchengine_zel_MemRuzServer_lexiconSize(JNIEnv *env, jobject, jstring attribute) {
  zel::host::NativeCallLock lock;
  JavaText name(env, attribute);
  if (server_debug) std::printf("Ruz: RUZ_CL_LEXICON_SIZE('%s')\n", OrNull(name.get()));
  Attribute *a = ruz_lookup_attribute(name.get(), ATTYPE_POSITIONAL);
  if (a == nullptr) return nullptr;
  return toInteger(env, cl_max_id(a));
}

JNIEXPORT jobject JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_dropAttribute(JNIEnv *,
                                                                                     jobject,
                                                                                     jstring) {
  zel::host::NativeCallLock lock;
  if (server_debug) std::fprintf(stderr, "Ruz: RUZ_CL_DROP_ATTRIBUTE()  --  not implemented\n");
  ruz_errno = RUZ_ZEL_NOT_IMPLEMENTED;
  return nullptr;
}
