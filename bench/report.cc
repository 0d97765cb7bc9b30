/*
 * Keeps benchmark measurements by key and turns them into a Markdown table of figures, targets and
 * baseline ratios. Measurements go into one process-wide map through record; a row finds its own
 * and its baseline's there by key, so both must be recorded before a table is made. The table and
 * the list of missed targets both go through evaluate, so they agree on each verdict.
 */
#include "bench/report.h"

#include <stdio.h>

#include <algorithm>

namespace zel::bench {

namespace {

// Created on first use and never deleted, so it does not depend on the order in which static
// objects are built or destroyed.
std::map<std::string, Measurement> &store() {
  static auto *store = new std::map<std::string, Measurement>;
  return *store;
}

const char *unit_name(Unit u) {
  switch (u) {
    case Unit::kMillionsPerSecond:
      return "M/s";
    case Unit::kNanoseconds:
      return "ns";
    case Unit::kMilliseconds:
      return "ms";
    case Unit::kSeconds:
      return "s";
    case Unit::kGigabytes:
      return "GB";
  }
  return "";
}

// Shows about three significant digits: 123.4 gives "123", 12.34 gives "12.3", 1.234 gives "1.23"
// and 0.01234 gives "0.0123". The magnitude picks the format, so negative values get the same
// precision.
std::string format_number(double v) {
  char buf[64];
  double a = v < 0 ? -v : v;
  snprintf(buf, sizeof buf, a >= 100 ? "%.0f" : a >= 10 ? "%.1f" : a >= 1 ? "%.2f" : "%.3g", v);
  return buf;
}


// kUnknown means that a target exists but the figure or ratio it needs does not, unlike kNoTarget,
// where nothing was asked.
enum class Verdict { kNoTarget, kMet, kMissed, kUnknown };

struct Evaluated {
  bool has_value = false, has_ratio = false;
  double value = 0, ratio = 0;
  std::string missing;  // why there is no value
  Verdict verdict = Verdict::kNoTarget;
};

// Works in three steps: the row's own figure, then its ratio to the baseline, then the verdict,
// which needs one of the two.
Evaluated evaluate(const Row &row) {
  Evaluated e;
  const Measurement *m = find_measurement(row.key);
  if (m == nullptr) {
    e.missing = "not run";
  } else if (!m->error.empty()) {
    e.missing = m->error;
  } else {
    e.has_value = row_value(row, *m, &e.value);
    if (!e.has_value) e.missing = "no figure";
  }
  if (e.has_value && !row.baseline_key.empty()) {
    const Measurement *b = find_measurement(row.baseline_key);
    // The copy keeps the row's unit, so both figures are in the same unit and the ratio has none:
    // 50 M/s against 20 M/s gives 2.5. With time units, a ratio below 1 means faster than the
    // baseline.
    Row base = row;
    base.extra.clear();  // a baseline is always its own main figure
    double bv = 0;
    if (b != nullptr && b->error.empty() && row_value(base, *b, &bv) && bv != 0) {
      e.ratio = e.value / bv;
      e.has_ratio = true;
    }
  }
  if (row.target.kind != Target::kNone) {
    // A target is set either on the ratio or on the figure itself; a value that equals the bound
    // meets it.
    bool known = row.target.on_ratio ? e.has_ratio : e.has_value;
    double v = row.target.on_ratio ? e.ratio : e.value;
    if (!known)
      e.verdict = Verdict::kUnknown;
    else if (row.target.kind == Target::kAtLeast)
      e.verdict = v >= row.target.bound ? Verdict::kMet : Verdict::kMissed;
    else
      e.verdict = v <= row.target.bound ? Verdict::kMet : Verdict::kMissed;
  }
  return e;
}

}  // namespace

void record(const std::string &key, const Measurement &m) { store()[key] = m; }

// The pointer leads into the map: it survives later insertions, but not clear_records.
const Measurement *find_measurement(const std::string &key) {
  auto it = store().find(key);
  return it == store().end() ? nullptr : &it->second;
}

void clear_records() { store().clear(); }

// Gives the row's figure in its unit, or returns false and leaves *value alone. A named extra is
// passed on as stored, except that gigabytes are converted from bytes; otherwise the figure comes
// from the rate.
bool row_value(const Row &row, const Measurement &m, double *value) {
  if (!row.extra.empty()) {
    auto it = m.extra.find(row.extra);
    if (it == m.extra.end()) return false;
    *value = row.unit == Unit::kGigabytes ? it->second / 1e9 : it->second;
    return true;
  }
  // Written as a negation so that NaN is refused along with zero and negative rates, before the
  // divisions below.
  if (!(m.per_second > 0)) return false;
  // A rate of 2e6 per second becomes 2 M/s, 500 ns or 0.0005 ms.
  switch (row.unit) {
    case Unit::kMillionsPerSecond:
      *value = m.per_second / 1e6;
      return true;
    case Unit::kNanoseconds:
      *value = 1e9 / m.per_second;
      return true;
    case Unit::kMilliseconds:
      *value = 1e3 / m.per_second;
      return true;
    case Unit::kSeconds:
      *value = 1 / m.per_second;
      return true;
    // A rate cannot yield a size, so gigabytes need an extra.
    case Unit::kGigabytes:
      return false;
  }
  return false;
}

std::string format_table(const std::vector<Row> &rows) {
  std::vector<std::vector<std::string>> cells = {
      {"Operation", "Figure", "Target", "Met", "Baseline", "Ratio"}};
  for (const Row &row : rows) {
    Evaluated e = evaluate(row);
    std::string figure =
        e.has_value ? format_number(e.value) + " " + unit_name(row.unit) : "(" + e.missing + ")";
    const char *verdict = e.verdict == Verdict::kMet       ? "yes"
                          : e.verdict == Verdict::kMissed  ? "**NO**"
                          : e.verdict == Verdict::kUnknown ? "?"
                                                           : "";
    // A row that names a baseline but has no ratio shows "?"; one without a baseline stays blank.
    std::string ratio = e.has_ratio ? format_number(e.ratio) + "×" : row.baseline_key.empty() ? "" : "?";
    cells.push_back({markdown_cell(row.label), markdown_cell(figure), row.target.text, verdict,
                     markdown_cell(row.baseline_label), ratio});
  }
  return markdown_table(cells);
}

std::string markdown_cell(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (c == '|') out += '\\';  // a bar would end the cell
    out += c;
  }
  return out;
}

std::string markdown_table(const std::vector<std::vector<std::string>> &cells) {
  if (cells.empty()) return "";
  // Column widths in characters, not bytes: cells hold ×, ≥ and µ.
  auto length = [](const std::string &s) {
    // Skips UTF-8 continuation bytes (binary 10xxxxxx), so the two-byte × counts as one.
    return static_cast<size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
  };
  // The header line fixes the number of columns; surplus cells in later lines are dropped.
  std::vector<size_t> width(cells[0].size(), 0);
  for (const auto &line : cells)
    for (size_t c = 0; c < line.size() && c < width.size(); c++)
      width[c] = std::max(width[c], length(line[c]));
  std::string out;
  auto emit = [&](const std::vector<std::string> &line) {
    out += "|";
    // The subtraction cannot wrap below zero, since each width is the maximum over all lines.
    for (size_t c = 0; c < line.size() && c < width.size(); c++)
      out += " " + line[c] + std::string(width[c] - length(line[c]), ' ') + " |";
    out += "\n";
  };
  emit(cells[0]);
  out += "|";
  // Two extra dashes cover the spaces around each cell.
  for (size_t w : width) out += std::string(w + 2, '-') + "|";
  out += "\n";
  for (size_t i = 1; i < cells.size(); i++) emit(cells[i]);
  return out;
}

std::vector<std::string> missed_targets(const std::vector<Row> &rows) {
  std::vector<std::string> missed;
  for (const Row &row : rows) {
    Verdict v = evaluate(row).verdict;
    // An unknown verdict counts as missed, so a benchmark that failed or did not run cannot pass
    // its target.
    if (v == Verdict::kMissed || v == Verdict::kUnknown) missed.push_back(row.label);
  }
  return missed;
}

}  // namespace zel::bench
