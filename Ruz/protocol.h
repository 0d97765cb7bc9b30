// The Ruz protocol: how values are encoded, the command codes a client
// sends and the response codes the server answers with.
//
// Every multi-byte value is big-endian:
//
//   BYTE, BOOL (0 or 1)   1 byte
//   WORD                  2 bytes, unsigned
//   INT                   4 bytes, two's complement
//   STRING                WORD length n, then n bytes, no terminator; a null
//                         string is sent as length 0
//   BYTE_LIST, BOOL_LIST, INT_LIST, STRING_LIST
//                         INT count n, then n elements
//
// A request is a command WORD followed by its arguments; a response is a
// response WORD, followed by the data for the data responses (RUZ_DATA_*).
// The high byte of a code is its group.
//
// The codes are the protocol itself; the tables (protocol.cc) give each
// command its name (the one the server's trace lines use), its argument
// types and its normal response, and each response code its name.
// Clients and the server both read them.

#ifndef ZEL_RUZ_PROTOCOL_H_
#define ZEL_RUZ_PROTOCOL_H_

#include "jni/host_errors.h"

#ifdef __cplusplus
extern "C" {
#endif

// Default TCP port of the server.
#define RUZ_PORT 4877

// Version of the protocol the server implements.
#define RUZ_MAJOR_VERSION 0
#define RUZ_MINOR_VERSION 1

// Response codes. 0x0101 and 0x0204 are also the host binding's RUZ_OK and
// RUZ_SYNTAX_ERROR, and its error codes 0x0401-0x0407 and 0x0501-0x0506
// (jni/host_errors.h) are answered as they are.
enum {
  RUZ_STATUS_OK = 0x0101,
  RUZ_STATUS_CONNECT_OK = 0x0102,
  RUZ_STATUS_BYE_OK = 0x0103,
  RUZ_STATUS_PING_OK = 0x0104,
  RUZ_ERROR_GENERAL_ERROR = 0x0201,  // the message is the server's last Ruz error text
  RUZ_ERROR_CONNECT_REFUSED = 0x0202,
  RUZ_ERROR_SYNTAX_ERROR = 0x0204,

  RUZ_DATA_BYTE = 0x0301,
  RUZ_DATA_BOOL = 0x0302,
  RUZ_DATA_INT = 0x0303,
  RUZ_DATA_STRING = 0x0304,
  RUZ_DATA_BYTE_LIST = 0x0305,
  RUZ_DATA_BOOL_LIST = 0x0306,
  RUZ_DATA_INT_LIST = 0x0307,
  RUZ_DATA_STRING_LIST = 0x0308,
  RUZ_DATA_INT_INT = 0x0309,
  RUZ_DATA_INT_INT_INT_INT = 0x030A,
  RUZ_DATA_INT_TABLE = 0x030B,  // INT rows, INT columns, rows x columns INTs row by row
};

// Command groups (high byte of a command code).
enum {
  RUZ_CTRL = 0x11,
  RUZ_ASK_FEATURE = 0x12,
  RUZ_CORPUS = 0x13,
  RUZ_CL = 0x14,
  RUZ_ZEL = 0x15,
};

// Command codes.
enum {
  RUZ_CTRL_CONNECT = 0x1101,
  RUZ_CTRL_BYE = 0x1102,
  RUZ_CTRL_ABORT = 0x1103,
  RUZ_CTRL_PING = 0x1104,
  RUZ_CTRL_LAST_GENERAL_ERROR = 0x1105,
  RUZ_CTRL_LAST_ZEL_ERROR = 0x1106,

  RUZ_ASK_FEATURE_RUZ_1_0 = 0x1201,
  RUZ_ASK_FEATURE_CL_2_3 = 0x1202,
  RUZ_ASK_FEATURE_ZEL_2_3 = 0x1203,

  RUZ_CORPUS_LIST_CORPORA = 0x1301,
  RUZ_CORPUS_CHARSET = 0x1303,
  RUZ_CORPUS_PROPERTIES = 0x1304,
  RUZ_CORPUS_POSITIONAL_ATTRIBUTES = 0x1305,
  RUZ_CORPUS_STRUCTURAL_ATTRIBUTES = 0x1306,
  RUZ_CORPUS_STRUCTURAL_ATTRIBUTE_HAS_VALUES = 0x1307,
  RUZ_CORPUS_ALIGNMENT_ATTRIBUTES = 0x1308,
  RUZ_CORPUS_FULL_NAME = 0x1309,

  RUZ_CL_ATTRIBUTE_SIZE = 0x1401,
  RUZ_CL_LEXICON_SIZE = 0x1402,
  RUZ_CL_DROP_ATTRIBUTE = 0x1403,
  RUZ_CL_STR2ID = 0x1404,
  RUZ_CL_ID2STR = 0x1405,
  RUZ_CL_ID2FREQ = 0x1406,
  RUZ_CL_CPOS2ID = 0x1407,
  RUZ_CL_CPOS2STR = 0x1408,
  RUZ_CL_CPOS2STRUC = 0x1409,
  RUZ_CL_CPOS2ALG = 0x140A,
  RUZ_CL_STRUC2STR = 0x140B,
  RUZ_CL_ID2CPOS = 0x140C,
  RUZ_CL_IDLIST2CPOS = 0x140D,
  RUZ_CL_REGEX2ID = 0x140E,
  RUZ_CL_STRUC2CPOS = 0x140F,
  RUZ_CL_ALG2CPOS = 0x1410,
  RUZ_CL_CPOS2LBOUND = 0x1420,
  RUZ_CL_CPOS2RBOUND = 0x1421,

  RUZ_ZEL_QUERY = 0x1501,
  RUZ_ZEL_LIST_SUBCORPORA = 0x1502,
  RUZ_ZEL_SUBCORPUS_SIZE = 0x1503,
  RUZ_ZEL_SUBCORPUS_HAS_FIELD = 0x1504,
  RUZ_ZEL_DUMP_SUBCORPUS = 0x1505,
  RUZ_ZEL_DROP_SUBCORPUS = 0x1509,
  RUZ_ZEL_FDIST_1 = 0x1510,
  RUZ_ZEL_FDIST_2 = 0x1511,
  RUZ_ZEL_QUERY_EVAL = 0x1512,
};

#ifdef __cplusplus
}  // extern "C"

#include <span>
#include <string_view>

namespace zel::ruz {

// Argument types of a command, one letter each.
enum ArgumentType : char {
  kByteArgument = 'b',
  kIntArgument = 'i',
  kStringArgument = 's',
  kIntListArgument = 'I',
  kStringListArgument = 'S',
};

struct CommandInfo {
  int code;
  const char *name;       // e.g. "RUZ_CL_CPOS2STR"
  const char *arguments;  // ArgumentType letters in order; "" for none
  int response;           // the normal response code; 0 for none (abort)
};

// Every command, in code order. Feature queries other than the three known
// ones (any other code of group RUZ_ASK_FEATURE) are not listed: they take
// no arguments and are answered with BOOL 0.
std::span<const CommandInfo> all_commands();

// The row of a command code or name, or NULL.
const CommandInfo *find_command(int code);
const CommandInfo *find_command_by_name(std::string_view name);

// The name of a response code ("RUZ_DATA_INT", "RUZ_ZEL_NO_SUCH_CORPUS"),
// or NULL for a code the protocol does not have.
const char *response_name(int code);

// True for the error responses: the group 0x02 codes and the host
// binding's error codes (groups 0x04 and 0x05).
bool is_error_response(int code);

}  // namespace zel::ruz

#endif  // __cplusplus

#endif  // ZEL_RUZ_PROTOCOL_H_
