/*
 * Turns values into the bytes of one client connection and back. Input flows from recv into a
 * shared buffer, then through receive, which copies out exact byte counts and charges them to the
 * request's budget, to the readers that decode it. Output goes through the encoders into a
 * buffered stream, which complete flushes once a whole response is written. Connection, buffer and
 * budget are globals: attach_connection has to come first, and ruz_read_command has to open every
 * request because it alone renews the budget. The ruz_read_* functions and the complete responses
 * exit on failure, so their callers need no error path.
 */
#include "Ruz/wire.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Ruz/encoding.h"
#include "Ruz/limits.h"
#include "Ruz/protocol.h"
#include "cl/memory.h"
#include "jni/host_errors.h"
#include "zel/front/options.h"

namespace {

// Until attach_connection runs, recv fails on descriptor -1 and write_bytes and ruz_flush fail on
// the null stream.
int connection = -1;
FILE *output = nullptr;

// Bytes received but not read yet: input[input_start, input_end).
unsigned char input[64 * 1024];
// Equal positions mean the buffer is empty. Refilling happens only then, since it overwrites the
// buffer from its beginning.
size_t input_start = 0;
size_t input_end = 0;

// Bytes the current request may still take (limits.max_request_bytes per
// request).
long long request_budget = zel::ruz::limits.max_request_bytes;

// Refills the input buffer. False (reported as "ERROR <who>()...") when the
// connection failed, was closed or stayed silent for the idle timeout.
bool refill(const char *who) {
  for (;;) {
    // This may deliver fewer or more bytes than the current value needs; receive sorts that out.
    ssize_t got = recv(connection, input, sizeof input, 0);
    if (got > 0) {
      input_start = 0;
      input_end = static_cast<size_t>(got);
      return true;
    }
    if (got == 0) {
      std::fprintf(stderr, "ERROR %s(): connection closed by the client\n", who);
    } else if (errno == EINTR) {
      // A signal interrupted the wait before data arrived, so the connection is still usable and
      // the call is repeated. The other branches fall through to the failure return.
      continue;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // On a blocking socket these errors mean that its receive timeout has run out.
      std::fprintf(stderr, "ERROR %s(): nothing received for %d seconds, connection dropped\n", who,
                   zel::ruz::limits.idle_seconds);
    } else {
      char prefix[64];
      std::snprintf(prefix, sizeof prefix, "ERROR %s()", who);
      std::perror(prefix);
    }
    return false;
  }
}

// Exactly count bytes into buffer, charged to the request's budget.
bool receive(void *buffer, size_t count, const char *who) {
  // The check comes before the subtraction and before a byte is consumed, so an oversized value
  // cannot push the budget below zero.
  if (static_cast<long long>(count) > request_budget) {
    zel::ruz::protocol_violation("request larger than ZEL_SERVER_MAX_REQUEST");
  }
  request_budget -= static_cast<long long>(count);
  auto *out = static_cast<unsigned char *>(buffer);
  // A value may straddle two refills: with 1 byte buffered and 4 wanted, the first pass copies 1,
  // the second refills and copies 3. A count of 0, as for an empty string, succeeds without
  // touching the connection.
  while (count > 0) {
    if (input_start == input_end && !refill(who)) return false;
    size_t n = input_end - input_start;
    // Bytes beyond this value stay buffered for the next one.
    if (n > count) n = count;
    std::memcpy(out, input + input_start, n);
    input_start += n;
    out += n;
    count -= n;
  }
  return true;
}

// A value of a request: a failure ends the process.
void receive_value(void *buffer, size_t count) {
  if (!receive(buffer, count, "ruz_recv_bytes")) {
    std::fprintf(stderr, "ERROR Ruz data recv failure in function\n");
    std::exit(1);
  }
}

unsigned char read_byte_value() {
  unsigned char b;
  receive_value(&b, 1);
  return b;
}

int read_word_value() {
  unsigned char b[2];
  receive_value(b, 2);
  return zel::ruz::get_word(b);
}

int read_int_value() {
  unsigned char b[4];
  receive_value(b, 4);
  return zel::ruz::get_int(b);
}

// The count of a list whose elements take at least element_bytes each,
// checked against the limits before the list is allocated.
int read_list_count(const char *kind, size_t element_bytes) {
  // Reading the count already charges its own 4 bytes, so the test below compares with what is
  // left for the elements. With a budget of 300, a 2-byte command and the count leave 294; 100
  // INTs need 400 and are refused.
  int count = read_int_value();
  if (snoop) std::fprintf(stderr, "Ruz READ %s[%d]\n", kind, count);
  if (count < 0) zel::ruz::protocol_violation("negative list length");
  if (count > zel::ruz::limits.max_list_length) {
    zel::ruz::protocol_violation("list longer than ZEL_SERVER_MAX_LIST");
  }
  // The product is formed in long long because it could overflow an int. It is a lower bound: the
  // text of strings is charged later, as each one is read.
  if (static_cast<long long>(count) * static_cast<long long>(element_bytes) > request_budget) {
    zel::ruz::protocol_violation("request larger than ZEL_SERVER_MAX_REQUEST");
  }
  return count;
}

// The flag shown affects only the trace; the text is returned in full either way.
int read_string_value(char **text, bool shown) {
  int length = read_word_value();
  if (length > zel::ruz::limits.max_string_length) {
    zel::ruz::protocol_violation("string longer than ZEL_SERVER_MAX_STRING");
  }
  // The extra byte holds the terminator, so a length of 0 still yields a valid empty string.
  auto *copy = static_cast<char *>(cl_malloc(static_cast<size_t>(length) + 1));
  receive_value(copy, static_cast<size_t>(length));
  copy[length] = '\0';
  if (snoop) std::fprintf(stderr, "Ruz READ CHAR[] '%s'\n", shown ? copy : "<not shown>");
  *text = copy;
  return length;
}

int read_bytes(unsigned char **list, const char *kind, int (*read)(unsigned char *)) {
  int count = read_list_count(kind, 1);
  unsigned char *values = count > 0 ? static_cast<unsigned char *>(cl_malloc(count)) : nullptr;
  // The element reader is passed in so that bytes and bools get their own trace lines. Its result
  // can be ignored because a failed read does not return.
  for (int i = 0; i < count; ++i) read(&values[i]);
  *list = values;
  return count;
}

// ---- Sending ----

bool write_bytes(const void *bytes, size_t count, const char *who) {
  // With an item size of 1, fwrite returns a byte count. Success means only that the stream took
  // the bytes; a connection error may not show until the flush.
  if (output != nullptr && std::fwrite(bytes, 1, count, output) == count) return true;
  std::perror(who);
  return false;
}

bool write_byte(int value) {
  unsigned char b = static_cast<unsigned char>(value);
  return write_bytes(&b, 1, "ERROR ruz_send_byte()");
}

bool write_word(int value, const char *who) {
  // The high byte goes first and bits above the low 16 are dropped: 258 becomes 01 02.
  unsigned char b[2] = {static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
  return write_bytes(b, 2, who);
}

bool write_int(int value, const char *who) {
  // Converting to unsigned gives a defined bit pattern for negative values before shifting: -2
  // becomes FF FF FF FE.
  uint32_t bits = static_cast<uint32_t>(value);
  unsigned char b[4] = {static_cast<unsigned char>(bits >> 24),
                        static_cast<unsigned char>(bits >> 16),
                        static_cast<unsigned char>(bits >> 8), static_cast<unsigned char>(bits)};
  if (snoop) std::fprintf(stderr, "Ruz SEND INT    %08X  [= %d]\n", bits, value);
  return write_bytes(b, 4, who);
}

bool write_string(const char *text, const char *who) {
  std::string bytes;
  // The length and the text are encoded into one buffer, so a string is a single write.
  zel::ruz::put_string(&bytes, text != nullptr ? text : "");
  if (snoop) std::fprintf(stderr, "Ruz SEND CHAR[] '%s'\n", text != nullptr ? text : "");
  return write_bytes(bytes.data(), bytes.size(), who);
}

// A complete response that could not be sent ends the process.
void complete(bool sent) {
  // The flush is skipped when a part failed. The process then ends, because a client holding half
  // a response could not tell where the next one starts.
  if (sent && ruz_flush()) return;
  std::fprintf(stderr, "ERROR Ruz data send failure in function\n");
  std::exit(1);
}

}  // namespace

// Unlike ruz_read_byte this reports failure to its caller, which lets ruz_read_command print its
// own message. The byte is unsigned, so 0xFF comes back as 255 and cannot be mistaken for -1.
int ruz_recv_byte(void) {
  unsigned char b;
  if (!receive(&b, 1, "ruz_recv_byte")) return -1;
  if (snoop) std::fprintf(stderr, "Ruz RECV BYTE 0x%02X\n", b);
  return b;
}

int ruz_recv_bytes(char *buffer, int count) {
  // A negative count must be refused before the cast, which would turn it into a huge size.
  if (count < 0 || !receive(buffer, static_cast<size_t>(count), "ruz_recv_bytes")) return -1;
  return count;
}

int ruz_read_byte(unsigned char *value) {
  *value = read_byte_value();
  if (snoop) std::fprintf(stderr, "Ruz READ BYTE   %02X        [= %d]\n", *value, *value);
  return 1;
}

int ruz_read_bool(unsigned char *value) {
  *value = read_byte_value();
  if (snoop) std::fprintf(stderr, "Ruz READ BOOL   %02X        [= %d]\n", *value, *value);
  return 1;
}

int ruz_read_word(int *value) {
  *value = read_word_value();
  if (snoop) std::fprintf(stderr, "Ruz READ WORD   %04X      [= %d]\n", *value, *value);
  return 1;
}

int ruz_read_int(int *value) {
  *value = read_int_value();
  if (snoop) {
    std::fprintf(stderr, "Ruz READ INT    %08X  [= %d]\n", static_cast<unsigned>(*value), *value);
  }
  return 1;
}

int ruz_read_string(char **text) { return read_string_value(text, true); }

int ruz_read_byte_list(unsigned char **list) { return read_bytes(list, "BYTE", ruz_read_byte); }

int ruz_read_bool_list(unsigned char **list) { return read_bytes(list, "BOOL", ruz_read_bool); }

int ruz_read_int_list(int **list) {
  int count = read_list_count("INT", 4);
  int *values = count > 0 ? static_cast<int *>(cl_malloc(sizeof(int) * count)) : nullptr;
  for (int i = 0; i < count; ++i) ruz_read_int(&values[i]);
  *list = values;
  return count;
}

int ruz_read_string_list(char ***list) {
  // The smallest STRING is its 2-byte length with no text, hence 2 as the minimum per element.
  int count = read_list_count("CHAR[]", 2);
  char **values = count > 0 ? static_cast<char **>(cl_malloc(sizeof(char *) * count)) : nullptr;
  for (int i = 0; i < count; ++i) ruz_read_string(&values[i]);
  *list = values;
  return count;
}

int ruz_read_command(void) {
  // The renewal has to precede the first receive, so that the command bytes count towards the new
  // request and not towards what the last one left over. Skipped zero bytes are charged too.
  request_budget = zel::ruz::limits.max_request_bytes;
  int high;
  // The loop ends on a nonzero byte or on -1. The bytes 00 00 13 01 thus give 0x1301, and a
  // command code must have a nonzero high byte.
  do {
    high = ruz_recv_byte();
  } while (high == 0);
  // After a failed first byte no second receive is tried; both failures meet in the one test
  // below.
  int low = high < 0 ? -1 : ruz_recv_byte();
  if (low < 0) {
    std::fprintf(stderr, "ZELserver: connection lost while waiting for a command.\n");
    std::exit(1);
  }
  int code = (high << 8) | low;
  if (snoop) std::fprintf(stderr, "Ruz READ WORD   %04X      [= %d]\n", code, code);
  return code;
}

int ruz_send_byte(int value) {
  // Masking makes the trace show the byte that is really written: 258 appears as 02.
  if (snoop)
    std::fprintf(stderr, "Ruz SEND BYTE   %02X        [= %d]\n", value & 0xFF, value & 0xFF);
  return write_byte(value);
}

int ruz_send_word(int value) {
  if (snoop)
    std::fprintf(stderr, "Ruz SEND WORD   %04X      [= %d]\n", value & 0xFFFF, value & 0xFFFF);
  return write_word(value, "ERROR ruz_send_word()");
}

int ruz_send_int(int value) { return write_int(value, "ERROR ruz_send_int()"); }

int ruz_send_string(const char *text) { return write_string(text, "ERROR ruz_send_string()"); }

// The elements follow their count. The first failure stops the list, leaving it incomplete in the
// stream, which is why complete ends the process on a 0.
int ruz_send_byte_list(const unsigned char *list, int count) {
  if (!write_int(count, "ERROR ruz_send_byte_list()")) return 0;
  for (int i = 0; i < count; ++i) {
    if (!ruz_send_byte(list[i])) return 0;
  }
  return 1;
}

int ruz_send_int_list(const int *list, int count) {
  if (!write_int(count, "ERROR ruz_send_int_list()")) return 0;
  for (int i = 0; i < count; ++i) {
    if (!write_int(list[i], "ERROR ruz_send_int_list()")) return 0;
  }
  return 1;
}

// A null element goes out as an empty string, so the positions of the other elements are kept.
int ruz_send_string_list(const char *const *list, int count) {
  if (!write_int(count, "ERROR ruz_send_string_list()")) return 0;
  for (int i = 0; i < count; ++i) {
    if (!write_string(list[i], "ERROR ruz_send_string_list()")) return 0;
  }
  return 1;
}

int ruz_flush(void) {
  if (snoop) std::fprintf(stderr, "Ruz FLUSH\n");
  if (output != nullptr && std::fflush(output) == 0) return 1;
  std::perror("ERROR ruz_flush()");
  return 0;
}

int ruz_send_minus_one_list(int count) {
  for (int i = 0; i < count; ++i) {
    if (!ruz_send_int(-1)) return 0;
  }
  return 1;
}

void ruz_command(int code) { complete(ruz_send_word(code)); }

void ruz_data_byte(int value) { complete(ruz_send_word(RUZ_DATA_BYTE) && ruz_send_byte(value)); }

void ruz_data_bool(int value) {
  // Nonzero values are normalised, so 7 is sent as 1.
  complete(ruz_send_word(RUZ_DATA_BOOL) && ruz_send_byte(value ? 1 : 0));
}

void ruz_data_int(int value) { complete(ruz_send_word(RUZ_DATA_INT) && ruz_send_int(value)); }

void ruz_data_string(const char *text) {
  complete(ruz_send_word(RUZ_DATA_STRING) && ruz_send_string(text));
}

void ruz_data_byte_list(const unsigned char *list, int count) {
  complete(ruz_send_word(RUZ_DATA_BYTE_LIST) && ruz_send_byte_list(list, count));
}

void ruz_data_bool_list(const unsigned char *list, int count) {
  complete(ruz_send_word(RUZ_DATA_BOOL_LIST) && ruz_send_byte_list(list, count));
}

void ruz_data_int_list(const int *list, int count) {
  complete(ruz_send_word(RUZ_DATA_INT_LIST) && ruz_send_int_list(list, count));
}

void ruz_data_string_list(const char *const *list, int count) {
  complete(ruz_send_word(RUZ_DATA_STRING_LIST) && ruz_send_string_list(list, count));
}

void ruz_data_int_int(int first, int second) {
  complete(ruz_send_word(RUZ_DATA_INT_INT) && ruz_send_int(first) && ruz_send_int(second));
}

void ruz_data_int_int_int_int(int first, int second, int third, int fourth) {
  complete(ruz_send_word(RUZ_DATA_INT_INT_INT_INT) && ruz_send_int(first) && ruz_send_int(second) &&
           ruz_send_int(third) && ruz_send_int(fourth));
}

void ruz_general_error(const char *message) {
  if (message == nullptr) message = "";
  // The longest accepted message is one byte shorter than the size, leaving room for the
  // terminator. internal_error does not return, so a longer text never reaches the copy.
  if (std::strlen(message) >= RUZ_ERROR_STRING_SIZE) {
    internal_error("ruz_general_error", "Error message too long.");
  }
  // The text is stored before the response leaves, so it is already in place when the client
  // learns of the error.
  ruz_set_error_string(message);
  ruz_command(RUZ_ERROR_GENERAL_ERROR);
}

void internal_error(const char *function, const char *message) {
  std::fprintf(stderr, "ERROR Internal error in function\n");
  std::fprintf(stderr, "ERROR %s() <server>\n", function);
  std::fprintf(stderr, "ERROR ''%s''\n", message);
  std::exit(1);
}

void wrong_command_error(int code) {
  std::fprintf(stderr, "ZELserver: command 0x%04X not allowed in this context.\n", code);
  std::exit(1);
}

void unknown_command_error(int code) {
  std::fprintf(stderr, "ZELserver: unknown Ruz command 0x%04X.\n", code);
  std::exit(1);
}

namespace zel::ruz {

void attach_connection(int socket, FILE *stream) {
  connection = socket;
  output = stream;
  // Unread bytes of an earlier connection are dropped, as they would otherwise be taken for the
  // start of the new one. The old socket and stream are not closed, and the budget stays as it
  // was.
  input_start = input_end = 0;
}

int read_secret_string(char **text) { return read_string_value(text, false); }

void send_int_table(int rows, int columns, const std::vector<int> &cells) {
  bool sent = ruz_send_word(RUZ_DATA_INT_TABLE) && ruz_send_int(rows) && ruz_send_int(columns);
  // The loop stops at the first failed cell, and complete then handles that failure together with
  // one in the header.
  for (size_t i = 0; sent && i < cells.size(); ++i) sent = ruz_send_int(cells[i]);
  complete(sent);
}

void protocol_violation(const char *what) {
  std::fprintf(stderr, "ZELserver: protocol violation: %s\n", what);
  std::exit(1);
}

}  // namespace zel::ruz
