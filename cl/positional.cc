#include "cl/positional.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "cl/access.h"
#include "cl/compressed.h"
#include "cl/corpus.h"
#include "cl/folded_lexicon.h"
#include "cl/globals.h"
#include "cl/lexicon_index.h"
#include "cl/memory.h"
#include "cl/regex.h"
#include "cl/storage.h"
#include "cl/strings.h"

namespace {

using cl::blob_bytes;
using cl::blob_int;
using cl::lexicon_entry;
using cl::LexiconEntry;

using cl::fail;
using cl::fail_null;

// Sets cl_errno and returns false unless attribute is a positional one.
bool check_positional(Attribute *attribute) {
  return cl::attribute_check(attribute, ATTYPE_POSITIONAL) == CDA_OK;
}

bool available(Attribute *attribute, int cid) {
  return cl::loaded_component(attribute, cid) != nullptr ||
         component_state(attribute, cid) == ComponentOnDisk;
}

int lexicon_entry(Attribute *attribute, int id, LexiconEntry *entry) {
  Component *lexidx = cl::component_with_data(attribute, CID_LEXIDX);
  Component *lexicon = cl::component_with_data(attribute, CID_LEXICON);
  if (lexidx == nullptr || lexicon == nullptr) return CDA_NO_DATA;
  return lexicon_entry(lexidx, lexicon, id, entry);
}

// FREQS[id] through *freq; CDA_INCONSISTENT_DATA for a negative count.
int frequency(Attribute *attribute, int id, int *freq) {
  Component *freqs = cl::component_with_data(attribute, CID_FREQS);
  if (freqs == nullptr) return CDA_NO_DATA;
  if (id < 0 || id >= freqs->data.nr_items) return CDA_INDEX_OUT_OF_RANGE;
  *freq = blob_int(freqs->data, id);
  return *freq < 0 ? CDA_INCONSISTENT_DATA : CDA_OK;
}

// Where the freq positions of id are stored: in the Golomb-coded index (bs
// at the id's first code) or in REVCORP (group).
struct PositionSource {
  bool compressed = false;
  BStream bs{};
  const unsigned char *group = nullptr;
};

// Finds the positions of id in whichever index the attribute uses, checking
// that the index can hold freq of them, so that freq is safe to allocate for
// (an id's count alone may be damaged). CDA_OK, CDA_NO_DATA or
// CDA_INCONSISTENT_DATA.
// REQUIRES: 0 <= id, 0 <= freq.
int locate_positions(Attribute *attribute, int id, int freq, PositionSource *src) {
  if (cl_index_compressed(attribute) == 1) {
    src->compressed = true;
    return cl::compressed_open_positions(attribute, id, freq, &src->bs);
  }
  Component *rev = cl::component_with_data(attribute, CID_REVCORP);
  Component *rdx = cl::component_with_data(attribute, CID_REVCIDX);
  if (rev == nullptr || rdx == nullptr) return CDA_NO_DATA;
  if (id >= rdx->data.nr_items) return CDA_INCONSISTENT_DATA;
  int64_t start = blob_int(rdx->data, id);
  if (start < 0 || start + freq > rev->data.nr_items) return CDA_INCONSISTENT_DATA;
  src->compressed = false;
  src->group = blob_bytes(rev->data) + 4 * start;
  return CDA_OK;
}

// The freq positions at src into out; every position must lie below
// corpus_size.
// REQUIRES: src from locate_positions() for freq, 0 < freq <= corpus_size.
int read_positions(const PositionSource &src, int freq, int corpus_size, int32_t *out) {
  if (src.compressed) return cl::compressed_read_positions(src.bs, freq, corpus_size, out);
  // One unsigned compare catches negative and too large positions; folding
  // the results keeps the copy loop free of branches.
  uint32_t bad = 0;
  for (int i = 0; i < freq; i++) {
    int32_t position = cl::read_be32(src.group + 4 * i);
    out[i] = position;
    bad |= static_cast<uint32_t>(position) >= static_cast<uint32_t>(corpus_size);
  }
  return bad ? CDA_INCONSISTENT_DATA : CDA_OK;
}

// Keeps the positions that lie in one of the nranges inclusive (start, end)
// pairs; both lists ascending. Returns the number kept, compacted to the
// front of positions.
int restrict_to_ranges(int *positions, int n, const int *ranges, int nranges) {
  int kept = 0;
  int i = 0;
  int r = 0;
  while (i < n && r < nranges) {
    if (positions[i] < ranges[2 * r]) {
      i++;
    } else if (ranges[2 * r + 1] < positions[i]) {
      r++;
    } else {
      positions[kept++] = positions[i++];
    }
  }
  return kept;
}

// The sum of the counts of the distinct ids in the list.
// REQUIRES: freqs[i] is the count of ids[i].
int64_t distinct_total(const int *ids, const std::vector<int> &freqs) {
  const int n = static_cast<int>(freqs.size());
  // Lists are usually ascending already (cl_regex2id gives them so).
  bool ascending = true;
  for (int i = 1; i < n && ascending; i++) ascending = ids[i - 1] < ids[i];
  int64_t total = 0;
  if (ascending) {
    for (int f : freqs) total += f;
    return total;
  }
  std::vector<std::pair<int, int>> by_id(n);
  for (int i = 0; i < n; i++) by_id[i] = {ids[i], freqs[i]};
  std::sort(by_id.begin(), by_id.end());
  for (int i = 0; i < n; i++) {
    if (i == 0 || by_id[i].first != by_id[i - 1].first) total += by_id[i].second;
  }
  return total;
}

}  // namespace

namespace cl {
void positional_forget_component(Attribute *attribute, int cid) {
  lexicon_index_forget(attribute, cid);
  folded_lexicon_forget(attribute, cid);
  compressed_forget(attribute, cid);
}
}  // namespace cl

extern "C" {

int cl_sequence_compressed(Attribute *attribute) {
  if (!check_positional(attribute)) return cl_errno;
  cl_errno = CDA_OK;
  if (attribute->pos.hc != nullptr) return 1;
  if (cl::loaded_component(attribute, CID_CORPUS) != nullptr) return 0;
  return available(attribute, CID_CIS) && available(attribute, CID_CISCODE) &&
         available(attribute, CID_CISSYNC);
}

int cl_index_compressed(Attribute *attribute) {
  if (!check_positional(attribute)) return cl_errno;
  cl_errno = CDA_OK;
  if (cl::loaded_component(attribute, CID_REVCORP) != nullptr &&
      cl::loaded_component(attribute, CID_REVCIDX) != nullptr) {
    return 0;
  }
  return available(attribute, CID_CRC) && available(attribute, CID_CRCIDX);
}

int cl_max_cpos(Attribute *attribute) {
  if (!check_positional(attribute)) return cl_errno;
  Component *corpus = cl::loaded_component(attribute, CID_CORPUS);
  if (attribute->pos.hc != nullptr || (corpus == nullptr && cl_sequence_compressed(attribute))) {
    return cl::compressed_max_cpos(attribute);
  }
  if (corpus == nullptr) corpus = ensure_component(attribute, CID_CORPUS, 0);
  if (corpus == nullptr) return fail(CDA_NO_DATA);
  cl_errno = CDA_OK;
  return corpus->data.nr_items;
}

int cl_max_id(Attribute *attribute) {
  if (!check_positional(attribute)) return cl_errno;
  Component *lexidx = cl::component_with_data(attribute, CID_LEXIDX);
  if (lexidx == nullptr) return fail(CDA_NO_DATA);
  cl_errno = CDA_OK;
  return lexidx->data.nr_items;
}

int cl_cpos2id(Attribute *attribute, int position) {
  if (!check_positional(attribute)) return cl_errno;
  const TPositionalPart &pos = attribute->pos;
  if (pos.hc != nullptr) {
    // Sequential reads stay in the cached block: answer them here, without a
    // further call.
    if (position >= 0 && position < pos.hc->length &&
        position / CL_HUFF_SYNC == pos.this_block_nr) {
      cl_errno = CDA_OK;
      return pos.this_block[position % CL_HUFF_SYNC];
    }
    return cl::compressed_cpos2id(attribute, position);
  }
  Component *corpus = cl::loaded_component(attribute, CID_CORPUS);
  if (corpus == nullptr) {
    if (cl_sequence_compressed(attribute) == 1) return cl::compressed_cpos2id(attribute, position);
    corpus = ensure_component(attribute, CID_CORPUS, 0);
    if (corpus == nullptr) return fail(CDA_NO_DATA);
  }
  if (position < 0 || position >= corpus->data.nr_items) return fail(CDA_POSITION_OUT_OF_RANGE);
  int id = blob_int(corpus->data, position);
  // Checked against the lexicon once that is loaded (loading it here would
  // cost a file lookup per call when it is missing); cl_id2str checks again.
  Component *lexidx = cl::loaded_component(attribute, CID_LEXIDX);
  int lexicon_size = lexidx != nullptr ? lexidx->data.nr_items : INT_MAX;
  if (id < 0 || id >= lexicon_size) return fail(CDA_INCONSISTENT_DATA);
  cl_errno = CDA_OK;
  return id;
}

const char *cl_id2str(Attribute *attribute, int id) {
  if (!check_positional(attribute)) return nullptr;
  LexiconEntry entry;
  int rc = lexicon_entry(attribute, id, &entry);
  if (rc != CDA_OK) return fail_null<const char>(rc);
  cl_errno = CDA_OK;
  return entry.string;
}

const char *cl_cpos2str(Attribute *attribute, int position) {
  int id = cl_cpos2id(attribute, position);
  if (id < 0) return nullptr;
  return cl_id2str(attribute, id);
}

int cl_str2id(Attribute *attribute, const char *id_string) {
  if (!check_positional(attribute)) return cl_errno;
  Component *lexidx = cl::component_with_data(attribute, CID_LEXIDX);
  Component *lexsrt = cl::component_with_data(attribute, CID_LEXSRT);
  Component *lexicon = cl::component_with_data(attribute, CID_LEXICON);
  if (lexidx == nullptr || lexsrt == nullptr || lexicon == nullptr) return fail(CDA_NO_DATA);
  if (id_string == nullptr) return fail(CDA_NO_SUCH_STRING);
  int found;
  if (cl::lexicon_index_lookup(attribute, lexidx, lexsrt, lexicon, id_string, &found)) {
    if (found < 0) return fail(CDA_NO_SUCH_STRING);
    cl_errno = CDA_OK;
    return found;
  }
  // Every step halves [lo, hi), so the search ends after at most 32 steps
  // whatever LEXSRT holds.
  int lo = 0;
  int hi = lexidx->data.nr_items;
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    if (mid >= lexsrt->data.nr_items) return fail(CDA_INCONSISTENT_DATA);
    int id = blob_int(lexsrt->data, mid);
    LexiconEntry entry;
    int rc = lexicon_entry(lexidx, lexicon, id, &entry);
    if (rc != CDA_OK) return fail(CDA_INCONSISTENT_DATA);
    int order = cl_strcmp(id_string, entry.string);
    if (order == 0) {
      cl_errno = CDA_OK;
      return id;
    }
    if (mid == lo) break;
    if (order > 0) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return fail(CDA_NO_SUCH_STRING);
}

int cl_id2strlen(Attribute *attribute, int id) {
  if (!check_positional(attribute)) return cl_errno;
  LexiconEntry entry;
  int rc = lexicon_entry(attribute, id, &entry);
  if (rc != CDA_OK) return fail(rc);
  cl_errno = CDA_OK;
  // The last string has no successor to measure against; its terminating
  // NUL lies inside the file (checked above).
  return static_cast<int>(entry.last ? strlen(entry.string) : entry.span - 1);
}

int cl_id2freq(Attribute *attribute, int id) {
  if (!check_positional(attribute)) return cl_errno;
  int freq;
  int rc = frequency(attribute, id, &freq);
  if (rc != CDA_OK) return fail(rc);
  cl_errno = CDA_OK;
  return freq;
}

int cl_idlist2freq(Attribute *attribute, const int *ids, int number_of_ids) {
  if (!check_positional(attribute)) return cl_errno;
  if (number_of_ids <= 0) {
    cl_errno = CDA_OK;
    return 0;
  }
  if (ids == nullptr) return fail(CDA_NO_DATA);
  int64_t sum = 0;
  for (int i = 0; i < number_of_ids; i++) {
    int freq;
    int rc = frequency(attribute, ids[i], &freq);
    if (rc != CDA_OK) return fail(rc);
    sum += freq;
  }
  // An id listed many times can push the sum beyond an int.
  if (sum > INT_MAX) return fail(CDA_BUFFER_OVERFLOW);
  cl_errno = CDA_OK;
  return static_cast<int>(sum);
}

const char *cl_id2all(Attribute *attribute, int id, int *freq, int *slen) {
  int f = cl_id2freq(attribute, id);
  if (freq != nullptr) *freq = f;
  if (f < 0) return nullptr;
  int length = cl_id2strlen(attribute, id);
  if (slen != nullptr) *slen = length;
  if (length < 0) return nullptr;
  return cl_id2str(attribute, id);
}

int cl_sort2id(Attribute *attribute, int sort_index_position) {
  if (!check_positional(attribute)) return cl_errno;
  Component *lexsrt = cl::component_with_data(attribute, CID_LEXSRT);
  Component *lexidx = cl::component_with_data(attribute, CID_LEXIDX);
  if (lexsrt == nullptr || lexidx == nullptr) return fail(CDA_NO_DATA);
  if (sort_index_position < 0 || sort_index_position >= lexsrt->data.nr_items) {
    return fail(CDA_INDEX_OUT_OF_RANGE);
  }
  int id = blob_int(lexsrt->data, sort_index_position);
  if (id < 0 || id >= lexidx->data.nr_items) return fail(CDA_INCONSISTENT_DATA);
  cl_errno = CDA_OK;
  return id;
}

int cl_id2sort(Attribute *attribute, int id) {
  int lexicon_size = cl_max_id(attribute);
  if (lexicon_size < 0) return lexicon_size;
  return fail(id < 0 || id >= lexicon_size ? CDA_ID_OUT_OF_RANGE : CDA_NOT_IMPLEMENTED);
}

int *cl_id2cpos_oldstyle(Attribute *attribute, int id, int *freq, const int *restrictor_list,
                         int restrictor_list_size) {
  int ignored;
  if (freq == nullptr) freq = &ignored;
  int corpus_size = cl_max_cpos(attribute);
  if (corpus_size < 0) return nullptr;
  int lexicon_size = cl_max_id(attribute);
  if (lexicon_size < 0) return nullptr;
  if (corpus_size == 0 || lexicon_size == 0) return fail_null<int>(CDA_OK);
  if (id < 0 || id >= lexicon_size) {
    *freq = 0;
    return fail_null<int>(CDA_ID_OUT_OF_RANGE);
  }
  // For a rare id the frequency and the id's index entry are two cache
  // misses that don't depend on each other: start the second one first.
  for (int cid : {CID_CRCIDX, CID_REVCIDX}) {
    Component *index = cl::loaded_component(attribute, cid);
    if (index != nullptr && id < index->data.nr_items) {
      __builtin_prefetch(blob_bytes(index->data) + 4 * static_cast<int64_t>(id));
    }
  }
  int count;
  int rc = frequency(attribute, id, &count);
  if (rc == CDA_OK && count > corpus_size) rc = CDA_INCONSISTENT_DATA;
  if (rc != CDA_OK) {
    *freq = rc;
    return fail_null<int>(rc);
  }
  if (count == 0) {
    *freq = 0;
    return fail_null<int>(CDA_OK);
  }
  PositionSource src;
  rc = locate_positions(attribute, id, count, &src);
  int *positions = nullptr;
  if (rc == CDA_OK) {
    positions = static_cast<int *>(cl_malloc(sizeof(int) * count));
    rc = read_positions(src, count, corpus_size, positions);
  }
  if (rc != CDA_OK) {
    free(positions);
    *freq = rc;
    return fail_null<int>(rc);
  }
  int kept = count;
  if (restrictor_list != nullptr && restrictor_list_size > 0) {
    kept = restrict_to_ranges(positions, count, restrictor_list, restrictor_list_size);
  }
  *freq = kept;
  if (kept == 0) {
    free(positions);
    return fail_null<int>(CDA_OK);
  }
  if (kept < count) positions = static_cast<int *>(cl_realloc(positions, sizeof(int) * kept));
  cl_errno = CDA_OK;
  return positions;
}

int *cl_idlist2cpos_oldstyle(Attribute *attribute, const int *ids, int number_of_ids, int sort,
                             int *size_of_table) {
  int ignored;
  if (size_of_table == nullptr) size_of_table = &ignored;
  *size_of_table = 0;
  if (!check_positional(attribute)) return nullptr;
  Component *lexidx = cl::component_with_data(attribute, CID_LEXIDX);
  if (lexidx == nullptr || ids == nullptr) return fail_null<int>(CDA_NO_DATA);

  std::vector<int> freqs(std::max(number_of_ids, 0));
  int64_t total = 0;
  for (int i = 0; i < number_of_ids; i++) {
    int rc = frequency(attribute, ids[i], &freqs[i]);
    if (rc != CDA_OK) return fail_null<int>(rc);
    total += freqs[i];
  }
  if (total == 0) return fail_null<int>(CDA_OK);
  if (total > INT_MAX) return fail_null<int>(CDA_BUFFER_OVERFLOW);
  // Everything is checked before the positions are allocated: the counts of
  // the distinct ids together against the corpus size (a repeated id only
  // repeats its positions), each count against the index that holds it.
  int corpus_size = cl_max_cpos(attribute);
  if (corpus_size < 0) return nullptr;
  if (distinct_total(ids, freqs) > corpus_size) return fail_null<int>(CDA_INCONSISTENT_DATA);
  std::vector<PositionSource> sources(freqs.size());
  for (int i = 0; i < number_of_ids; i++) {
    int rc = CDA_OK;
    if (ids[i] >= lexidx->data.nr_items) {
      rc = CDA_ID_OUT_OF_RANGE;
    } else if (freqs[i] > 0) {
      rc = locate_positions(attribute, ids[i], freqs[i], &sources[i]);
    }
    if (rc != CDA_OK) return fail_null<int>(rc);
  }

  int *positions = static_cast<int *>(cl_malloc(sizeof(int) * total));
  int64_t filled = 0;
  for (int i = 0; i < number_of_ids; i++) {
    if (freqs[i] == 0) continue;
    int rc = read_positions(sources[i], freqs[i], corpus_size, positions + filled);
    if (rc != CDA_OK) {
      free(positions);
      return fail_null<int>(rc);
    }
    filled += freqs[i];
  }
  if (sort) std::sort(positions, positions + total);
  *size_of_table = static_cast<int>(total);
  cl_errno = CDA_OK;
  return positions;
}

int *cl_regex2id(Attribute *attribute, const char *pattern, int flags, int *number_of_matches) {
  int ignored;
  if (number_of_matches == nullptr) number_of_matches = &ignored;
  *number_of_matches = 0;
  if (!check_positional(attribute)) return nullptr;
  Component *lexidx = cl::component_with_data(attribute, CID_LEXIDX);
  Component *lexicon = cl::component_with_data(attribute, CID_LEXICON);
  if (lexidx == nullptr || lexicon == nullptr) return fail_null<int>(CDA_NO_DATA);
  int charset = attribute->mother != nullptr ? cl_corpus_charset(attribute->mother) : latin1;
  CL_Regex rx = cl_new_regex(pattern != nullptr ? pattern : "", flags, charset);
  if (rx == nullptr) {
    fprintf(stderr, "Regex Compile Error: %s\n", cl_regex_error);
    return fail_null<int>(CDA_BAD_REGEX);
  }

  int lexicon_size = lexidx->data.nr_items;
  const int rx_flags = rx->flags;
  // Bit 7 of byte 0 is id 0.
  std::vector<unsigned char> bitmap((static_cast<size_t>(lexicon_size) + 7) / 8);
  int matches = 0;
  // A pattern too costly for the engine's limits or the scan's budget fails
  // the whole call: a partial list would pass for the answer.
  int64_t budget = cl::kRegexScanBudget;
  cl_regopt_count_reset();
  // Why this is fast: a folding scan matches the forms an earlier scan
  // with the same flags folded (cl/folded_lexicon.h) instead of folding
  // every string again; the first one keeps its forms for the next.
  const cl::FoldedLexicon *folded =
      rx->flags ? cl::folded_lexicon(attribute, lexidx, lexicon, rx->flags, charset) : nullptr;
  cl::FoldedLexicon forms;
  // (A regex without match data matches nothing and folds nothing.)
  const bool keep = rx->flags && folded == nullptr && rx->extra != nullptr;
  if (keep) {
    forms.offsets.reserve(static_cast<size_t>(lexicon_size) + 1);
    forms.bytes.reserve(lexicon->data.size);
    forms.offsets.push_back(0);
  }
  for (int id = 0; id < lexicon_size; id++) {
    int rc = CDA_OK;
    int matched;
    if (folded != nullptr) {
      size_t n;
      const char *form = folded->form(id, &n);
      matched = cl::regex_match_canonical_in_scan(rx, form, n, &budget);
    } else {
      LexiconEntry entry;
      rc = lexicon_entry(lexidx, lexicon, id, &entry);
      matched = rc == CDA_OK ? cl::regex_match_in_scan(rx, entry.string, &budget) : 0;
      if (keep && rc == CDA_OK && matched >= 0) {
        size_t n;
        const char *form = cl::regex_last_subject(rx, &n);
        forms.bytes.append(form, n + 1);
        forms.offsets.push_back(static_cast<int64_t>(forms.bytes.size()));
      }
    }
    if (matched < 0) {
      fprintf(stderr, "CL: Regex Execute Error: %s\n", cl_regex_error);
      rc = CDA_BAD_REGEX;
    }
    if (rc != CDA_OK) {
      cl_delete_regex(rx);
      return fail_null<int>(rc);
    }
    if (matched) {
      bitmap[id / 8] |= static_cast<unsigned char>(0x80 >> (id % 8));
      matches++;
    }
  }
  if (cl_debug && cl_regex_optimised(rx)) {
    fprintf(stderr,
            "CL: regexp optimiser avoided calling regex engine for %d candidates out of %d "
            "strings\n    (%d matching strings in total) \n",
            cl_regopt_count_get(), lexicon_size, matches);
  }
  cl_delete_regex(rx);
  if (keep) {
    forms.lexidx_data = blob_bytes(lexidx->data);
    forms.lexicon_data = blob_bytes(lexicon->data);
    forms.lexicon_size = lexicon_size;
    forms.charset = charset;
    cl::keep_folded_lexicon(attribute, rx_flags, std::move(forms));
  }
  cl_errno = CDA_OK;
  if (matches == 0) return nullptr;

  int *ids = static_cast<int *>(cl_malloc(sizeof(int) * matches));
  int n = 0;
  for (int id = 0; id < lexicon_size; id++) {
    if (bitmap[id / 8] & (0x80 >> (id % 8))) ids[n++] = id;
  }
  *number_of_matches = matches;
  return ids;
}

PositionStream cl_new_stream(Attribute *attribute, int id) {
  int lexicon_size = cl_max_id(attribute);
  if (lexicon_size < 0) return nullptr;
  if (id < 0 || id >= lexicon_size) return fail_null<PositionStreamRecord>(CDA_ID_OUT_OF_RANGE);
  int freq;
  int rc = frequency(attribute, id, &freq);
  if (rc != CDA_OK) return fail_null<PositionStreamRecord>(rc);
  int corpus_size = cl_max_cpos(attribute);
  if (corpus_size < 0) return nullptr;
  if (freq > corpus_size) return fail_null<PositionStreamRecord>(CDA_INCONSISTENT_DATA);

  PositionSource src;
  rc = locate_positions(attribute, id, freq, &src);
  if (rc != CDA_OK) return fail_null<PositionStreamRecord>(rc);

  PositionStream ps = static_cast<PositionStream>(cl_calloc(1, sizeof(PositionStreamRecord)));
  ps->attribute = attribute;
  ps->id = id;
  ps->nr_items = freq;
  ps->max_cpos = corpus_size;
  ps->is_compressed = src.compressed;
  ps->bs = src.bs;
  ps->base = src.group;
  if (src.compressed) ps->b = compute_ba(freq, corpus_size);
  cl_errno = CDA_OK;
  return ps;
}

int cl_read_stream(PositionStream ps, int *buffer, int buffer_size) {
  if (ps == nullptr || buffer == nullptr || buffer_size <= 0) return 0;
  int n = std::min(buffer_size, ps->nr_items - ps->nr_read);
  if (n <= 0) {
    cl_errno = CDA_OK;
    return 0;
  }
  int rc = CDA_OK;
  if (ps->is_compressed) {
    uint64_t bit = cl::bstream_bit_position(ps->bs);
    int64_t last = ps->last_pos;
    rc = cl::golomb_decode_positions(ps->bs.base, ps->bs.limit, &bit, cl::golomb_params(ps->b), n,
                                     &last, ps->max_cpos, buffer);
    if (rc == CDA_OK) {
      cl::bstream_set_bit_position(&ps->bs, bit);
      ps->last_pos = static_cast<int>(last);
    }
  } else {
    const unsigned char *next = ps->base + 4 * static_cast<int64_t>(ps->nr_read);
    for (int i = 0; i < n; i++) {
      buffer[i] = cl::read_be32(next + 4 * i);
      if (buffer[i] < 0 || buffer[i] >= ps->max_cpos) rc = CDA_INCONSISTENT_DATA;
    }
    ps->last_pos = buffer[n - 1];
  }
  if (rc != CDA_OK) {
    ps->nr_read = ps->nr_items;
    return fail(rc);
  }
  ps->nr_read += n;
  cl_errno = CDA_OK;
  return n;
}

int cl_delete_stream(PositionStream *ps) {
  if (ps != nullptr) {
    free(*ps);
    *ps = nullptr;
  }
  return 1;
}

}  // extern "C"
