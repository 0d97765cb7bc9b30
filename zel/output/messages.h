// Diagnostics of the query processor.
//
// Every diagnostic goes through zelmessage(), which writes it to stderr as
//
//   <heading word>:\n\t<text>\n
//
// and keeps the text in last_zel_error_message, where the host binding reads
// it back.  Which messages appear depends on two options: "VerboseParser"
// lets ZEL_MSG_MESSAGE through, "Silent" drops everything but errors.  A
// dropped message neither prints nor replaces the stored text.

#ifndef ZEL_OUTPUT_MESSAGES_H_
#define ZEL_OUTPUT_MESSAGES_H_

#ifdef __cplusplus
extern "C" {
#endif

// Message types (the first argument of zelmessage).
enum {
  ZEL_MSG_ERROR = 0,    // "ZEL Error"; always shown
  ZEL_MSG_WARNING = 1,  // "Warning"
  ZEL_MSG_MESSAGE = 2,  // "Message"; only with "VerboseParser"
  ZEL_MSG_INFO = 3,     // "Information"
};

// Size of last_zel_error_message, terminating zero included.
#define ZEL_LAST_MESSAGE_SIZE 8192

// The text of the last diagnostic shown; "No error." until the first one.
// Longer texts are stored cut to ZEL_LAST_MESSAGE_SIZE - 1 characters.
extern char last_zel_error_message[ZEL_LAST_MESSAGE_SIZE];

// Issues a diagnostic of the given type (any other type is headed
// "<UNKNOWN MESSAGE TYPE>").  The text is printf-formatted from format.
void zelmessage(int type, const char *format, ...) __attribute__((format(printf, 2, 3)));

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // ZEL_OUTPUT_MESSAGES_H_
