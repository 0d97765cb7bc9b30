/*
 * Prints a query result as a table, with a row per line and a column per item of the global
 * TabulationList. Items are made and appended first; print_tabulation then looks up their
 * attributes in the corpus, checks their anchors, opens the destination and writes the cells.
 * Lookup and checks come before the opening, so a command that fails them neither truncates a file
 * nor starts a pipe. Each call of print_tabulation uses up the list, whether it succeeds or not.
 */
#include "zel/output/tabulation.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cl/memory.h"
#include "cl/positional.h"
#include "cl/strings.h"
#include "cl/structural.h"
#include "zel/front/options.h"
#include "zel/output/messages.h"
#include "zel/output/output_buffer.h"
#include "zel/output/printers.h"

TabulationItem TabulationList = nullptr;

namespace {

// Stands in for a missing name because the messages format it with %s, which must not receive
// NULL.
const char *name_of(const CorpusList *cl) { return cl->name ? cl->name : ""; }

// Resolves the attribute of every item in corpus; 0 with a message if one
// does not exist.
int resolve_items(CorpusList *cl) {
  for (TabulationItem item = TabulationList; item; item = item->next) {
    item->attribute = nullptr;
    item->kind = TAB_CPOS;
    if (!item->attribute_name) continue;
    // Positional attributes are tried first, so a name that exists in both kinds is read as
    // positional.
    if ((item->attribute = cl_new_attribute(cl->corpus, item->attribute_name, ATTYPE_POSITIONAL))) {
      item->kind = TAB_POSITIONAL;
      continue;
    }
    item->attribute = cl_new_attribute(cl->corpus, item->attribute_name, ATTYPE_STRUCTURAL);
    if (!item->attribute) {
      zelmessage(ZEL_MSG_ERROR, "Can't find attribute ``%s'' for named query %s",
                 item->attribute_name, name_of(cl));
      return 0;
    }
    // Any result other than 1 is refused, since such an attribute has no text to print in a cell.
    if (cl_struc_values(item->attribute) != 1) {
      zelmessage(ZEL_MSG_ERROR, "No annotated values for s-attribute ``%s'' in named query %s",
                 item->attribute_name, name_of(cl));
      return 0;
    }
    item->kind = TAB_STRUCTURAL;
  }
  return 1;
}

// The value of an item at position, canonicalised with the item's flags.
const char *item_value(const _tabulation_item &item, int position, CorpusCharset charset) {
  // The result may point into these static buffers, so it holds only until the next call. Sixteen
  // bytes fit any 32-bit int: "-2147483648" takes 11 plus the terminator.
  static char number[16];
  static std::string canonical;
  const char *value = nullptr;
  switch (item.kind) {
    case TAB_POSITIONAL:
      value = cl_cpos2str(item.attribute, position);
      break;
    case TAB_STRUCTURAL:
      value = cl_cpos2struc2str(item.attribute, position);
      break;
    default:
      snprintf(number, sizeof number, "%d", position);
      return number;
  }
  if (!value || !item.flags) return value;
  // Case folding may lengthen a UTF-8 string; leave room for that.
  canonical.assign(value);
  // A 10-byte value gets a buffer of 46 bytes. The string keeps that full size, so the result is
  // returned as a C string that ends at its first NUL.
  canonical.resize(canonical.size() * 3 + 16, '\0');
  if (!cl_string_canonical_buf(canonical.data(), canonical.size(), charset, item.flags))
    return value;
  return canonical.c_str();
}

void print_item(zel::OutputBuffer &out, CorpusList *cl, int r, const _tabulation_item &item) {
  int first = pt_get_anchor_cpos(cl, r, item.anchor1, item.offset1);
  int last = pt_get_anchor_cpos(cl, r, item.anchor2, item.offset2);
  // An unset anchor writes nothing, but the caller still writes the tabs, so later columns stay in
  // place.
  if (first < 0 || last < 0) return;
  const CorpusCharset charset = static_cast<CorpusCharset>(cl->corpus->charset);
  // A span from 10 to 12 gives three values and two blanks; one whose end lies before its start
  // gives an empty cell.
  for (int position = first; position <= last && !out.Stopped(); position++) {
    if (position > first) out.Write(" ", 1);
    out.Write(item_value(item, position, charset));
  }
}

}  // namespace

TabulationItem new_tabulation_item(void) {
  // Allocated with cl_malloc because free_tabulation_item releases the item with std::free.
  auto *item = static_cast<TabulationItem>(cl_malloc(sizeof(_tabulation_item)));
  *item = _tabulation_item{nullptr, nullptr, TAB_CPOS, 0, NoField, 0, NoField, 0, nullptr};
  return item;
}

void append_tabulation_item(TabulationItem item) {
  if (!item) return;
  // Cuts off whatever followed the item, so only a single item that is not yet in the list may be
  // passed.
  item->next = nullptr;
  TabulationItem *tail = &TabulationList;
  while (*tail) tail = &(*tail)->next;
  *tail = item;
}

void free_tabulation_list(void) {
  while (TabulationList) {
    // The link must be read before the item that holds it is freed.
    TabulationItem next = TabulationList->next;
    free_tabulation_item(TabulationList);
    TabulationList = next;
  }
}

TabulationItem make_tabulation_item(char *attribute_name, int flags, FieldType anchor1, int offset1,
                                    FieldType anchor2, int offset2) {
  TabulationItem item = new_tabulation_item();
  // Ownership passes here: the name is later released with std::free and so must come from malloc.
  // NULL selects corpus positions.
  item->attribute_name = attribute_name;
  item->flags = flags;
  item->anchor1 = anchor1;
  item->offset1 = offset1;
  item->anchor2 = anchor2;
  item->offset2 = offset2;
  return item;
}

void free_tabulation_item(TabulationItem item) {
  if (!item) return;
  // Only the name and the item are released; the resolved attribute and the next item are left
  // alone.
  std::free(item->attribute_name);
  std::free(item);
}

int pt_get_anchor_cpos(CorpusList *cl, int n, FieldType anchor, int offset) {
  if (!cl || n < 0 || n >= cl->size || !cl->range) return -1;
  int position;
  switch (anchor) {
    case MatchField:
      position = cl->range[n].start;
      break;
    case MatchEndField:
      position = cl->range[n].end;
      break;
    case TargetField:
      position = cl->targets ? cl->targets[n] : -1;
      break;
    case KeywordField:
      position = cl->keywords ? cl->keywords[n] : -1;
      break;
    default:
      return -1;
  }
  // Tested before the offset is added: -1 + 5 would otherwise look like the real position 4.
  if (position < 0) return -1;
  long shifted = long{position} + offset;
  // With a mother_size of 100, 98 + 5 becomes 99 and 2 - 5 becomes 0. The inner max keeps the
  // upper bound from falling below 0, which std::clamp requires.
  return static_cast<int>(std::clamp<long>(shifted, 0, std::max(cl->mother_size - 1, 0)));
}

int pt_validate_anchor(CorpusList *cl, FieldType anchor) {
  switch (anchor) {
    case MatchField:
    case MatchEndField:
      return cl->range != nullptr;
    case TargetField:
      if (cl->targets) return 1;
      zelmessage(ZEL_MSG_ERROR, "No target anchors defined for named query %s", name_of(cl));
      return 0;
    case KeywordField:
      if (cl->keywords) return 1;
      zelmessage(ZEL_MSG_ERROR, "No keyword anchors defined for named query %s", name_of(cl));
      return 0;
    default:
      // NoField, the initial anchor of a new item, ends up here, so both anchors must be set
      // before printing.
      zelmessage(ZEL_MSG_ERROR, "Illegal anchor in tabulate command");
      return 0;
  }
}

int print_tabulation(CorpusList *cl, int first, int last, Redir *rd) {
  // The destructor runs on every return below, so a failed command leaves no columns behind for
  // the next one.
  struct ListRelease {
    ~ListRelease() { free_tabulation_list(); }
  } release;
  if (!cl || !access_corpus(cl) || !cl->corpus || !ensure_corpus_size(cl)) return 0;
  last = std::min(last, cl->size - 1);
  if (!resolve_items(cl)) return 0;
  // An empty result has no anchors to read, so it passes unchecked and prints no rows.
  if (cl->size > 0) {
    for (TabulationItem item = TabulationList; item; item = item->next)
      if (!pt_validate_anchor(cl, item->anchor1) || !pt_validate_anchor(cl, item->anchor2))
        return 0;
  }
  Redir standard_output = {nullptr, "w", nullptr, 0, 0};
  Redir *destination = rd ? rd : &standard_output;
  if (!open_stream(destination, cl->corpus->charset)) {
    zelmessage(ZEL_MSG_ERROR, "Can't redirect output to file or pipe\n");
    return 0;
  }
  {
    // Declared before the buffer and therefore destroyed after it, so the guard outlasts all
    // writing; both are gone before the stream is closed.
    zel::BrokenPipeGuard guard(destination->is_pipe && handle_sigpipe);
    zel::OutputBuffer out(destination->stream);
    for (int i = std::max(first, 0); i <= last && !out.Stopped(); i++) {
      // i counts lines in sort order, while r is the index into the ranges; a line without a range
      // gives no row.
      int r = zel::range_of_line(cl, i);
      if (r < 0) continue;
      for (TabulationItem item = TabulationList; item; item = item->next) {
        // Written before each column but the first, so an empty middle one of three leaves two
        // tabs in a row.
        if (item != TabulationList) out.Write("\t", 1);
        print_item(out, cl, r, *item);
      }
      out.Write("\n", 1);
    }
    out.Flush();
  }
  close_stream(destination);
  return 1;
}
