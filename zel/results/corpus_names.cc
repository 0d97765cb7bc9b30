// Names in the corpus list: lookup of plain, qualified ("MOTHER:name") and
// expanded ("BASE^s") names, and the form of subcorpus names.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cl/attributes.h"
#include "cl/memory.h"
#include "cl/structural.h"
#include "zel/output/messages.h"
#include "zel/results/corpuslist.h"
#include "zel/results/ranges.h"
#include "zel/results/sorting.h"

namespace {

// Limits of the names a lookup takes apart.
constexpr size_t kMaxQualifier = 63;
constexpr size_t kMaxExpansionBase = 127;

bool same_text(const char *a, const char *b) {
  return a != nullptr && b != nullptr && !strcmp(a, b);
}

// The name the current corpus's subcorpora carry as mother name.
const char *current_mother() {
  if (current_corpus == nullptr) return nullptr;
  return current_corpus->type == SYSTEM ? current_corpus->name : current_corpus->mother_name;
}

bool type_matches(int wanted, int type) { return wanted == UNDEF ? type != TEMP : type == wanted; }

// Replaces each range of cl by the enclosing regions of its start and end
// (when both exist), then puts the ranges back into corpus order and
// removes duplicates (RangeSetop), keeping the targets and keywords of the
// first of equal ranges.  Starts stay in order under the expansion; ends
// of equal starts may not, and only then are the ranges sorted again.
void expand_to_regions(CorpusList *cl, Attribute *regions) {
  bool sorted = true;
  for (int i = 0; i < cl->size; ++i) {
    int start_region_start, start_region_end, end_region_start, end_region_end;
    if (cl_cpos2struc2cpos(regions, cl->range[i].start, &start_region_start, &start_region_end) &&
        cl_cpos2struc2cpos(regions, cl->range[i].end, &end_region_start, &end_region_end)) {
      cl->range[i].start = start_region_start;
      cl->range[i].end = end_region_end;
    }
    if (i > 0) {
      const Range &previous = cl->range[i - 1], &range = cl->range[i];
      if (previous.start > range.start ||
          (previous.start == range.start && previous.end > range.end)) {
        sorted = false;
      }
    }
  }
  if (!sorted) RangeSort(cl, 0);
  RangeSetop(cl, range_unique, nullptr, nullptr);
  touch_corpus(cl);
}

// Lookup of "BASE^s": the expansion of BASE to the regions of s, made on
// first use under the name after BASE's qualifier.
CorpusList *expanded_corpus(const char *name, int type) {
  const char *caret = strchr(name, '^');
  size_t base_length = caret - name;
  if (base_length > kMaxExpansionBase) return nullptr;
  std::string base(name, base_length);
  CorpusList *source = findcorpus(base.c_str(), type, 0);
  if (source == nullptr || !access_corpus(source)) return nullptr;
  const char *attribute_name = caret + 1;
  Attribute *regions = cl_new_attribute(source->corpus, attribute_name, ATTYPE_STRUCTURAL);
  if (regions == nullptr) {
    zelmessage(ZEL_MSG_WARNING, "Can't expand to ``%s'' -- \nno such structural attribute in %s",
               attribute_name, source->mother_name ? source->mother_name : "???");
    return nullptr;
  }
  const char *colon = type != SYSTEM ? strchr(name, ':') : nullptr;
  CorpusList *copy = duplicate_corpus(source, colon != nullptr ? colon + 1 : name, 0);
  if (copy == nullptr) {
    fprintf(stderr, "Weird error in findcorpus\n");
    return nullptr;
  }
  expand_to_regions(copy, regions);
  return copy;
}

}  // namespace

CorpusList *LoadedCorpus(const char *name, const char *qualifier, int type) {
  if (name == nullptr) return nullptr;
  for (CorpusList *cl = FirstCorpusFromList(); cl != nullptr; cl = NextCorpusFromList(cl)) {
    if (!same_text(cl->name, name) || !type_matches(type, cl->type)) continue;
    if (qualifier == nullptr) {
      if (cl->type != SUB || current_corpus == nullptr ||
          same_text(cl->mother_name, current_mother())) {
        return cl;
      }
    } else if ((cl->type == SYSTEM && same_text(cl->registry, qualifier)) ||
               (cl->type == SUB && same_text(cl->mother_name, qualifier))) {
      return cl;
    }
  }
  return nullptr;
}

CorpusList *findcorpus(const char *name, int type, int expand) {
  if (name == nullptr) return nullptr;
  const char *plain = name;
  std::string qualifier;
  const char *colon = type != SYSTEM ? strchr(name, ':') : nullptr;
  if (colon != nullptr) {
    if (strlen(name) > kMaxQualifier) return nullptr;
    qualifier.assign(name, colon - name);
    plain = colon + 1;
  }
  CorpusList *cl = LoadedCorpus(plain, colon != nullptr ? qualifier.c_str() : nullptr, type);
  if (cl != nullptr) return ensure_corpus_size(cl) ? cl : nullptr;
  if (type != SYSTEM && expand && strchr(plain, '^') != nullptr) return expanded_corpus(name, type);
  return nullptr;
}

CorpusList *search_corpus(const char *name) {
  CorpusList *cl = findcorpus(name, SUB, 1);
  return cl != nullptr ? cl : findcorpus(name, SYSTEM, 0);
}

int valid_subcorpus_id(const char *name) { return LoadedCorpus(name, nullptr, SYSTEM) == nullptr; }

int is_qualified(const char *name) { return name != nullptr && strchr(name, ':') != nullptr; }

char *split_subcorpus_name(const char *text, char **mother) {
  if (mother != nullptr) *mother = nullptr;
  if (text == nullptr) return nullptr;
  auto word_char = [](char c) {
    return isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
  };
  if (!word_char(text[0])) return nullptr;
  const char *colon = nullptr;
  for (const char *p = text + 1; *p != '\0'; ++p) {
    if (*p == ':') {
      if (colon != nullptr) return nullptr;
      colon = p;
    } else if (!word_char(*p) && *p != '^') {
      return nullptr;
    }
  }
  if (colon == nullptr) return const_cast<char *>(text);
  if (mother != nullptr) *mother = cl_strdup(std::string(text, colon - text).c_str());
  return const_cast<char *>(colon + 1);
}

int CorpusNameQualified(const char *name) { return is_qualified(name); }
int CorpusNameValid(const char *name) { return valid_subcorpus_id(name); }
