// Input of zel-encode: vertical text (VRT) and CoNLL-U, read line by line
// and turned into tokens and tags for a TokenSink.
#ifndef ZEL_TOOLS_ENCODE_INPUT_H_
#define ZEL_TOOLS_ENCODE_INPUT_H_

#include <stdint.h>
#include <stdio.h>

#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cl/charsets.h"

namespace zel::encode {

// Where something was read: file name (or "-") and 1-based line number.
struct Location {
  const std::string *file;
  int64_t line;
  std::string str() const { return *file + ":" + std::to_string(line); }
};

// Warnings on standard error. Of each kind the first kShown are printed
// with their place; the rest are counted, and Summarise() reports them.
class Diagnostics {
 public:
  static constexpr int64_t kShown = 5;

  void Warn(const std::string &kind, const Location &where, const std::string &message);
  // A warning about |subject| (an element name, say), printed at the first
  // occurrence of each of the first kShown subjects of |kind|: input with
  // thousands of distinct names gives a few lines, not thousands.
  void WarnOnce(const std::string &kind, const std::string &subject, const Location &where,
                const std::string &message);
  // One line for each kind of which not every warning was printed.
  void Summarise();
  int64_t warnings() const { return total_; }

 private:
  struct Kind {
    int64_t count = 0, shown = 0;
    std::unordered_set<std::string> subjects;  // of WarnOnce()
  };
  void Print(Kind *kind, const Location &where, const std::string &message);

  std::map<std::string, Kind> kinds_;
  int64_t total_ = 0;
};

using TagAttributes = std::vector<std::pair<std::string, std::string>>;

class TokenSink {
 public:
  virtual ~TokenSink() = default;
  // One value per positional attribute (missing and extra columns already
  // handled). The views are valid only during the call.
  virtual bool Token(const std::vector<std::string_view> &values, const Location &where) = 0;
  virtual void StartTag(std::string_view element, const TagAttributes &attributes,
                        const Location &where) = 0;
  virtual void EndTag(std::string_view element, const Location &where) = 0;
  // After the last line of one input file.
  virtual void EndOfInput(const Location &where) = 0;
};

struct InputOptions {
  CorpusCharset charset = utf8;
  size_t columns = 1;  // VRT: positional attributes (word + --attribute)
  bool decode_entities = true;
  std::string undef;  // value of a missing column
};

// Reads a whole input stream. False with *error for a fatal fault (invalid
// encoding, read error, a token the sink refuses); warnings go to |diag|.
// |bytes_read| is advanced as input is consumed (for progress reports).
bool read_vrt(FILE *in, const std::string &name, const InputOptions &options, TokenSink *sink,
              Diagnostics *diag, int64_t *bytes_read, std::string *error);
bool read_conllu(FILE *in, const std::string &name, const InputOptions &options, TokenSink *sink,
                 Diagnostics *diag, int64_t *bytes_read, std::string *error);

// The CoNLL-U layout: positional attributes and structures (element plus
// annotated attributes) that read_conllu() produces.
extern const char *const kConlluAttributes[9];

// Replaces the five predefined XML entities; other text is kept. Returns
// |s| itself when it has no '&', else a view of *buffer.
std::string_view decode_xml_entities(std::string_view s, std::string *buffer);

// Parses a line holding one XML tag. Returns false when the line is no
// start, end or empty-element tag (then it is a token). *kind is 's', 'e' or
// 'x' (empty element); attribute values have entities decoded if asked.
// *malformed is set when the tag's attribute part could not be fully read.
bool parse_tag(std::string_view line, bool decode_entities, char *kind, std::string *element,
               TagAttributes *attributes, bool *malformed);

}  // namespace zel::encode

#endif  // ZEL_TOOLS_ENCODE_INPUT_H_
