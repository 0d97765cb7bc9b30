// A client of the Ruz protocol (protocol.h): one connection to a server,
// one call per command.
//
//   zel::ruz::Client client;
//   std::string error;
//   if (!client.Open("127.0.0.1", 4877, &error)) ...;
//   if (client.Connect("alice", "secret") != RUZ_STATUS_CONNECT_OK) ...;
//   auto words = client.Cpos2Str("MINI.word", {0, 1, 2});
//   if (words.ok()) for (const std::string &w : words.value) ...;
//   client.Bye();
//
// Every call sends one request and reads its response. The result carries
// the response code: the data response (then value holds the data), a
// status, an error code of the server (RUZ_ERROR_*, the host error codes
// of jni/host_errors.h), or kTransportError when the connection failed or
// the server sent something that is no response. A response of the wrong
// kind for the call leaves value empty. Strings are the server's bytes as
// they are (the corpus's charset; CorpusCharset tells which).
//
// Not thread-safe: one connection, one call at a time.

#ifndef ZEL_RUZ_CLIENT_H_
#define ZEL_RUZ_CLIENT_H_

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Ruz/protocol.h"

namespace zel::ruz {

// The response code of a call whose connection failed.
constexpr int kTransportError = -1;

// The arguments of a request, encoded as they are added.
class Request {
 public:
  explicit Request(int command);

  Request &Byte(int value);
  Request &Int(int value);
  Request &String(std::string_view text);
  Request &IntList(const std::vector<int> &values);
  Request &StringList(const std::vector<std::string> &texts);

  const std::string &bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// Any response: its code and data. ints holds BYTE, BOOL, INT, the INTs of
// RUZ_DATA_INT_INT and RUZ_DATA_INT_INT_INT_INT and the elements of the
// BYTE, BOOL and INT lists; an INT table is rows, columns, then the cells;
// strings holds STRING and the STRING_LIST elements.
struct Response {
  int code = kTransportError;
  std::vector<int> ints;
  std::vector<std::string> strings;
};

template <typename T>
struct Reply {
  int code = kTransportError;
  T value{};
  // Neither a failed connection nor an error response.
  bool ok() const { return code >= 0 && !is_error_response(code); }
};

struct IntTable {
  int rows = 0;
  int columns = 0;
  std::vector<int> cells;  // row by row
};

class Client {
 public:
  Client() = default;
  ~Client();
  Client(const Client &) = delete;
  Client &operator=(const Client &) = delete;

  // Connects to host (an IPv4 address or a name) on port. False with a
  // reason in *error.
  bool Open(const std::string &host, int port, std::string *error = nullptr);
  // Closes the connection (without bye).
  void Close();
  bool is_open() const { return socket_ >= 0; }
  // Receives and sends that wait longer than this fail (0: no limit).
  void SetTimeout(int milliseconds);

  // The generic call: sends request, reads one response.
  Response Call(const Request &request);
  // Sends bytes as they are (false when the connection failed).
  bool SendRaw(std::string_view bytes);
  // Reads one response.
  Response ReadResponse();

  // ---- Control and features ----
  int Connect(const std::string &user, const std::string &password);
  int Bye();
  // Sends abort, which has no response.
  bool Abort();
  int Ping();
  Reply<std::string> LastGeneralError();
  Reply<std::string> LastZelError();
  Reply<bool> AskFeature(int command);

  // ---- Corpus catalogue ----
  Reply<std::vector<std::string>> ListCorpora();
  Reply<std::string> CorpusCharset(const std::string &corpus);
  Reply<std::vector<std::string>> CorpusProperties(const std::string &corpus);
  Reply<std::vector<std::string>> CorpusPositionalAttributes(const std::string &corpus);
  Reply<std::vector<std::string>> CorpusStructuralAttributes(const std::string &corpus);
  Reply<bool> CorpusStructuralAttributeHasValues(const std::string &attribute);
  Reply<std::vector<std::string>> CorpusAlignmentAttributes(const std::string &corpus);
  Reply<std::string> CorpusFullName(const std::string &corpus);

  // ---- Corpus library ----
  Reply<int> AttributeSize(const std::string &attribute);
  Reply<int> LexiconSize(const std::string &attribute);
  int DropAttribute(const std::string &attribute);
  Reply<std::vector<int>> Str2Id(const std::string &attribute,
                                 const std::vector<std::string> &strings);
  Reply<std::vector<std::string>> Id2Str(const std::string &attribute, const std::vector<int> &ids);
  Reply<std::vector<int>> Id2Freq(const std::string &attribute, const std::vector<int> &ids);
  Reply<std::vector<int>> Cpos2Id(const std::string &attribute, const std::vector<int> &positions);
  Reply<std::vector<std::string>> Cpos2Str(const std::string &attribute,
                                           const std::vector<int> &positions);
  Reply<std::vector<int>> Cpos2Struc(const std::string &attribute,
                                     const std::vector<int> &positions);
  Reply<std::vector<int>> Cpos2Alg(const std::string &attribute, const std::vector<int> &positions);
  Reply<std::vector<std::string>> Struc2Str(const std::string &attribute,
                                            const std::vector<int> &regions);
  Reply<std::vector<int>> Id2Cpos(const std::string &attribute, int id);
  Reply<std::vector<int>> IdList2Cpos(const std::string &attribute, const std::vector<int> &ids);
  Reply<std::vector<int>> Regex2Id(const std::string &attribute, const std::string &regex);
  Reply<std::pair<int, int>> Struc2Cpos(const std::string &attribute, int region);
  Reply<std::array<int, 4>> Alg2Cpos(const std::string &attribute, int bead);
  Reply<std::vector<int>> Cpos2LBound(const std::string &attribute,
                                      const std::vector<int> &positions);
  Reply<std::vector<int>> Cpos2RBound(const std::string &attribute,
                                      const std::vector<int> &positions);

  // ---- Queries and subcorpora ----
  int Query(const std::string &corpus, const std::string &name, const std::string &query);
  Reply<std::vector<std::string>> ListSubcorpora(const std::string &corpus);
  Reply<int> SubcorpusSize(const std::string &subcorpus);
  Reply<bool> SubcorpusHasField(const std::string &subcorpus, int field);
  Reply<std::vector<int>> DumpSubcorpus(const std::string &subcorpus, int field, int first,
                                        int last);
  int DropSubcorpus(const std::string &subcorpus);
  Reply<IntTable> Fdist1(const std::string &subcorpus, int cutoff, int field,
                         const std::string &attribute);
  Reply<IntTable> Fdist2(const std::string &subcorpus, int cutoff, int field1,
                         const std::string &attribute1, int field2, const std::string &attribute2);
  // The code of the library error response for a failed command, else
  // RUZ_STATUS_OK (the RUZ_STATUS_OK that follows an error is read too).
  int QueryEval(const std::string &command);

 private:
  bool Fill();
  bool Take(void *buffer, size_t count);
  bool TakeWord(int *value);
  bool TakeInt(int *value);
  bool TakeString(std::string *text);

  int socket_ = -1;
  std::string input_;  // received, not yet read
  size_t input_start_ = 0;
};

}  // namespace zel::ruz

#endif  // ZEL_RUZ_CLIENT_H_
