// Actions of the grammar whose modules are not built yet.
//
// Every rule of the grammar calls its action by the documented name; the
// module that owns the one below (the source command) is still to come, so
// for now it is a stub defined in pending_actions.cc.  It will move to its
// module when the module lands, and its declaration with it.
//
// Conventions of the stubs: an action that would carry out a command
// reports once per command that the command is not available in this
// build, through zelmessage at error level, and clears generate_code; under
// "ParseOnly", or once generate_code is 0, it does nothing.  It never
// succeeds silently.
//
// Not thread-safe, like the rest of the interpreter.

#ifndef ZEL_FRONT_PENDING_ACTIONS_H_
#define ZEL_FRONT_PENDING_ACTIONS_H_

#ifdef __cplusplus
extern "C" {
#endif

// ---- Command actions --------------------------------------------------------

void do_exec(char *fname);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // ZEL_FRONT_PENDING_ACTIONS_H_
