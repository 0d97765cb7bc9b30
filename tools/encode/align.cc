/*
 * Aligns a source corpus with a target corpus, in that direction only: the alignment files go to
 * the source's home directory, and the source's registry file is the one rewritten. Beads come
 * either from regions with equal annotations or from a text file of positions; both routes fill
 * the same vector, which is then checked against the two corpus sizes. The new files are written
 * and synced under temporary names before the first is renamed. Errors travel as strings up to
 * align_corpora, which prints them and returns 1.
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <unordered_map>

#include "cl/alignment_builder.h"
#include "cl/attributes.h"
#include "cl/component_names.h"
#include "cl/corpus.h"
#include "cl/positional.h"
#include "cl/registry_builder.h"
#include "cl/structural.h"
#include "tools/encode/encoder.h"
#include "tools/encode/files.h"

namespace zel::encode {

namespace {

int fail_with(const std::string &message) {
  fprintf(stderr, "zel-encode: error: %s\n", message.c_str());
  return 1;
}

// The size is taken from the word attribute; -1 stands for a corpus without one, and align_corpora
// refuses a negative size.
int corpus_size(Corpus *c) {
  Attribute *word = cl_new_attribute(c, "word", ATTYPE_POSITIONAL);
  return word == nullptr ? -1 : cl_max_cpos(word);
}

// Pairs the regions of |by| with equal annotations, in source order; target
// regions that would cross an earlier bead are left out.
bool beads_by_structure(Corpus *source, Corpus *target, const std::string &by,
                        std::vector<cl::Bead> *beads, std::string *notes, std::string *error) {
  Attribute *sa = cl_new_attribute(source, by.c_str(), ATTYPE_STRUCTURAL);
  Attribute *ta = cl_new_attribute(target, by.c_str(), ATTYPE_STRUCTURAL);
  if (sa == nullptr || ta == nullptr) {
    *error = "structure " + by + " is not declared in both corpora";
    return false;
  }
  if (cl_struc_values(sa) != 1 || cl_struc_values(ta) != 1) {
    *error = "structure " + by + " has no annotations (use an annotated one such as s_id)";
    return false;
  }
  // Maps each annotation to the first target region that bears it: emplace leaves an existing
  // entry alone, so a repeat raises the duplicates count and changes nothing else.
  std::unordered_map<std::string, int> target_regions;
  int duplicates = 0;
  for (int i = 0, n = cl_max_struc(ta); i < n; i++) {
    const char *s = cl_struc2str(ta, i);
    if (s != nullptr && !target_regions.emplace(s, i).second) duplicates++;
  }
  int unmatched = 0, crossing = 0;
  int last_target_end = -1;
  for (int i = 0, n = cl_max_struc(sa); i < n; i++) {
    const char *s = cl_struc2str(sa, i);
    auto it = s == nullptr ? target_regions.end() : target_regions.find(s);
    if (it == target_regions.end()) {
      unmatched++;
      continue;
    }
    cl::Bead b;
    cl_struc2cpos(sa, i, &b.source_start, &b.source_end);
    cl_struc2cpos(ta, it->second, &b.target_start, &b.target_end);
    // Target regions must keep rising with the source. After a bead ending at target position 19,
    // a partner starting at 15 is dropped and one starting at 20 is kept. A second source region
    // with the same annotation finds the same target region again, and so is counted here as
    // crossing too.
    if (b.target_start <= last_target_end) {
      crossing++;
      continue;
    }
    last_target_end = b.target_end;
    beads->push_back(b);
  }
  std::string prefix = "zel-encode: warning: ";
  if (unmatched > 0)
    *notes += prefix + std::to_string(unmatched) + " regions of " + by +
              " have no partner in the target\n";
  if (duplicates > 0)
    *notes += prefix + std::to_string(duplicates) + " annotations of " + by +
              " repeat in the target; the first region is used\n";
  if (crossing > 0)
    *notes += prefix + std::to_string(crossing) + " pairs of " + by +
              " cross earlier ones and are left out\n";
  return true;
}

// Reads one bead a line, as four whole numbers. Text after # is cut off and blank lines are
// skipped, yet they count towards the line number in the error message. The positions themselves
// are not judged here; align_corpora passes them to check_beads.
bool beads_from_file(const std::string &file, std::vector<cl::Bead> *beads, std::string *error) {
  std::ifstream f;
  std::istream *in = &std::cin;
  if (file != "-") {
    f.open(file);
    if (!f) {
      *error = "cannot read " + file + ": " + strerror(errno);
      return false;
    }
    in = &f;
  }
  std::string line;
  for (int number = 1; std::getline(*in, line); number++) {
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    cl::Bead b;
    std::string rest;
    if (!(words >> b.source_start)) {
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    } else if (words >> b.source_end >> b.target_start >> b.target_end && !(words >> rest)) {
      beads->push_back(b);
      continue;
    }
    *error = file + ":" + std::to_string(number) +
             ": expected four positions \"s_start s_end t_start t_end\"";
    return false;
  }
  return true;
}

}  // namespace

int align_corpora(const AlignOptions &o) {
  std::string registry_file = o.registry_dir + "/" + o.source;
  std::string error, notes;
  std::vector<cl::Bead> beads;
  bool ok = false;
  int source_size = -1, target_size = -1;
  std::string home;
  Corpus *source = nullptr, *target = nullptr;
  {
    // Standard error is quiet inside this block, so messages are gathered in notes and error and
    // printed after it.
    QuietStderr quiet;
    source = cl_new_corpus(o.registry_dir.c_str(), o.source.c_str());
    target = cl_new_corpus(o.registry_dir.c_str(), o.target.c_str());
    if (source != nullptr && target != nullptr) {
      ok = o.by.empty() ? beads_from_file(o.beads_file, &beads, &error)
                        : beads_by_structure(source, target, o.by, &beads, &notes, &error);
      source_size = corpus_size(source);
      target_size = corpus_size(target);
      // Copied because the path belongs to the corpus object, which is deleted below.
      home = source->path ? source->path : "";
    }
    if (target != nullptr) cl_delete_corpus(target);
    if (source != nullptr) cl_delete_corpus(source);
  }
  fputs(notes.c_str(), stderr);
  // The corpora are deleted by now: the pointers still tell whether opening worked, but must not
  // be followed.
  if (source == nullptr)
    return fail_with("cannot open corpus " + o.source + " in " + o.registry_dir);
  if (target == nullptr)
    return fail_with("cannot open corpus " + o.target + " in " + o.registry_dir);
  if (!ok) return fail_with(error);
  if (source_size < 0 || target_size < 0) return fail_with("cannot read the corpus sizes");
  if (beads.empty()) return fail_with("no beads; nothing aligned");
  if (std::string fault = cl::check_beads(beads, source_size, target_size); !fault.empty())
    return fail_with(fault);

  // Files first under temporary names, then renamed; the registry last.
  ScratchDir scratch;
  if (!scratch.Create(home + "/" + o.target, "zel-tmp", &error)) return fail_with(error);
  std::string prefix = scratch.path() + "/" + o.target;
  if (!cl::write_alignment(prefix, beads, &error) || !sync_flat_dir(scratch.path(), &error))
    return fail_with(error);
  std::string text, registry_temp;
  // The new registry text is prepared before the first rename, so a failure to read or write it
  // leaves the installed files as they were.
  if (!read_whole_file(registry_file, &text, &error) ||
      !write_temp_file(registry_file, cl::registry_add_aligned(text, o.target), &registry_temp,
                       &error))
    return fail_with(error);
  for (int cid : {CID_XALIGN, CID_ALIGN}) {
    if (!commit_file(cl::component_file(prefix, cid),
                     cl::component_file(home + "/" + o.target, cid), &error)) {
      unlink(registry_temp.c_str());
      return fail_with(error);
    }
  }
  if (!commit_file(registry_temp, registry_file, &error)) return fail_with(error);
  // The renames are done at this point; syncing the directories makes them last, hence the
  // different message on failure.
  if (!sync_path(home, &error) || !sync_path(o.registry_dir, &error))
    return fail_with(error + " (the alignment is in place, but may not outlast a crash)");
  if (!o.quiet)
    fprintf(stderr, "zel-encode: aligned %s with %s: %zu beads\n", o.source.c_str(),
            o.target.c_str(), beads.size());
  return 0;
}

}  // namespace zel::encode
