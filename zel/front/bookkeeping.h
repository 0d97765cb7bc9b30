// Bookkeeping around every command: its start, the history file, the error
// state, the query lock warning, timing ("Timing"), sleeping and the debug
// dump of the evaluation environments.

#ifndef ZEL_FRONT_BOOKKEEPING_H_
#define ZEL_FRONT_BOOKKEEPING_H_

#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

// Start of the operation being timed (a monotonic clock).
extern struct timespec timer_start_time;

// Start of every command: restores the query corpus that an interrupted
// "set target" search replaced ("Query corpus reset"), sets generate_code.
void prepare_parse(void);

// Appends the command text (the query buffer) and a newline to the history
// file, when "HistoryFile" is set, "WriteHistory" is on, "Silent" is off,
// no init file is being read and the buffer is not empty.
void addHistoryLine(void);

// Clears generate_code and empties the query buffer.
void RaiseError(void);

// "WARNING: query lock violation attempted" on stderr (not in server mode)
// and one more query_lock_violation.
void warn_query_lock_violation(void);

// With "Timing": records the start of an operation, and reports its end as
// the information "MESSAGE in S.MMM seconds".
void do_start_timer(void);
void do_timing(const char *msg);

// Sleeps for duration seconds when duration > 0.
void do_sleep(int duration);

// The debug dump (show_environment) of the environments in use.
void debug_output(void);

#ifdef __cplusplus
}  // extern "C"

namespace zel {

// A semantic error of a command: the error message (printf-formatted) and
// generate_code cleared, so that the rest of the command is only parsed.
void command_error(const char *format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace zel
#endif

#endif  // ZEL_FRONT_BOOKKEEPING_H_
