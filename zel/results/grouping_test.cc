/*
 * Checks the frequency tables of compute_grouping, and what print_group makes of them, on small
 * corpora built for the tests. The fixture turns a list of ranges into a subcorpus, counts it with
 * error output captured, and renders cells as strings or as printed text. Two tests compare the
 * cells with a recount by sorted insertion, and others use tables written out by hand. The rest
 * cover refusals, interrupts, a reader that closes its pipe, and the external command. Options,
 * print mode and interrupt callback are process-wide, so tests that change them depend on resets,
 * mainly in the fixture.
 */
#include "zel/results/grouping.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "cl/memory.h"
#include "cl/positional.h"
#include "zel/front/interrupts.h"
#include "zel/front/options.h"
#include "zel/output/messages.h"
#include "zel/output/print.h"
#include "zel/results/grouping_reference.h"
#include "zel/results/subcorpus_test_util.h"

// Lets vectors of cells be compared with EXPECT_EQ. It has to stay outside the unnamed namespace
// below: the vector comparison finds it by argument-dependent lookup, which searches the namespace
// of GroupCell, the global one.
static bool operator==(const GroupCell &a, const GroupCell &b) {
  return a.source_id == b.source_id && a.target_id == b.target_id && a.frequency == b.frequency;
}

namespace {

namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// With the markup corpus HOSTILE (0 <script> 1 & 2 \ 3 % 4 $_{}#~^ 5 "q").
const char *const kTestRegistry =
    ZEL_BINARY_DIR "/tests/registry:" ZEL_BINARY_DIR "/tests/registry-markup";

// (source string, target string, frequency)
using Row = std::tuple<std::string, std::string, int>;

// Each test starts with default options and a fresh corpus list. Sub, Compute, Rows and Printed
// are the usual steps in that order, and the test frees the group itself with free_group.
class GroupingTest : public testing::Test {
 protected:
  void SetUp() override {
    set_default_option_values();
    zel::testing::list_system_corpora(kTestRegistry);
  }
  // The callback goes first, so that no test's interrupt handler is still installed when the next
  // one counts. insecure needs its own reset because set_default_option_values does not cover it.
  void TearDown() override {
    setInterruptCallback(nullptr);
    release_system_corpora();
    set_default_option_values();
    insecure = 0;  // a command-line switch, not an option
  }

  // A subcorpus of MINI (0 The, 1 café, ... 10 &, 11 tea, ... 18 Le, 19
  // café, 22 .) with the given ranges and targets.
  static CorpusList *Sub(const char *name, const std::vector<Range> &ranges,
                         const std::vector<int> &targets = {}, const char *corpus = "MINI") {
    return zel::testing::make_subcorpus(corpus, name, ranges, targets);
  }

  // Runs compute_grouping with stderr captured, so that expected refusals do not clutter the test
  // log. The captured text is dropped; tests read last_zel_error_message instead. The result may
  // be NULL, and a group that is returned belongs to the caller.
  static Group *Compute(CorpusList *cl, FieldType source_field, int source_offset,
                        const char *source, FieldType target_field, int target_offset,
                        const char *target, int cutoff) {
    CaptureStderr();
    Group *g = compute_grouping(cl, source_field, source_offset, source, target_field,
                                target_offset, target, cutoff);
    GetCapturedStderr();
    return g;
  }

  // Translates ids to strings, so that expectations need not know lexicon ids. A group without a
  // source has source id -1 in its cells, which shows as "(none)".
  static std::vector<Row> Rows(Group *g) {
    std::vector<Row> rows;
    for (int c = 0; c < g->cell_count; c++) {
      const GroupCell &cell = g->count_cells[c];
      rows.emplace_back(Group_id2str(g, cell.source_id, 0), Group_id2str(g, cell.target_id, 1),
                        cell.frequency);
    }
    return rows;
  }

  // What print_group writes.
  static std::string Printed(Group *g) {
    // The process id in the name keeps test programs that run at the same time from writing to the
    // same file.
    fs::path file = fs::temp_directory_path() / ("zel-group-" + std::to_string(getpid()));
    std::string name = file.string();
    // The Redir points into name, which must therefore outlive the print_group call.
    Redir redir{name.data(), "w", nullptr, 0, 0};
    print_group(g, 0, &redir);
    std::ifstream in(file);
    std::stringstream text;
    // With nothing to read this insertion only sets the fail bit of text, so an empty or absent
    // file gives the empty string. The "Unknown print mode" check relies on that.
    text << in.rdbuf();
    fs::remove(file);
    return text.str();
  }
};

// Three matches in MINI that start at 0, 10 and 18 and end on café, tea and café, so counting
// words at the match end gives café 2 and tea 1.
const std::vector<Range> kCafeTeaCafe = {{0, 1}, {10, 11}, {18, 19}};

TEST_F(GroupingTest, CountsValuesMostFrequentFirst) {
  // One target per range: position 2, none, and position 17. In the "targets" case the starts 0,
  // 10 and 18 are DET, CCONJ and DET, which pair with VERB, no value and PUNCT.
  CorpusList *cl = Sub("Nouns", kCafeTeaCafe, {2, -1, 17});
  const struct {
    const char *what;
    FieldType source_field;
    int source_offset;
    const char *source;
    FieldType target_field;
    int target_offset;
    const char *target;
    int cutoff;
    std::vector<Row> rows;
  } kCases[] = {
      {"matchend word",
       NoField,
       0,
       nullptr,
       MatchEndField,
       0,
       "word",
       0,
       {{"(none)", "café", 2}, {"(none)", "tea", 1}}},
      {"cutoff 1", NoField, 0, nullptr, MatchEndField, 0, "word", 1, {{"(none)", "café", 2}}},
      {"cutoff 2", NoField, 0, nullptr, MatchEndField, 0, "word", 2, {}},
      // Equal frequencies by source id, then target id.
      {"by text",
       MatchField,
       0,
       "text_id",
       MatchEndField,
       0,
       "lemma",
       0,
       {{"t1", "café", 1}, {"t1", "tea", 1}, {"t2", "café", 1}}},
      // Position 0 - 1 and a missing target have no value.
      {"before the start",
       NoField,
       0,
       nullptr,
       MatchField,
       -1,
       "word",
       0,
       {{"(none)", "brûlée", 1}, {"(none)", "(none)", 1}, {"(none)", ".", 1}}},
      {"targets",
       MatchField,
       0,
       "pos",
       TargetField,
       0,
       "pos",
       0,
       {{"DET", "VERB", 1}, {"DET", "PUNCT", 1}, {"CCONJ", "(none)", 1}}},
  };
  // The "before the start" case moves the starts 0, 10 and 18 to -1, 9 and 17; the first lies
  // outside the corpus and counts as "(none)". In the "cutoff 2" case café occurs exactly twice,
  // which is not above the cutoff, so the result is a group without cells and not NULL.
  for (const auto &c : kCases) {
    Group *g = Compute(cl, c.source_field, c.source_offset, c.source, c.target_field,
                       c.target_offset, c.target, c.cutoff);
    ASSERT_NE(g, nullptr) << c.what << ": " << last_zel_error_message;
    std::vector<Row> rows = Rows(g);
    // Which of equal frequencies comes first depends on the ids; compare
    // the frequencies in order and the rows as sets.
    std::vector<Row> expected = c.rows;
    // Runs over the shorter table so that a missing row cannot cause an access past the end; the
    // comparison of whole tables below reports a difference in length.
    for (size_t i = 0; i < std::min(rows.size(), expected.size()); i++)
      EXPECT_EQ(std::get<2>(rows[i]), std::get<2>(expected[i])) << c.what;
    // Sorting destroys the order by frequency, so it must come after the loop that checks that
    // order.
    std::sort(rows.begin(), rows.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rows, expected) << c.what;
    EXPECT_EQ(g->cutoff, c.cutoff);
    free_group(&g);
    EXPECT_EQ(g, nullptr);
  }
}

// Each case has one reason for refusal, and the exact message shows that this reason was the one
// found. The subcorpus Refused is made without targets or keywords, which is what the two anchor
// cases need. A source attribute with NoField as its position is refused too, rather than ignored.
TEST_F(GroupingTest, RefusesWhatItCannotCount) {
  CorpusList *cl = Sub("Refused", kCafeTeaCafe);
  CorpusList *empty = Sub("Empty", {});
  const struct {
    CorpusList *cl;
    FieldType source_field;
    const char *source;
    FieldType target_field;
    const char *target;
    const char *message;
  } kCases[] = {
      {nullptr, NoField, nullptr, MatchField, "word", "Grouping:\nCan't access corpus."},
      {empty, NoField, nullptr, MatchField, "word", "Corpus Empty is empty, no grouping possible"},
      {cl, NoField, nullptr, MatchField, "nosuch",
       "Can't find attribute ``nosuch'' for named query Refused"},
      {cl, MatchField, "s", MatchField, "word",
       "No annotated values for s-attribute ``s'' in named query Refused"},
      {cl, NoField, nullptr, TargetField, "word", "No target anchors defined for Refused"},
      {cl, KeywordField, "word", MatchField, "word", "No keyword anchors defined for Refused"},
      {cl, NoField, "word", MatchField, "word", "Illegal second anchor in group command"},
      {cl, NoField, nullptr, NoField, "word", "Illegal anchor in group command"},
  };
  for (const auto &c : kCases) {
    EXPECT_EQ(Compute(c.cl, c.source_field, 0, c.source, c.target_field, 0, c.target, 0), nullptr)
        << c.message;
    EXPECT_STREQ(last_zel_error_message, c.message);
  }
}

// The hash-table count against the sorted table with binary insertion, on
// random matches of a compressed corpus, positional and structural.
TEST_F(GroupingTest, AgreesWithSortedInsertion) {
  // The fixed seed gives the same ranges in every run, so a failure can be repeated.
  std::mt19937 rng(5);
  std::vector<Range> ranges;
  std::vector<int> targets;
  for (int i = 0; i < 2000; i++) {
    int start = rng() % 23;
    // Ranges are one to three tokens long and cut off at 22, the last position: start 21 with an
    // extra 2 would end at 23 and becomes {21, 22}.
    ranges.push_back({start, std::min(22, start + static_cast<int>(rng() % 3))});
  }
  std::sort(ranges.begin(), ranges.end(), [](Range a, Range b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });
  // Targets are drawn after the sort, because target i belongs to range i. About a quarter are -1,
  // meaning none. The others lie just behind the match, so a match ending at 22 has its target at
  // 23, past the corpus end, and this also has to count as no value.
  for (const Range &r : ranges) targets.push_back(rng() % 4 ? r.end + 1 : -1);
  CorpusList *cl = Sub("Random", ranges, targets, "MINI_Z");
  // The cases cover no source, a positional or a structural source, a structural target, shifts in
  // both directions, and cutoffs. With offset -2 the target at end + 1 is read at end - 1, which
  // is before the corpus start for a match that ends at 0.
  const struct {
    FieldType source_field;
    const char *source;
    FieldType target_field;
    int target_offset;
    const char *target;
    int cutoff;
  } kCases[] = {
      {NoField, nullptr, MatchField, 0, "word", 0},
      {MatchField, "lemma", MatchEndField, 0, "pos", 5},
      {MatchField, "s_id", TargetField, 0, "word", 0},
      {MatchEndField, "pos", TargetField, -2, "text_lang", 1},
      {TargetField, "word", MatchField, 1, "word", 3},
  };
  for (const auto &c : kCases) {
    Group *g = Compute(cl, c.source_field, 0, c.source, c.target_field, c.target_offset, c.target,
                       c.cutoff);
    ASSERT_NE(g, nullptr) << last_zel_error_message;
    std::vector<GroupCell> fast(g->count_cells, g->count_cells + g->cell_count);
    // Compares order as well as content, so ties must also come out by source id, then target id.
    // The reference recounts from the group's entry, attributes and cutoff, so the group must
    // still be alive here.
    EXPECT_EQ(fast, zel::reference_group_cells(g)) << c.source << " " << c.target;
    // Two empty tables would agree without showing anything, for instance if a cutoff were set too
    // high for these ranges.
    EXPECT_FALSE(fast.empty());
    free_group(&g);
  }
}

// Every position of the corpus, one token each, is counted from the
// lexicon frequencies; shifts, both stream kinds and results one range
// away from that shape must give the cells of the sorted insertion.
TEST_F(GroupingTest, EveryPositionAgreesWithSortedInsertion) {
  for (const char *corpus : {"MINI", "MINI_Z"}) {
    std::vector<Range> all;
    for (int p = 0; p < 23; p++) all.push_back({p, p});
    // The two variations each miss the shape in one respect: this one has one-token ranges but
    // lacks position 22.
    std::vector<Range> short_by_one(all.begin(), all.end() - 1);
    std::vector<Range> wider(all);
    // Still 23 ranges, so their number alone does not tell this result from the full one. Range 7
    // becomes {7, 8}: counted at the match end, position 8 occurs twice and position 7 not at all.
    wider[7].end = 8;
    const std::vector<Range> *shapes[] = {&all, &short_by_one, &wider};
    for (const std::vector<Range> *ranges : shapes) {
      CorpusList *cl = Sub("Every", *ranges, {}, corpus);
      // The ranges above assume a corpus of 23 tokens; this stops the test if the corpus data
      // changes.
      ASSERT_EQ(cl_max_cpos(cl_new_attribute(cl->corpus, "word", ATTYPE_POSITIONAL)), 23);
      for (FieldType field : {MatchField, MatchEndField}) {
        // Shift 1 pushes position 22 past the end and -2 pushes positions 0 and 1 before the
        // start. With 22 only position 0 still lands in the corpus, on 22 itself. With -23 and 40
        // no position does, so all ranges fall into one cell without a value.
        for (int shift : {0, 1, -2, 22, -23, 40}) {
          Group *g = Compute(cl, NoField, 0, nullptr, field, shift, "word", 0);
          ASSERT_NE(g, nullptr) << last_zel_error_message;
          std::vector<GroupCell> fast(g->count_cells, g->count_cells + g->cell_count);
          EXPECT_EQ(fast, zel::reference_group_cells(g))
              << corpus << " " << ranges->size() << " " << field << " " << shift;
          free_group(&g);
        }
      }
    }
  }
}

TEST_F(GroupingTest, PlainTable) {
  CorpusList *cl = Sub("Printed", kCafeTeaCafe, {2, -1, 17});
  Group *by_word = Compute(cl, NoField, 0, nullptr, MatchEndField, 0, "word", 0);
  Group *by_text = Compute(cl, MatchField, 0, "text_id", TargetField, 0, "pos", 0);
  ASSERT_NE(by_word, nullptr);
  ASSERT_NE(by_text, nullptr);
  // Without a source the plain table has two columns, value and frequency; a source adds a column
  // in front. A missing value prints as an empty field there, not as "(none)", as the second t1
  // line shows.
  EXPECT_EQ(Printed(by_word), "café\t2\ntea\t1\n");
  // t1 with VERB (position 2) and with no target; t2 with PUNCT.
  std::string text = Printed(by_text);
  // Each of the three cells has frequency 1, so their order depends on ids; the lines are searched
  // for one by one instead of comparing the whole text.
  for (const char *line : {"t1\tVERB\t1\n", "t1\t\t1\n", "t2\tPUNCT\t1\n"})
    EXPECT_NE(text.find(line), std::string::npos) << text;

  pretty_print = 1;
  std::string rule = "#" + std::string(69, '-') + "\n";
  char line1[100], line2[100];
  snprintf(line1, sizeof line1, "%-28s  %-28s\t%6d\n", "(none)", "café", 2);
  // A source equal to that of the row above is left blank. Both cells have source -1, so "(none)"
  // appears in the first row only.
  snprintf(line2, sizeof line2, "%-28s  %-28s\t%6d\n", "", "tea", 1);
  EXPECT_EQ(Printed(by_word), rule + line1 + line2);
  // Set after both groups were counted: the printer looks at the option when it prints, not at how
  // the cells were made.
  UseExternalGrouping = 1;  // a rule before every cell
  EXPECT_EQ(Printed(by_word), rule + line1 + rule + line2);
  // ... of a group that the option counts externally: structural ones
  // are counted internally, and sorted by frequency.
  text = Printed(by_text);
  // Each rule starts with "#" and no value in this table contains one, so counting that character
  // counts the rules.
  EXPECT_EQ(std::count(text.begin(), text.end(), '#'), 1) << text;
  UseExternalGrouping = 0;

  GlobalPrintMode = 7;
  CaptureStderr();
  EXPECT_EQ(Printed(by_word), "");
  GetCapturedStderr();
  EXPECT_STREQ(last_zel_error_message, "Unknown print mode");
  GlobalPrintMode = PRINT_MODE_ASCII;
  free_group(&by_word);
  free_group(&by_text);
}

// Every print mode through print_group, on values that are markup in the
// formats: a source repeated from the cell before, a quote in a source
// (escaped in SGML and HTML) and in a target (left as it is).
TEST_F(GroupingTest, TableInEveryPrintMode) {
  // (<script>, <script>) 4 times, (<script>, "q") 3, (&, $_{}#~^) 2, ("q", "q") 1.
  std::vector<Range> ranges(4, Range{0, 0});
  // The frequencies 4, 3, 2 and 1 all differ, so the row order is fixed and whole outputs can be
  // compared, whatever the lexicon ids are.
  ranges.insert(ranges.end(), 3, Range{0, 5});
  ranges.insert(ranges.end(), 2, Range{1, 4});
  ranges.push_back({5, 5});
  CorpusList *cl = Sub("Markup", ranges, {}, "HOSTILE");
  Group *g = Compute(cl, MatchField, 0, "word", MatchEndField, 0, "word", 0);
  ASSERT_NE(g, nullptr) << last_zel_error_message;

  // Pads to the 28 columns of the pretty table. The text must not be longer than 28 bytes, or the
  // unsigned subtraction would wrap around.
  auto column = [](const std::string &text) { return text + std::string(28 - text.size(), ' '); };
  const std::string pretty = "#" + std::string(69, '-') + "\n" +                              //
                             column("<script>") + "  " + column("<script>") + "\t     4\n" +  //
                             column("") + "  " + column("\"q\"") + "\t     3\n" +             //
                             column("&") + "  " + column("$_{}#~^") + "\t     2\n" +          //
                             column("\"q\"") + "  " + column("\"q\"") + "\t     1\n";
  // SGML and HTML share these rows; HTML only adds the BODY lines around the table. The repeated
  // source becomes &nbsp; here and an empty cell in LaTeX.
  const std::string markup_rows =
      "<TR><TD>&lt;script&gt;<TD>&lt;script&gt;<TD>4</TR>\n"
      "<TR><TD>&nbsp;<TD>\"q\"<TD>3</TR>\n"
      "<TR><TD>&amp;<TD>$_{}#~^<TD>2</TR>\n"
      "<TR><TD>&quot;q&quot;<TD>\"q\"<TD>1</TR>\n";
  const struct {
    int mode;
    int pretty;  // "PrettyPrint" changes the plain table only
    std::string expected;
  } kCases[] = {
      {PRINT_MODE_ASCII, 0,
       "<script>\t<script>\t4\n<script>\t\"q\"\t3\n&\t$_{}#~^\t2\n\"q\"\t\"q\"\t1\n"},
      {PRINT_MODE_ASCII, 1, pretty},
      {PRINT_MODE_SGML, 1, "<TABLE>\n" + markup_rows + "</TABLE>\n"},
      {PRINT_MODE_HTML, 1, "<BODY>\n<TABLE>\n" + markup_rows + "</TABLE>\n</BODY>\n"},
      {PRINT_MODE_LATEX, 1,
       "\\begin{tabular}{llr}\n"
       "$<$script$>$ & $<$script$>$ & 4 \\\\\n"
       " & \"q\" & 3 \\\\\n"
       "\\& & \\$\\_\\{\\}\\#\\textasciitilde{}\\textasciicircum{} & 2 \\\\\n"
       "\"q\" & \"q\" & 1 \\\\\n"
       "\\end{tabular}\n"},
  };
  for (const auto &c : kCases) {
    GlobalPrintMode = c.mode;
    pretty_print = c.pretty;
    EXPECT_EQ(Printed(g), c.expected) << "mode " << c.mode << ", pretty " << c.pretty;
  }
  free_group(&g);
}

// A reader that goes away stops a long table (and never the process: the
// broken-pipe signal only sets the flag), and the host's handler is back
// afterwards.
TEST_F(GroupingTest, BrokenPipeStopsALongTable) {
  // The table is built by hand, as counting a corpus this small could not produce two million
  // cells.
  constexpr int kCells = 2000000;
  CorpusList *cl = Sub("Long", kCafeTeaCafe);
  Attribute *word = cl_new_attribute(cl->corpus, "word", ATTYPE_POSITIONAL);
  ASSERT_NE(word, nullptr);
  const int words = cl_max_id(word);
  // The zeroed memory leaves the source attribute NULL and the structural flags, shifts and cutoff
  // at 0. The cl_ allocators are used because free_group will free both the struct and the cells.
  Group *g = static_cast<Group *>(cl_calloc(1, sizeof(Group)));
  g->result_corpus = cl;
  g->source_anchor = NoField;
  g->target_attr = word;
  g->target_anchor = MatchField;
  g->cell_count = kCells;
  g->count_cells = static_cast<GroupCell *>(cl_malloc(sizeof(GroupCell) * kCells));
  // Target ids cycle through the lexicon so that each one has a string to print, and the
  // frequencies fall from 2000000 to 1, the order a counted table would have.
  for (int c = 0; c < kCells; c++) g->count_cells[c] = {-1, c % words, kCells - c};

  struct sigaction before, after;
  sigaction(SIGPIPE, nullptr, &before);
  // The leading "|" makes the redirection a pipe to a shell command; head exits after 100 bytes
  // while almost the whole table is still unwritten.
  std::string command = "| head -c 100 > /dev/null";
  Redir redir{command.data(), "w", nullptr, 0, 0};
  auto start = std::chrono::steady_clock::now();
  print_group(g, 0, &redir);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  sigaction(SIGPIPE, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  EXPECT_EQ(broken_pipe, 0);
  free_group(&g);
}

// Stands in for a host callback that reports a user interrupt: clearing EvaluationIsRunning is the
// signal that makes the count give up.
int clear_flag() {
  EvaluationIsRunning = 0;
  return 0;
}

TEST_F(GroupingTest, InterruptGivesNoGroup) {
  // Three ranges are enough: the count has to call the callback at least once even for a result
  // this short.
  CorpusList *cl = Sub("Interrupted", kCafeTeaCafe);
  setInterruptCallback(clear_flag);
  EXPECT_EQ(Compute(cl, NoField, 0, nullptr, MatchField, 0, "word", 0), nullptr);
  EXPECT_STREQ(last_zel_error_message, "Group operation aborted by user.");
  EXPECT_EQ(EvaluationIsRunning, 0);
}

// The default pipeline (sort | uniq -c | sort) gives the cells in its own
// order; a command that fails leaves the group empty.
TEST_F(GroupingTest, ExternalPipeline) {
  std::mt19937 rng(9);
  std::vector<Range> ranges;
  for (int i = 0; i < 300; i++) {
    int p = rng() % 23;
    ranges.push_back({p, p});
  }
  // Comparing starts is sufficient, as each range is a single token.
  std::sort(ranges.begin(), ranges.end(), [](Range a, Range b) { return a.start < b.start; });
  CorpusList *cl = Sub("External", ranges);
  // Counted while the option is still off, as the table to compare with. The cutoff of 2 has to
  // hold on the external path as well.
  Group *internal = Compute(cl, MatchField, 0, "pos", MatchField, 0, "word", 2);
  ASSERT_NE(internal, nullptr);
  std::vector<GroupCell> expected(internal->count_cells,
                                  internal->count_cells + internal->cell_count);
  free_group(&internal);

  UseExternalGrouping = 1;
  Group *external = Compute(cl, MatchField, 0, "pos", MatchField, 0, "word", 2);
  ASSERT_NE(external, nullptr);
  std::vector<GroupCell> cells(external->count_cells, external->count_cells + external->cell_count);
  free_group(&external);
  // The pipeline may order equal frequencies differently. A (source, target) pair occurs in one
  // cell only, so sorting both tables by pair gives a unique order to compare.
  auto by_pair = [](const GroupCell &a, const GroupCell &b) {
    return compare_st_cells(&a, &b) < 0;
  };
  std::sort(cells.begin(), cells.end(), by_pair);
  std::sort(expected.begin(), expected.end(), by_pair);
  EXPECT_EQ(cells, expected);

  // The shell exits before it reaches the file name and prints no lines. The exit status is 0, so
  // the empty output alone has to leave the group without cells.
  ASSERT_EQ(set_string_option_value("ExternalGroupCommand", "exit 0; %s"), nullptr);
  Group *failed = Compute(cl, MatchField, 0, "pos", MatchField, 0, "word", 0);
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->cell_count, 0);
  free_group(&failed);
  // Structural attributes and insecure mode count internally.
  Group *structural = Compute(cl, MatchField, 0, "s_id", MatchField, 0, "word", 0);
  ASSERT_NE(structural, nullptr);
  EXPECT_GT(structural->cell_count, 0);
  free_group(&structural);
  insecure = 1;
  Group *secure = Compute(cl, MatchField, 0, "pos", MatchField, 0, "word", 0);
  ASSERT_NE(secure, nullptr);
  EXPECT_GT(secure->cell_count, 0);
  free_group(&secure);

  std::string prefix = "zelt." + std::to_string(getpid()) + ".";
  // After both the working and the failing command, no file whose name starts with this process's
  // prefix may remain. rfind with position 0 matches at the beginning of the name only.
  for (const auto &e : fs::directory_iterator("/tmp"))
    EXPECT_NE(e.path().filename().string().rfind(prefix, 0), 0u) << "left behind: " << e.path();
}

}  // namespace
