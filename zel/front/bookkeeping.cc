/*
 * Keeps the state around a command: generate_code is set when a command starts and cleared by
 * RaiseError or command_error. The history writer reads the query buffer, so it has to run before
 * RaiseError or anything else empties that buffer. do_start_timer and do_timing work as a pair
 * through timer_start_time, which holds one start at a time.
 */
#include "zel/front/bookkeeping.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>

#include "zel/eval/evaltree.h"
#include "zel/front/grammar_actions.h"
#include "zel/front/init.h"
#include "zel/front/input.h"
#include "zel/front/options.h"
#include "zel/front/parser.h"
#include "zel/output/messages.h"

void prepare_parse(void) {
  if (old_query_corpus != nullptr) {
    query_corpus = old_query_corpus;
    old_query_corpus = nullptr;
    zelmessage(ZEL_MSG_WARNING, "Query corpus reset");
  }
  generate_code = 1;
}

void addHistoryLine(void) {
  if (zel_history_file == nullptr || zel_history_file[0] == '\0' || !write_history_file || silent ||
      reading_zelrc || QueryBuffer[0] == '\0') {
    return;
  }
  FILE *history = fopen(zel_history_file, "a");
  if (history == nullptr) {
    zelmessage(ZEL_MSG_ERROR, "Can't open history file %s\n", zel_history_file);
    return;
  }
  fputs(QueryBuffer, history);
  fputc('\n', history);
  fclose(history);
}

void RaiseError(void) {
  generate_code = 0;
  resetQueryBuffer();
}

void warn_query_lock_violation(void) {
  if (which_app != ZEL_APP_SERVER) fprintf(stderr, "WARNING: query lock violation attempted\n");
  query_lock_violation++;
}

struct timespec timer_start_time = {0, 0};

void do_start_timer(void) {
  if (timing) clock_gettime(CLOCK_MONOTONIC, &timer_start_time);
}

void do_timing(const char *msg) {
  if (!timing || parseonly) return;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Whole milliseconds; a negative nanosecond difference corrects the seconds. From 1.900 s to
  // 3.150 s this is 2000 - 750 = 1250, printed as 1.250.
  long long elapsed_ms = (now.tv_sec - timer_start_time.tv_sec) * 1000LL +
                         (now.tv_nsec - timer_start_time.tv_nsec) / 1000000;
  zelmessage(ZEL_MSG_INFO, "%s in %ld.%.3ld seconds\n", msg, static_cast<long>(elapsed_ms / 1000),
             static_cast<long>(elapsed_ms % 1000));
}

void do_sleep(int duration) {
  if (duration > 0 && zel::should_execute()) sleep(static_cast<unsigned>(duration));
}

void debug_output(void) {
  for (int i = 0; i <= eep; ++i) show_environment(i);
}

namespace zel {

void command_error(const char *format, ...) {
  char text[ZEL_LAST_MESSAGE_SIZE];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // Passed through "%s", so that a percent sign that came in with the arguments is not read as a
  // format again.
  zelmessage(ZEL_MSG_ERROR, "%s", text);
  generate_code = 0;
}

}  // namespace zel
