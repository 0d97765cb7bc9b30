/*
 * Holds the component table and answers every lookup by scanning or indexing it. File suffixes are
 * not stored in the table: they are derived from the default path templates on first use and
 * cached for the rest of the run. The C++ functions at the end build and recognise file names from
 * that cache, while the C lookups read the table directly.
 */
#include "cl/component_names.h"

#include <string.h>

#include <array>

extern "C" {

// Rows are indexed by component id, so their order must match the ids. The INVALID row lies past
// the CID_COUNT rows that the loops and valid_cid() cover.
component_field_spec Component_Field_Specs[] = {
    {CID_DIR, "DIR", ATTYPE_ALL, "$APATH"},
    {CID_CORPUS, "CORPUS", ATTYPE_POSITIONAL, "$DIR/$ANAME.corpus"},
    {CID_REVCORP, "REVCORP", ATTYPE_POSITIONAL, "$CORPUS.rev"},
    {CID_REVCIDX, "REVCIDX", ATTYPE_POSITIONAL, "$CORPUS.rdx"},
    {CID_FREQS, "FREQS", ATTYPE_POSITIONAL, "$CORPUS.cnt"},
    {CID_LEXICON, "LEXICON", ATTYPE_POSITIONAL, "$DIR/$ANAME.lexicon"},
    {CID_LEXIDX, "LEXIDX", ATTYPE_POSITIONAL, "$LEXICON.idx"},
    {CID_LEXSRT, "LEXSRT", ATTYPE_POSITIONAL, "$LEXICON.srt"},
    {CID_ALIGN, "ALIGN", ATTYPE_ALIGNMENT, "$DIR/$ANAME.alg"},
    {CID_XALIGN, "XALIGN", ATTYPE_ALIGNMENT, "$DIR/$ANAME.alx"},
    {CID_STRUC, "STRUC", ATTYPE_STRUCTURAL, "$DIR/$ANAME.rng"},
    {CID_STRAVS, "STRAVS", ATTYPE_STRUCTURAL, "$DIR/$ANAME.avs"},
    {CID_STRAVX, "STRAVX", ATTYPE_STRUCTURAL, "$DIR/$ANAME.avx"},
    {CID_CIS, "CIS", ATTYPE_POSITIONAL, "$DIR/$ANAME.huf"},
    {CID_CISCODE, "CISCODE", ATTYPE_POSITIONAL, "$DIR/$ANAME.hcd"},
    {CID_CISSYNC, "CISSYNC", ATTYPE_POSITIONAL, "$CIS.syn"},
    {CID_CRC, "CRC", ATTYPE_POSITIONAL, "$DIR/$ANAME.crc"},
    {CID_CRCIDX, "CRCIDX", ATTYPE_POSITIONAL, "$DIR/$ANAME.crx"},
    {CID_INVALID, "INVALID", ATTYPE_NONE, "INVALID"},
};

}  // extern "C"

namespace {

using cl::valid_cid;

// The suffix of cid's default template: what follows "$DIR/$ANAME", or the
// suffix of the component that a leading "$NAME" refers to followed by the
// rest.  The default templates refer only to rows that start with
// "$DIR/$ANAME"; the depth bound keeps a changed table from recursing.
std::string template_suffix(int cid, int depth) {
  std::string_view t = Component_Field_Specs[cid].default_path;
  constexpr std::string_view kOwnFile = "$DIR/$ANAME";
  if (t.starts_with(kOwnFile)) return std::string(t.substr(kOwnFile.size()));
  if (!t.starts_with('$') || depth > CID_COUNT) return "";
  size_t end = 1;
  while (end < t.size() && t[end] >= 'A' && t[end] <= 'Z') end++;
  // For "$CORPUS.rev" the scan stops at the dot, "CORPUS" resolves to ".corpus", and the remaining
  // ".rev" is appended. The substring is copied into a string because component_id() needs a
  // terminating NUL. "$APATH" names no component, which leaves CID_DIR without a suffix.
  int ref = component_id(std::string(t.substr(1, end - 1)).c_str());
  if (!valid_cid(ref) || ref == CID_DIR) return "";
  std::string base = template_suffix(ref, depth + 1);
  return base.empty() ? "" : base + std::string(t.substr(end));
}

const std::array<std::string, CID_COUNT> &suffixes() {
  // Filled once, on the first call. References into it stay valid afterwards, but a later change
  // to the component table would not show up here.
  static const std::array<std::string, CID_COUNT> table = [] {
    std::array<std::string, CID_COUNT> t;
    for (int cid = 0; cid < CID_COUNT; cid++) t[cid] = template_suffix(cid, 0);
    return t;
  }();
  return table;
}

}  // namespace

extern "C" {

int MayHaveComponent(int type, int cid) {
  return valid_cid(cid) && (Component_Field_Specs[cid].using_atts & type) != 0;
}

ComponentID component_id(const char *name) {
  if (name != nullptr) {
    for (int cid = 0; cid < CID_COUNT; cid++) {
      // The comparison is case-sensitive, so "corpus" finds nothing.
      if (strcmp(Component_Field_Specs[cid].name, name) == 0) return static_cast<ComponentID>(cid);
    }
  }
  return CID_INVALID;
}

component_field_spec *find_cid_name(const char *name) {
  int cid = component_id(name);
  return valid_cid(cid) ? &Component_Field_Specs[cid] : nullptr;
}

component_field_spec *find_cid_id(int cid) {
  return valid_cid(cid) ? &Component_Field_Specs[cid] : nullptr;
}

const char *cid_name(int cid) {
  // Never NULL for a bad id, so the messages can print the result with %s directly.
  return valid_cid(cid) ? Component_Field_Specs[cid].name : "((NULL))";
}

}  // extern "C"

namespace cl {

const std::string &component_suffix(int cid) {
  // The function returns a reference, so ids outside the table need a lasting empty string to
  // refer to.
  static const std::string kNone;
  return valid_cid(cid) ? suffixes()[cid] : kNone;
}

std::string component_file(std::string_view prefix, int cid) {
  std::string file(prefix);
  file += component_suffix(cid);
  return file;
}

ComponentID component_of_file(std::string_view file_name) {
  ComponentID best = CID_INVALID;
  size_t best_length = 0;
  for (int cid = 0; cid < CID_COUNT; cid++) {
    const std::string &suffix = suffixes()[cid];
    // An empty suffix, as CID_DIR has, would fit any name and is skipped. Should several suffixes
    // fit, the longest wins whatever the row order.
    if (!suffix.empty() && suffix.size() > best_length && file_name.size() > suffix.size() &&
        file_name.ends_with(suffix)) {
      best = static_cast<ComponentID>(cid);
      best_length = suffix.size();
    }
  }
  return best;
}

}  // namespace cl
