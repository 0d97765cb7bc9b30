// zel-encode: builds a corpus (component files and registry file) from
// vertical text or CoNLL-U, and alignments between two corpora.
#ifndef ZEL_TOOLS_ENCODE_ENCODER_H_
#define ZEL_TOOLS_ENCODE_ENCODER_H_

#include <string>
#include <utility>
#include <vector>

namespace zel::encode {

struct StructureSpec {
  std::string element;                  // XML element, also the attribute's name
  std::vector<std::string> attributes;  // annotated attributes ELEMENT_ATTR
};

struct EncodeOptions {
  std::string corpus_id;  // lower case
  std::string data_dir;
  std::string registry_dir;
  std::string name;  // long name; default: the id
  std::string charset = "utf8";
  std::vector<std::string> attributes;  // columns 2, 3, ...
  std::vector<StructureSpec> structures;
  bool conllu = false;
  bool compress = false;
  bool drop_uncompressed = false;
  bool decode_entities = true;
  bool verify = false;
  bool quiet = false;
  std::string undef;
  std::vector<std::pair<std::string, std::string>> properties;
  std::vector<std::string> files;  // none or "-": standard input
};

struct AlignOptions {
  std::string registry_dir;
  std::string source, target;  // corpus ids
  std::string by;              // structure whose equal annotations pair regions
  std::string beads_file;      // or bead lines "s_start s_end t_start t_end"
  bool quiet = false;
};

// Parse the command line (without the program name, and for align without
// the word "align"). Return "" or an error message; *help is set for
// --help.
std::string parse_encode_args(int argc, char **argv, EncodeOptions *options, bool *help);
std::string parse_align_args(int argc, char **argv, AlignOptions *options, bool *help);
const char *usage_text();

// Run one encoding or alignment. Return 0 on success, 1 on error (with
// messages on standard error).
int encode_corpus(const EncodeOptions &options);
int align_corpora(const AlignOptions &options);

}  // namespace zel::encode

#endif  // ZEL_TOOLS_ENCODE_ENCODER_H_
