// Starting and stopping the engine, and the error state the host reads.

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "cl/memory.h"
#include "jni/attribute_cache.h"
#include "jni/conversions.h"
#include "jni/host_errors.h"
#include "jni/memruzserver.h"
#include "jni/native_call_lock.h"
#include "zel/front/init.h"
#include "zel/output/messages.h"
#include "zel/results/corpuslist.h"

int initialized = 0;

namespace {

// The cache gets the smallest prime not below this many slots (16411).
constexpr int kAttributeCacheSize = 16384;

// The argument vectors of every start. Option values may point into them,
// so they live as long as the process (reachable from here, so leak
// checkers do not count them).
std::vector<std::vector<char *>> &kept_arguments() {
  static auto *kept = new std::vector<std::vector<char *>>();
  return *kept;
}

void free_arguments(std::vector<char *> &argv) {
  for (char *arg : argv) std::free(arg);
  argv.clear();
}

// A copy of one element of the argument array, or NULL when it is null or
// unreadable.
char *copy_argument(JNIEnv *env, jobjectArray arguments, jsize index) {
  auto element = static_cast<jstring>(env->GetObjectArrayElement(arguments, index));
  char *copy = nullptr;
  {
    zel::host::JavaText text(env, element);
    if (text.get() != nullptr) copy = cl_strdup(text.get());
  }
  if (element != nullptr) env->DeleteLocalRef(element);
  return copy;
}

// Reads the Java argument array into a zero-terminated vector of copies.
// An empty array gives the program name alone. False (with ruz_errno and
// ruz_error_string set) when an element is null or cannot be read.
bool read_arguments(JNIEnv *env, jobjectArray arguments, std::vector<char *> *argv) {
  jsize count = arguments != nullptr ? env->GetArrayLength(arguments) : 0;
  for (jsize i = 0; i < count; ++i) {
    char *arg = copy_argument(env, arguments, i);
    if (arg == nullptr) {
      char message[64];
      std::snprintf(message, sizeof message, "start: argument %d is null or unreadable",
                    static_cast<int>(i));
      ruz_errno = RUZ_CL_INTERNAL_ERROR;
      ruz_set_error_string(message);
      free_arguments(*argv);
      return false;
    }
    std::fprintf(stderr, " PARAM: %s \n", arg);
    argv->push_back(arg);
  }
  if (argv->empty()) argv->push_back(cl_strdup("zel"));
  argv->push_back(nullptr);
  return true;
}

}  // namespace

JNIEXPORT jobject JNICALL
Java_org_halvo_searchengine_zel_MemRuzServer_start(JNIEnv *env, jobject, jobjectArray arguments) {
  zel::host::NativeCallLock lock;
  std::fprintf(stderr, "Java_org_halvo_searchengine_zel_MemRuzServer_start: start\n");
  std::fprintf(stderr, "INIT RUZLIB: \n");
  std::vector<char *> argv;
  if (!read_arguments(env, arguments, &argv)) return nullptr;
  kept_arguments().push_back(std::move(argv));
  std::vector<char *> &kept = kept_arguments().back();
  int argc = static_cast<int>(kept.size()) - 1;

  // One command per call and no default init files.
  which_app = ZEL_APP_SERVER;
  if (!initialize_zel(argc, kept.data())) {
    std::fprintf(stderr, "ERROR Couldn't initialise ZEL engine.\n");
    ruz_errno = RUZ_CL_INTERNAL_ERROR;
    ruz_set_error_string("Couldn't initialise ZEL engine.");
    return toBoolean(env, JNI_FALSE);
  }
  make_attribute_hash(kAttributeCacheSize);
  initialized = 1;
  ruz_errno = RUZ_OK;
  std::fprintf(stderr, "END OF START\n");
  return toBoolean(env, JNI_TRUE);
}

JNIEXPORT jobject JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_stop(JNIEnv *env, jobject) {
  zel::host::NativeCallLock lock;
  std::fprintf(stderr,
               "** JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_stop:  drop all corpora\n");
  // The released corpora take their attributes with them, so the cache
  // must forget them; a later lookup reopens the corpus or fails cleanly.
  zel::host::forget_cached_attributes();
  release_system_corpora();
  return toBoolean(env, JNI_TRUE);
}

JNIEXPORT jobject JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_connect(JNIEnv *env, jobject,
                                                                               jobjectArray) {
  zel::host::NativeCallLock lock;
  return toBoolean(env, JNI_TRUE);
}

JNIEXPORT jobject JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_reconnect(JNIEnv *env,
                                                                                 jobject) {
  zel::host::NativeCallLock lock;
  return toBoolean(env, JNI_TRUE);
}

JNIEXPORT jobject JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_disconnect(JNIEnv *env,
                                                                                  jobject) {
  zel::host::NativeCallLock lock;
  free_corpuslist();
  return toBoolean(env, JNI_TRUE);
}

JNIEXPORT jint JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_getErrorCode(JNIEnv *,
                                                                                 jobject) {
  zel::host::NativeCallLock lock;
  return ruz_errno;
}

JNIEXPORT jstring JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_getLastZELError(JNIEnv *env,
                                                                                       jobject) {
  zel::host::NativeCallLock lock;
  const char *text =
      last_zel_error_message[0] != '\0' ? last_zel_error_message : "No ZEL error message";
  return zel::host::new_java_string(env, text);
}

JNIEXPORT jstring JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_getLastRuzError(JNIEnv *env,
                                                                                       jobject) {
  zel::host::NativeCallLock lock;
  const char *text = ruz_error_string[0] != '\0' ? ruz_error_string : "No Ruz error message";
  return zel::host::new_java_string(env, text);
}
