// Bookkeeping around every command: its start, the history file, the error
// state and the query lock warning.

#ifndef ZEL_FRONT_BOOKKEEPING_H_
#define ZEL_FRONT_BOOKKEEPING_H_

#ifdef __cplusplus
extern "C" {
#endif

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

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // ZEL_FRONT_BOOKKEEPING_H_
