// Native methods of the Java host class org.halvo.searchengine.zel.MemRuzServer
// (java/src/org/halvo/searchengine/zel/MemRuzServer.java).
//
// All engine state is process-global. Each function here takes the lock of
// jni/native_call_lock.h as its first statement, so calls from several Java
// threads run one at a time; a function added here must take it too.
// No method raises a Java exception; a failing call leaves a host error
// code (getErrorCode) and returns null or 0.
#ifndef ZEL_JNI_MEMRUZSERVER_H_
#define ZEL_JNI_MEMRUZSERVER_H_

#include <jni.h>

#include "cl/corpus.h"

#ifdef __cplusplus
extern "C" {
#endif

// 1 once start has succeeded.
extern int initialized;

// Boolean start(String[] arguments): initialises the engine from
// command-line style arguments (arguments[0] is the program name, then
// options such as "-r", registry directory). Boolean(true) with RUZ_OK on
// success; Boolean(false) with RUZ_CL_INTERNAL_ERROR when the engine cannot
// be initialised; null with RUZ_CL_INTERNAL_ERROR when an argument is null
// or cannot be read. The reason is in ruz_error_string.
JNIEXPORT jobject JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_start(
    JNIEnv *env, jobject object, jobjectArray arguments);

// Boolean stop(): releases every corpus. Boolean(true).
JNIEXPORT jobject JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_stop(JNIEnv *env,
                                                                            jobject object);

// Boolean connect(String[] arguments), reconnect(): nothing to do in the
// embedded engine. Boolean(true).
JNIEXPORT jobject JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_connect(
    JNIEnv *env, jobject object, jobjectArray arguments);
JNIEXPORT jobject JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_reconnect(JNIEnv *env,
                                                                                 jobject object);

// Boolean disconnect(): empties the corpus list. Boolean(true).
JNIEXPORT jobject JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_disconnect(JNIEnv *env,
                                                                                  jobject object);

// int getErrorCode(): ruz_errno.
JNIEXPORT jint JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_getErrorCode(JNIEnv *env,
                                                                                 jobject object);

// String getLastZELError(): the interpreter's last diagnostic, or
// "No ZEL error message".
JNIEXPORT jstring JNICALL
Java_org_halvo_searchengine_zel_MemRuzServer_getLastZELError(JNIEnv *env, jobject object);

// String getLastRuzError(): ruz_error_string, or "No Ruz error message".
JNIEXPORT jstring JNICALL
Java_org_halvo_searchengine_zel_MemRuzServer_getLastRuzError(JNIEnv *env, jobject object);

// ---- Corpus catalogue ------------------------------------------------------
//
// Corpora are named by their upper-case name (SAMPLE), attributes by
// "CORPUS.attribute". Strings are converted between Java and the corpus's
// character set in both directions. With the option "ServerDebug" each call
// first prints a trace line.

// String[] listCorpora(): the system corpora, in corpus-list order.
JNIEXPORT jobjectArray JNICALL
Java_org_halvo_searchengine_zel_MemRuzServer_listCorpora(JNIEnv *env, jobject object);
// String[] corpusProperties(String corpus): an empty array.
JNIEXPORT jobjectArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_corpusProperties(
    JNIEnv *env, jobject object, jstring corpus);
// String corpusCharset(String corpus): the name of the corpus's character
// set ("utf8", "latin1", ...); null with RUZ_ZEL_NO_SUCH_CORPUS.
JNIEXPORT jstring JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_corpusCharset(
    JNIEnv *env, jobject object, jstring corpus);
// String corpusFullName(String corpus): the NAME of its registry entry;
// null with RUZ_ZEL_NO_SUCH_CORPUS.
JNIEXPORT jstring JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_corpusFullName(
    JNIEnv *env, jobject object, jstring corpus);
// String corpusInfo(String): null with RUZ_ZEL_NOT_IMPLEMENTED.
JNIEXPORT jstring JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_corpusInfo(JNIEnv *env,
                                                                                  jobject object,
                                                                                  jstring corpus);
// String[] getAttributes(String corpus, int type): the names of the
// corpus's attributes of type (1, 2, 4) in declaration order; null with
// RUZ_ZEL_NO_SUCH_CORPUS.
JNIEXPORT jobjectArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_getAttributes(
    JNIEnv *env, jobject object, jstring corpus, jint type);
// getAttributes with type 1, 2 and 4.
JNIEXPORT jobjectArray JNICALL
Java_org_halvo_searchengine_zel_MemRuzServer_corpusPositionalAttributes(JNIEnv *env, jobject object,
                                                                        jstring corpus);
JNIEXPORT jobjectArray JNICALL
Java_org_halvo_searchengine_zel_MemRuzServer_corpusStructuralAttributes(JNIEnv *env, jobject object,
                                                                        jstring corpus);
JNIEXPORT jobjectArray JNICALL
Java_org_halvo_searchengine_zel_MemRuzServer_corpusAlignementAttributes(JNIEnv *env, jobject object,
                                                                        jstring corpus);
// The String array of the names of corpus's attributes of type.
jobjectArray Java_org_halvo_searchengine_zel_MemRuzServer_ruz_corpus_attributes(JNIEnv *env,
                                                                                jobject object,
                                                                                Corpus *corpus,
                                                                                int type);
// Boolean corpusStructuralAttributeHasValues(String s-attribute).
JNIEXPORT jobject JNICALL
Java_org_halvo_searchengine_zel_MemRuzServer_corpusStructuralAttributeHasValues(JNIEnv *env,
                                                                                jobject object,
                                                                                jstring attribute);
// Integer attributeSize(String attribute): corpus size, number of regions
// or number of beads, for a positional, structural or alignment attribute.
JNIEXPORT jobject JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_attributeSize(
    JNIEnv *env, jobject object, jstring attribute);
// Integer lexiconSize(String p-attribute).
JNIEXPORT jobject JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_lexiconSize(
    JNIEnv *env, jobject object, jstring attribute);
// Boolean dropAttribute(String): null with RUZ_ZEL_NOT_IMPLEMENTED.
JNIEXPORT jobject JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_dropAttribute(
    JNIEnv *env, jobject object, jstring attribute);

// ---- Attribute access ------------------------------------------------------
//
// One library call per array element, results in the same order; invalid
// elements give per-element values (null strings, negative library codes)
// and do not fail the call. An unknown attribute gives null with the code of
// ruz_lookup_attribute; a null array argument gives null with
// RUZ_CL_INTERNAL_ERROR.

JNIEXPORT jobjectArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_cpos2Str(
    JNIEnv *env, jobject object, jstring attribute, jintArray positions);
JNIEXPORT jintArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_cpos2Id(
    JNIEnv *env, jobject object, jstring attribute, jintArray positions);
JNIEXPORT jobjectArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_id2Str(
    JNIEnv *env, jobject object, jstring attribute, jintArray ids);
// Frequencies; 0 for an invalid id.
JNIEXPORT jintArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_id2Freq(JNIEnv *env,
                                                                                 jobject object,
                                                                                 jstring attribute,
                                                                                 jintArray ids);
// Lexicon ids; -1 for a string the lexicon lacks.
JNIEXPORT jintArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_str2Id(
    JNIEnv *env, jobject object, jstring attribute, jobjectArray strings);
// The positions of id in corpus order; empty for an invalid id.
JNIEXPORT jintArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_id2Cpos(JNIEnv *env,
                                                                                 jobject object,
                                                                                 jstring attribute,
                                                                                 jint id);
// The sorted union of the positions of the ids.
JNIEXPORT jintArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_idList2Cpos(
    JNIEnv *env, jobject object, jstring attribute, jintArray ids);
// The ids of the lexicon entries matching regex as a whole; empty when none
// does. An invalid expression gives an empty array with RUZ_CL_REGEX_ERROR
// and the compiler's message in ruz_error_string.
JNIEXPORT jintArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_regex2Id(JNIEnv *env,
                                                                                  jobject object,
                                                                                  jstring attribute,
                                                                                  jstring regex);
JNIEXPORT jintArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_cpos2Struc(
    JNIEnv *env, jobject object, jstring attribute, jintArray positions);
JNIEXPORT jintArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_cpos2LBound(
    JNIEnv *env, jobject object, jstring attribute, jintArray positions);
JNIEXPORT jintArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_cpos2RBound(
    JNIEnv *env, jobject object, jstring attribute, jintArray positions);
JNIEXPORT jintArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_cpos2Alg(
    JNIEnv *env, jobject object, jstring attribute, jintArray positions);
JNIEXPORT jobjectArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_struc2Str(
    JNIEnv *env, jobject object, jstring attribute, jintArray regions);
// {start, end} of the region; null through throwCLException.
JNIEXPORT jintArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_struc2Cpos(
    JNIEnv *env, jobject object, jstring attribute, jint region);
// {source start, source end, target start, target end} of the bead; null
// through throwCLException.
JNIEXPORT jintArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_alg2Cpos(JNIEnv *env,
                                                                                  jobject object,
                                                                                  jstring attribute,
                                                                                  jint bead);

// ---- Queries and subcorpora -------------------------------------------------
//
// A query runs on a corpus ("CORPUS") or subcorpus ("CORPUS:Sub") and its
// result is the subcorpus "CORPUS:Name". Query and command texts are
// converted to the charset of the corpus they run on (query: the current
// corpus) and lose their trailing white space; each call runs exactly one
// command. Both calls start from a clean error state (ruz_errno, cl_errno,
// the interpreter's last message). With the option "ServerDebug" each call
// first prints a trace line.

// Boolean zelQuery(String corpus, String name, String query): runs
// "name = query;" on corpus, under a fresh query lock that is 0 again
// afterwards. Boolean(true) when the result exists. Null with
// RUZ_SYNTAX_ERROR (a malformed corpus or name: nothing is parsed),
// RUZ_ZEL_NO_SUCH_CORPUS, or RUZ_ZEL_QUERY_FAILED (a character the
// corpus's charset lacks, a query that does not parse or is not carried
// out, no result).
JNIEXPORT jobject JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_zelQuery(
    JNIEnv *env, jobject object, jstring corpus, jstring name, jstring query);
// Boolean query(String command): runs one command under whatever query
// lock is set. Boolean(true), or null with RUZ_ZEL_QUERY_FAILED.
JNIEXPORT jobject JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_query(JNIEnv *env,
                                                                             jobject object,
                                                                             jstring command);
// String[] listSubcorpora(String corpus): the names of the loaded
// subcorpora of corpus, in corpus-list order. Null with RUZ_SYNTAX_ERROR
// or RUZ_ZEL_NO_SUCH_CORPUS.
JNIEXPORT jobjectArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_listSubcorpora(
    JNIEnv *env, jobject object, jstring corpus);
// Integer subCorpusSize(String subcorpus): the number of matches; null
// with RUZ_ZEL_NO_SUCH_CORPUS.
JNIEXPORT jobject JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_subCorpusSize(
    JNIEnv *env, jobject object, jstring subcorpus);
// Boolean subCorpusHasField(String subcorpus, byte field): true for match
// and matchend, for target and keyword whether the subcorpus has them.
// Null with RUZ_ZEL_NO_SUCH_CORPUS, else RUZ_ZEL_INVALID_FIELD.
JNIEXPORT jobject JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_subCorpusHasField(
    JNIEnv *env, jobject object, jstring subcorpus, jbyte field);
// int[] dumpSubCorpus(String subcorpus, byte field, int first, int last):
// the field of matches first..last in range order, -1 where a subcorpus
// has no target (keyword). Null with RUZ_ZEL_NO_SUCH_CORPUS, else
// RUZ_ZEL_INVALID_FIELD, else RUZ_ZEL_OUT_OF_RANGE unless
// 0 <= first <= last < size.
JNIEXPORT jintArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_dumpSubCorpus(
    JNIEnv *env, jobject object, jstring subcorpus, jbyte field, jint first, jint last);
// Boolean dropSubCorpus(String subcorpus): removes "CORPUS:Name" from the
// corpus list. Null with RUZ_SYNTAX_ERROR (also for a bare corpus name) or
// RUZ_ZEL_NO_SUCH_CORPUS.
JNIEXPORT jobject JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_dropSubCorpus(
    JNIEnv *env, jobject object, jstring subcorpus);
// Boolean dropCorpus(String corpus): whether a system corpus of that name
// exists; nothing is dropped.
JNIEXPORT jobject JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_dropCorpus(JNIEnv *env,
                                                                                  jobject object,
                                                                                  jstring corpus);

// ---- Frequency distributions -----------------------------------------------
//
// How often each value of a positional attribute (a plain attribute name of
// the subcorpus's corpus) occurs at a field of the matches of a subcorpus
// ("CORPUS:Name", or a corpus): field codes 16 match, 17 matchend, 0 target,
// 9 keyword (jni/field_codes.h). The values seen at least cutoff times are
// kept (all of them for cutoff <= 1), most frequent first. Null with
// RUZ_ZEL_NO_SUCH_CORPUS, else RUZ_ZEL_INVALID_FIELD, else
// RUZ_ZEL_GROUPING_FAILED when the grouping refuses (an unknown attribute,
// an empty subcorpus, a target or keyword field the subcorpus has no array
// for). With the option "ServerDebug" a trace line goes to stderr first.

// int[] nfdist1(String subcorpus, int cutoff, byte field, String
// attribute): pairs (lexicon id, frequency); -1 as id counts the matches
// without a value there (no target, a position outside the corpus).
JNIEXPORT jintArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_nfdist1(
    JNIEnv *env, jobject object, jstring subcorpus, jint cutoff, jbyte field, jstring attribute);
// int[] nfdist2(String subcorpus, int cutoff, byte field1, String
// attribute1, byte field2, String attribute2): triples (id of attribute1 at
// field1, id of attribute2 at field2, frequency).
JNIEXPORT jintArray JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_nfdist2(
    JNIEnv *env, jobject object, jstring subcorpus, jint cutoff, jbyte field1, jstring attribute1,
    jbyte field2, jstring attribute2);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // ZEL_JNI_MEMRUZSERVER_H_
