// Running the interpreter for a caller: the steps the host's query calls
// (query_calls.cc) and the server's query handlers (Ruz/query_handlers.cc)
// share, without their way of reading the texts and answering.
//
// The interpreter reads one command per call in the embedded mode and
// refuses anything behind its ";", white space included, after running it.
// So a caller's text loses its trailing white space first, and a query
// becomes the assignment "name = query;" with exactly one ";".
//
// Every call starts from a clean error state (reset_error_state), so what a
// failure leaves describes this command and no earlier one. A command fails
// when it does not parse or when the interpreter does not carry it out
// (every semantic error clears generate_code); a query fails as well when
// it leaves no result. Failures set RUZ_ZEL_QUERY_FAILED and a reason in
// ruz_error_string; the interpreter's own message is last_zel_error_message.
//
// The query lock makes the interpreter refuse every command but a query
// (zel/front/grammar.y) while it is set; a query holds a fresh one and
// leaves it reset to 0 however it ends.
//
// Texts are bytes in the charset of the current corpus (command_charset):
// the host binding converts the host's strings to it, the server's clients
// send them so.
#ifndef ZEL_JNI_QUERY_COMMANDS_H_
#define ZEL_JNI_QUERY_COMMANDS_H_

#include <string>
#include <string_view>

#include "cl/charsets.h"
#include "zel/results/corpuslist.h"

namespace zel::host {

// text without the blanks, tabs, newlines and carriage returns at its end.
std::string_view trim_command_end(std::string_view text);

// "name = query;", the query trimmed, without a second ";" when it ends in
// one already.
std::string assignment_command(std::string_view name, std::string_view query);

// Sets "QueryLock" to a fresh key, from 1 to 10^9 + 1, and back to 0 when
// the object goes out of scope.
class QueryLockHolder {
 public:
  QueryLockHolder();
  ~QueryLockHolder();
  QueryLockHolder(const QueryLockHolder &) = delete;
  QueryLockHolder &operator=(const QueryLockHolder &) = delete;
};

// Clears ruz_errno (RUZ_OK), cl_errno (CDA_OK) and the interpreter's last
// message.
void reset_error_state();

// Sets RUZ_ZEL_QUERY_FAILED with reason as ruz_error_string.
void set_query_failed(const char *reason);

// The charset in which commands are read: the current corpus's, UTF-8 when
// there is none.
CorpusCharset command_charset();

// The checks of a query into the subcorpus name of the corpus that spec
// ("CORPUS" or "CORPUS:Sub") names, which becomes the current corpus. True
// with the qualified name of the result ("CORPUS:name") in *result_name;
// false with ruz_errno: RUZ_SYNTAX_ERROR for a malformed spec or name, or
// the code of the corpus lookup.
bool prepare_query(const char *spec, const char *name, std::string *result_name);

// Runs command (an assignment_command) under a fresh query lock: true when
// it was carried out.
bool run_query(const std::string &command);

// The corpus-list entry result_name (prepare_query) that the query made;
// NULL when there is none.
CorpusList *query_result(const char *result_name);

// Runs text, its end trimmed, as one command: true when it was carried out.
bool run_command_text(std::string_view text);

// The "ServerLog" lines of a query by user on spec (stdout):
// "'<user>' ran the following query on <spec>", a tab and the command, and
// "and got <n> matches.".
void log_query(const char *user, const char *spec, const std::string &command, int matches);

}  // namespace zel::host

#endif  // ZEL_JNI_QUERY_COMMANDS_H_
