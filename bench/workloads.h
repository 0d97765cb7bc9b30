// The query workloads of zel-bench-workloads: what each one asks of the
// engine and of its peers, the figures a run collects for it, and the
// table that puts them side by side.
#ifndef ZEL_BENCH_WORKLOADS_H_
#define ZEL_BENCH_WORKLOADS_H_

#include <stdint.h>

#include <string>
#include <vector>

namespace zel::bench {

// One figure of a peer (or of the engine in another setting).
struct PeerFigure {
  bool ran = false;
  double seconds = 0;
  int64_t count = -1;
  std::string note;  // why it did not run, or did not count
};

// A target of a workload, evaluated once the figures are in.
struct Check {
  std::string text;  // as printed, e.g. ">= 100 M matches/s"
  bool known = false;
  bool met = false;
  std::string value;  // the figure it was judged on, e.g. "123 M/s"
};

struct Workload {
  std::string id;     // short name, used by the peers' protocols
  std::string label;  // as printed
  bool sequence = false;  // a sequence workload: SQLite must be 10 times slower

  // Engine: zel commands run untimed before, the timed command, and how the
  // count is taken (the size of result when non-empty).
  std::vector<std::string> setup;
  std::string command;
  std::string result;

  // Peers; empty: the peer has nothing for this workload.
  std::string sql;
  std::vector<std::string> sql_params;
  bool sql_rows = false;  // count the rows instead of reading count(*)
  std::string numpy;      // "KIND\tARG..." of peer_numpy.py
  std::string rg_pattern;
  bool rg_ignore_case = false;

  // Figures of the run.
  PeerFigure engine;          // compressed corpus, one core
  PeerFigure engine_plain;    // uncompressed corpus, one core
  PeerFigure engine_threads;  // compressed corpus, several threads
  // Compressed corpus, one core, with the evaluation's shortcuts switched
  // off (zel::selective_evaluation = 0); not run (same_path) when the
  // query took none of them.
  PeerFigure engine_defined;
  bool same_path = false;
  PeerFigure sqlite, numpy_figure, ripgrep;
  int64_t items = 0;  // matches, tokens or lines a rate counts
  std::string skipped;  // the engine cannot run it (yet)
  std::vector<Check> checks;
};

// What differs between the counts of w: "" when every figure that ran
// agrees with the engine's.
std::string count_mismatch(const Workload &w);

// Geometric mean of peer time / engine time over the workloads where both
// ran (0 when there are none).
double geometric_mean_speedup(const std::vector<Workload> &workloads,
                            PeerFigure Workload::*peer);

// Times and rates as printed: "1.23 ms", "45.6 M/s".
std::string format_seconds(double seconds);
std::string format_rate(double per_second, const char *unit);

// The table of a run as Markdown. threads is the thread count of the
// several-threads column.
std::string format_workload_table(const std::vector<Workload> &workloads, int threads);

}  // namespace zel::bench

#endif  // ZEL_BENCH_WORKLOADS_H_
