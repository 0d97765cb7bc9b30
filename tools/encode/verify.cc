/*
 * Checks a freshly built corpus by registering it in a scratch directory, opening it through the
 * library and comparing what comes back with the builders still in memory. verify_corpus has
 * write_view make the registry file; check_view then opens the corpus and passes its attributes to
 * check_positional and check_structural. Results travel as strings: empty means no fault, and the
 * first non-empty one ends the work. A compressed corpus gets a second pass, over links to its
 * plain files and for positional attributes only.
 */
#include "tools/encode/verify.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "cl/attributes.h"
#include "cl/component_names.h"
#include "cl/corpus.h"
#include "cl/memory.h"
#include "cl/positional.h"
#include "cl/registry_builder.h"
#include "cl/structural.h"
#include "tools/encode/files.h"

namespace zel::encode {

namespace {

// The number of ids follows from the file size, so an empty file gives an empty vector and true.
// The contents of ids count only when the result is true.
bool read_ids(const std::string &path, std::vector<int32_t> *ids) {
  FILE *f = fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  fseek(f, 0, SEEK_END);
  long size = ftell(f);
  fseek(f, 0, SEEK_SET);
  ids->resize(static_cast<size_t>(size) / 4);
  bool ok = fread(ids->data(), 4, ids->size(), f) == ids->size();
  fclose(f);
  // The file holds the high byte first: bytes 00 00 01 02 load as 0x02010000 on a little-endian
  // host and become 0x00000102, which is 258.
  for (int32_t &v : *ids) v = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(v)));
  return ok;
}

std::string check_positional(Corpus *corpus, const cl::PositionalBuilder &built,
                             const std::vector<int32_t> &ids, bool compressed) {
  std::string name = built.name();
  std::string where = "attribute " + name + (compressed ? " (compressed)" : "") + ": ";
  Attribute *a = cl_new_attribute(corpus, name.c_str(), ATTYPE_POSITIONAL);
  if (a == nullptr) return where + "not found";
  // Both representations should give the same answers, so the later comparisons could not tell
  // which one was read; this test settles it first.
  if (cl_sequence_compressed(a) != (compressed ? 1 : 0) ||
      cl_index_compressed(a) != (compressed ? 1 : 0))
    return where + "the library does not read the expected representation";
  int n = static_cast<int>(ids.size());
  // The loops below index ids by position and freqs by id, so both sizes must agree before they
  // start.
  if (cl_max_cpos(a) != n) return where + "corpus size " + std::to_string(cl_max_cpos(a));
  const cl::LexiconBuilder &lex = built.lexicon();
  if (cl_max_id(a) != lex.size()) return where + "lexicon size " + std::to_string(cl_max_id(a));
  for (int cpos = 0; cpos < n; cpos++)
    if (cl_cpos2id(a, cpos) != ids[cpos]) return where + "wrong id at " + std::to_string(cpos);
  for (int id = 0; id < lex.size(); id++) {
    std::string at = where + "id " + std::to_string(id) + ": ";
    const char *s = cl_id2str(a, id);
    if (s == nullptr || lex.str(id) != s) return at + "wrong string";
    if (cl_str2id(a, s) != id) return at + "string not found in the sorted lexicon";
    int freq = cl_id2freq(a, id);
    if (freq != built.freqs()[id]) return at + "wrong frequency";
    int count = 0;
    int *positions = cl_id2cpos_oldstyle(a, id, &count, nullptr, 0);
    // Positions must be in range, carry this id and rise strictly, which rules out duplicates.
    // With ids 3 5 3, id 3 has to give exactly 0 and 2. The range is tested before ids is indexed.
    bool ok = positions != nullptr && count == freq;
    for (int i = 0; ok && i < count; i++)
      ok = positions[i] >= 0 && positions[i] < n && ids[positions[i]] == id &&
           (i == 0 || positions[i] > positions[i - 1]);
    // The list belongs to the caller, so it is released before the fault return below.
    free(positions);
    if (!ok) return at + "wrong occurrence list";
  }
  return "";
}

std::string check_structural(Corpus *corpus, const std::string &name,
                             const cl::StructuralBuilder &built) {
  std::string where = "structure " + name + ": ";
  Attribute *a = cl_new_attribute(corpus, name.c_str(), ATTYPE_STRUCTURAL);
  if (a == nullptr) return where + "not found";
  if (cl_max_struc(a) != built.regions()) return where + "wrong number of regions";
  if (cl_struc_values(a) != (built.annotated() ? 1 : 0)) return where + "annotations missing";
  const std::vector<int32_t> &r = built.ranges();
  for (int i = 0; i < built.regions(); i++) {
    std::string at = where + "region " + std::to_string(i) + ": ";
    int start = -1, end = -1;
    // ranges holds start and end side by side: region 2 is r[4] and r[5]. The end is itself a
    // position in the region, as the reverse lookup below expects.
    if (!cl_struc2cpos(a, i, &start, &end) || start != r[2 * i] || end != r[2 * i + 1])
      return at + "wrong boundaries";
    if (cl_cpos2struc(a, start) != i || cl_cpos2struc(a, end) != i)
      return at + "not found from its positions";
    if (built.annotated()) {
      const char *s = cl_struc2str(a, i);
      if (s == nullptr || built.annotation(i) != s) return at + "wrong annotation";
    }
  }
  return "";
}

std::string check_view(const std::string &registry_dir, const std::string &view,
                       const BuiltCorpus &c, bool compressed, bool check_structures) {
  Corpus *corpus = cl_new_corpus(registry_dir.c_str(), view.c_str());
  if (corpus == nullptr) return "the library cannot open the corpus";
  // After opening, faults leave the loops by break instead of return, so that the corpus is still
  // deleted at the end.
  std::string fault;
  for (const auto &p : *c.positional) {
    std::vector<int32_t> ids;
    // The expected ids come straight from the uncompressed file in data_dir, not through the
    // library, in both passes.
    if (!read_ids(cl::component_file(c.data_dir + "/" + p->name(), CID_CORPUS), &ids)) {
      fault = "cannot read " + cl::component_file(p->name(), CID_CORPUS);
      break;
    }
    fault = check_positional(corpus, *p, ids, compressed);
    if (!fault.empty()) break;
  }
  if (fault.empty() && check_structures) {
    for (const auto &[name, builder] : *c.structural) {
      fault = check_structural(corpus, name, *builder);
      if (!fault.empty()) break;
    }
  }
  cl_delete_corpus(corpus);
  return fault;
}

std::string write_view(const std::string &registry_dir, const std::string &view,
                       const std::string &home, const BuiltCorpus &c) {
  cl::RegistryEntry e;
  e.id = view;
  e.name = view;
  e.home = home;
  e.properties.emplace_back("charset", c.charset);
  for (const auto &p : *c.positional) e.positional.push_back(p->name());
  for (const auto &s : *c.structural) e.structural.push_back(s.first);
  std::string temp, error;
  // The file is named after the view, the same name check_view opens. The commit runs only if the
  // temporary file was written.
  if (!write_temp_file(registry_dir + "/" + view, cl::registry_text(e), &temp, &error) ||
      !commit_file(temp, registry_dir + "/" + view, &error))
    return error;
  return "";
}

}  // namespace

std::string verify_corpus(const BuiltCorpus &c) {
  // The views live in a scratch directory: a registry file for the corpus as
  // built and, when it is compressed, one for a directory of links to its
  // uncompressed files only, so that both representations are read.
  ScratchDir scratch, plain;
  std::string error;
  if (!scratch.Create(c.data_dir, "verify", &error)) return error;
  if (std::string e = write_view(scratch.path(), "built", c.data_dir, c); !e.empty()) return e;
  {
    QuietStderr quiet;
    if (std::string f = check_view(scratch.path(), "built", c, c.compressed, true); !f.empty())
      return f;
  }
  // Without compression the first pass has already read the plain files.
  if (!c.compressed) return "";
  if (!plain.Create(c.data_dir, "plain", &error)) return error;
  for (const auto &p : *c.positional) {
    for (int cid :
         {CID_LEXICON, CID_LEXIDX, CID_LEXSRT, CID_CORPUS, CID_FREQS, CID_REVCORP, CID_REVCIDX}) {
      std::string file = cl::component_file(p->name(), cid);
      if (symlink((c.data_dir + "/" + file).c_str(), (plain.path() + "/" + file).c_str()) != 0)
        return "cannot link " + file;
    }
  }
  if (std::string e = write_view(scratch.path(), "plain", plain.path(), c); !e.empty()) return e;
  QuietStderr quiet;
  // Only files of positional attributes were linked, so the structures, already checked in the
  // first pass, are left out.
  return check_view(scratch.path(), "plain", c, false, false);
}

}  // namespace zel::encode
