/*
 * Prints list items in columns, keeping the position in global state, so one list can be open at a
 * time. start_indented_list must come first, as it sets the widths.
 */
#include "cl/ilist.h"

#include <stdio.h>
#include <string.h>

int ilist_cursor = 0;
int ilist_indent = 0;
int ilist_linewidth = 0;
int ilist_tab = 0;

extern "C" {

void ilist_print_blanks(int n) {
  for (; n > 0; n--) putchar(' ');
}

void start_indented_list(int linewidth, int tabsize, int indent) {
  ilist_linewidth = linewidth > 0 ? linewidth : 72;
  ilist_tab = tabsize > 0 ? tabsize : 12;
  ilist_indent = indent > 0 ? indent : 4;
  ilist_cursor = 0;
  ilist_print_blanks(ilist_indent);
}

void print_indented_list_br(const char *label) {
  // With no item on the line yet, a carriage return goes back over the indent already printed.
  putchar(ilist_cursor != 0 ? '\n' : '\r');
  if (label != nullptr && label[0] != '\0') {
    int length = static_cast<int>(strlen(label));
    fputs(label, stdout);
    ilist_print_blanks(ilist_indent - length);
  } else {
    ilist_print_blanks(ilist_indent);
  }
  ilist_cursor = 0;
}

void print_indented_list_item(const char *item) {
  if (item == nullptr) return;
  int length = static_cast<int>(strlen(item));
  if (ilist_cursor + length > ilist_linewidth) print_indented_list_br("");
  fputs(item, stdout);
  ilist_cursor += length;
  // Pads at least one blank unless the line is full: with tab 12, an item ending at 12 moves on to
  // 24.
  while (ilist_cursor < ilist_linewidth) {
    putchar(' ');
    ilist_cursor++;
    if (ilist_cursor % ilist_tab == 0) break;
  }
}

void end_indented_list(void) {
  putchar(ilist_cursor != 0 ? '\n' : '\r');
  ilist_cursor = 0;
  fflush(stdout);
}

}  // extern "C"
