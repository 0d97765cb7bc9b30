// Handlers of the subcorpus commands: listing, sizes, fields, dumps and
// removal of the query results in the corpus list, and their frequency
// distributions.

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Ruz/handlers.h"
#include "Ruz/protocol.h"
#include "Ruz/wire.h"
#include "jni/corpus_lookup.h"
#include "jni/field_codes.h"
#include "jni/host_calls.h"
#include "jni/host_errors.h"
#include "jni/names.h"
#include "zel/front/options.h"
#include "zel/results/corpuslist.h"
#include "zel/results/grouping.h"

namespace {

using zel::host::DistributionSide;
using zel::host::FieldCode;
using zel::host::OrNull;
using zel::ruz::read_text;
using zel::ruz::Text;

// The value of one field for each range of cl: the start or end of the
// match, or the target or keyword (-1 when the entry has none).
int field_value(const CorpusList *cl, FieldType field, int range) {
  switch (field) {
    case MatchField:
      return cl->range[range].start;
    case MatchEndField:
      return cl->range[range].end;
    case TargetField:
      return cl->targets != nullptr ? cl->targets[range] : -1;
    case KeywordField:
      return cl->keywords != nullptr ? cl->keywords[range] : -1;
    default:
      return -1;
  }
}

// The distribution as an INT table: a row per cell, its (source id,)
// target id and frequency.
void send_distribution(const char *spec, int cutoff, const DistributionSide *source,
                       const DistributionSide &target) {
  if (server_debug) zel::host::TraceDistribution(spec, cutoff, source, target);
  Group *group = zel::host::ComputeDistribution(spec, cutoff, source, target);
  if (group == nullptr) return ruz_command(ruz_errno);
  std::vector<int> cells;
  cells.reserve(static_cast<size_t>(group->cell_count) * 3);
  for (int c = 0; c < group->cell_count; ++c) {
    const GroupCell &cell = group->count_cells[c];
    if (source != nullptr) cells.push_back(cell.source_id);
    cells.push_back(cell.target_id);
    cells.push_back(cell.frequency);
  }
  int rows = group->cell_count;
  free_group(&group);
  zel::ruz::send_int_table(rows, source != nullptr ? 3 : 2, cells);
}

}  // namespace

void do_ruz_zel_list_subcorpora(void) {
  Text corpus = read_text();
  if (server_debug)
    std::fprintf(stderr, "Ruz: RUZ_ZEL_LIST_SUBCORPORA(%s)\n", OrNull(corpus.get()));
  if (!check_corpus_name(corpus.get())) return ruz_command(ruz_errno);
  CorpusList *mother = ruz_find_corpus(corpus.get());
  if (mother == nullptr) return ruz_command(ruz_errno);
  std::vector<const char *> names;
  for (CorpusList *cl = FirstCorpusFromList(); cl != nullptr; cl = NextCorpusFromList(cl)) {
    if (cl->type == SUB && cl->corpus != nullptr && cl->corpus == mother->corpus) {
      names.push_back(cl->name);
    }
  }
  zel::ruz::send_texts(names);
}

void do_ruz_zel_subcorpus_size(void) {
  Text spec = read_text();
  if (server_debug) std::printf("Ruz: RUZ_ZEL_SUBCORPUS_SIZE('%s')\n", OrNull(spec.get()));
  CorpusList *cl = ruz_find_corpus(spec.get());
  if (cl == nullptr) return ruz_command(ruz_errno);
  ruz_data_int(cl->size);
}

void do_ruz_zel_subcorpus_has_field(void) {
  Text spec = read_text();
  zel::host::FieldCode field(zel::ruz::read_byte());
  if (server_debug) {
    std::fprintf(stderr, "Ruz: RUZ_ZEL_SUBCORPUS_HAS_FIELD('%s', %s)\n", OrNull(spec.get()),
                 field.shown());
  }
  CorpusList *cl = ruz_find_corpus(spec.get());
  if (cl == nullptr) return ruz_command(ruz_errno);
  switch (field.type()) {
    case MatchField:
    case MatchEndField:
      return ruz_data_bool(1);
    case TargetField:
      return ruz_data_bool(cl->targets != nullptr);
    case KeywordField:
      return ruz_data_bool(cl->keywords != nullptr);
    default:
      return ruz_command(RUZ_ZEL_INVALID_FIELD);
  }
}

void do_ruz_zel_dump_subcorpus(void) {
  Text spec = read_text();
  zel::host::FieldCode field(zel::ruz::read_byte());
  int first = zel::ruz::read_int();
  int last = zel::ruz::read_int();
  if (server_debug) {
    std::fprintf(stderr, "RuzLib: RUZ_ZEL_DUMP_SUBCORPUS('%s', %s, %d, %d)\n", OrNull(spec.get()),
                 field.shown(), first, last);
  }
  CorpusList *cl = ruz_find_corpus(spec.get());
  if (cl == nullptr) return ruz_command(ruz_errno);
  if (!field.valid()) return ruz_command(RUZ_ZEL_INVALID_FIELD);
  if (first < 0 || first > last || last >= cl->size) return ruz_command(RUZ_ZEL_OUT_OF_RANGE);
  std::vector<int> values;
  values.reserve(static_cast<size_t>(last - first) + 1);
  for (int i = first; i <= last; ++i) values.push_back(field_value(cl, field.type(), i));
  ruz_data_int_list(values.data(), static_cast<int>(values.size()));
}

void do_ruz_zel_drop_subcorpus(void) {
  Text spec = read_text();
  if (server_debug) std::fprintf(stderr, "Ruz: RUZ_ZEL_DROP_SUBCORPUS('%s')\n", OrNull(spec.get()));
  char *corpus = nullptr;
  char *subcorpus = nullptr;
  bool split = split_subcorpus_spec(spec.get(), &corpus, &subcorpus);
  bool named = subcorpus != nullptr;
  std::free(corpus);
  std::free(subcorpus);
  if (!split || !named) return ruz_command(RUZ_SYNTAX_ERROR);
  CorpusList *cl = ruz_find_corpus(spec.get());
  if (cl == nullptr) return ruz_command(ruz_errno);
  dropcorpus(cl);
  ruz_command(RUZ_STATUS_OK);
}

void do_ruz_zel_fdist_1(void) {
  Text spec = read_text();
  int cutoff = zel::ruz::read_int();
  FieldCode field(zel::ruz::read_byte());
  Text attribute = read_text();
  send_distribution(spec.get(), cutoff, nullptr, {field, attribute.get()});
}

void do_ruz_zel_fdist_2(void) {
  Text spec = read_text();
  int cutoff = zel::ruz::read_int();
  FieldCode field1(zel::ruz::read_byte());
  Text attribute1 = read_text();
  FieldCode field2(zel::ruz::read_byte());
  Text attribute2 = read_text();
  DistributionSide source{field1, attribute1.get()};
  send_distribution(spec.get(), cutoff, &source, {field2, attribute2.get()});
}
