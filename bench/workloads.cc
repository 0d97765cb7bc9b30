/*
 * Turns the collected figures into text: cells, the list of differing counts, the mean speedup and
 * the Markdown table. Speedups are peer time over engine time, so above 1 the engine is faster. A
 * figure that did not run takes no part in ratios, means or count comparisons; its cell shows the
 * note instead, or stays blank.
 */
#include "bench/workloads.h"

#include <stdio.h>

#include <algorithm>
#include <cmath>

#include "bench/report.h"

namespace zel::bench {

namespace {

// Keeps about three digits: 123.4 gives "123", 45.67 gives "45.7" and 1.234 gives "1.23".
std::string format_number(double v) {
  char buf[32];
  if (v >= 100)
    snprintf(buf, sizeof buf, "%.0f", v);
  else if (v >= 10)
    snprintf(buf, sizeof buf, "%.1f", v);
  else
    snprintf(buf, sizeof buf, "%.3g", v);
  return buf;
}


// A peer's cell: its time, or why it has none.
std::string peer_cell(const PeerFigure &p) {
  if (!p.ran) return p.note.empty() ? "" : "(" + p.note + ")";
  return format_seconds(p.seconds);
}

// How many times faster the engine is than the peer.
std::string ratio_cell(const Workload &w, const PeerFigure &p) {
  // An engine time of zero would divide by zero, so the cell stays blank.
  if (!p.ran || !w.engine.ran || w.engine.seconds <= 0) return "";
  return format_number(p.seconds / w.engine.seconds) + "×";
}

}  // namespace

std::string count_mismatch(const Workload &w) {
  if (!w.engine.ran) return "";
  std::string why;
  // Adds just the peers that disagree, as in "engine 5, SQLite 4, numpy 6"; a peer that did not
  // run is passed over.
  auto compare = [&](const char *name, const PeerFigure &p) {
    if (p.ran && p.count != w.engine.count)
      why += std::string(why.empty() ? "" : ", ") + name + " " + std::to_string(p.count);
  };
  compare("uncompressed", w.engine_plain);
  compare("threads", w.engine_threads);
  compare("plain algorithm", w.engine_defined);
  compare("SQLite", w.sqlite);
  compare("numpy", w.numpy_figure);
  compare("ripgrep", w.ripgrep);
  if (why.empty()) return "";
  return "engine " + std::to_string(w.engine.count) + ", " + why;
}

double geometric_mean_speedup(const std::vector<Workload> &workloads,
                            PeerFigure Workload::*peer) {
  double log_sum = 0;
  int n = 0;
  for (const Workload &w : workloads) {
    const PeerFigure &p = w.*peer;
    // The logarithm needs positive ratios, so times of zero are left out along with missing ones.
    // Averaging logarithms makes 2× and 8× give 4×.
    if (!w.engine.ran || !p.ran || w.engine.seconds <= 0 || p.seconds <= 0) continue;
    log_sum += std::log(p.seconds / w.engine.seconds);
    n++;
  }
  return n == 0 ? 0 : std::exp(log_sum / n);
}

std::string format_seconds(double seconds) {
  // 0.0005 s prints as "500 µs" and 0.0123 s as "12.3 ms".
  if (seconds < 1e-3) return format_number(seconds * 1e6) + " µs";
  if (seconds < 1) return format_number(seconds * 1e3) + " ms";
  return format_number(seconds) + " s";
}

// unit follows the M or K directly, so "/s" gives "45.6 M/s"; a unit made of words brings its own
// leading space, as " lines/s" does.
std::string format_rate(double per_second, const char *unit) {
  if (per_second >= 1e6) return format_number(per_second / 1e6) + " M" + unit;
  if (per_second >= 1e3) return format_number(per_second / 1e3) + " K" + unit;
  return format_number(per_second) + " " + unit;
}

std::string format_workload_table(const std::vector<Workload> &workloads, int threads) {
  const std::string n = std::to_string(threads);
  std::vector<std::vector<std::string>> cells = {
      {"Workload", "Count", "Engine", "Uncompressed", n + " threads", "Target", "Met", "SQLite",
       "×", "numpy", "×", "ripgrep", "×", "Plain algorithm"}};
  for (const Workload &w : workloads) {
    std::string target, met;
    bool all_known = true, all_met = true;
    for (const Check &c : w.checks) {
      if (!target.empty()) target += "; ";
      target += c.text + (c.value.empty() ? "" : " (" + c.value + ")");
      all_known = all_known && c.known;
      all_met = all_met && c.met;
    }
    // One unknown check makes the cell "?" even when another has failed; "**NO**" needs all of
    // them to be known.
    if (!w.checks.empty()) met = !all_known ? "?" : all_met ? "yes" : "**NO**";
    std::string engine = w.engine.ran ? format_seconds(w.engine.seconds)
                                      : "(" + (w.skipped.empty() ? w.engine.note : w.skipped) + ")";
    cells.push_back({markdown_cell(w.label), w.engine.ran ? std::to_string(w.engine.count) : "",
                     markdown_cell(engine), peer_cell(w.engine_plain), peer_cell(w.engine_threads),
                     markdown_cell(target), met, markdown_cell(peer_cell(w.sqlite)), ratio_cell(w, w.sqlite),
                     markdown_cell(peer_cell(w.numpy_figure)), ratio_cell(w, w.numpy_figure),
                     markdown_cell(peer_cell(w.ripgrep)), ratio_cell(w, w.ripgrep),
                     w.same_path ? "same path" : markdown_cell(peer_cell(w.engine_defined))});
  }
  return markdown_table(cells);
}

}  // namespace zel::bench
