// Trace lines of the interpreter: the steps of start-up, option parsing and
// registry scanning, printed to stderr unconditionally unless the switch
// cl_quiet_traces (cl/globals.h) is set.  They are no diagnostics: they
// neither go through zelmessage nor become the last message.

#ifndef ZEL_OUTPUT_TRACES_H_
#define ZEL_OUTPUT_TRACES_H_

namespace zel {

// Prints the printf-formatted trace line to stderr unless cl_quiet_traces.
void trace(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Sets cl_quiet_traces unless the arguments of a stand-alone program hold a
// debug option (-d) for the application kind which_app (parsed as
// parse_options will parse them; defined with the option parser); clears it
// otherwise.
// REQUIRES: which_app is set.
void quiet_traces_unless_debugging(int argc, char **argv);

}  // namespace zel

#endif  // ZEL_OUTPUT_TRACES_H_
