/*
 * Turns a constraint tree into a flat array of nodes and evaluates it at corpus positions by
 * reading attribute ids. Compile() clears the previous result, then Add() walks the tree
 * recursively, takes stream numbers from StreamOf() and notes in failed_ whatever it cannot
 * express. Holds() enters Eval() at node 0, which descends by index and fetches ids through
 * IdAt(). Nodes refer to streams and bitmaps by index as well, so the vectors must stay as
 * Compile() left them.
 */
#include "zel/eval/token_tests.h"

#include <atomic>

#include "cl/access.h"
#include "cl/compressed.h"
#include "cl/positional.h"
#include "cl/storage.h"
#include "cl/token_reader.h"

namespace zel {

bool TokenTest::Compile(Constrainttree ct, Views *views) {
  views_ = views != nullptr ? views : &own_views_;
  nodes_.clear();
  streams_.clear();
  stream_attrs_.clear();
  sets_.clear();
  failed_ = false;
  nodes_.reserve(8);
  Add(ct);
  return !failed_;
}

// Returns the index of attr in streams_, adding it on first use, or -1 when it is null, not
// positional or unreadable. stream_attrs_ runs parallel to streams_, so both must grow together.
int TokenTest::StreamOf(Attribute *attr) {
  for (size_t k = 0; k < stream_attrs_.size(); ++k) {
    if (stream_attrs_[k] == attr) return static_cast<int>(k);
  }
  if (attr == nullptr || attr->type != ATTYPE_POSITIONAL) return -1;
  // One read maps the stream; the lexicon size is what cl_cpos2id checks
  // each id against.
  cl_cpos2id(attr, 0);
  const int lexicon = cl_max_id(attr);
  if (lexicon < 0) return -1;
  Stream stream{nullptr, 0, 0, nullptr};
  if (cl_sequence_compressed(attr) != 0 || attr->pos.hc != nullptr) {
    std::shared_ptr<const View> view;
    for (const auto &known : *views_) {
      if (known.first == attr) view = known.second;
    }
    if (view == nullptr) {
      // Ids start at 1 because 0 marks an empty slot in IdAt()'s cache. None is reused, so blocks
      // cached from a destroyed view cannot match a later one.
      static std::atomic<uint64_t> next_id{1};
      auto made = std::make_shared<View>();
      made->stream = std::make_unique<cl::TokenStream>();
      if (!made->stream->Open(attr) || !made->stream->compressed()) return -1;
      made->id = next_id.fetch_add(1);
      view = made;
      views_->emplace_back(attr, view);
    }
    stream.size = view->stream->size();
    stream.lexicon = INT32_MAX;  // the decoder checks the ids
    stream.compressed = view;
  } else {
    Component *corpus = cl::loaded_component(attr, CID_CORPUS);
    if (corpus == nullptr) return -1;
    Component *lexidx = cl::loaded_component(attr, CID_LEXIDX);
    stream.data = cl::blob_bytes(corpus->data);
    stream.size = corpus->data.nr_items;
    stream.lexicon = lexidx != nullptr ? lexidx->data.nr_items : INT32_MAX;
  }
  streams_.push_back(stream);
  stream_attrs_.push_back(attr);
  return static_cast<int>(streams_.size() - 1);
}

// Appends ct and its operands in preorder and returns the index of ct. The slot is reserved first
// and filled by index at the end, since the recursive calls may reallocate nodes_: an "and" of two
// leaves gets 0, its operands 1 and 2.
int TokenTest::Add(Constrainttree ct) {
  const int at = static_cast<int>(nodes_.size());
  nodes_.push_back(Node{kConst});
  Node n{kConst};
  if (ct == nullptr) {
    n.value = true;
  } else if (ct->type == const_node) {
    n.value = ct->const_node.value != 0;
  } else if (ct->type == idlist && ct->idlist.label == nullptr) {
    n.kind = kInSet;
    n.value = ct->idlist.negated != 0;
    n.stream = StreamOf(ct->idlist.attr);
    if (n.stream < 0) {
      failed_ = true;
    } else {
      const int lexicon = cl_max_id(ct->idlist.attr);
      // Gives at least one word, even for an empty lexicon. Id 70 is bit 6 of word 1.
      std::vector<uint64_t> bits((static_cast<size_t>(lexicon) + 64) / 64, 0);
      for (int k = 0; k < ct->idlist.id_count; ++k) {
        const int id = ct->idlist.ids[k];
        if (id >= 0 && id < lexicon) bits[id / 64] |= uint64_t{1} << (id % 64);
      }
      n.set = static_cast<int>(sets_.size());
      sets_.push_back(std::move(bits));
    }
  } else if (ct->type == op_node) {
    const int op = ct->node.op_id;
    Constrainttree l = ct->node.left, r = ct->node.right;
    if ((op == op_and || op == op_or || op == op_implies) && l != nullptr && r != nullptr) {
      n.kind = op == op_and ? kAnd : op == op_or ? kOr : kImplies;
      n.left = Add(l);
      n.right = Add(r);
    } else if (op == op_not && r == nullptr) {
      if (l == nullptr) {
        n.value = true;
      } else {
        n.kind = kNot;
        n.left = Add(l);
      }
    } else if ((op == cmp_eq || op == cmp_ne) && l != nullptr && r != nullptr &&
               l->type == pa_ref && l->pa_ref.label == nullptr && l->pa_ref.attr != nullptr &&
               r->type == str_leaf && r->leaf.pat_type == CID) {
      n.kind = kIdEquals;
      n.value = op == cmp_ne;
      n.id = r->leaf.value.number;
      n.stream = StreamOf(l->pa_ref.attr);
      if (n.stream < 0) failed_ = true;
    } else {
      failed_ = true;
    }
  } else {
    failed_ = true;
  }
  nodes_[at] = n;
  return at;
}

bool TokenTest::ReadsCompressed() const {
  for (const Stream &s : streams_) {
    if (s.compressed != nullptr) return true;
  }
  return false;
}

int TokenTest::IdAt(const Stream &s, int cpos) const {
  if (cpos < 0 || cpos >= s.size) return -1;
  if (s.compressed != nullptr) {
    // The blocks decoded last on this thread, by stream data.
    struct Cached {
      uint64_t view = 0;
      int block = -1;
      int32_t ids[CL_HUFF_SYNC];
    };
    thread_local Cached cache[4];
    thread_local int next = 0;
    // With blocks of 128 tokens, cpos 300 is entry 44 of block 2.
    const int block = cpos / CL_HUFF_SYNC;
    const uint64_t view = s.compressed->id;
    for (Cached &c : cache) {
      if (c.view == view && c.block == block) return c.ids[cpos % CL_HUFF_SYNC];
    }
    // A view keeps to one slot and overwrites its own block; new views take the four slots in
    // rotation.
    Cached *slot = nullptr;
    for (Cached &c : cache) {
      if (c.view == view) slot = &c;
    }
    if (slot == nullptr) {
      slot = &cache[next];
      next = (next + 1) % 4;
    }
    // Unmarks the slot before decoding, so that a failed decode cannot leave damaged ids under a
    // key that still matches.
    slot->view = 0;
    if (s.compressed->stream->DecodeBlock(block, slot->ids) != CDA_OK) return -1;
    slot->view = view;
    slot->block = block;
    return slot->ids[cpos % CL_HUFF_SYNC];
  }
  // The offset is widened first: 4 * cpos would overflow an int from cpos 2^29 on.
  const int id = cl::read_be32(s.data + 4 * static_cast<int64_t>(cpos));
  return id >= 0 && id < s.lexicon ? id : -1;
}

bool TokenTest::Eval(int k, int cpos) const {
  const Node &n = nodes_[k];
  switch (n.kind) {
    case kConst:
      return n.value;
    case kAnd:
      return Eval(n.left, cpos) && Eval(n.right, cpos);
    case kOr:
      return Eval(n.left, cpos) || Eval(n.right, cpos);
    case kImplies:
      return !Eval(n.left, cpos) || Eval(n.right, cpos);
    case kNot:
      return !Eval(n.left, cpos);
    case kInSet: {
      const int id = IdAt(streams_[n.stream], cpos);
      // A failed lookup counts as "not in the set", so a negated list holds there.
      if (id < 0) return n.value;
      const std::vector<uint64_t> &bits = sets_[n.set];
      const bool in = static_cast<size_t>(id / 64) < bits.size() &&
                      ((bits[id / 64] >> (id % 64)) & 1) != 0;
      return in != n.value;
    }
    case kIdEquals: {
      const int id = IdAt(streams_[n.stream], cpos);
      if (id < 0) return false;  // the comparison fails with the lookup
      // A negative n.id equals no id that gets here, so "=" is false and "!=" true.
      return (id == n.id) != n.value;
    }
  }
  return false;
}

}  // namespace zel
