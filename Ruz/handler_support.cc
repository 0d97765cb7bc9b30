// What every group of handlers uses: the argument readers, lists of names,
// the answer to a library failure.

#include <cstdio>

#include "Ruz/handlers.h"
#include "Ruz/wire.h"
#include "cl/globals.h"
#include "jni/host_errors.h"
#include "zel/front/options.h"

namespace zel::ruz {

Text read_text() {
  char *text = nullptr;
  ruz_read_string(&text);
  return Text(text);
}

int read_int() {
  int value = 0;
  ruz_read_int(&value);
  return value;
}

int read_byte() {
  unsigned char value = 0;
  ruz_read_byte(&value);
  return value;
}

// Copies the array into a vector and frees it here, so that handlers own no raw memory.
std::vector<int> read_int_list() {
  int *list = nullptr;
  int count = ruz_read_int_list(&list);
  std::vector<int> values(list, list + count);
  std::free(list);
  return values;
}

TextList::TextList() { count_ = ruz_read_string_list(&list_); }

// The strings and the array that holds them are separate allocations, so the strings go first,
// while the array can still be read.
TextList::~TextList() {
  for (int i = 0; i < count_; ++i) std::free(list_[i]);
  std::free(list_);
}

void send_texts(const std::vector<const char *> &texts) {
  ruz_data_string_list(texts.data(), static_cast<int>(texts.size()));
}

}  // namespace zel::ruz

// map_cl_errno leaves its result in ruz_errno, which is the code sent, so it has to run before
// ruz_command. The messages on stderr do not stop the answer: the client gets one response either
// way.
void send_cl_error(void) {
  if (cl_errno == CDA_OK)
    std::fprintf(stderr, "ZELserver: send_cl_error() called with cderrno == CDA_OK\n");
  if (!zel::host::map_cl_errno()) {
    std::fprintf(stderr, "ZELserver: send_cl_error() unknown value in cderrno\n");
  }
  if (server_debug) std::fprintf(stderr, "Ruz: CL error, returning 0x%04X\n", ruz_errno);
  ruz_command(ruz_errno);
}
