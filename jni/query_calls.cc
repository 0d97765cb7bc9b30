// Queries and commands: the host's text, in the corpus's charset, handed to
// the interpreter one command at a time (query_commands.h).
//
// Both calls start from a clean error state, so what a failure leaves
// describes this command and no earlier one. A failed command gives null
// with RUZ_ZEL_QUERY_FAILED, and getLastZELError has the interpreter's
// message.

#include <cstdio>
#include <string>

#include "cl/access.h"
#include "jni/charset_text.h"
#include "jni/conversions.h"
#include "jni/memruzserver.h"
#include "jni/native_call_lock.h"
#include "jni/query_commands.h"
#include "zel/front/options.h"

namespace {

using zel::host::CorpusText;
using zel::host::JavaText;

jobject refused(const char *reason) {
  zel::host::set_query_failed(reason);
  return nullptr;
}

const char *unrepresentable(jstring text) {
  return text == nullptr ? "no text" : "the text has characters the corpus's charset lacks";
}

}  // namespace

JNIEXPORT jobject JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_zelQuery(
    JNIEnv *env, jobject, jstring corpus, jstring name, jstring query) {
  zel::host::NativeCallLock lock;
  zel::host::reset_error_state();
  JavaText spec(env, corpus);
  JavaText subcorpus(env, name);
  if (server_debug) {
    CorpusText shown(env, query, utf8);
    std::printf("Ruz: RUZ_ZEL_QUERY('%s', '%s', '%s')\n", cl::or_null(spec.get()),
                cl::or_null(subcorpus.get()), cl::or_null(shown.get()));
  }
  std::string result_name;
  if (!zel::host::prepare_query(spec.get(), subcorpus.get(), &result_name)) return nullptr;

  const CorpusCharset charset = zel::host::command_charset();
  CorpusText text(env, query, charset);
  if (!text.ok()) return refused(unrepresentable(query));
  const std::string command = zel::host::assignment_command(subcorpus.get(), text.get());
  // Traces and the log show the host's text, in UTF-8.
  const std::string shown =
      charset == utf8
          ? command
          : zel::host::assignment_command(subcorpus.get(), CorpusText(env, query, utf8).get());
  if (server_debug) std::printf("Ruz: parsing %s\n", shown.c_str());

  if (!zel::host::run_query(command)) {
    std::fprintf(stderr, "start of throw exeption");
    return nullptr;
  }
  CorpusList *result = zel::host::query_result(result_name.c_str());
  if (result == nullptr) return nullptr;
  if (server_log) zel::host::log_query("zellib", spec.get(), shown, result->size);
  return toBoolean(env, JNI_TRUE);
}

JNIEXPORT jobject JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_query(JNIEnv *env, jobject,
                                                                             jstring command) {
  zel::host::NativeCallLock lock;
  zel::host::reset_error_state();
  std::printf("ZELLIB: start savage mode = %d\n", query_lock);
  CorpusText text(env, command, zel::host::command_charset());
  if (!text.ok()) return refused(unrepresentable(command));
  if (!zel::host::run_command_text(text.get())) {
    std::printf("QUERY ERROR");
    return nullptr;
  }
  return toBoolean(env, JNI_TRUE);
}
