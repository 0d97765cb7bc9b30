// The server's side of the wire: receiving requests and sending responses
// on the connection of this server process (encodings in protocol.h).
//
// Reading takes exactly the bytes asked for from the connection socket,
// blocking until they arrive (a small buffer saves a system call per
// value). Writing goes through a buffered stream on the same socket; every
// complete response (ruz_command, ruz_data_*, ruz_general_error) is flushed.
//
// Failures:
//   - A receive that fails (an error, the client closing the connection,
//     no byte for the idle timeout of limits.h) is reported on stderr;
//     ruz_recv_byte and ruz_recv_bytes then return -1, every ruz_read_*
//     ends the process with exit status 1. A request that announces more
//     than limits.h allows (a list count, a string length, the bytes of one
//     request) ends it the same way, before anything is allocated for it.
//     Only the server process of this connection ends; the listening
//     process is another one. These exits are reached only inside the
//     processes of zel-server (the library's host binding never calls the
//     server code), so no host process can be ended by a client.
//   - A send that fails is reported on stderr and the primitive returns 0;
//     a complete response that cannot be sent ends the process with exit
//     status 1.
//
// With the option "Snoop" every primitive traces what it reads and sends on
// stderr. A password is never traced (read_secret_string).
//
// Arrays and strings returned by the readers are new (cl_malloc); the
// caller frees them. Process-global: one connection per server process.

#ifndef ZEL_RUZ_WIRE_H_
#define ZEL_RUZ_WIRE_H_

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---- Receiving ---------------------------------------------------------------

// The next byte (0..255), or -1.
int ruz_recv_byte(void);
// Fills buffer with exactly count bytes; count, or -1.
int ruz_recv_bytes(char *buffer, int count);

// Each stores the value read and returns 1 (a failure ends the process).
int ruz_read_byte(unsigned char *value);
int ruz_read_bool(unsigned char *value);
int ruz_read_word(int *value);
int ruz_read_int(int *value);
// A new zero-terminated copy of a STRING; returns its length (a zero byte
// inside ends the text for the C functions that read it).
int ruz_read_string(char **text);
// Each returns the element count and stores a new array (NULL when empty).
int ruz_read_byte_list(unsigned char **list);
int ruz_read_bool_list(unsigned char **list);
int ruz_read_int_list(int **list);
// Free each string, then the array.
int ruz_read_string_list(char ***list);

// The next command WORD, read byte by byte: leading zero bytes are skipped,
// the first other byte is the high byte. Starts the byte budget of a new
// request. Ends the process when the connection ends.
int ruz_read_command(void);

// ---- Sending -------------------------------------------------------------------

// Each returns 1, or 0 when the connection fails.
int ruz_send_byte(int value);
int ruz_send_word(int value);
int ruz_send_int(int value);
// NULL is sent as the empty STRING; a text longer than 65535 bytes is cut.
int ruz_send_string(const char *text);
int ruz_send_byte_list(const unsigned char *list, int count);
int ruz_send_int_list(const int *list, int count);
int ruz_send_string_list(const char *const *list, int count);
int ruz_flush(void);
// count INTs of -1 (no response code, no flush).
int ruz_send_minus_one_list(int count);

// Complete responses: the response code, its data, a flush. A failure ends
// the process (exit status 1).
void ruz_command(int code);
void ruz_data_byte(int value);
void ruz_data_bool(int value);
void ruz_data_int(int value);
void ruz_data_string(const char *text);
void ruz_data_byte_list(const unsigned char *list, int count);
void ruz_data_bool_list(const unsigned char *list, int count);
void ruz_data_int_list(const int *list, int count);
void ruz_data_string_list(const char *const *list, int count);
void ruz_data_int_int(int first, int second);
void ruz_data_int_int_int_int(int first, int second, int third, int fourth);
// Stores message as the last Ruz error text (ruz_error_string) and sends
// RUZ_ERROR_GENERAL_ERROR. A message of 1024 bytes or more is an internal
// error that ends the process.
void ruz_general_error(const char *message);

// ---- Ending the process ----------------------------------------------------------

// "ERROR Internal error in function\n", "ERROR <function>() <server>\n",
// "ERROR ''<message>''\n" on stderr; exit status 1.
void internal_error(const char *function, const char *message) __attribute__((noreturn));
// "ZELserver: command 0x%04X not allowed in this context.\n"; exit status 1.
void wrong_command_error(int code) __attribute__((noreturn));
// "ZELserver: unknown Ruz command 0x%04X.\n"; exit status 1.
void unknown_command_error(int code) __attribute__((noreturn));

#ifdef __cplusplus
}  // extern "C"

#include <vector>

namespace zel::ruz {

// Makes socket the connection of this process, with output its buffered
// stream (the primitives then own both).
void attach_connection(int socket, FILE *output);

// ruz_read_string without showing the text in the "Snoop" trace.
int read_secret_string(char **text);

// The INT table response: rows, columns, then the cells row by row.
// REQUIRES: cells.size() == rows * columns.
void send_int_table(int rows, int columns, const std::vector<int> &cells);

// Ends the process for a request that breaks the protocol: prints
// "ZELserver: protocol violation: <what>" on stderr, exit status 1.
[[noreturn]] void protocol_violation(const char *what);

}  // namespace zel::ruz

#endif  // __cplusplus

#endif  // ZEL_RUZ_WIRE_H_
