// Handlers of the query commands: a query into a named subcorpus, and any
// interpreter command. Both hand one command string to the interpreter, as
// the host's query calls do.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Ruz/handlers.h"
#include "Ruz/protocol.h"
#include "Ruz/server.h"
#include "Ruz/wire.h"
#include "cl/random.h"
#include "jni/corpus_lookup.h"
#include "jni/host_calls.h"
#include "jni/host_errors.h"
#include "jni/names.h"
#include "zel/front/input.h"
#include "zel/front/options.h"

namespace {

using zel::host::OrNull;
using zel::ruz::read_text;
using zel::ruz::Text;

// A query lock from 1 to 10^9 + 1: while it is set, the interpreter
// refuses every command but queries.
int fresh_query_lock() { return static_cast<int>(std::floor(cl_runif() * 1e9)) + 1; }

// The query failed or left no result: the lock goes, the library's error
// is the answer.
void query_failed() {
  query_lock = 0;
  send_cl_error();
}

}  // namespace

void do_ruz_zel_query(void) {
  Text corpus = read_text();
  Text name = read_text();
  Text query = read_text();
  if (server_debug) {
    std::printf("Ruz: RUZ_ZEL_QUERY('%s', '%s', '%s')\n", OrNull(corpus.get()), OrNull(name.get()),
                OrNull(query.get()));
  }
  char *mother_text = nullptr;
  char *subcorpus_text = nullptr;
  if (!split_subcorpus_spec(corpus.get(), &mother_text, &subcorpus_text)) {
    return ruz_command(ruz_errno);
  }
  Text mother(mother_text);
  Text subcorpus(subcorpus_text);
  if (!check_subcorpus_name(name.get())) return ruz_command(ruz_errno);
  if (!ruz_activate_corpus(corpus.get())) return ruz_command(ruz_errno);

  query_lock = fresh_query_lock();
  std::string command = std::string(name.get()) + " = " + OrNull(query.get());
  if (!query_has_semicolon(query.get())) command += ";";
  if (server_debug) std::printf("Ruz: parsing %s\n", command.c_str());
  if (!zel_parse_string(command.c_str())) return query_failed();

  Text qualified(combine_subcorpus_spec(mother.get(), name.get()));
  CorpusList *result = ruz_find_corpus(qualified.get());
  if (result == nullptr) return query_failed();
  if (server_log) {
    std::printf("'%s' ran the following query on %s\n", zel::ruz::session.user.c_str(),
                corpus.get());
    std::printf("\t%s\n", command.c_str());
    std::printf("and got %d matches.\n", result->size);
  }
  query_lock = 0;
  ruz_command(RUZ_STATUS_OK);
}

void do_ruz_zel_query_eval(void) {
  Text command = read_text();
  if (server_log) std::printf("ZELSERVER: no query_lock\n");
  if (!zel_parse_string(command.get())) send_cl_error();
  ruz_command(RUZ_STATUS_OK);
}
