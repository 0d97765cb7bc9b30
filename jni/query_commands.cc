/*
 * Turns a caller's text into interpreter commands and reports the outcome through the global error
 * state. A query passes through prepare_query, which activates the corpus and yields the qualified
 * result name, then assignment_command and run_query, and query_result fetches the entry under
 * that name. Both runners share run_command and differ in the lock and the reason they leave. None
 * of them clears old errors, so reset_error_state has to come first.
 */
#include "jni/query_commands.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "cl/globals.h"
#include "cl/random.h"
#include "jni/corpus_lookup.h"
#include "jni/host_errors.h"
#include "jni/names.h"
#include "zel/front/input.h"
#include "zel/front/options.h"
#include "zel/front/parser.h"
#include "zel/output/messages.h"

namespace zel::host {

namespace {

// Parses and runs one command: true when it parsed and was carried out.
bool run_command(const char *command) {
  generate_code = 1;  // an empty command (";") leaves it as the last one did
  return zel_parse_string(command) && generate_code;
}

}  // namespace

std::string_view trim_command_end(std::string_view text) {
  // The result is a view into text, whose buffer must outlive it. For "show; \n" end is 4, so five
  // characters remain.
  size_t end = text.find_last_not_of(" \t\n\r");
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

std::string assignment_command(std::string_view name, std::string_view query) {
  std::string command(name);
  command += " = ";
  command += trim_command_end(query);
  // The check comes after trimming and does not count a ";" inside a quoted string.
  if (!query_has_semicolon(command.c_str())) command += ';';
  return command;
}

QueryLockHolder::QueryLockHolder() {
  // The added 1 keeps the key from being 0, which means unlocked; a draw of 0.5 gives 500000001.
  query_lock = static_cast<int>(std::floor(cl_runif() * 1e9)) + 1;
}

QueryLockHolder::~QueryLockHolder() { query_lock = 0; }

void reset_error_state() {
  ruz_errno = RUZ_OK;
  cl_errno = CDA_OK;
  last_zel_error_message[0] = '\0';
}

void set_query_failed(const char *reason) {
  ruz_errno = RUZ_ZEL_QUERY_FAILED;
  ruz_set_error_string(reason);
}

CorpusCharset command_charset() {
  if (current_corpus == nullptr || current_corpus->corpus == nullptr) return utf8;
  return cl_corpus_charset(current_corpus->corpus);
}

bool prepare_query(const char *spec, const char *name, std::string *result_name) {
  char *corpus_part = nullptr;
  char *subcorpus_part = nullptr;
  if (!split_subcorpus_spec(spec, &corpus_part, &subcorpus_part)) return false;
  OwnedText mother(corpus_part);
  std::free(subcorpus_part);
  if (!check_subcorpus_name(name)) return false;
  // Activation follows the checks of both names, so a malformed one leaves the current corpus as
  // it was.
  if (!ruz_activate_corpus(spec)) return false;
  // A result belongs to the mother corpus even when the query runs on a subcorpus: "CORPUS:Sub"
  // with the name "Last" gives "CORPUS:Last".
  OwnedText qualified(combine_subcorpus_spec(mother.get(), name));
  *result_name = qualified.get();
  return true;
}

bool run_query(const std::string &command) {
  QueryLockHolder query_lock_held;
  if (run_command(command.c_str())) return true;
  set_query_failed("the interpreter refused the query");
  return false;
}

CorpusList *query_result(const char *result_name) {
  CorpusList *result = ruz_find_corpus(result_name);
  if (result == nullptr) set_query_failed("the query left no result");
  return result;
}

bool run_command_text(std::string_view text) {
  const std::string command(trim_command_end(text));
  if (run_command(command.c_str())) return true;
  set_query_failed("the interpreter refused the command");
  return false;
}

void log_query(const char *user, const char *spec, const std::string &command, int matches) {
  std::printf("'%s' ran the following query on %s\n", user, spec);
  std::printf("\t%s\n", command.c_str());
  std::printf("and got %d matches.\n", matches);
}

}  // namespace zel::host
