#include "zel/output/messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "zel/front/options.h"

char last_zel_error_message[ZEL_LAST_MESSAGE_SIZE] = "No error.";

namespace {

const char *heading_word(int type) {
  switch (type) {
    case ZEL_MSG_ERROR:
      return "ZEL Error";
    case ZEL_MSG_WARNING:
      return "Warning";
    case ZEL_MSG_MESSAGE:
      return "Message";
    case ZEL_MSG_INFO:
      return "Information";
    default:
      return "<UNKNOWN MESSAGE TYPE>";
  }
}

}  // namespace

void zelmessage(int type, const char *format, ...) {
  if (type == ZEL_MSG_MESSAGE && !verbose_parser) return;
  if (silent && type != ZEL_MSG_ERROR) return;

  // The text is formatted into a buffer of its own first, so that the
  // arguments may point into last_zel_error_message; stderr gets it uncut.
  char text[sizeof(last_zel_error_message)];
  va_list args;
  va_start(args, format);
  va_list for_stderr;
  va_copy(for_stderr, args);
  if (vsnprintf(text, sizeof text, format, args) < 0) text[0] = '\0';
  va_end(args);

  fprintf(stderr, "%s:\n\t", heading_word(type));
  vfprintf(stderr, format, for_stderr);
  va_end(for_stderr);
  fputc('\n', stderr);
  memcpy(last_zel_error_message, text, strlen(text) + 1);
}
