// Builds every component file of one positional attribute from its values in
// corpus order:
//
//   NAME.lexicon, .lexicon.idx, .lexicon.srt   (LexiconBuilder)
//   NAME.corpus        ids in position order (written while values arrive)
//   NAME.corpus.cnt    frequency of each id
//   NAME.corpus.rev    positions grouped by id, ascending within each group
//   NAME.corpus.rdx    item index of each id's group in .corpus.rev
//   and, when compressing:
//   NAME.huf, .hcd, .huf.syn   Huffman-coded token stream (HuffmanCode)
//   NAME.crc, NAME.crx         Golomb-coded gaps of each id's positions,
//                              parameter compute_ba(freq, corpus size)
//
// Memory: the lexicon, one int per type, and during Finish() the mapped
// .corpus file plus one int per token for the reverse index.
#ifndef CL_POSITIONAL_BUILDER_H_
#define CL_POSITIONAL_BUILDER_H_

#ifdef __cplusplus

#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

#include "cl/lexicon_builder.h"
#include "cl/stream_builder.h"

namespace cl {

class PositionalBuilder {
 public:
  // Files go to |dir|/|name|.*; creates NAME.corpus at once.
  bool Open(const std::string &dir, const std::string &name, std::string *error);

  // Appends the value of the next position. REQUIRES: no NUL in value.
  // False when the lexicon or the corpus passes the limits of 32-bit ids,
  // offsets and positions.
  bool Add(std::string_view value) { return Add(value, LexiconBuilder::Hash(value)); }
  // The same with |hash| == LexiconBuilder::Hash(value).
  bool Add(std::string_view value, uint32_t hash) {
    int32_t id = lexicon_.Add(value, hash);
    if (id < 0 || tokens_ >= INT32_MAX) return false;
    if (id == static_cast<int32_t>(freqs_.size())) freqs_.push_back(0);
    freqs_[id]++;
    corpus_.PutInt(id);
    tokens_++;
    return true;
  }

  // Prefetching for a value with this hash that Add() will see soon: see
  // LexiconBuilder::PrefetchSlot. The frequency counter of the guessed id
  // comes with the string.
  void PrefetchSlot(uint32_t hash) const { lexicon_.PrefetchSlot(hash); }
  void PrefetchString(uint32_t hash) const {
    int32_t id = lexicon_.PrefetchString(hash);
    if (id >= 0 && static_cast<size_t>(id) < freqs_.size()) __builtin_prefetch(&freqs_[id]);
  }

  // Writes the remaining files. With |compress| also the Huffman stream and
  // the Golomb index.
  bool Finish(bool compress, std::string *error);

  const std::string &name() const { return name_; }
  int64_t tokens() const { return tokens_; }
  const LexiconBuilder &lexicon() const { return lexicon_; }
  const std::vector<int32_t> &freqs() const { return freqs_; }

 private:
  std::string prefix_;
  std::string name_;
  LexiconBuilder lexicon_;
  std::vector<int32_t> freqs_;
  FileWriter corpus_;
  int64_t tokens_ = 0;
};

// Positions grouped by id: rdx[id] is the start of id's group in rev, each
// group ascending. |ids| are n big-endian ids as stored in a .corpus file.
void build_reverse_index(const int32_t *big_endian_ids, int64_t n,
                         const std::vector<int32_t> &freqs, std::vector<int32_t> *rdx,
                         std::vector<int32_t> *rev);

// Writes |prefix|.crc and |prefix|.crx for a reverse index.
bool write_golomb_index(const std::string &prefix, const std::vector<int32_t> &rev,
                        const std::vector<int32_t> &rdx, const std::vector<int32_t> &freqs,
                        int32_t corpus_size, std::string *error);

}  // namespace cl

#endif  // __cplusplus
#endif  // CL_POSITIONAL_BUILDER_H_
