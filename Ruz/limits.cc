/*
 * Holds the one Limits object of the process and lets the environment override its defaults: for
 * each name in a table, read_limits_from_environment parses the value and stores it through a
 * pointer to member, so a new limit needs a member and a table row.
 */
#include "Ruz/limits.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace zel::ruz {

Limits limits;

namespace {

struct LimitVariable {
  const char *name;
  int Limits::*field;
};

constexpr LimitVariable kVariables[] = {
    {"ZEL_SERVER_MAX_LIST", &Limits::max_list_length},
    {"ZEL_SERVER_MAX_STRING", &Limits::max_string_length},
    {"ZEL_SERVER_MAX_REQUEST", &Limits::max_request_bytes},
    {"ZEL_SERVER_IDLE_TIMEOUT", &Limits::idle_seconds},
    {"ZEL_SERVER_MAX_CLIENTS", &Limits::max_clients},
};

// The positive int value of text, or 0.
int positive_number(const char *text) {
  char *end = nullptr;
  errno = 0;
  long value = std::strtol(text, &end, 10);
  // An empty text leaves end at text, "10k" stops before its end, and an overflow sets errno.
  if (errno != 0 || end == text || *end != '\0' || value <= 0 || value > INT_MAX) return 0;
  return static_cast<int>(value);
}

}  // namespace

void read_limits_from_environment() {
  for (const LimitVariable &v : kVariables) {
    const char *text = std::getenv(v.name);
    if (text == nullptr) continue;
    if (int value = positive_number(text)) {
      limits.*v.field = value;
    } else {
      std::fprintf(stderr, "WARNING: %s='%s' is not a positive number (ignored)\n", v.name, text);
    }
  }
  // A STRING's length is a WORD.
  if (limits.max_string_length > 65535) limits.max_string_length = 65535;
}

}  // namespace zel::ruz
