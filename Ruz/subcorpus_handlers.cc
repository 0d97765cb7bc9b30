// Handlers of the subcorpus commands: listing, sizes, fields, dumps and
// removal of the query results in the corpus list, and their frequency
// distributions.

#include <cstdio>
#include <vector>

#include "Ruz/handlers.h"
#include "Ruz/protocol.h"
#include "Ruz/wire.h"
#include "cl/access.h"
#include "jni/corpus_lookup.h"
#include "jni/field_codes.h"
#include "jni/host_calls.h"
#include "jni/host_errors.h"
#include "jni/names.h"
#include "zel/front/options.h"
#include "zel/results/grouping.h"

namespace {

using cl::or_null;
using zel::host::DistributionSide;
using zel::host::FieldCode;
using zel::ruz::ReadByte;
using zel::ruz::ReadInt;
using zel::ruz::ReadText;
using zel::ruz::Text;

// The distribution as an INT table: a row per cell, its (source id,)
// target id and frequency.
void SendDistribution(const char *spec, int cutoff, const DistributionSide *source,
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
  zel::ruz::SendIntTable(rows, source != nullptr ? 3 : 2, cells);
}

}  // namespace

void do_ruz_zel_list_subcorpora(void) {
  Text corpus = ReadText();
  if (server_debug)
    std::fprintf(stderr, "Ruz: RUZ_ZEL_LIST_SUBCORPORA(%s)\n", or_null(corpus.get()));
  if (!check_corpus_name(corpus.get())) return ruz_command(ruz_errno);
  CorpusList *mother = ruz_find_corpus(corpus.get());
  if (mother == nullptr) return ruz_command(ruz_errno);
  zel::ruz::SendTexts(zel::host::SubcorpusNames(mother));
}

void do_ruz_zel_subcorpus_size(void) {
  Text spec = ReadText();
  if (server_debug) std::printf("Ruz: RUZ_ZEL_SUBCORPUS_SIZE('%s')\n", or_null(spec.get()));
  CorpusList *cl = ruz_find_corpus(spec.get());
  if (cl == nullptr) return ruz_command(ruz_errno);
  ruz_data_int(cl->size);
}

void do_ruz_zel_subcorpus_has_field(void) {
  Text spec = ReadText();
  FieldCode field(ReadByte());
  if (server_debug) {
    std::fprintf(stderr, "Ruz: RUZ_ZEL_SUBCORPUS_HAS_FIELD('%s', %s)\n", or_null(spec.get()),
                 field.shown());
  }
  bool has = false;
  if (!zel::host::SubcorpusHasField(spec.get(), field, &has)) return ruz_command(ruz_errno);
  ruz_data_bool(has ? 1 : 0);
}

void do_ruz_zel_dump_subcorpus(void) {
  Text spec = ReadText();
  FieldCode field(ReadByte());
  int first = ReadInt();
  int last = ReadInt();
  if (server_debug) {
    std::fprintf(stderr, "RuzLib: RUZ_ZEL_DUMP_SUBCORPUS('%s', %s, %d, %d)\n", or_null(spec.get()),
                 field.shown(), first, last);
  }
  std::vector<int> values;
  if (!zel::host::DumpSubcorpus(spec.get(), field, first, last, &values)) {
    return ruz_command(ruz_errno);
  }
  ruz_data_int_list(values.data(), static_cast<int>(values.size()));
}

void do_ruz_zel_drop_subcorpus(void) {
  Text spec = ReadText();
  if (server_debug)
    std::fprintf(stderr, "Ruz: RUZ_ZEL_DROP_SUBCORPUS('%s')\n", or_null(spec.get()));
  if (!zel::host::DropSubcorpus(spec.get())) return ruz_command(ruz_errno);
  ruz_command(RUZ_STATUS_OK);
}

void do_ruz_zel_fdist_1(void) {
  Text spec = ReadText();
  int cutoff = ReadInt();
  FieldCode field(ReadByte());
  Text attribute = ReadText();
  SendDistribution(spec.get(), cutoff, nullptr, {field, attribute.get()});
}

void do_ruz_zel_fdist_2(void) {
  Text spec = ReadText();
  int cutoff = ReadInt();
  FieldCode field1(ReadByte());
  Text attribute1 = ReadText();
  FieldCode field2(ReadByte());
  Text attribute2 = ReadText();
  DistributionSide source{field1, attribute1.get()};
  SendDistribution(spec.get(), cutoff, &source, {field2, attribute2.get()});
}
