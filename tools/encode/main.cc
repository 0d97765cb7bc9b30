// zel-encode: builds corpora for zel. See UsageText() or docs/encoding.md.
#include <stdio.h>
#include <string.h>

#include <string>

#include "tools/encode/encoder.h"

int main(int argc, char **argv) {
  using namespace zel::encode;
  bool help = false;
  std::string error;
  if (argc > 1 && strcmp(argv[1], "align") == 0) {
    AlignOptions options;
    error = ParseAlignArgs(argc - 1, argv + 1, &options, &help);
    if (help) {
      fputs(UsageText(), stdout);
      return 0;
    }
    if (error.empty()) return Align(options);
  } else {
    EncodeOptions options;
    error = ParseEncodeArgs(argc, argv, &options, &help);
    if (help) {
      fputs(UsageText(), stdout);
      return 0;
    }
    if (error.empty()) return Encode(options);
  }
  fprintf(stderr, "zel-encode: error: %s\n(zel-encode --help lists the options)\n", error.c_str());
  return 1;
}
