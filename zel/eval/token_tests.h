// Token conditions compiled to tests on the mapped id streams of their
// attributes.
//
// A TokenTest holds the condition of a token pattern that reads no label
// and is built from id sets, id comparisons ("=", "!=" against a lexicon
// id), constants and boolean operators.  It gives the outcome eval_bool
// gives for that condition at a position, but reads the uncompressed id
// stream straight from its mapping: no call into the corpus library, no
// error state, nothing shared is written.  So one test may be evaluated by
// several threads (each with a test of its own), and it costs one load
// and one bitmap probe per id test.
//
// A compressed token stream is decoded a block at a time into a small
// cache of the thread (cl::TokenStream::DecodeBlock), shared by the tests
// the thread evaluates, so tests of one attribute decode each block once.  Compile() refuses (returns
// false) conditions with anything else and attributes whose token stream
// cannot be had; the caller then evaluates the condition with eval_bool.  Compile() itself
// calls the corpus library and runs on the interpreter's thread.

#ifndef ZEL_EVAL_TOKEN_TESTS_H_
#define ZEL_EVAL_TOKEN_TESTS_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "zel/eval/evaltree.h"

namespace cl {
class TokenStream;
}

namespace zel {

class TokenTest {
 public:
  // A compressed stream as the tests read it, with an id no other view
  // ever has: the key of the decoded blocks a thread keeps.
  struct View {
    std::unique_ptr<cl::TokenStream> stream;  // compressed
    uint64_t id;
  };
  // Views that several tests (of one simulator) share, by attribute, so
  // that they decode each block once.
  using Views = std::vector<std::pair<Attribute *, std::shared_ptr<const View>>>;

  // false when ct cannot be compiled (the test is then unusable).  views,
  // if given, supplies and collects the views of compressed streams.
  bool Compile(Constrainttree ct, Views *views = nullptr);
  // The outcome of the condition at cpos.  REQUIRES: a successful Compile.
  bool Holds(int cpos) const { return Eval(0, cpos); }
  // Whether some id is read from a compressed stream (each block of 128
  // tokens is decoded when first read).
  bool ReadsCompressed() const;

 private:
  enum Kind { kConst, kAnd, kOr, kImplies, kNot, kInSet, kIdEquals };
  struct Node {
    Kind kind;
    bool value = false;  // kConst; kInSet: negated; kIdEquals: "!="
    int left = -1, right = -1;
    int stream = -1;  // kInSet, kIdEquals
    int id = -1;      // kIdEquals
    int set = -1;     // kInSet
  };
  struct Stream {
    const unsigned char *data;  // uncompressed: the ids; else NULL
    int64_t size;
    int lexicon;
    std::shared_ptr<const View> compressed;
  };

  int Add(Constrainttree ct);
  int StreamOf(Attribute *attr);
  bool Eval(int n, int cpos) const;
  // The id at cpos, or -1 where the corpus library reports an error.
  int IdAt(const Stream &s, int cpos) const;

  std::vector<Node> nodes_;
  std::vector<Stream> streams_;
  std::vector<Attribute *> stream_attrs_;
  std::vector<std::vector<uint64_t>> sets_;  // bitmaps over the lexicon
  Views own_views_;
  Views *views_ = nullptr;
  bool failed_ = false;
};

}  // namespace zel

#endif  // ZEL_EVAL_TOKEN_TESTS_H_
