// Queries and commands: the host's text, in the corpus's charset, handed to
// the interpreter one command at a time.
//
// Both calls start from a clean error state (ruz_errno, cl_errno and the
// interpreter's last message), so what a failure leaves describes this
// command and no earlier one. A command fails when it does not parse or
// when the interpreter does not carry it out (every semantic error clears
// generate_code): null with RUZ_ZEL_QUERY_FAILED, and getLastZELError has
// the interpreter's message.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "cl/globals.h"
#include "jni/charset_text.h"
#include "jni/conversions.h"
#include "jni/corpus_lookup.h"
#include "jni/host_calls.h"
#include "jni/host_errors.h"
#include "jni/memruzserver.h"
#include "jni/names.h"
#include "jni/native_call_lock.h"
#include "jni/query_commands.h"
#include "zel/front/input.h"
#include "zel/front/options.h"
#include "zel/front/parser.h"
#include "zel/output/messages.h"

namespace {

using zel::host::CorpusText;
using zel::host::JavaText;
using zel::host::OrNull;

using OwnedText = std::unique_ptr<char, decltype(&std::free)>;

void ResetErrorState() {
  ruz_errno = RUZ_OK;
  cl_errno = CDA_OK;
  last_zel_error_message[0] = '\0';
}

jobject QueryFailed(const char *reason) {
  ruz_errno = RUZ_ZEL_QUERY_FAILED;
  ruz_set_error_string(reason);
  return nullptr;
}

// Parses and runs one command: true when it parsed and was carried out.
bool RunCommand(const char *command) {
  generate_code = 1;  // an empty command (";") leaves it as the last one did
  return zel_parse_string(command) && generate_code;
}

// The charset of the current corpus, in which a command is read; UTF-8
// when there is none.
CorpusCharset CommandCharset() {
  if (current_corpus == nullptr || current_corpus->corpus == nullptr) return utf8;
  return cl_corpus_charset(current_corpus->corpus);
}

const char *Unrepresentable(jstring text) {
  return text == nullptr ? "no text" : "the text has characters the corpus's charset lacks";
}

}  // namespace

JNIEXPORT jobject JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_zelQuery(
    JNIEnv *env, jobject, jstring corpus, jstring name, jstring query) {
  zel::host::NativeCallLock lock;
  ResetErrorState();
  JavaText spec(env, corpus);
  JavaText subcorpus(env, name);
  if (server_debug) {
    CorpusText shown(env, query, utf8);
    std::printf("Ruz: RUZ_ZEL_QUERY('%s', '%s', '%s')\n", OrNull(spec.get()),
                OrNull(subcorpus.get()), OrNull(shown.get()));
  }
  char *corpus_part = nullptr;
  char *subcorpus_part = nullptr;
  if (!split_subcorpus_spec(spec.get(), &corpus_part, &subcorpus_part)) return nullptr;
  OwnedText mother(corpus_part, &std::free);
  std::free(subcorpus_part);
  if (!check_subcorpus_name(subcorpus.get())) return nullptr;
  if (!ruz_activate_corpus(spec.get())) return nullptr;

  const CorpusCharset charset = CommandCharset();
  CorpusText text(env, query, charset);
  if (!text.ok()) return QueryFailed(Unrepresentable(query));
  const std::string command = zel::host::AssignmentCommand(subcorpus.get(), text.get());
  // Traces and the log show the host's text, in UTF-8.
  const std::string shown =
      charset == utf8
          ? command
          : zel::host::AssignmentCommand(subcorpus.get(), CorpusText(env, query, utf8).get());
  if (server_debug) std::printf("Ruz: parsing %s\n", shown.c_str());

  zel::host::QueryLockHolder query_lock_held;
  if (!RunCommand(command.c_str())) {
    std::fprintf(stderr, "start of throw exeption");
    return QueryFailed("the interpreter refused the query");
  }
  OwnedText result_name(combine_subcorpus_spec(mother.get(), subcorpus.get()), &std::free);
  CorpusList *result = ruz_find_corpus(result_name.get());
  if (result == nullptr) return QueryFailed("the query left no result");
  if (server_log) {
    std::printf("'%s' ran the following query on %s\n", "zellib", spec.get());
    std::printf("\t%s\n", shown.c_str());
    std::printf("and got %d matches.\n", result->size);
  }
  return toBoolean(env, JNI_TRUE);
}

JNIEXPORT jobject JNICALL Java_org_halvo_searchengine_zel_MemRuzServer_query(JNIEnv *env, jobject,
                                                                             jstring command) {
  zel::host::NativeCallLock lock;
  ResetErrorState();
  std::printf("ZELLIB: start savage mode = %d\n", query_lock);
  CorpusText text(env, command, CommandCharset());
  if (!text.ok()) return QueryFailed(Unrepresentable(command));
  const std::string trimmed(zel::host::TrimCommandEnd(text.get()));
  if (!RunCommand(trimmed.c_str())) {
    std::printf("QUERY ERROR");
    return QueryFailed("the interpreter refused the command");
  }
  return toBoolean(env, JNI_TRUE);
}
