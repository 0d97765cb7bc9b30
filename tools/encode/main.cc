// zel-encode: builds corpora for zel. See usage_text() or docs/encoding.md.
#include <stdio.h>
#include <string.h>

#include <string>

#include "tools/encode/encoder.h"

int main(int argc, char **argv) {
  using namespace zel::encode;
  bool help = false;
  std::string error;
  // Only the first argument can select align. Passed on shifted by one, that word stands where
  // getopt_long() expects the program name and is skipped.
  if (argc > 1 && strcmp(argv[1], "align") == 0) {
    AlignOptions options;
    error = parse_align_args(argc - 1, argv + 1, &options, &help);
    if (help) {
      fputs(usage_text(), stdout);
      return 0;
    }
    // An empty message means usable options; otherwise control leaves the branch for the shared
    // error report below.
    if (error.empty()) return align_corpora(options);
  } else {
    EncodeOptions options;
    error = parse_encode_args(argc, argv, &options, &help);
    if (help) {
      fputs(usage_text(), stdout);
      return 0;
    }
    if (error.empty()) return encode_corpus(options);
  }
  fprintf(stderr, "zel-encode: error: %s\n(zel-encode --help lists the options)\n", error.c_str());
  return 1;
}
