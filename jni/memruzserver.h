// Native methods of the Java host class org.halvo.searchengine.zel.MemRuzServer
// (java/src/org/halvo/searchengine/zel/MemRuzServer.java).
//
// Calls must be serialised by the host: all engine state is process-global.
// No method raises a Java exception; a failing call leaves a host error
// code (getErrorCode) and returns null or 0.
#ifndef ZEL_JNI_MEMRUZSERVER_H_
#define ZEL_JNI_MEMRUZSERVER_H_

#include <jni.h>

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

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // ZEL_JNI_MEMRUZSERVER_H_
