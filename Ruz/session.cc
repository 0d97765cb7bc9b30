// The server program: start-up, the connect request, the request loop and
// its table of handlers, and the control and feature commands.

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Ruz/handlers.h"
#include "Ruz/limits.h"
#include "Ruz/protocol.h"
#include "Ruz/server.h"
#include "Ruz/wire.h"
#include "cl/random.h"
#include "jni/host_errors.h"
#include "zel/front/access_lists.h"
#include "zel/front/init.h"
#include "zel/front/options.h"
#include "zel/output/messages.h"
#include "zel/output/streams.h"
#include "zel/results/corpuslist.h"

namespace zel::ruz {

// One object per process is enough, because each client is served by a child process of its own.
Session session;

}  // namespace zel::ruz

namespace {

using zel::ruz::session;

// Set by the bye handler and tested by interpreter() after each command; handlers return nothing,
// so this is how one ends the loop.
bool session_over = false;

// The valid connect request is read by serve_client() before the loop starts, so one that arrives
// here is a second one and an error.
void do_ruz_ctrl_connect() { wrong_command_error(RUZ_CTRL_CONNECT); }

void do_ruz_ctrl_bye() {
  if (server_debug) std::fprintf(stderr, "Ruz: RUZ_CTRL_BYE()\n");
  ruz_command(RUZ_STATUS_BYE_OK);
  // The answer has gone out already; the loop ends once this handler returns, and serve_client()
  // then logs the logoff.
  session_over = true;
}

// Sends nothing, as clients expect no answer to an abort. An answer here would be taken for that
// of the next request, and all later ones would be off by one.
void do_ruz_ctrl_abort() {
  if (server_debug) std::fprintf(stderr, "Ruz: RUZ_CTRL_ABORT signal ... ignored\n");
}

void do_ruz_ctrl_ping() { ruz_command(RUZ_STATUS_PING_OK); }

// A stored text, or what stands for it while it is empty.
void send_last_error(const char *command, const char *text, const char *when_empty) {
  // text must not be null, only empty. The replacement comes before the trace, so the trace shows
  // what the client receives.
  if (text[0] == '\0') text = when_empty;
  if (server_debug) std::fprintf(stderr, "Ruz: %s() => '%s'\n", command, text);
  ruz_data_string(text);
}

void do_ruz_ctrl_last_general_error() {
  send_last_error("RUZ_CTRL_LAST_GENERAL_ERROR", ruz_error_string, "No Ruz error message");
}

void do_ruz_ctrl_last_zel_error() {
  send_last_error("RUZ_CTRL_LAST_ZEL_ERROR", last_zel_error_message, "No ZEL error message");
}

// feature is used for the debug trace alone; the client just gets true.
void answer_feature(const char *command, const char *feature) {
  if (server_debug) std::fprintf(stderr, "Ruz: %s ... %s\n", command, feature);
  ruz_data_bool(1);
}

void do_ruz_ask_feature_ruz_1_0() { answer_feature("RUZ_ASK_FEATURE_RUZ_1_0", "Ruz v1.0 ok"); }
void do_ruz_ask_feature_cl_2_3() { answer_feature("RUZ_ASK_FEATURE_CL_2_3", "CL v2.3 ok"); }
void do_ruz_ask_feature_zel_2_3() { answer_feature("RUZ_ASK_FEATURE_ZEL_2_3", "ZEL v2.3 ok"); }

void answer_unknown_feature() {
  if (server_debug) {
    std::fprintf(stderr, "Ruz: RUZ_ASK_FEATURE_* ... <unknown feature> not supported\n");
  }
  // A plain false keeps the session going, so a client can ask for features this server does not
  // know.
  ruz_data_bool(0);
}

// run takes no arguments because interpreter() reads only the command code. The handler itself
// must read all the arguments of its command, or the rest would be taken for the next command, and
// must send the answer.
struct Handler {
  int code;
  void (*run)();
};

// Every command of protocol.h; feature queries not listed are unknown
// features, any other code ends the process.
constexpr Handler kHandlers[] = {
    {RUZ_CTRL_CONNECT, do_ruz_ctrl_connect},
    {RUZ_CTRL_BYE, do_ruz_ctrl_bye},
    {RUZ_CTRL_ABORT, do_ruz_ctrl_abort},
    {RUZ_CTRL_PING, do_ruz_ctrl_ping},
    {RUZ_CTRL_LAST_GENERAL_ERROR, do_ruz_ctrl_last_general_error},
    {RUZ_CTRL_LAST_ZEL_ERROR, do_ruz_ctrl_last_zel_error},
    {RUZ_ASK_FEATURE_RUZ_1_0, do_ruz_ask_feature_ruz_1_0},
    {RUZ_ASK_FEATURE_CL_2_3, do_ruz_ask_feature_cl_2_3},
    {RUZ_ASK_FEATURE_ZEL_2_3, do_ruz_ask_feature_zel_2_3},
    {RUZ_CORPUS_LIST_CORPORA, do_ruz_corpus_list_corpora},
    {RUZ_CORPUS_CHARSET, do_ruz_corpus_charset},
    {RUZ_CORPUS_PROPERTIES, do_ruz_corpus_properties},
    {RUZ_CORPUS_POSITIONAL_ATTRIBUTES, do_ruz_corpus_positional_attributes},
    {RUZ_CORPUS_STRUCTURAL_ATTRIBUTES, do_ruz_corpus_structural_attributes},
    {RUZ_CORPUS_STRUCTURAL_ATTRIBUTE_HAS_VALUES, do_ruz_corpus_structural_attribute_has_values},
    {RUZ_CORPUS_ALIGNMENT_ATTRIBUTES, do_ruz_corpus_alignment_attributes},
    {RUZ_CORPUS_FULL_NAME, do_ruz_corpus_full_name},
    {RUZ_CL_ATTRIBUTE_SIZE, do_ruz_cl_attribute_size},
    {RUZ_CL_LEXICON_SIZE, do_ruz_cl_lexicon_size},
    {RUZ_CL_DROP_ATTRIBUTE, do_ruz_cl_drop_attribute},
    {RUZ_CL_STR2ID, do_ruz_cl_str2id},
    {RUZ_CL_ID2STR, do_ruz_cl_id2str},
    {RUZ_CL_ID2FREQ, do_ruz_cl_id2freq},
    {RUZ_CL_CPOS2ID, do_ruz_cl_cpos2id},
    {RUZ_CL_CPOS2STR, do_ruz_cl_cpos2str},
    {RUZ_CL_CPOS2STRUC, do_ruz_cl_cpos2struc},
    {RUZ_CL_CPOS2ALG, do_ruz_cl_cpos2alg},
    {RUZ_CL_STRUC2STR, do_ruz_cl_struc2str},
    {RUZ_CL_ID2CPOS, do_ruz_cl_id2cpos},
    {RUZ_CL_IDLIST2CPOS, do_ruz_cl_idlist2cpos},
    {RUZ_CL_REGEX2ID, do_ruz_cl_regex2id},
    {RUZ_CL_STRUC2CPOS, do_ruz_cl_struc2cpos},
    {RUZ_CL_ALG2CPOS, do_ruz_cl_alg2cpos},
    {RUZ_CL_CPOS2LBOUND, do_ruz_cl_cpos2lbound},
    {RUZ_CL_CPOS2RBOUND, do_ruz_cl_cpos2rbound},
    {RUZ_ZEL_QUERY, do_ruz_zel_query},
    {RUZ_ZEL_LIST_SUBCORPORA, do_ruz_zel_list_subcorpora},
    {RUZ_ZEL_SUBCORPUS_SIZE, do_ruz_zel_subcorpus_size},
    {RUZ_ZEL_SUBCORPUS_HAS_FIELD, do_ruz_zel_subcorpus_has_field},
    {RUZ_ZEL_DUMP_SUBCORPUS, do_ruz_zel_dump_subcorpus},
    {RUZ_ZEL_DROP_SUBCORPUS, do_ruz_zel_drop_subcorpus},
    {RUZ_ZEL_FDIST_1, do_ruz_zel_fdist_1},
    {RUZ_ZEL_FDIST_2, do_ruz_zel_fdist_2},
    {RUZ_ZEL_QUERY_EVAL, do_ruz_zel_query_eval},
};

// Returns the first match, a pointer into the constant table, or null when no entry has the code.
const Handler *find_handler(int code) {
  for (const Handler &h : kHandlers) {
    if (h.code == code) return &h;
  }
  return nullptr;
}

// user:password arguments after the options add users.
void add_users_from_arguments(int argc, char **argv) {
  // optind is where getopt stopped, so the options must have been parsed before this runs.
  for (int i = optind; i < argc; ++i) {
    // The first colon divides the pair, so a password may contain colons: "bob:a:b" gives user
    // "bob" and password "a:b". An argument without a colon, or starting with one, is skipped with
    // a warning.
    const char *colon = std::strchr(argv[i], ':');
    if (colon == nullptr || colon == argv[i]) {
      std::fprintf(stderr, "WARNING: '%s' is not a <user>:<password> pair (ignored)\n", argv[i]);
      continue;
    }
    zel::add_user(std::string(argv[i], colon - argv[i]).c_str(), colon + 1);
  }
}

// From here on the commands come from the client: they may not open files
// or start programs on this machine.
void restrict_commands() {
  // Only raises the level: 0 becomes 1, and any other value set at start-up is kept.
  if (insecure == 0) insecure = 1;
  zel::remote_session = true;
}

// The connect request (the only one allowed first) and, when the user is
// known, the session.
void serve_client() {
  if (server_log) std::printf("Connected. Waiting for CONNECT request.\n");
  int code = ruz_read_command();
  if (code != RUZ_CTRL_CONNECT) {
    if (server_log) std::printf("Connection refused.\n");
    // Relies on this call not returning; otherwise the bytes of some other request would be read
    // as user name and password.
    wrong_command_error(code);
  }
  zel::ruz::Text user = zel::ruz::read_text();
  char *password_text = nullptr;
  // Read by a function of its own, apart from the user name: the snoop trace may show the name but
  // never the password, as the login test checks.
  zel::ruz::read_secret_string(&password_text);
  zel::ruz::Text password(password_text);
  if (server_log) {
    std::printf("CONNECT  user = '%s'  (pid = %d)\n", user.get(), static_cast<int>(getpid()));
  }
  bool known = authenticate_user(user.get(), password.get());
  // Wiped before the result is looked at, so both outcomes are covered. explicit_bzero is used
  // because a compiler may drop a plain memset of memory that is not read again.
  explicit_bzero(password.get(), std::strlen(password.get()));
  if (!known) {
    std::printf("Wrong username or password. Connection refused.\n");
    ruz_command(RUZ_ERROR_CONNECT_REFUSED);
    // Back in server_main() the child prints its exit line and ends, which closes the connection.
    return;
  }
  session.user = user.get();
  ruz_command(RUZ_STATUS_CONNECT_OK);
  cl_randomize();
  // This and the next call come after the client has its answer but before interpreter() reads
  // anything, so a request sent at once waits in the socket and still meets the reduced corpus
  // list and the restrictions.
  zel::ruz::drop_corpora_not_granted(user.get());
  restrict_commands();
  interpreter();
  if (server_log) std::printf("User '%s' has logged off from the ZELserver.\n", user.get());
}

}  // namespace

void ruzserver_welcome(void) {
  std::printf("** ZELserver v3.4.1\n");
  std::printf("** implementing version %d.%d of the Ruz\n", RUZ_MAJOR_VERSION, RUZ_MINOR_VERSION);
  std::printf("\n");
}

void interpreter(void) {
  // Cleared here so that a flag left from an earlier run cannot end the loop before its first
  // command.
  session_over = false;
  while (!session_over) {
    int code = ruz_read_command();
    // The high byte of a code is its group: 0x1302 belongs to group 0x13.
    int group = code >> 8;
    // Catches codes such as 0x4242, whose group 0x42 is out of range. A code like 0x1302 passes
    // and fails further down for lack of a handler.
    if (group < RUZ_CTRL || group > RUZ_ZEL) unknown_command_error(code);
    if (const Handler *handler = find_handler(code)) {
      handler->run();
    } else if (group == RUZ_ASK_FEATURE) {
      answer_unknown_feature();
    } else {
      unknown_command_error(code);
    }
  }
}

namespace zel::ruz {

void drop_corpora_not_granted(const char *user) {
  // The corpora are collected first and dropped afterwards, because the walk needs the current
  // entry to find the next one.
  std::vector<CorpusList *> denied;
  for (CorpusList *cl = FirstCorpusFromList(); cl != nullptr; cl = NextCorpusFromList(cl)) {
    // A system corpus is checked by its own name, anything else by the corpus it was made from, so
    // a grant for a corpus covers its subcorpora.
    const char *corpus = cl->type == SYSTEM ? cl->name : cl->mother_name;
    // An entry without a name to check counts as denied.
    if (corpus == nullptr || !check_grant(user, corpus)) denied.push_back(cl);
  }
  for (CorpusList *cl : denied) dropcorpus(cl);
}

int server_main(int argc, char **argv) {
  // All set-up up to accept_connection() happens once in the listening process, and the children
  // start with its results.
  read_limits_from_environment();
  which_app = ZEL_APP_SERVER;
  if (!initialize_zel(argc, argv)) {
    std::fprintf(stderr, "ERROR Couldn't initialise ZEL engine.\n");
    return 1;
  }
  // Has to follow initialize_zel(), which handles the options and so leaves optind at the first
  // user:password argument.
  add_users_from_arguments(argc, argv);
  ruzserver_welcome();
  // The address must be listed before the first client is accepted, since hosts that are not
  // listed are refused.
  if (localhost) zel::add_host("127.0.0.1");
  if (server_debug) show_grants();
  // Returns in two kinds of process: in the listener once it has finished, which ends here with an
  // exit status, and in each child, which goes on to serve its client.
  switch (accept_connection(server_port)) {
    case RUZ_LISTENER_DONE:
      return 0;
    case RUZ_LISTENER_ENDED_BADLY:
      return 1;
    case RUZ_LISTENER_FAILED:
      std::fprintf(stderr, "ERROR Connection failed.\n");
      return 1;
    default:  // a child with its connection
      break;
  }
  // Comes back after a bye or a refused login, and the child exits with 0 in both cases.
  serve_client();
  std::printf("Exit. (pid = %d)\n", static_cast<int>(getpid()));
  return 0;
}

}  // namespace zel::ruz
