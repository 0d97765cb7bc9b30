// Start-up of the query interpreter.
#ifndef ZEL_FRONT_INIT_H_
#define ZEL_FRONT_INIT_H_

#ifdef __cplusplus
extern "C" {
#endif

// Application kinds (values of which_app).
enum {
  ZEL_APP_INTERACTIVE = 1,  // the interactive query program
  ZEL_APP_QUERY_TOOL = 2,   // the command-line query tool
  ZEL_APP_SERVER = 3,       // the socket server and the embedded (host) mode
};

// The kind of program the interpreter runs in. Every program sets it before
// calling initialize_zel; it decides the accepted arguments, whether default
// init files are read and, in kind 3, that one command string holds exactly
// one command.
extern int which_app;

// Initialises the interpreter from a command-line style argument vector
// (argv[0] is the program name). Returns 1 on success.
//
// A start-up failure (an unreadable or broken init file, a default corpus
// that cannot be set) prints its message and makes initialize_zel return 0
// in every application kind; the stand-alone programs then end themselves.
// Only bad program arguments of kinds 1 and 2 (usage, -h, -v) end the
// process inside the argument parser.
//
// REQUIRES: argv[0..argc-1] stay valid for the life of the process (option
// values may point into them).
int initialize_zel(int argc, char **argv);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // ZEL_FRONT_INIT_H_
