/*
 * Formats progress reports from pass numbers kept in globals, so a call with no positive total
 * repeats the last ones. Percentages become text and go through the message function, which picks
 * the stream by mode and flushes at once.
 */
#include "cl/progress.h"

#include <stdio.h>

int progress_bar_pass = 1;
int progress_bar_total = 1;
int progress_bar_simple = 0;

extern "C" {

void progress_bar_child_mode(int on_off) { progress_bar_simple = on_off; }

void progress_bar_message(int pass, int total, const char *message) {
  if (total > 0) {
    progress_bar_pass = pass;
    progress_bar_total = total;
  }
  if (message == nullptr) message = "";
  if (progress_bar_simple) {
    fprintf(stdout, "-::-PROGRESS-::-\t%d\t%d\t%s\n", progress_bar_pass, progress_bar_total,
            message);
    fflush(stdout);
  } else {
    // The carriage return lets the next message overwrite this line.
    fprintf(stderr, "[pass %d of %d: %s]     \r", progress_bar_pass, progress_bar_total, message);
    fflush(stderr);
  }
}

void progress_bar_percentage(int pass, int total, int percentage) {
  char message[32];
  // The width of 3 keeps the text equally long from 0 to 100: 7 is padded with two spaces.
  snprintf(message, sizeof message, "%3d%c complete", percentage, '%');
  progress_bar_message(pass, total, message);
}

void progress_bar_clear_line(void) {
  if (progress_bar_simple) return;
  fprintf(stderr, "%60s\r", "");
  fflush(stderr);
}

}  // extern "C"
