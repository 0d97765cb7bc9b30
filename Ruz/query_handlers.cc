// Handlers of the query commands: a query into a named subcorpus, and any
// interpreter command. Both run their text through the steps the host's
// query calls take (jni/query_commands.h): a clean error state, the end of
// the text trimmed, one command, the query lock while a query runs. The
// text arrives in the corpus's charset and is used as it is.
//
// The wire has no code of its own for a failed command: a query or command
// that the interpreter refused, or a query that left no result, is answered
// by send_cl_error. As the error state is clean when the command starts,
// that is the library error the command itself met, and
// RUZ_CL_INTERNAL_ERROR when it met none.

#include <cstdio>
#include <string>

#include "Ruz/handlers.h"
#include "Ruz/protocol.h"
#include "Ruz/server.h"
#include "Ruz/wire.h"
#include "cl/access.h"
#include "jni/host_errors.h"
#include "jni/query_commands.h"
#include "zel/front/options.h"

namespace {

using zel::ruz::read_text;
using zel::ruz::Text;

}  // namespace

void do_ruz_zel_query(void) {
  Text corpus = read_text();
  Text name = read_text();
  Text query = read_text();
  zel::host::reset_error_state();
  if (server_debug) {
    std::printf("Ruz: RUZ_ZEL_QUERY('%s', '%s', '%s')\n", cl::or_null(corpus.get()),
                cl::or_null(name.get()), cl::or_null(query.get()));
  }
  std::string result_name;
  if (!zel::host::prepare_query(corpus.get(), name.get(), &result_name)) {
    return ruz_command(ruz_errno);
  }
  const std::string command = zel::host::assignment_command(name.get(), query.get());
  if (server_debug) std::printf("Ruz: parsing %s\n", command.c_str());
  if (!zel::host::run_query(command)) return send_cl_error();
  CorpusList *result = zel::host::query_result(result_name.c_str());
  if (result == nullptr) return send_cl_error();
  if (server_log) {
    zel::host::log_query(zel::ruz::session.user.c_str(), corpus.get(), command, result->size);
  }
  ruz_command(RUZ_STATUS_OK);
}

void do_ruz_zel_query_eval(void) {
  Text command = read_text();
  zel::host::reset_error_state();
  if (server_log) std::printf("ZELSERVER: no query_lock\n");
  if (!zel::host::run_command_text(command.get())) send_cl_error();
  ruz_command(RUZ_STATUS_OK);
}
