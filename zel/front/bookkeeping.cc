#include "zel/front/bookkeeping.h"

#include <cstdio>

#include "zel/front/init.h"
#include "zel/front/input.h"
#include "zel/front/options.h"
#include "zel/front/parser.h"
#include "zel/front/pending_actions.h"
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
