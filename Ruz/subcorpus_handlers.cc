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
using zel::ruz::read_byte;
using zel::ruz::read_int;
using zel::ruz::read_text;
using zel::ruz::Text;

// The distribution as an INT table: a row per cell, its (source id,)
// target id and frequency.
void send_distribution(const char *spec, int cutoff, const DistributionSide *source,
                      const DistributionSide &target) {
  if (server_debug) zel::host::trace_distribution(spec, cutoff, source, target);
  Group *group = zel::host::compute_distribution(spec, cutoff, source, target);
  // Returning the void call ends the handler right after its one response, so an error code is not
  // followed by a table.
  if (group == nullptr) return ruz_command(ruz_errno);
  // The cells are flattened row by row before group is freed. Three ints per cell is the larger of
  // the two row widths, so the vector does not regrow. Without a source, the cells (7, 12) and (9,
  // 4) become 7, 12, 9, 4 and go out as 2 rows of 2 columns.
  std::vector<int> cells;
  cells.reserve(static_cast<size_t>(group->cell_count) * 3);
  for (int c = 0; c < group->cell_count; ++c) {
    const GroupCell &cell = group->count_cells[c];
    if (source != nullptr) cells.push_back(cell.source_id);
    cells.push_back(cell.target_id);
    cells.push_back(cell.frequency);
  }
  // The row count has to be copied out first, because free_group releases the group it is read
  // from.
  int rows = group->cell_count;
  free_group(&group);
  zel::ruz::send_int_table(rows, source != nullptr ? 3 : 2, cells);
}

}  // namespace

void do_ruz_zel_list_subcorpora(void) {
  Text corpus = read_text();
  if (server_debug)
    std::fprintf(stderr, "Ruz: RUZ_ZEL_LIST_SUBCORPORA(%s)\n", or_null(corpus.get()));
  // The name is checked before the lookup, and either failure is answered with the code that
  // ruz_errno holds at that moment.
  if (!check_corpus_name(corpus.get())) return ruz_command(ruz_errno);
  CorpusList *mother = ruz_find_corpus(corpus.get());
  if (mother == nullptr) return ruz_command(ruz_errno);
  zel::ruz::send_texts(zel::host::subcorpus_names(mother));
}

void do_ruz_zel_subcorpus_size(void) {
  Text spec = read_text();
  if (server_debug) std::printf("Ruz: RUZ_ZEL_SUBCORPUS_SIZE('%s')\n", or_null(spec.get()));
  CorpusList *cl = ruz_find_corpus(spec.get());
  if (cl == nullptr) return ruz_command(ruz_errno);
  ruz_data_int(cl->size);
}

void do_ruz_zel_subcorpus_has_field(void) {
  Text spec = read_text();
  // The arguments are taken in the order the client sent them, and before the first check, so an
  // error response still leaves the stream at the next command.
  FieldCode field(read_byte());
  if (server_debug) {
    std::fprintf(stderr, "Ruz: RUZ_ZEL_SUBCORPUS_HAS_FIELD('%s', %s)\n", or_null(spec.get()),
                 field.shown());
  }
  bool has = false;
  // The return value says whether the question could be answered, while has carries the answer. A
  // failed lookup therefore reaches the client as an error code and not as false.
  if (!zel::host::subcorpus_has_field(spec.get(), field, &has)) return ruz_command(ruz_errno);
  ruz_data_bool(has ? 1 : 0);
}

void do_ruz_zel_dump_subcorpus(void) {
  Text spec = read_text();
  FieldCode field(read_byte());
  int first = read_int();
  int last = read_int();
  if (server_debug) {
    std::fprintf(stderr, "RuzLib: RUZ_ZEL_DUMP_SUBCORPUS('%s', %s, %d, %d)\n", or_null(spec.get()),
                 field.shown(), first, last);
  }
  std::vector<int> values;
  if (!zel::host::dump_subcorpus(spec.get(), field, first, last, &values)) {
    return ruz_command(ruz_errno);
  }
  // An empty vector is sent as a list of length 0; its data pointer is then not read.
  ruz_data_int_list(values.data(), static_cast<int>(values.size()));
}

void do_ruz_zel_drop_subcorpus(void) {
  Text spec = read_text();
  if (server_debug)
    std::fprintf(stderr, "Ruz: RUZ_ZEL_DROP_SUBCORPUS('%s')\n", or_null(spec.get()));
  if (!zel::host::drop_subcorpus(spec.get())) return ruz_command(ruz_errno);
  ruz_command(RUZ_STATUS_OK);
}

void do_ruz_zel_fdist_1(void) {
  Text spec = read_text();
  int cutoff = read_int();
  FieldCode field(read_byte());
  Text attribute = read_text();
  // A null source selects the two-column table. The attribute pointer is borrowed from the local
  // Text, which outlives the call.
  send_distribution(spec.get(), cutoff, nullptr, {field, attribute.get()});
}

void do_ruz_zel_fdist_2(void) {
  // Each read is its own statement because the order is that of the wire, and C++ does not fix the
  // order in which function arguments are evaluated. The first field and attribute describe the
  // source, the second pair the target.
  Text spec = read_text();
  int cutoff = read_int();
  FieldCode field1(read_byte());
  Text attribute1 = read_text();
  FieldCode field2(read_byte());
  Text attribute2 = read_text();
  DistributionSide source{field1, attribute1.get()};
  send_distribution(spec.get(), cutoff, &source, {field2, attribute2.get()});
}
