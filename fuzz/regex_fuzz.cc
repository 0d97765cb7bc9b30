// Fuzz target for regular expressions: compilation, the grain analyser,
// matching, and cl_regex2id over a small lexicon.
//
// The input is text: the first line holds option letters (c ignore case,
// d ignore diacritics, u the utf8 character set, else latin1), the second
// line the expression, every further line a subject. The grain search must
// never change a verdict, so each subject and the lexicon are matched with
// and without the optimiser, and cl_regex2id must list exactly the ids that
// cl_regex_match accepts; a difference aborts.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cl/attributes.h"
#include "cl/charsets.h"
#include "cl/corpus.h"
#include "cl/globals.h"
#include "cl/positional.h"
#include "cl/positional_builder.h"
#include "cl/regex.h"
#include "cl/registry_builder.h"
#include "fuzz/fuzz_util.h"

namespace {

using zel::fuzz::ScratchDir;

constexpr int kIgnoreCase = 1;
constexpr int kIgnoreDiacritics = 2;

// The latin1 bytes of a UTF-8 string whose letters are all in latin1's
// upper half (two-byte sequences starting with 0xC3) or ASCII.
std::string to_latin1(const char *utf8_text) {
  std::string out;
  for (const char *q = utf8_text; *q; q++) {
    if (static_cast<unsigned char>(*q) == 0xC3 && q[1] != '\0') {
      out += static_cast<char>(static_cast<unsigned char>(*++q) + 0x40);
    } else {
      out += *q;
    }
  }
  return out;
}

// Writes corpora fzutf8 and fzlatin1 into dir: one word attribute each,
// over the same words in the bytes of the character set.
bool write_lexicons(const ScratchDir &dir) {
  const char *const words[] = {"the",
                               "The",
                               "caf\xC3\xA9",
                               "CAFE",
                               "walked",
                               "talked",
                               "unable",
                               "\xC3\xA9t\xC3\xA9",
                               "a.b",
                               "x+y",
                               "stra\xC3\x9F\x65",  // strasse with a sharp s
                               "",
                               "12",
                               "na\xC3\xAFve"};
  std::string error;
  for (std::string charset : {"utf8", "latin1"}) {
    std::filesystem::create_directories(dir.file(charset));
    cl::PositionalBuilder p;
    if (!p.Open(dir.file(charset), "word", &error)) abort();
    for (const char *w : words) p.Add(charset == "utf8" ? std::string(w) : to_latin1(w));
    if (!p.Finish(false, &error)) abort();
    cl::RegistryEntry e;
    e.id = "fz" + charset;
    e.name = e.id;
    e.home = dir.file(charset);
    e.properties = {{"charset", charset}};
    e.positional = {"word"};
    zel::fuzz::write_file(dir.file(e.id), cl::registry_text(e));
  }
  return true;
}

// The ids of attribute's lexicon that rx matches, one by one.
std::vector<int> match_each(CL_Regex rx, Attribute *a) {
  std::vector<int> ids;
  for (int id = 0; id < cl_max_id(a); id++) {
    if (cl_regex_match(rx, cl_id2str(a, id))) ids.push_back(id);
  }
  return ids;
}

void check(bool ok, const char *what, const std::string &expression) {
  if (ok) return;
  fprintf(stdout, "regex fuzz: %s for expression '%s'\n", what, expression.c_str());
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static ScratchDir dir;
  static const bool written = write_lexicons(dir);
  (void)written;

  std::string_view text(reinterpret_cast<const char *>(data), size);
  std::vector<std::string> lines;
  for (size_t start = 0; start <= text.size();) {
    size_t end = std::min(text.find('\n', start), text.size());
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (lines.size() < 2) return 0;
  const std::string &options = lines[0];
  const std::string &expression = lines[1];
  // The library's strings end at a NUL byte; the expression must too.
  if (expression.find('\0') != std::string::npos) return 0;
  int flags = 0;
  if (options.find('c') != std::string::npos) flags |= kIgnoreCase;
  if (options.find('d') != std::string::npos) flags |= kIgnoreDiacritics;
  const bool utf = options.find('u') != std::string::npos;

  zel::fuzz::QuietStdio quiet;
  const int saved = cl_optimize;
  cl_optimize = 1;
  CL_Regex optimised = cl_new_regex(expression.c_str(), flags, utf ? utf8 : latin1);
  cl_optimize = 0;
  CL_Regex plain = cl_new_regex(expression.c_str(), flags, utf ? utf8 : latin1);
  cl_optimize = saved;
  check((optimised == nullptr) == (plain == nullptr), "the optimiser changed compilation",
        expression);
  cl_regopt_analyse(expression.c_str());
  if (plain == nullptr) return 0;
  cl_regex_optimised(optimised);

  for (size_t i = 2; i < lines.size(); i++) {
    const char *subject = lines[i].c_str();  // up to a NUL, as the library sees it
    check(cl_regex_match(optimised, subject) == cl_regex_match(plain, subject),
          "the grain search changed a verdict", expression);
    int64_t budget = cl::kRegexScanBudget;
    cl::regex_match_in_scan(plain, subject, &budget);
  }

  Corpus *corpus = cl_new_corpus(dir.path().c_str(), utf ? "fzutf8" : "fzlatin1");
  Attribute *a = cl_new_attribute(corpus, "word", ATTYPE_POSITIONAL);
  check(a != nullptr, "the lexicon did not load", expression);
  std::vector<int> each = match_each(plain, a);
  check(each == match_each(optimised, a), "the grain search changed a lexicon verdict", expression);
  int n = 0;
  int *ids = cl_regex2id(a, expression.c_str(), flags, &n);
  if (ids != nullptr || cl_errno == CDA_OK) {
    check(std::vector<int>(ids, ids + n) == each, "cl_regex2id and cl_regex_match disagree",
          expression);
  }
  free(ids);
  cl_delete_corpus(corpus);
  cl_delete_regex(optimised);
  cl_delete_regex(plain);
  return 0;
}
