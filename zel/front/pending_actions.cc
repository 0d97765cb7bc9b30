// Stubs of the actions of modules still to come (see pending_actions.h).
// Each is replaced by the real action when its module lands.

#include "zel/front/pending_actions.h"

#include "zel/front/grammar_actions.h"
#include "zel/front/parser.h"
#include "zel/output/messages.h"

// ---- Command actions ----------------------------------------------------------

void do_exec(char *fname) {
  if (!zel::should_execute()) return;
  zelmessage(ZEL_MSG_MESSAGE, "exec cmd: %s\n", fname);
  zelmessage(ZEL_MSG_ERROR, "The source statement is not yet supported");
  generate_code = 0;
}
