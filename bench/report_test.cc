/*
 * Records a handful of invented measurements, formats one table from rows that look them up, and
 * searches the printed lines for the expected figures, verdicts and ratios. The rows cover targets
 * met and missed, a bound on the ratio, an extra figure, a failed benchmark and keys with nothing
 * recorded. The same rows then go through missed_targets.
 */
#include "bench/report.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zel::bench {
namespace {

Measurement rate(double per_second) {
  Measurement m;
  m.per_second = per_second;
  return m;
}

// The line of the table that starts with label.
std::string line_of(const std::string &table, const std::string &label) {
  // The space after the label keeps it from matching a longer label that begins with it. An
  // unknown label gives "", where no search succeeds, so the caller's check fails and prints the
  // table.
  std::istringstream lines(table);
  std::string line;
  while (std::getline(lines, line))
    if (line.rfind("| " + label + " ", 0) == 0) return line;
  return "";
}

TEST(ReportTest, FiguresTargetsAndRatios) {
  // The store is process-wide, so an earlier test's records could otherwise stand under these keys
  // or under "nothing", which must stay unrecorded.
  clear_records();
  record("fast", rate(400e6));
  record("slow", rate(50e6));
  record("base", rate(200e6));
  Measurement enc = rate(1);
  enc.extra["peak"] = 5e9;
  record("enc", enc);
  Measurement broken;
  broken.error = "not implemented";
  record("broken", broken);

  auto row = [](std::string label, std::string key, Unit unit, Target t, std::string base = "",
                std::string extra = "") {
    Row r;
    r.label = label;
    r.key = key;
    r.unit = unit;
    r.target = t;
    r.baseline_key = base;
    r.baseline_label = base;
    r.extra = extra;
    return r;
  };
  std::vector<Row> rows = {
      row("met", "fast", Unit::kMillionsPerSecond, {Target::kAtLeast, 300, false, ">= 300"},
          "base"),
      row("missed", "slow", Unit::kMillionsPerSecond, {Target::kAtLeast, 100, false, ">= 100"}),
      row("latency", "slow", Unit::kNanoseconds, {Target::kAtMost, 10, false, "<= 10"}),
      row("ratio", "slow", Unit::kNanoseconds, {Target::kAtMost, 2, true, "<= 2x"}, "base"),
      row("memory", "enc", Unit::kGigabytes, {Target::kAtMost, 4, false, "< 4"}, "", "peak"),
      row("failed", "broken", Unit::kNanoseconds, {Target::kAtMost, 2, false, "<= 2"}),
      row("absent", "nothing", Unit::kNanoseconds, {}),
      row("no base", "fast", Unit::kMillionsPerSecond, {}, "nothing"),
  };
  std::string t = format_table(rows);
  EXPECT_NE(line_of(t, "met").find("400 M/s"), std::string::npos) << t;
  EXPECT_NE(line_of(t, "met").find("| yes"), std::string::npos) << t;
  EXPECT_NE(line_of(t, "met").find("2.00×"), std::string::npos) << t;
  EXPECT_NE(line_of(t, "missed").find("**NO**"), std::string::npos) << t;
  EXPECT_NE(line_of(t, "latency").find("20.0 ns"), std::string::npos) << t;
  // 20 ns against 5 ns: four times the baseline's time.
  EXPECT_NE(line_of(t, "ratio").find("4.00×"), std::string::npos) << t;
  EXPECT_NE(line_of(t, "ratio").find("**NO**"), std::string::npos) << t;
  // 5e9 bytes are 5 GB, over the bound of 4; per_second plays no part because the row names an
  // extra figure.
  EXPECT_NE(line_of(t, "memory").find("5.00 GB"), std::string::npos) << t;
  EXPECT_NE(line_of(t, "failed").find("(not implemented)"), std::string::npos) << t;
  EXPECT_NE(line_of(t, "absent").find("(not run)"), std::string::npos) << t;
  EXPECT_NE(line_of(t, "no base").find("| ? "), std::string::npos) << t;

  // "absent" has no figure but also no target, so it is not listed; "failed" has a target and
  // counts as missed.
  EXPECT_EQ(missed_targets(rows),
            (std::vector<std::string>{"missed", "latency", "ratio", "memory", "failed"}));
}

}  // namespace
}  // namespace zel::bench
