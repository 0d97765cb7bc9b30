// The corpus catalogue: corpora, their names, charsets and attributes.

#include <cstdio>
#include <vector>

#include "cl/attributes.h"
#include "cl/positional.h"
#include "cl/structural.h"
#include "jni/attribute_cache.h"
#include "jni/charset_text.h"
#include "jni/conversions.h"
#include "jni/host_calls.h"
#include "jni/host_errors.h"
#include "jni/memruzserver.h"
#include "jni/native_call_lock.h"
#include "zel/front/options.h"
#include "zel/results/corpuslist.h"

namespace {

using zel::host::JavaText;
using zel::host::new_name_array;
using zel::host::new_string_array;

// Shared path of the attribute listing calls: the corpus name is resolved to a list entry, then
// the entry's Corpus goes to ruz_corpus_attributes. The callers already hold a NativeCallLock and
// the function called here constructs another, so the lock has to allow nesting on one thread.
jobjectArray corpus_attributes(JNIEnv *env, jobject object, jstring corpus, int type) {
  JavaText name(env, corpus);
  CorpusList *cl = zel::host::corpus_for_attribute_listing(name.get(), type);
  // A failed lookup gives a null array, which Java can tell apart from the empty array of a corpus
  // that has no attributes of this type.
  if (cl == nullptr) return nullptr;
  return Java_org_halvo_searchengine_zel_MemRuzServer_ruz_corpus_attributes(env, object, cl->corpus,
                                                                            type);
}

}  // namespace

// Takes a native Corpus pointer where the other entry points take a Java string, so it serves
// native callers that have already resolved the corpus. The pointer is passed on without a null
// check here.
jobjectArray Java_org_halvo_searchengine_zel_MemRuzServer_ruz_corpus_attributes(JNIEnv *env,
                                                                                jobject,
                                                                                Corpus *corpus,
                                                                                int type) {
  zel::host::NativeCallLock lock;
  // new_name_array sets RUZ_OK itself, so an empty name list comes back as a zero-length array
  // with success, and null means that the array could not be made.
  return new_name_array(env, zel::host::attribute_names(corpus, type));
}

JNIEXPORT jobjectArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_listCorpora(JNIEnv *env,
                                                                                        jobject) {
  zel::host::NativeCallLock lock;
  if (server_debug) std::printf("Ruz: RUZ_CORPUS_LIST_CORPORA()\n");
  return new_name_array(env, zel::host::system_corpus_names());
}

// The name is used only for the trace. No corpus is looked up, so the answer is the same
// zero-length array whatever name is passed.
JNIEXPORT jobjectArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_corpusProperties(
    JNIEnv *env, jobject, jstring corpus) {
  zel::host::NativeCallLock lock;
  JavaText name(env, corpus);
  if (server_debug) zel::host::trace_call(stderr, "CORPUS_PROPERTIES", name.get());
  jobjectArray none = new_string_array(env, 0);
  // new_string_array touches ruz_errno only when it fails. Success has to be recorded here, and
  // the test for null keeps its RUZ_CL_OUT_OF_MEMORY from being overwritten.
  if (none != nullptr) ruz_errno = RUZ_OK;
  return none;
}

JNIEXPORT jstring JNICALL
Java_org_halvo_searchengine_zel_MemRuzServer_corpusCharset(JNIEnv *env, jobject, jstring corpus) {
  zel::host::NativeCallLock lock;
  JavaText name(env, corpus);
  CorpusList *cl = zel::host::traced_system_corpus("CORPUS_CHARSET", name.get());
  if (cl == nullptr) return nullptr;
  // The text is the library's label for the charset, not text from the corpus, so it is decoded as
  // ascii whatever charset the corpus uses.
  return zel::host::new_corpus_string(env, cl_charset_name(cl_corpus_charset(cl->corpus)), ascii);
}

JNIEXPORT jstring JNICALL
Java_org_halvo_searchengine_zel_MemRuzServer_corpusFullName(JNIEnv *env, jobject, jstring corpus) {
  zel::host::NativeCallLock lock;
  JavaText name(env, corpus);
  CorpusList *cl = zel::host::traced_system_corpus("CORPUS_FULL_NAME", name.get());
  if (cl == nullptr) return nullptr;
  // The full name is corpus text and must be decoded in the corpus's own charset: é is the single
  // byte 0xE9 in a latin1 corpus but 0xC3 0xA9 in a utf8 one.
  return zel::host::new_corpus_string(env, cl->corpus->name, cl_corpus_charset(cl->corpus));
}

JNIEXPORT jstring JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_corpusInfo(JNIEnv *, jobject,
                                                                                  jstring) {
  zel::host::NativeCallLock lock;
  // Java gets null together with this code, which separates an unsupported call from a failed
  // lookup.
  ruz_errno = RUZ_ZEL_NOT_IMPLEMENTED;
  return nullptr;
}

JNIEXPORT jobjectArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_getAttributes(
    JNIEnv *env, jobject object, jstring corpus, jint type) {
  zel::host::NativeCallLock lock;
  // The type comes from Java and is handed on unchanged, while the three calls below each fix it
  // to one ATTYPE constant.
  return corpus_attributes(env, object, corpus, type);
}

JNIEXPORT jobjectArray JNICALL
Java_org_halvo_searchengine_zel_MemRuzServer_corpusPositionalAttributes(JNIEnv *env, jobject object,
                                                                        jstring corpus) {
  zel::host::NativeCallLock lock;
  return corpus_attributes(env, object, corpus, ATTYPE_POSITIONAL);
}

JNIEXPORT jobjectArray JNICALL
Java_org_halvo_searchengine_zel_MemRuzServer_corpusStructuralAttributes(JNIEnv *env, jobject object,
                                                                        jstring corpus) {
  zel::host::NativeCallLock lock;
  return corpus_attributes(env, object, corpus, ATTYPE_STRUCTURAL);
}

// The spelling of the method name is part of the symbol by which the JVM binds the native method,
// so it can change only together with the Java declaration.
JNIEXPORT jobjectArray JNICALL
Java_org_halvo_searchengine_zel_MemRuzServer_corpusAlignementAttributes(JNIEnv *env, jobject object,
                                                                        jstring corpus) {
  zel::host::NativeCallLock lock;
  return corpus_attributes(env, object, corpus, ATTYPE_ALIGNMENT);
}

// Has three outcomes: null when the attribute is not found, otherwise a boxed true or false. Java
// must test for null before unboxing.
JNIEXPORT jobject JNICALL
Java_org_halvo_searchengine_zel_MemRuzServer_corpusStructuralAttributeHasValues(JNIEnv *env,
                                                                                jobject,
                                                                                jstring attribute) {
  zel::host::NativeCallLock lock;
  JavaText name(env, attribute);
  if (server_debug) {
    zel::host::trace_call(stderr, "CORPUS_STRUCTURAL_ATTRIBUTE_HAS_VALUES", name.get());
  }
  Attribute *a = ruz_lookup_attribute(name.get(), ATTYPE_STRUCTURAL);
  if (a == nullptr) return nullptr;
  // Only a result above zero counts as having values; zero and negative results both become false.
  return toBoolean(env, cl_struc_values(a) > 0 ? JNI_TRUE : JNI_FALSE);
}

JNIEXPORT jobject JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_attributeSize(
    JNIEnv *env, jobject object, jstring attribute) {
  zel::host::NativeCallLock lock;
  JavaText name(env, attribute);
  if (server_debug) zel::host::trace_call(stderr, "CL_ATTRIBUTE_SIZE", name.get());
  // Left unset on purpose of the call below: it is read only after attribute_size has returned
  // true.
  int size;
  if (!zel::host::attribute_size(name.get(), &size)) return nullptr;
  // A negative size is a library failure. throwCLException translates cl_errno into ruz_errno and
  // returns null; no Java exception is raised.
  if (size < 0) return throwCLException(env, object);
  return toInteger(env, size);
}

JNIEXPORT jobject JNICALL
Java_org_halvo_searchengine_zel_MemRuzServer_lexiconSize(JNIEnv *env, jobject, jstring attribute) {
  zel::host::NativeCallLock lock;
  JavaText name(env, attribute);
  if (server_debug) zel::host::trace_call(stdout, "CL_LEXICON_SIZE", name.get());
  // The lookup asks for a positional attribute only, and a miss gives null, not a boxed zero.
  Attribute *a = ruz_lookup_attribute(name.get(), ATTYPE_POSITIONAL);
  if (a == nullptr) return nullptr;
  return toInteger(env, cl_max_id(a));
}

// Drops nothing and ignores its argument; the caller sees null and RUZ_ZEL_NOT_IMPLEMENTED.
JNIEXPORT jobject JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_dropAttribute(JNIEnv *,
                                                                                     jobject,
                                                                                     jstring) {
  zel::host::NativeCallLock lock;
  if (server_debug) std::fprintf(stderr, "Ruz: RUZ_CL_DROP_ATTRIBUTE()  --  not implemented\n");
  ruz_errno = RUZ_ZEL_NOT_IMPLEMENTED;
  return nullptr;
}
