// The results table of a benchmark run: every figure with its target and
// its ratio to a baseline measured in the same run.
//
// Benchmarks leave their outcome in a process-wide store under a key (the
// Google Benchmark name, or a name of their own for figures measured
// outside it); the table is a fixed list of rows that look their figures up
// there, so a row whose benchmark was filtered out or failed prints as
// such instead of disappearing.
#ifndef ZEL_BENCH_REPORT_H_
#define ZEL_BENCH_REPORT_H_

#include <map>
#include <string>
#include <vector>

namespace zel::bench {

struct Measurement {
  double per_second = 0;                // items per second
  std::map<std::string, double> extra;  // further figures by name (peak memory, ...)
  std::string error;                    // why there is no figure
};

void record(const std::string &key, const Measurement &m);
// NULL if nothing was recorded under key.
const Measurement *find_measurement(const std::string &key);
// Forgets everything recorded (for tests).
void clear_records();

enum class Unit {
  kMillionsPerSecond,  // per_second / 1e6
  kNanoseconds,        // 1e9 / per_second: time per item
  kMilliseconds,       // 1e3 / per_second
  kSeconds,            // 1 / per_second
  kGigabytes,          // an extra figure in bytes, shown in GB
};

struct Target {
  enum Kind { kNone, kAtLeast, kAtMost } kind = kNone;
  double bound = 0;
  bool on_ratio = false;  // the bound applies to the ratio, not the figure
  std::string text;       // as printed, e.g. ">= 300 M/s"
};

struct Row {
  std::string label;
  std::string key;
  Unit unit = Unit::kMillionsPerSecond;
  std::string extra;         // take this extra figure instead of per_second
  std::string baseline_key;  // empty: no baseline
  std::string baseline_label;
  Target target;
};

// Value of row in its unit from m; false if m has no such figure.
bool row_value(const Row &row, const Measurement &m, double *value);

// The table as Markdown: operation, figure, target, verdict, baseline and
// ratio (figure / baseline figure, in the row's unit).
std::string format_table(const std::vector<Row> &rows);

// A Markdown table of cells (the first line is the header), columns padded
// to their widest cell in characters; and one cell's text with its bars
// escaped.
std::string markdown_table(const std::vector<std::vector<std::string>> &cells);
std::string markdown_cell(const std::string &text);

// Rows whose target is missed (or whose figure is missing).
std::vector<std::string> missed_targets(const std::vector<Row> &rows);

}  // namespace zel::bench

#endif  // ZEL_BENCH_REPORT_H_
