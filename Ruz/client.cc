/*
 * Runs the client side of the protocol over one blocking TCP connection. A call builds its bytes
 * in a Request, Call sends them, and ReadResponse decodes the answer through the Take methods,
 * which draw on input_ and let Fill receive more when it runs short. to_reply then turns the
 * generic Response into the type the caller expects. Responses carry nothing that names their
 * request, so they are matched by order alone: what a command sends back must be read completely
 * before the next request goes out.
 */
#include "Ruz/client.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Ruz/encoding.h"

namespace zel::ruz {

namespace {

// The data of a response of the expected kind, converted for a Reply.
bool take_value(const Response &r, bool *value) {
  // Both the code and the number of values are checked before *value is touched, so errors and
  // statuses end here with false. A nonzero byte counts as true.
  if (r.code != RUZ_DATA_BOOL || r.ints.size() != 1) return false;
  *value = r.ints[0] != 0;
  return true;
}

bool take_value(const Response &r, int *value) {
  if (r.code != RUZ_DATA_INT || r.ints.size() != 1) return false;
  *value = r.ints[0];
  return true;
}

bool take_value(const Response &r, std::string *value) {
  if (r.code != RUZ_DATA_STRING || r.strings.size() != 1) return false;
  *value = r.strings[0];
  return true;
}

// The length is not checked, because a list of any length is valid, including an empty one.
bool take_value(const Response &r, std::vector<int> *value) {
  if (r.code != RUZ_DATA_INT_LIST) return false;
  *value = r.ints;
  return true;
}

bool take_value(const Response &r, std::vector<std::string> *value) {
  if (r.code != RUZ_DATA_STRING_LIST) return false;
  *value = r.strings;
  return true;
}

bool take_value(const Response &r, std::pair<int, int> *value) {
  if (r.code != RUZ_DATA_INT_INT || r.ints.size() != 2) return false;
  *value = {r.ints[0], r.ints[1]};
  return true;
}

// Each INT keeps its place from the wire, so the meaning of an index is set by the server's
// sending order.
bool take_value(const Response &r, std::array<int, 4> *value) {
  if (r.code != RUZ_DATA_INT_INT_INT_INT || r.ints.size() != 4) return false;
  for (int i = 0; i < 4; ++i) (*value)[i] = r.ints[i];
  return true;
}

// The first two ints are the dimensions and the rest are the cells. For example, 2, 3 and six more
// ints give rows 2, columns 3 and six cells, with row 1, column 0 at cells[3].
bool take_value(const Response &r, IntTable *value) {
  if (r.code != RUZ_DATA_INT_TABLE || r.ints.size() < 2) return false;
  value->rows = r.ints[0];
  value->columns = r.ints[1];
  value->cells.assign(r.ints.begin() + 2, r.ints.end());
  return true;
}

// Keeps the code even when the data are of another kind. Since ok() looks only at the code, it
// does not prove that value was filled.
template <typename T>
Reply<T> to_reply(const Response &r) {
  Reply<T> reply;
  reply.code = r.code;
  if (!take_value(r, &reply.value)) reply.value = T{};
  return reply;
}

}  // namespace

// The command word goes first; arguments are appended behind it in the order of the chained calls,
// which must be the order in which the server reads them.
Request::Request(int command) { put_word(&bytes_, command); }

Request &Request::Byte(int value) {
  put_byte(&bytes_, value);
  return *this;
}

Request &Request::Int(int value) {
  put_int(&bytes_, value);
  return *this;
}

Request &Request::String(std::string_view text) {
  put_string(&bytes_, text);
  return *this;
}

// The count precedes the elements: the list 7, 9 is written as the INTs 2, 7, 9, and an empty list
// as the single INT 0.
Request &Request::IntList(const std::vector<int> &values) {
  put_int(&bytes_, static_cast<int>(values.size()));
  for (int v : values) put_int(&bytes_, v);
  return *this;
}

// Has the same layout as IntList, a count and then the elements, but each element is a string with
// its own length.
Request &Request::StringList(const std::vector<std::string> &texts) {
  put_int(&bytes_, static_cast<int>(texts.size()));
  for (const std::string &t : texts) put_string(&bytes_, t);
  return *this;
}

// Copying is deleted in the class, so this object is the only owner of the socket it closes here.
Client::~Client() { Close(); }

bool Client::Open(const std::string &host, int port, std::string *error) {
  // Drops an earlier connection and its unread bytes. It also sets socket_ to -1, which the
  // connect loop below relies on to run at all.
  Close();
  addrinfo hints{};
  // Restricts the lookup to IPv4 addresses and, with the next line, to TCP-style streams.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *found = nullptr;
  int status = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (status != 0) {
    // getaddrinfo reports failure through its own status codes, so the text comes from
    // gai_strerror rather than from errno.
    if (error != nullptr)
      *error = std::string("cannot resolve ") + host + ": " + gai_strerror(status);
    return false;
  }
  // A name can have several addresses. They are tried in order until one connects, which sets
  // socket_ and ends the loop.
  for (addrinfo *a = found; a != nullptr && socket_ < 0; a = a->ai_next) {
    int s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (s < 0) continue;
    if (connect(s, a->ai_addr, a->ai_addrlen) == 0) {
      socket_ = s;
    } else {
      // The reason is taken before close, which may change errno. With several failing addresses,
      // the last connection failure is the one reported.
      if (error != nullptr) *error = std::string("cannot connect: ") + std::strerror(errno);
      close(s);
    }
  }
  // The list is needed only for connecting, and is freed whether or not an address worked.
  freeaddrinfo(found);
  return socket_ >= 0;
}

// May be called repeatedly or when nothing is open. Unread input is dropped too, so bytes of an
// old connection cannot be parsed as a response on the next one.
void Client::Close() {
  if (socket_ >= 0) close(socket_);
  socket_ = -1;
  input_.clear();
  input_start_ = 0;
}

// Has an effect only on an open connection, and the limits belong to that socket: after another
// Open they have to be set again.
void Client::SetTimeout(int milliseconds) {
  if (socket_ < 0) return;
  // The limit is split into seconds and microseconds: 1500 ms becomes 1 s and 500000 us.
  timeval limit{milliseconds / 1000, (milliseconds % 1000) * 1000};
  // When the limit expires, recv fails, Fill returns false and the call ends with kTransportError.
  setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// send may accept only part of the bytes, so the loop continues with the remainder. Without an
// open connection the result is false, even for empty input.
bool Client::SendRaw(std::string_view bytes) {
  while (socket_ >= 0 && !bytes.empty()) {
    // MSG_NOSIGNAL makes a connection closed by the server an ordinary error; otherwise SIGPIPE
    // would by default end the process.
    ssize_t sent = send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return socket_ >= 0;
}

// Appends whatever one recv delivers, which may be less or more than the caller needs; Take loops
// for the former and leaves the surplus in input_.
bool Client::Fill() {
  char chunk[64 * 1024];
  for (;;) {
    ssize_t got = recv(socket_, chunk, sizeof chunk, 0);
    // A signal interrupted the wait before any data came, so the receive is simply repeated.
    if (got < 0 && errno == EINTR) continue;
    // Zero means the server closed its side, which is a failure here because Take still needs
    // bytes.
    if (got <= 0) return false;
    // Removes the bytes already consumed before appending, so the buffer does not grow over the
    // life of the connection. input_start_ must return to 0 together with the erase.
    input_.erase(0, input_start_);
    input_start_ = 0;
    input_.append(chunk, static_cast<size_t>(got));
    return true;
  }
}

// Consumes all count bytes or none. With 3 unread bytes and a count of 4 it calls Fill; if that
// fails, the 3 bytes stay unread. A count of 0 succeeds without receiving.
bool Client::Take(void *buffer, size_t count) {
  while (input_.size() - input_start_ < count) {
    if (socket_ < 0 || !Fill()) return false;
  }
  std::memcpy(buffer, input_.data() + input_start_, count);
  input_start_ += count;
  return true;
}

bool Client::TakeWord(int *value) {
  unsigned char b[2];
  if (!Take(b, 2)) return false;
  *value = get_word(b);
  return true;
}

bool Client::TakeInt(int *value) {
  unsigned char b[4];
  if (!Take(b, 4)) return false;
  *value = get_int(b);
  return true;
}

// A string is a two-byte length followed by that many bytes, with no terminator. If the bytes do
// not arrive, *text is left resized but without its content, so a false result means it must not
// be used.
bool Client::TakeString(std::string *text) {
  int length;
  if (!TakeWord(&length)) return false;
  text->resize(static_cast<size_t>(length));
  return Take(text->data(), static_cast<size_t>(length));
}

// Returns either a complete response or one with kTransportError and no data. The code is stored
// in r only at the very end.
Response Client::ReadResponse() {
  Response r;
  int code;
  if (!TakeWord(&code)) return r;
  // The data follow in the layout the code names; counts are not trusted
  // for allocation: elements are stored as they arrive.
  bool ok = true;
  // Appends count values of one or four bytes to r.ints and stops at the first failed read. The
  // shared flag ok carries the failure out to the check after the switch.
  auto take_ints = [&](int count, size_t bytes_each) {
    for (int i = 0; ok && i < count; ++i) {
      int v = 0;
      // A one-byte element is read as unsigned, so it becomes an int from 0 to 255.
      if (bytes_each == 1) {
        unsigned char b;
        ok = Take(&b, 1);
        v = b;
      } else {
        ok = TakeInt(&v);
      }
      r.ints.push_back(v);
    }
  };
  // Sets ok and also returns it, so a missing or negative count both skips the elements and fails
  // the response.
  auto take_count = [&](int *count) { return (ok = TakeInt(count) && *count >= 0); };
  int count = 0;
  switch (code) {
    case RUZ_DATA_BYTE:
    case RUZ_DATA_BOOL:
      take_ints(1, 1);
      break;
    case RUZ_DATA_INT:
      take_ints(1, 4);
      break;
    case RUZ_DATA_INT_INT:
      take_ints(2, 4);
      break;
    case RUZ_DATA_INT_INT_INT_INT:
      take_ints(4, 4);
      break;
    case RUZ_DATA_STRING:
      // The empty string is added first so that TakeString can fill it in place.
      r.strings.emplace_back();
      ok = TakeString(&r.strings.back());
      break;
    case RUZ_DATA_BYTE_LIST:
    case RUZ_DATA_BOOL_LIST:
      if (take_count(&count)) take_ints(count, 1);
      break;
    case RUZ_DATA_INT_LIST:
      if (take_count(&count)) take_ints(count, 4);
      break;
    case RUZ_DATA_STRING_LIST:
      if (take_count(&count)) {
        for (int i = 0; ok && i < count; ++i) {
          r.strings.emplace_back();
          ok = TakeString(&r.strings.back());
        }
      }
      break;
    case RUZ_DATA_INT_TABLE: {
      int rows = 0, columns = 0;
      // Validates the dimensions before they are multiplied. The division keeps rows * columns
      // within an int: with 2 columns, at most 1073741823 rows pass. Zero columns are tested first
      // to avoid dividing by zero.
      ok = TakeInt(&rows) && TakeInt(&columns) && rows >= 0 && columns >= 0 &&
           (columns == 0 || rows <= INT32_MAX / columns);
      // The dimensions lead the cells in ints, where take_value for IntTable expects them.
      r.ints = {rows, columns};
      if (ok) take_ints(rows * columns, 4);
      break;
    }
    default:
      // A code without a known name is no response at all, so it fails like a broken connection.
      ok = response_name(code) != nullptr;  // a status or an error: no data
      break;
  }
  // Discards whatever was read before the failure, so callers never see partial data.
  if (!ok) return Response{};
  r.code = code;
  return r;
}

// If sending fails, no read is attempted, since it could wait for an answer to a request the
// server never received in full.
Response Client::Call(const Request &request) {
  if (!SendRaw(request.bytes())) return Response{};
  return ReadResponse();
}

// Returns the bare code, because the outcome is a status and there are no data to convert.
int Client::Connect(const std::string &user, const std::string &password) {
  return Call(Request(RUZ_CTRL_CONNECT).String(user).String(password)).code;
}

int Client::Bye() { return Call(Request(RUZ_CTRL_BYE)).code; }

// Uses SendRaw rather than Call, which would wait for a response that does not come. True
// therefore means only that the bytes were handed to the socket.
bool Client::Abort() { return SendRaw(Request(RUZ_CTRL_ABORT).bytes()); }

int Client::Ping() { return Call(Request(RUZ_CTRL_PING)).code; }

Reply<std::string> Client::LastGeneralError() {
  return to_reply<std::string>(Call(Request(RUZ_CTRL_LAST_GENERAL_ERROR)));
}

Reply<std::string> Client::LastZelError() {
  return to_reply<std::string>(Call(Request(RUZ_CTRL_LAST_ZEL_ERROR)));
}

// The command is chosen by the caller and sent without arguments, so it must be one that takes
// none and answers with a BOOL.
Reply<bool> Client::AskFeature(int command) { return to_reply<bool>(Call(Request(command))); }

Reply<std::vector<std::string>> Client::ListCorpora() {
  return to_reply<std::vector<std::string>>(Call(Request(RUZ_CORPUS_LIST_CORPORA)));
}

Reply<std::string> Client::CorpusCharset(const std::string &corpus) {
  return to_reply<std::string>(Call(Request(RUZ_CORPUS_CHARSET).String(corpus)));
}

Reply<std::vector<std::string>> Client::CorpusProperties(const std::string &corpus) {
  return to_reply<std::vector<std::string>>(Call(Request(RUZ_CORPUS_PROPERTIES).String(corpus)));
}

Reply<std::vector<std::string>> Client::CorpusPositionalAttributes(const std::string &corpus) {
  return to_reply<std::vector<std::string>>(
      Call(Request(RUZ_CORPUS_POSITIONAL_ATTRIBUTES).String(corpus)));
}

Reply<std::vector<std::string>> Client::CorpusStructuralAttributes(const std::string &corpus) {
  return to_reply<std::vector<std::string>>(
      Call(Request(RUZ_CORPUS_STRUCTURAL_ATTRIBUTES).String(corpus)));
}

Reply<bool> Client::CorpusStructuralAttributeHasValues(const std::string &attribute) {
  return to_reply<bool>(Call(Request(RUZ_CORPUS_STRUCTURAL_ATTRIBUTE_HAS_VALUES).String(attribute)));
}

Reply<std::vector<std::string>> Client::CorpusAlignmentAttributes(const std::string &corpus) {
  return to_reply<std::vector<std::string>>(
      Call(Request(RUZ_CORPUS_ALIGNMENT_ATTRIBUTES).String(corpus)));
}

Reply<std::string> Client::CorpusFullName(const std::string &corpus) {
  return to_reply<std::string>(Call(Request(RUZ_CORPUS_FULL_NAME).String(corpus)));
}

Reply<int> Client::AttributeSize(const std::string &attribute) {
  return to_reply<int>(Call(Request(RUZ_CL_ATTRIBUTE_SIZE).String(attribute)));
}

Reply<int> Client::LexiconSize(const std::string &attribute) {
  return to_reply<int>(Call(Request(RUZ_CL_LEXICON_SIZE).String(attribute)));
}

// Only the code matters here; the server's handler answers this command with a general error.
int Client::DropAttribute(const std::string &attribute) {
  return Call(Request(RUZ_CL_DROP_ATTRIBUTE).String(attribute)).code;
}

Reply<std::vector<int>> Client::Str2Id(const std::string &attribute,
                                       const std::vector<std::string> &strings) {
  return to_reply<std::vector<int>>(
      Call(Request(RUZ_CL_STR2ID).String(attribute).StringList(strings)));
}

Reply<std::vector<std::string>> Client::Id2Str(const std::string &attribute,
                                               const std::vector<int> &ids) {
  return to_reply<std::vector<std::string>>(
      Call(Request(RUZ_CL_ID2STR).String(attribute).IntList(ids)));
}

Reply<std::vector<int>> Client::Id2Freq(const std::string &attribute, const std::vector<int> &ids) {
  return to_reply<std::vector<int>>(Call(Request(RUZ_CL_ID2FREQ).String(attribute).IntList(ids)));
}

Reply<std::vector<int>> Client::Cpos2Id(const std::string &attribute,
                                        const std::vector<int> &positions) {
  return to_reply<std::vector<int>>(
      Call(Request(RUZ_CL_CPOS2ID).String(attribute).IntList(positions)));
}

Reply<std::vector<std::string>> Client::Cpos2Str(const std::string &attribute,
                                                 const std::vector<int> &positions) {
  return to_reply<std::vector<std::string>>(
      Call(Request(RUZ_CL_CPOS2STR).String(attribute).IntList(positions)));
}

Reply<std::vector<int>> Client::Cpos2Struc(const std::string &attribute,
                                           const std::vector<int> &positions) {
  return to_reply<std::vector<int>>(
      Call(Request(RUZ_CL_CPOS2STRUC).String(attribute).IntList(positions)));
}

Reply<std::vector<int>> Client::Cpos2Alg(const std::string &attribute,
                                         const std::vector<int> &positions) {
  return to_reply<std::vector<int>>(
      Call(Request(RUZ_CL_CPOS2ALG).String(attribute).IntList(positions)));
}

Reply<std::vector<std::string>> Client::Struc2Str(const std::string &attribute,
                                                  const std::vector<int> &regions) {
  return to_reply<std::vector<std::string>>(
      Call(Request(RUZ_CL_STRUC2STR).String(attribute).IntList(regions)));
}

// Sends a bare INT rather than a list of one, matching the read_int in the server's handler.
Reply<std::vector<int>> Client::Id2Cpos(const std::string &attribute, int id) {
  return to_reply<std::vector<int>>(Call(Request(RUZ_CL_ID2CPOS).String(attribute).Int(id)));
}

Reply<std::vector<int>> Client::IdList2Cpos(const std::string &attribute,
                                            const std::vector<int> &ids) {
  return to_reply<std::vector<int>>(
      Call(Request(RUZ_CL_IDLIST2CPOS).String(attribute).IntList(ids)));
}

Reply<std::vector<int>> Client::Regex2Id(const std::string &attribute, const std::string &regex) {
  return to_reply<std::vector<int>>(Call(Request(RUZ_CL_REGEX2ID).String(attribute).String(regex)));
}

Reply<std::pair<int, int>> Client::Struc2Cpos(const std::string &attribute, int region) {
  return to_reply<std::pair<int, int>>(
      Call(Request(RUZ_CL_STRUC2CPOS).String(attribute).Int(region)));
}

Reply<std::array<int, 4>> Client::Alg2Cpos(const std::string &attribute, int bead) {
  return to_reply<std::array<int, 4>>(Call(Request(RUZ_CL_ALG2CPOS).String(attribute).Int(bead)));
}

Reply<std::vector<int>> Client::Cpos2LBound(const std::string &attribute,
                                            const std::vector<int> &positions) {
  return to_reply<std::vector<int>>(
      Call(Request(RUZ_CL_CPOS2LBOUND).String(attribute).IntList(positions)));
}

Reply<std::vector<int>> Client::Cpos2RBound(const std::string &attribute,
                                            const std::vector<int> &positions) {
  return to_reply<std::vector<int>>(
      Call(Request(RUZ_CL_CPOS2RBOUND).String(attribute).IntList(positions)));
}

int Client::Query(const std::string &corpus, const std::string &name, const std::string &query) {
  return Call(Request(RUZ_ZEL_QUERY).String(corpus).String(name).String(query)).code;
}

Reply<std::vector<std::string>> Client::ListSubcorpora(const std::string &corpus) {
  return to_reply<std::vector<std::string>>(Call(Request(RUZ_ZEL_LIST_SUBCORPORA).String(corpus)));
}

Reply<int> Client::SubcorpusSize(const std::string &subcorpus) {
  return to_reply<int>(Call(Request(RUZ_ZEL_SUBCORPUS_SIZE).String(subcorpus)));
}

// The field travels as a single byte, unlike the other numbers in these requests.
Reply<bool> Client::SubcorpusHasField(const std::string &subcorpus, int field) {
  return to_reply<bool>(Call(Request(RUZ_ZEL_SUBCORPUS_HAS_FIELD).String(subcorpus).Byte(field)));
}

// On the wire the field byte comes before the two INTs first and last.
Reply<std::vector<int>> Client::DumpSubcorpus(const std::string &subcorpus, int field, int first,
                                              int last) {
  return to_reply<std::vector<int>>(
      Call(Request(RUZ_ZEL_DUMP_SUBCORPUS).String(subcorpus).Byte(field).Int(first).Int(last)));
}

int Client::DropSubcorpus(const std::string &subcorpus) {
  return Call(Request(RUZ_ZEL_DROP_SUBCORPUS).String(subcorpus)).code;
}

// The cutoff is sent before the field and attribute, and the counts come back as an INT table
// rather than a list.
Reply<IntTable> Client::Fdist1(const std::string &subcorpus, int cutoff, int field,
                               const std::string &attribute) {
  return to_reply<IntTable>(
      Call(Request(RUZ_ZEL_FDIST_1).String(subcorpus).Int(cutoff).Byte(field).String(attribute)));
}

// Each field byte is directly followed by its own attribute; swapping the two pairs would swap the
// roles of the two attributes.
Reply<IntTable> Client::Fdist2(const std::string &subcorpus, int cutoff, int field1,
                               const std::string &attribute1, int field2,
                               const std::string &attribute2) {
  return to_reply<IntTable>(Call(Request(RUZ_ZEL_FDIST_2)
                                    .String(subcorpus)
                                    .Int(cutoff)
                                    .Byte(field1)
                                    .String(attribute1)
                                    .Byte(field2)
                                    .String(attribute2)));
}

// Unlike the other calls, this one can have two responses to read: an error code, then a closing
// RUZ_STATUS_OK.
int Client::QueryEval(const std::string &command) {
  int first = Call(Request(RUZ_ZEL_QUERY_EVAL).String(command)).code;
  // After RUZ_STATUS_OK nothing more follows, so another read would block; after a transport
  // failure there is nothing left to read.
  if (first == RUZ_STATUS_OK || first == kTransportError) return first;
  // The closing status has to be consumed here, or the next call would take it for its own
  // response.
  int then = ReadResponse().code;
  // Anything but the closing status means the two sides are out of step, so the command's own
  // error code gives way to kTransportError.
  return then == RUZ_STATUS_OK ? first : kTransportError;
}

}  // namespace zel::ruz
