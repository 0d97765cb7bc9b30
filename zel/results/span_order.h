// The order of token spans that i2compare defines (zel/results/sorting.h),
// computed without comparing strings per pair of spans.
//
// Each pass ranks lexicon ids once: a sort key per distinct id
// (cl::string_sort_key with the pass's folding flags), the ids sorted by key,
// equal keys sharing a rank.  Then the spans are ordered level by level, an
// MSD radix sort: all spans by the rank of their first token, and of equal
// ranks those that end with it first; then every run of spans that are
// equal so far and go on, by their second token; and so on, until each run
// has one span, or spans that ended together and are equal.  With folding
// flags a second pass orders the runs equal under folding by the exact
// strings.  Within each run the spans stay in ascending range order, which
// breaks the remaining ties.
//
// Why this is fast: tokens 1 and 2 come from the id cache and later ones
// are read once per pass and level from the lexicon, only for spans still
// tied; a level sorts ints (counting sort when a run is large) and never
// visits a span that has ended; strings are canonicalised and collated once
// per distinct id (per worker, at the later levels).
//
// Threads (zel/results/workers.h): the first level runs over all spans at
// once on the workers (keys of the distinct first tokens, a sample sort of
// them, a stable radix sort of the spans by rank); the runs still tied are
// then handed out to the workers, each sorting its runs through all later
// levels and the exact pass with rankings of its own.  The order does not
// depend on the number of threads.  Workers read the token stream through
// cl/token_reader.h and the lexicon's mapped files; the calling thread
// alone calls CheckForInterrupts.  One call at a time: the caller's state
// (EvaluationIsRunning) is process-global.

#ifndef ZEL_RESULTS_SPAN_ORDER_H_
#define ZEL_RESULTS_SPAN_ORDER_H_

#include <stdint.h>

#include "cl/attributes.h"
#include "cl/charsets.h"

namespace zel {

struct SpanSet {
  Attribute *attribute;   // positional attribute of the tokens
  CorpusCharset charset;  // the corpus's character set
  int flags;              // folding flags of the first pass
  bool reverse;           // compare strings from their end
  const int *start;       // per span: position of its first token
  const int *end;         // per span: position of its last token (may be < start)
  const int *id_cache;    // per span i: ids of its tokens 1 and 2 at 2i, 2i + 1
  int count;              // number of spans
};

// Writes the span numbers 0 .. count - 1 to order[] in the order of
// i2compare with ties broken (ascending, or descending reversing it all).
// With class_start (count bytes) non-NULL, class_start[p] is set to 1 where
// a run of spans equal under the first pass (i2compare without tie
// breaking) begins in that order, else 0.  Returns false when
// EvaluationIsRunning was cleared meanwhile (order is then incomplete).
bool order_spans(const SpanSet &spans, bool ascending, int *order, uint8_t *class_start);

}  // namespace zel

#endif  // ZEL_RESULTS_SPAN_ORDER_H_
