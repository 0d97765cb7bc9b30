// Fuzz target for the readers of component files: lexicon and its indexes,
// token stream and reverse index, the Huffman-coded stream and the
// Golomb-coded index, regions with annotations, and alignment beads.
//
// The target builds a small sound corpus once (with the encoder's
// writers): a plain positional attribute "word", a compressed one "cword"
// over the same tokens, an annotated structural attribute "s" and an
// alignment attribute "a". An input is a list of edits to those files,
// applied to fresh copies before the corpus is opened and every accessor
// has read it, so that the fuzzer starts from valid data and damages it:
//
//   byte 0     the file (an index into kFiles, modulo their number)
//   byte 1     the edit, modulo 4: 0 overwrite the bytes at the offset
//              (extending the file), 1 cut the file at the offset,
//              2 replace the whole file by the bytes, 3 remove the file
//   bytes 2-3  the offset, big-endian
//   byte 4     the number n of bytes that follow (edits 0 and 2)
//   n bytes
//
// An edit cut short by the end of the input takes what there is; an empty
// input reads the sound corpus. Loops are bounded, so that a damaged size
// (a descriptor claiming 2^31 tokens) costs no more than a sound one, and
// sample positions and regions.

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "cl/alignment.h"
#include "cl/alignment_builder.h"
#include "cl/attributes.h"
#include "cl/corpus.h"
#include "cl/globals.h"
#include "cl/positional.h"
#include "cl/positional_builder.h"
#include "cl/registry_builder.h"
#include "cl/structural.h"
#include "cl/structural_builder.h"
#include "fuzz/fuzz_util.h"

namespace {

using zel::fuzz::ScratchDir;

constexpr const char *kFiles[] = {
    "word.lexicon",
    "word.lexicon.idx",
    "word.lexicon.srt",
    "word.corpus",
    "word.corpus.cnt",
    "word.corpus.rev",
    "word.corpus.rdx",
    "cword.lexicon",
    "cword.lexicon.idx",
    "cword.lexicon.srt",
    "cword.corpus.cnt",
    "cword.huf",
    "cword.hcd",
    "cword.huf.syn",
    "cword.crc",
    "cword.crx",
    "s.rng",
    "s.avs",
    "s.avx",
    "a.alg",
    "a.alx",
};
constexpr int kFileCount = sizeof kFiles / sizeof kFiles[0];

// Bound of every loop over ids or regions.
constexpr int kMaxSteps = 400;

// The positions, ids or region numbers a loop up to n reads: both ends and
// their neighbours, the edges of the compressed stream's blocks and a
// stride through the rest (every step costs the fuzzer comparisons it
// traces, and the readers treat most values alike).
std::vector<int> probe_positions(int n) {
  std::vector<int> probes = {-1, 0, 1, n - 1, n, 127, 128, 255, 256, 299};
  for (int i = 2; i < std::min(n, kMaxSteps); i += 13) probes.push_back(i);
  return probes;
}

// The sound corpus: 300 tokens (three blocks of the compressed stream) over
// words with bytes above 0x7F and a frequent, a rare and a middle id.
std::vector<std::string> sound_tokens() {
  const char *const words[] = {"the",   "caf\xC3\xA9", "a",  "ab", "\xC3\xA9t\xC3\xA9",
                               "zebra", "house",       "of", "x"};
  std::vector<std::string> tokens;
  for (int i = 0; i < 300; i++) tokens.push_back(words[(i * i + i / 7) % 9]);
  tokens[299] = "rare";
  return tokens;
}

// Builds the sound files into dir and returns them by name.
std::map<std::string, std::string> build_corpus(const ScratchDir &dir) {
  std::string error;
  const std::vector<std::string> tokens = sound_tokens();
  for (const char *name : {"word", "cword"}) {
    cl::PositionalBuilder p;
    if (!p.Open(dir.path(), name, &error)) abort();
    for (const std::string &t : tokens) p.Add(t);
    if (!p.Finish(std::string(name) == "cword", &error)) abort();
  }
  cl::StructuralBuilder s(true);
  for (int start = 0, k = 0; start < 300; start += 7 + k % 5, k++) {
    s.Add(start, std::min(start + 3 + k % 4, 299), "id" + std::to_string(k % 11));
  }
  if (!s.Write(dir.file("s"), &error)) abort();
  std::vector<cl::Bead> beads;
  for (int start = 0; start + 9 < 300; start += 10)
    beads.push_back({start, start + 9, start, start + 9});
  if (!cl::write_alignment(dir.file("a"), beads, &error)) abort();
  std::map<std::string, std::string> files;
  for (const char *f : kFiles) files[f] = zel::fuzz::read_file(dir.file(f));
  return files;
}

// The files of one input: the sound ones with its edits applied.
std::map<std::string, std::string> edited_files(std::map<std::string, std::string> files,
                                          const uint8_t *data, size_t size) {
  size_t at = 0;
  auto byte = [&] { return at < size ? data[at++] : 0; };
  while (at < size) {
    std::string name = kFiles[byte() % kFileCount];
    int edit = byte() % 4;
    size_t offset = static_cast<size_t>(byte()) << 8;
    offset |= byte();
    size_t n = byte();
    std::string bytes(reinterpret_cast<const char *>(data) + std::min(at, size),
                      std::min(n, size - std::min(at, size)));
    at += bytes.size();
    auto found = files.find(name);
    if (found == files.end()) continue;  // removed before
    std::string &file = found->second;
    switch (edit) {
      case 0:
        if (file.size() < offset + bytes.size()) file.resize(offset + bytes.size());
        file.replace(offset, bytes.size(), bytes);
        break;
      case 1:
        if (offset < file.size()) file.resize(offset);
        break;
      case 2:
        file = bytes;
        break;
      default:
        files.erase(found);
        break;
    }
  }
  return files;
}

void read_positional(Attribute *a) {
  int size = cl_max_cpos(a);
  int types = cl_max_id(a);
  cl_sequence_compressed(a);
  cl_index_compressed(a);
  for (int p : probe_positions(size)) cl_cpos2str(a, p);
  for (int p = 0; p < std::min(size, 260); p++) cl_cpos2id(a, p);  // sequential: the look-ahead
  std::vector<int> ids;
  for (int id = -1; id <= std::min(types, kMaxSteps); id++) {
    int freq, length;
    const char *s = cl_id2all(a, id, &freq, &length);
    // Often enough for the string index to be built.
    if (s != nullptr) cl_str2id(a, s);
    cl_str2id(a, "zzz");
    cl_sort2id(a, id);
    cl_id2sort(a, id);
    int n = 0;
    free(cl_id2cpos_oldstyle(a, id, &n, nullptr, 0));
    const int ranges[] = {0, 9, 100, 199};
    free(cl_id2cpos_oldstyle(a, id, &n, ranges, 2));
    if (PositionStream ps = cl_new_stream(a, id)) {
      int buffer[64];
      for (int k = 0; k < 8 && cl_read_stream(ps, buffer, 64) > 0; k++) {
      }
      cl_delete_stream(&ps);
    }
    if (id >= 0) ids.push_back(id);
  }
  int n = 0;
  cl_idlist2freq(a, ids.data(), static_cast<int>(ids.size()));
  free(cl_idlist2cpos_oldstyle(a, ids.data(), static_cast<int>(ids.size()), 1, &n));
  std::reverse(ids.begin(), ids.end());
  free(cl_idlist2cpos_oldstyle(a, ids.data(), static_cast<int>(ids.size()), 0, &n));
  free(cl_regex2id(a, "(a|th).*", 1, &n));
  free(cl_regex2id(a, ".*\xC3\xA9.*", 2, &n));
}

void read_structural(Attribute *s) {
  int regions = cl_max_struc(s);
  for (int p : probe_positions(300)) {
    int start, end;
    cl_cpos2struc2cpos(s, p, &start, &end);
    cl_cpos2boundary(s, p);
    cl_cpos2struc2str(s, p);
  }
  for (int r : probe_positions(regions)) {
    int start, end;
    cl_struc2cpos(s, r, &start, &end);
    cl_struc2str(s, r);
  }
}

void read_alignment(Attribute *a) {
  int beads = cl_max_alg(a);
  cl_has_extended_alignment(a);
  for (int p : probe_positions(300)) {
    int s1, s2, t1, t2;
    cl_cpos2alg(a, p);
    cl_cpos2alg2cpos_oldstyle(a, p, &s1, &s2, &t1, &t2);
  }
  for (int b : probe_positions(beads)) {
    int s1, s2, t1, t2;
    cl_alg2cpos(a, b, &s1, &s2, &t1, &t2);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static ScratchDir sound_dir, dir;
  static const std::map<std::string, std::string> sound = [] {
    zel::fuzz::QuietStdio quiet;
    return build_corpus(sound_dir);
  }();
  static const bool registered = [] {
    cl::RegistryEntry e;
    e.id = "fz";
    e.name = "components fuzz";
    e.home = dir.path();
    e.properties = {{"charset", "utf8"}};
    e.positional = {"word", "cword"};
    e.structural = {"s"};
    e.aligned = {"a"};
    zel::fuzz::write_file(dir.file("fz"), cl::registry_text(e));
    return true;
  }();
  (void)registered;

  // Between inputs the directory holds the sound files: only the edited
  // ones are written, and put back afterwards. (Keeping what is on disk in
  // memory instead would make the allocations of one input differ from its
  // frees, which sends libFuzzer looking for leaks.)
  static const bool sound_on_disk = [] {
    for (const auto &[name, bytes] : sound) zel::fuzz::write_file(dir.file(name), bytes);
    return true;
  }();
  (void)sound_on_disk;
  std::map<std::string, std::string> files = edited_files(sound, data, size);
  std::vector<std::string> changed;
  for (const auto &[name, bytes] : sound) {
    auto edited = files.find(name);
    if (edited != files.end() && edited->second == bytes) continue;
    changed.push_back(name);
    if (edited != files.end()) {
      zel::fuzz::write_file(dir.file(name), edited->second);
    } else {
      unlink(dir.file(name).c_str());
    }
  }
  zel::fuzz::QuietStdio quiet;
  Corpus *corpus = cl_new_corpus(dir.path().c_str(), "fz");
  if (corpus == nullptr) abort();  // the registry file is sound
  read_positional(cl_new_attribute(corpus, "word", ATTYPE_POSITIONAL));
  read_positional(cl_new_attribute(corpus, "cword", ATTYPE_POSITIONAL));
  read_structural(cl_new_attribute(corpus, "s", ATTYPE_STRUCTURAL));
  read_alignment(cl_new_attribute(corpus, "a", ATTYPE_ALIGNMENT));
  cl_delete_corpus(corpus);
  for (const std::string &name : changed) zel::fuzz::write_file(dir.file(name), sound.at(name));
  return 0;
}
