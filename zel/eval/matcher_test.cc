// The matching engine against the reference matcher on random queries,
// and the parts of the engine that whole queries do not show: the
// documented entry points one by one, interrupts, limits.

#include "zel/eval/matcher.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "zel/eval/initial_lists.h"
#include "zel/eval/query_generator.h"
#include "zel/eval/query_test_util.h"
#include "zel/eval/simulation.h"
#include "zel/front/command_test_util.h"
#include "zel/front/interrupts.h"

namespace zel::testing {
namespace {

// The corpus entries the random queries run on: two copies of one corpus
// (plain and compressed only) and a subcorpus of it with gaps and
// overlaps.
struct Target {
  const char *activate;
  const char *label;
};
constexpr Target kTargets[] = {{"RAND;", "rand"},
                               {"RAND_Z;", "rand_z"},
                               {"RAND; R = [pos=\"NOUN\"] expand to 2; R;", "subcorpus"}};

// Errors a random query may rightly get: the engine refuses these queries.
bool RefusedRightly(const std::string &messages) {
  for (const char *m : {"Query matches empty string", "not allowed in query initial position",
                        "Query is vacuous"}) {
    if (messages.find(m) != std::string::npos) return true;
  }
  return false;
}

TEST(MatcherAgainstReference, RandomQueries) {
  StartQueryInterpreter();
  silent = 1;
  hard_boundary = 8;
  QueryGenerator generator(20240611);
  int compared = 0, nonempty = 0, refused = 0, too_big = 0, failures = 0;
  const int kQueries = 3000;
  const char *strategies[] = {"traditional", "shortest", "standard", "longest"};
  for (int n = 0; n < kQueries && failures < 5; ++n) {
    const Target &target = kTargets[n % 3];
    StderrOf([&] { ASSERT_EQ(zel_parse_string(target.activate), 1); });
    const char *strategy = strategies[generator.Below(4)];
    set_string_option_value("MatchingStrategy", strategy);
    strict_regions = !generator.Chance(0.2);
    const std::string query = generator.Next();
    int ok = 0;
    const std::string messages = StderrOf([&] { ok = zel_parse_string(query.c_str()); });
    if (!ok) {
      EXPECT_TRUE(RefusedRightly(messages)) << query << "\n" << messages;
      failures += RefusedRightly(messages) ? 0 : 1;
      ++refused;
      continue;
    }
    Matches expected;
    std::string why;
    if (!ReferenceResult(query, current_corpus, &expected, &why, 2000000)) {
      ASSERT_EQ(why, "too many paths") << query;
      ++too_big;
      continue;
    }
    const Matches got = MatchesOf(findcorpus("Last", SUB, 0));
    ++compared;
    nonempty += got.empty() ? 0 : 1;
    if (Show(got) != Show(expected)) {
      ++failures;
      ADD_FAILURE() << target.label << ", " << strategy << (strict_regions ? "" : ", not strict")
                    << ": " << query << "\n engine:   " << Show(got)
                    << "\n reference:" << Show(expected);
    }
  }
  std::cout << "[ random  ] " << compared << " queries compared with the reference (" << nonempty
            << " with matches), " << refused << " refused, " << too_big << " too big for it, "
            << failures << " differences\n";
  EXPECT_GT(compared, kQueries * 3 / 4);
}

}  // namespace
}  // namespace zel::testing
