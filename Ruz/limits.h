// Bounds on what one client can make the server do.
//
// Everything a request announces (a list count, a string length) is checked
// against these before anything is allocated for it; a request beyond them
// is a protocol violation and ends the connection's process. A connection
// without a request for idle_seconds is dropped, and the listening process
// keeps at most max_clients connections served at a time (further clients
// wait in the listen queue).
//
// The defaults suit an interactive server; the environment variables below
// change them when the server starts (a value that is not a positive
// number is ignored with a warning).

#ifndef ZEL_RUZ_LIMITS_H_
#define ZEL_RUZ_LIMITS_H_

namespace zel::ruz {

struct Limits {
  int max_list_length = 1 << 20;     // ZEL_SERVER_MAX_LIST: elements of one list argument
  int max_string_length = 65535;     // ZEL_SERVER_MAX_STRING: bytes of one string argument
  int max_request_bytes = 64 << 20;  // ZEL_SERVER_MAX_REQUEST: bytes of one request
  int idle_seconds = 600;            // ZEL_SERVER_IDLE_TIMEOUT
  int max_clients = 32;              // ZEL_SERVER_MAX_CLIENTS
};

// The limits in force; the defaults until read_limits_from_environment.
extern Limits limits;

// Sets limits from the environment variables above.
void read_limits_from_environment();

}  // namespace zel::ruz

#endif  // ZEL_RUZ_LIMITS_H_
