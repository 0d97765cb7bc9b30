// Meet/union and tabular queries against brute-force counts written here
// from the tokens (random words, windows, regions, distances, on a corpus
// and on a subcorpus with gaps and overlaps), and the merges on small
// hand-made lists.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "cl/positional.h"
#include "cl/structural.h"
#include "zel/eval/meet_union.h"
#include "zel/eval/query_test_util.h"
#include "zel/eval/tabular.h"
#include "zel/front/command_test_util.h"

namespace zel::testing {
namespace {

using Positions = std::vector<int>;

// Each row isolates one rule of the merge. In the consumed-partner row both 10 and 11 have 12 in
// their window, but 10 comes first and takes it, so 11 is dropped.
TEST(MeetPositions, PartnersInTheWindowServeOnePositionEach) {
  struct Case {
    const char *what;
    Positions left, right;
    int lw, rw;
    Positions kept;
  } cases[] = {
      {"window -3 .. 3", {10, 20}, {12, 40}, -3, 3, {10}},
      {"a partner is consumed", {10, 11}, {12}, -5, 5, {10}},
      {"partners before the window are passed over", {10, 11}, {2, 12, 13}, 1, 2, {10, 11}},
      {"an empty window", {10}, {10, 11}, 2, 1, {}},
      {"no right positions", {10}, {}, -5, 5, {}},
      {"window 0 .. 0: the same position", {3, 5, 7}, {5, 7, 9}, 0, 0, {5, 7}},
  };
  for (const Case &c : cases) {
    Positions left = c.left;
    meet_positions(&left, c.right, c.lw, c.rw, nullptr);
    EXPECT_EQ(left, c.kept) << c.what;
  }
  // The documented interface filters the left list in place.
  Matchlist left, right;
  init_matchlist(&left);
  init_matchlist(&right);
  int l[] = {10, 20}, r[] = {12, 40};
  // left.start must come from malloc, because meet_mu frees the old array when it stores the
  // filtered one. right is only read, so it can point at a local array and must not be passed to
  // free_matchlist.
  left.start = static_cast<int *>(malloc(sizeof l));
  memcpy(left.start, l, sizeof l);
  left.tabsize = 2;
  right.start = r;
  right.tabsize = 2;
  EXPECT_EQ(meet_mu(&left, &right, -3, 3, nullptr), 1);
  ASSERT_EQ(left.tabsize, 1);
  EXPECT_EQ(left.start[0], 10);
  EXPECT_EQ(left.end, nullptr);
  free_matchlist(&left);
}

// In the first case row 1 finds 2 and row 9 finds 10, but row 5 needs exactly 6 and the next
// candidate is 7, so it fails. In the three-column case 0, 1, 3 is complete, while 4, 5 would need
// 6 or 7 and meets 9.
TEST(JoinTabColumns, GreedyRowsOverMonotoneCursors) {
  auto column = [](Positions p, int min, int max) { return TabColumn{std::move(p), min, max}; };
  struct Case {
    const char *what;
    std::vector<TabColumn> columns;
    Positions rows;
  } cases[] = {
      {"distance 1 .. 1", {column({1, 5, 9}, 0, 0), column({2, 7, 10}, 1, 1)}, {1, 9}},
      {"unbounded: up to HardBoundary (4)", {column({1, 10}, 0, 0), column({5, 20}, 2, -1)}, {1}},
      {"a partner serves one row", {column({1, 2}, 0, 0), column({3}, 0, 5)}, {1}},
      {"three columns", {column({0, 4}, 0, 0), column({1, 5}, 1, 1), column({3, 9}, 1, 2)}, {0}},
      {"one column", {column({3, 4}, 0, 0)}, {3, 4}},
      {"an empty column", {column({3, 4}, 0, 0), column({}, 0, 9)}, {}},
  };
  // The 4 is the limit for a column whose maximum is negative: from 1 the partner 5 is just
  // reachable, while from 10 the reach ends at 14 and 20 is too far.
  for (const Case &c : cases) EXPECT_EQ(join_tab_columns(c.columns, 4), c.rows) << c.what;
}

// ---- Whole queries against brute force ---------------------------------------------

// The tokens of a corpus entry's mother corpus, the regions of "s" and the
// positions a query on the entry may use (its ranges, overlaps removed).
struct Tokens {
  // word and pos hold one lexicon id per corpus position; words and tags are indexed by those ids.
  // inside has one flag per corpus position.
  std::vector<int> word, pos;
  std::vector<std::string> words, tags;
  std::vector<Range> sentences;
  std::vector<bool> inside;

  explicit Tokens(CorpusList *cl) {
    Attribute *w = cl_new_attribute(cl->corpus, "word", ATTYPE_POSITIONAL);
    Attribute *p = cl_new_attribute(cl->corpus, "pos", ATTYPE_POSITIONAL);
    Attribute *s = cl_new_attribute(cl->corpus, "s", ATTYPE_STRUCTURAL);
    // The size of the word attribute also bounds the reads of pos and the length of inside, as all
    // positional attributes of a corpus cover the same positions.
    const int size = cl_max_cpos(w);
    for (int c = 0; c < size; ++c) {
      word.push_back(cl_cpos2id(w, c));
      pos.push_back(cl_cpos2id(p, c));
    }
    for (int id = 0; id < cl_max_id(w); ++id) words.push_back(cl_id2str(w, id));
    for (int id = 0; id < cl_max_id(p); ++id) tags.push_back(cl_id2str(p, id));
    for (int r = 0; r < cl_max_struc(s); ++r) {
      Range region;
      cl_struc2cpos(s, r, &region.start, &region.end);
      sentences.push_back(region);
    }
    inside.assign(size, false);
    // Range ends are inclusive. Setting flags makes overlapping ranges harmless: a token covered
    // twice is still one candidate.
    for (const Range &r : QueryRanges(cl)) {
      for (int c = r.start; c <= r.end; ++c) inside[c] = true;
    }
  }
};

// A random single-token pattern: its text and its positions.
struct Pattern {
  // Both members describe the same query, once for the parser and once as the expected answer, so
  // any change to one needs the matching change to the other.
  std::string text;
  Positions positions;
};

// Picks a value from the lexicon of the whole corpus, so on a subcorpus the pattern may have no
// positions at all. That is a wanted case, since empty operands must work too.
Pattern RandomPattern(const Tokens &t, std::mt19937 &rng) {
  Pattern p;
  const bool by_word = rng() % 2 == 0;
  const std::vector<std::string> &values = by_word ? t.words : t.tags;
  const int id = static_cast<int>(rng() % values.size());
  p.text = by_word ? "\"" + values[id] + "\" %l" : "[pos=\"" + values[id] + "\" %l]";
  const std::vector<int> &ids = by_word ? t.word : t.pos;
  for (size_t c = 0; c < ids.size(); ++c) {
    // Scanning upwards yields ascending positions, which the brute-force functions rely on for
    // their order. Comparing ids means the query text has to match exactly this one value.
    if (ids[c] == id && t.inside[c]) p.positions.push_back(static_cast<int>(c));
  }
  return p;
}

// Each left position takes the first partner of its window that no earlier
// one has taken.
Positions BruteMeet(const Positions &left, const Positions &right, int lw, int rw,
                    const std::vector<Range> *regions) {
  // Flags belong to right positions and last across all left ones. Every left position rescans
  // right from the start, so this check shares no cursor logic with the merge it verifies.
  std::vector<bool> taken(right.size(), false);
  Positions kept;
  for (int c : left) {
    long long lo = static_cast<long long>(c) + lw, hi = static_cast<long long>(c) + rw;
    // With regions the window bounds are replaced altogether, so lw and rw do not matter then; a
    // position in no region is dropped without taking a partner.
    if (regions != nullptr) {
      bool found = false;
      for (const Range &r : *regions) {
        if (r.start <= c && c <= r.end) {
          lo = r.start;
          hi = r.end;
          found = true;
        }
      }
      if (!found) continue;
    }
    for (size_t k = 0; k < right.size(); ++k) {
      if (!taken[k] && right[k] >= lo && right[k] <= hi) {
        taken[k] = true;
        kept.push_back(c);
        break;
      }
    }
  }
  return kept;
}

// The set both sorts and removes duplicates, giving the same form as the merged union.
Positions BruteUnion(const Positions &a, const Positions &b) {
  std::set<int> both(a.begin(), a.end());
  both.insert(b.begin(), b.end());
  return Positions(both.begin(), both.end());
}

// A random meet/union tree of at most depth levels: text and positions.
Pattern RandomTree(const Tokens &t, std::mt19937 &rng, int depth) {
  // Depth 0 forces a single pattern, which ends the recursion; above that one draw in three stops
  // early. Depth 3 therefore allows at most eight patterns, and a query may also be one pattern
  // alone.
  if (depth == 0 || rng() % 3 == 0) return RandomPattern(t, rng);
  // The two initializers run in order, left operand first, so a given seed always produces the
  // same tree.
  const Pattern a = RandomTree(t, rng, depth - 1), b = RandomTree(t, rng, depth - 1);
  Pattern p;
  // Values 2 and 3 both lead to the token window, so about half of the inner nodes use one.
  const int kind = static_cast<int>(rng() % 4);
  if (kind == 0) {
    p.text = "(union " + a.text + " " + b.text + ")";
    p.positions = BruteUnion(a.positions, b.positions);
  } else if (kind == 1) {
    p.text = "(meet " + a.text + " " + b.text + " s)";
    p.positions = BruteMeet(a.positions, b.positions, 0, 0, &t.sentences);
  } else {
    // lw lies in -4 .. 4 and rw in lw .. lw + 5, so the window is never reversed; it may lie
    // wholly before or after the position, such as -4 .. -2.
    const int lw = static_cast<int>(rng() % 9) - 4, rw = lw + static_cast<int>(rng() % 6);
    p.text = "(meet " + a.text + " " + b.text + " " + std::to_string(lw) + " " +
             std::to_string(rw) + ")";
    p.positions = BruteMeet(a.positions, b.positions, lw, rw, nullptr);
  }
  return p;
}

// Reads back the stored result of the latest query and checks on the way that each match is a
// single token. Both query tests use it, so tabular rows are compared by their first column only.
Positions ResultStarts() {
  Positions starts;
  for (const reference::Match &m : MatchesOf(findcorpus("Last", SUB, 0))) {
    EXPECT_EQ(m.start, m.end);
    starts.push_back(m.start);
  }
  return starts;
}

constexpr const char *kTargets[] = {"RAND;", "RAND; R = [pos=\"NOUN\"] expand to 2; R;"};

TEST(MeetUnionQueries, AgreeWithBruteForce) {
  StartQueryInterpreter();
  silent = 1;
  // The fixed seed makes a failing query repeatable. Plain remainders are used because the
  // standard fixes the output of mt19937 but not that of its distributions.
  std::mt19937 rng(20261221);
  int nonempty = 0;
  for (int n = 0; n < 400; ++n) {
    stderr_of([&] { ASSERT_EQ(zel_parse_string(kTargets[n % 2]), 1); });
    // Has to follow the target selection above, since the usable ranges are taken from the corpus
    // that is current at this moment.
    const Tokens tokens(current_corpus);
    const Pattern tree = RandomTree(tokens, rng, 3);
    const std::string query = "MU " + tree.text + ";";
    int ok = 0;
    const std::string messages = stderr_of([&] { ok = zel_parse_string(query.c_str()); });
    ASSERT_EQ(ok, 1) << query << "\n" << messages;
    EXPECT_EQ(ResultStarts(), tree.positions) << kTargets[n % 2] << " " << query;
    nonempty += !tree.positions.empty();
  }
  // Two empty lists agree trivially, so the run counts only if more than 100 of the 400 queries
  // had something to find.
  EXPECT_GT(nonempty, 100);
}

// Rows in order; each column takes the first position at or after its
// lower bound that no complete row has used.
Positions BruteTab(const std::vector<Positions> &columns, const std::vector<int> &min,
                   const std::vector<int> &max, int hard_boundary) {
  std::vector<std::vector<bool>> used(columns.size());
  for (size_t k = 0; k < columns.size(); ++k) used[k].assign(columns[k].size(), false);
  Positions rows;
  for (size_t first = 0; first < columns[0].size(); ++first) {
    // row holds indexes into the columns, not corpus positions, so that the used flags can be set
    // from it later.
    std::vector<size_t> row = {first};
    for (size_t k = 1; k < columns.size(); ++k) {
      const long long c = columns[k - 1][row.back()];
      // The distance is measured from the previous column's pick, not from the row's first token.
      // With c = 10, a minimum of 2, a negative maximum and a boundary of 6, the bounds are 12 ..
      // 16.
      const long long lo = c + min[k], hi = c + (max[k] < 0 ? hard_boundary : max[k]);
      size_t pick = columns[k].size();
      for (size_t j = 0; j < columns[k].size(); ++j) {
        if (!used[k][j] && columns[k][j] >= lo) {
          pick = j;
          break;
        }
      }
      // Only the first unused position at or after lo is tried. If it lies beyond hi the row
      // fails, as later ones in an ascending column are farther still.
      if (pick == columns[k].size() || columns[k][pick] > hi) break;
      row.push_back(pick);
    }
    // An incomplete row marks nothing as used, so the positions it had picked stay available to
    // later rows.
    if (row.size() < columns.size()) continue;
    for (size_t k = 0; k < row.size(); ++k) used[k][row[k]] = true;
    rows.push_back(columns[0][first]);
  }
  return rows;
}

TEST(TabularQueries, AgreeWithBruteForce) {
  StartQueryInterpreter();
  silent = 1;
  // Set once for both sides: the interpreter's open-ended distances and BruteTab, which receives
  // the same variable, must agree on the limit.
  hard_boundary = 6;
  std::mt19937 rng(1221);
  int nonempty = 0;
  for (int n = 0; n < 400; ++n) {
    stderr_of([&] { ASSERT_EQ(zel_parse_string(kTargets[n % 2]), 1); });
    const Tokens tokens(current_corpus);
    const int nr_columns = 1 + static_cast<int>(rng() % 3);
    std::vector<Positions> columns;
    // Entry 0 is a placeholder for the first column, which has no predecessor; it keeps both
    // vectors aligned with columns.
    std::vector<int> min = {0}, max = {0};
    std::string query = "TAB";
    for (int k = 0; k < nr_columns; ++k) {
      if (k > 0) {
        const int a = static_cast<int>(rng() % 4), b = a + static_cast<int>(rng() % 4);
        const std::string forms[] = {"", "{" + std::to_string(a) + "}",
                                     "{" + std::to_string(a) + "," + std::to_string(b) + "}",
                                     "{," + std::to_string(b) + "}",
                                     "{" + std::to_string(a) + ",}"};
        const int form = static_cast<int>(rng() % 5);
        // Parallel to forms, so the order of both must match. With a = 2 and b = 4 the five bounds
        // are 0 .. 0, 2 .. 2, 2 .. 4, 0 .. 4 and 2 with no upper limit, written as -1. An omitted
        // distance thus means the same token.
        const int lo[] = {0, a, a, 0, a}, hi[] = {0, a, b, b, -1};
        query += " " + forms[form];
        min.push_back(lo[form]);
        max.push_back(hi[form]);
      }
      const Pattern p = RandomPattern(tokens, rng);
      query += " " + p.text;
      columns.push_back(p.positions);
    }
    query += ";";
    const Positions expected = BruteTab(columns, min, max, hard_boundary);
    int ok = 0;
    const std::string messages = stderr_of([&] { ok = zel_parse_string(query.c_str()); });
    ASSERT_EQ(ok, 1) << query << "\n" << messages;
    EXPECT_EQ(ResultStarts(), expected) << kTargets[n % 2] << " " << query;
    nonempty += !expected.empty();
  }
  EXPECT_GT(nonempty, 100);
}

}  // namespace
}  // namespace zel::testing
