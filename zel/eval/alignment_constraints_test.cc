// Alignment constraints on the sample corpus (English and German, aligned
// both ways by sentence id, sentences of different lengths): the engine's
// results against a check written here from the sentences and their ids;
// the within clause of a constraint; matches without a bead (a copy of
// par_en with a gap in its alignment); an interrupt.

#include "zel/eval/alignment_constraints.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cl/corpus_test_util.h"
#include "cl/positional.h"
#include "cl/structural.h"
#include "zel/eval/query_test_util.h"
#include "zel/front/command_test_util.h"
#include "zel/front/interrupts.h"

namespace zel::testing {
namespace {

class AlignmentConstraints : public ::testing::Test {
 protected:
  void SetUp() override {
    StartQueryInterpreter();
    stderr_of([] {
      set_string_option_value("Registry",
                              ZEL_BINARY_DIR "/tests/registry:" ZEL_BINARY_DIR "/sample/registry");
    });
    silent = 1;
  }
  void TearDown() override {
    setInterruptCallback(nullptr);
    stderr_of([] { set_string_option_value("Registry", ZEL_BINARY_DIR "/tests/registry"); });
    silent = 0;
  }

  // The matches of "Last" after the command; its stderr in *messages.
  static Matches Run(const std::string &command, std::string *messages = nullptr) {
    int ok = 0;
    const std::string printed = stderr_of([&] { ok = zel_parse_string(command.c_str()); });
    EXPECT_EQ(ok, 1) << command << "\n" << printed;
    if (messages != nullptr) *messages = printed;
    return MatchesOf(findcorpus("Last", SUB, 0));
  }
};

// One side of the parallel corpus: its sentences by id and the lemma of
// every token.
struct Side {
  std::vector<Range> sentences;
  std::vector<std::string> ids;
  std::map<std::string, Range> by_id;
  std::vector<std::string> lemma;

  explicit Side(const char *name) {
    Corpus *corpus = findcorpus(name, SYSTEM, 0)->corpus;
    Attribute *s = cl_new_attribute(corpus, "s", ATTYPE_STRUCTURAL);
    Attribute *s_id = cl_new_attribute(corpus, "s_id", ATTYPE_STRUCTURAL);
    Attribute *l = cl_new_attribute(corpus, "lemma", ATTYPE_POSITIONAL);
    for (int r = 0; r < cl_max_struc(s); ++r) {
      Range region;
      cl_struc2cpos(s, r, &region.start, &region.end);
      sentences.push_back(region);
      ids.push_back(cl_struc2str(s_id, r));
      by_id[ids.back()] = region;
    }
    for (int c = 0; c < cl_max_cpos(l); ++c) lemma.push_back(cl_cpos2str(l, c));
  }

  // The id of the sentence holding cpos, or "".
  std::string IdAt(int cpos) const {
    for (size_t r = 0; r < sentences.size(); ++r) {
      if (sentences[r].start <= cpos && cpos <= sentences[r].end) return ids[r];
    }
    return "";
  }
};

// The matches whose aligned sentences hold (or, negated, do not hold) a
// token of the lemma; a match outside every aligned sentence goes.
Matches Expected(const Matches &plain, const Side &from, const Side &to, const std::string &lemma,
                 bool negated) {
  Matches kept;
  for (const reference::Match &m : plain) {
    auto first = to.by_id.find(from.IdAt(m.start)), last = to.by_id.find(from.IdAt(m.end));
    if (first == to.by_id.end() || last == to.by_id.end()) continue;
    bool found = false;
    for (int c = first->second.start; c <= last->second.end; ++c) found |= to.lemma[c] == lemma;
    if (found != negated) kept.push_back(reference::Match{m.start, m.end, -1});
  }
  return kept;
}

TEST_F(AlignmentConstraints, KeepTheMatchesWhoseAlignedSentencesHoldAMatch) {
  const char *queries[] = {"[pos=\"NOUN\"]", "[pos=\"DET\"] [pos=\"NOUN\"]",
                           "[pos=\"PUNCT\"] [pos=\"DET\"]", "[pos=\"ADJ\"] []{3,12} [pos=\"ADJ\"]"};
  std::mt19937 rng(7);
  int kept = 0, dropped = 0;
  for (const auto &[source, target] :
       {std::pair<const char *, const char *>{"SAMPLE_EN", "SAMPLE_DE"},
        {"SAMPLE_DE", "SAMPLE_EN"}}) {
    const Side from(source), to(target);
    Run(std::string(source) + ";");
    for (const char *query : queries) {
      const Matches plain = Run(std::string(query) + ";");
      for (int n = 0; n < 6; ++n) {
        const std::string lemma = to.lemma[rng() % to.lemma.size()];
        for (bool negated : {false, true}) {
          const std::string constrained = std::string(query) + " :" + target +
                                          (negated ? " ! " : " ") + "[lemma=\"" + lemma + "\" %l];";
          const Matches expected = Expected(plain, from, to, lemma, negated);
          EXPECT_EQ(Show(Run(constrained), false), Show(expected, false)) << constrained;
          kept += static_cast<int>(expected.size());
          dropped += static_cast<int>(plain.size() - expected.size());
        }
      }
    }
  }
  EXPECT_GT(kept, 100);
  EXPECT_GT(dropped, 100);
}

// Every German sentence ends in its only ".": within a sentence nothing
// follows it, outside one the next sentence does.
TEST_F(AlignmentConstraints, WithinClauseBoundsTheConstraintInTheAlignedCorpus) {
  Run("SAMPLE_EN;");
  const size_t nouns = Run("[pos=\"NOUN\"];").size();
  EXPECT_GT(Run("[pos=\"NOUN\"] :SAMPLE_DE \".\" %l [];").size(), nouns / 2);
  EXPECT_EQ(Run("[pos=\"NOUN\"] :SAMPLE_DE \".\" %l [] within s;").size(), 0u);
  EXPECT_EQ(Run("[pos=\"NOUN\"] :SAMPLE_DE ! \".\" %l [] within s;").size(), nouns);
}

// PAR_EN's data under the name PAR_GAP, aligned with PAR_DE by the first
// and last sentence only: "The train is late ." (3-7) has no bead.
TEST_F(AlignmentConstraints, AMatchWithoutBeadIsDeletedEitherWay) {
  const ScratchDir scratch("alignment");
  const std::string home = scratch.file("par_gap");
  std::filesystem::create_directories(home);
  const std::string source = ZEL_BINARY_DIR "/tests/corpora/par_en";
  for (const auto &entry : std::filesystem::directory_iterator(source)) {
    const std::string name = entry.path().filename();
    if (name.rfind("par_de.", 0) != 0)
      std::filesystem::create_symlink(entry.path(), home + "/" + name);
  }
  scratch.write("par_gap/par_de.alx", cl::testing::big_endian({0, 2, 0, 2, 8, 10, 8, 10}));
  // The registry file of par_en with another id and home.
  std::string registry;
  std::istringstream lines(read_file(ZEL_BINARY_DIR "/tests/registry/par_en"));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("ID ", 0) == 0) line = "ID par_gap";
    if (line.rfind("HOME ", 0) == 0) line = "HOME " + home;
    registry += line + "\n";
  }
  scratch.write("registry/par_gap", registry);
  const std::string path = ZEL_BINARY_DIR "/tests/registry:" + scratch.file("registry");
  stderr_of([&] { set_string_option_value("Registry", path.c_str()); });
  Run("PAR_GAP;");
  struct Case {
    const char *query;
    const char *kept;
  } cases[] = {
      {"[pos=\"NOUN\"] :PAR_DE [];", " 1..1"},
      {"[pos=\"NOUN\"] :PAR_DE ! \"nosuch\";", " 1..1"},
      {"\"morning\" []* \"wait\" :PAR_DE \"Wir\";", " 1..9"},
      {"\"train\" []* \"wait\" :PAR_DE ! \"nosuch\";", " none"},
  };
  for (const Case &c : cases) EXPECT_EQ(Show(Run(c.query), false), c.kept) << c.query;
}

TEST_F(AlignmentConstraints, AnInterruptLeavesTheRestWithoutAlignedMatch) {
  Run("SAMPLE_EN;");
  const size_t nouns = Run("[pos=\"NOUN\"];").size();
  setInterruptCallback([] {
    EvaluationIsRunning = 0;
    return 1;
  });
  silent = 0;
  std::string messages;
  EXPECT_EQ(Run("[pos=\"NOUN\"] :SAMPLE_DE [];", &messages).size(), 0u);
  EXPECT_NE(messages.find("Evaluation interruted: results may be incomplete."), std::string::npos)
      << messages;
  EXPECT_EQ(Run("[pos=\"NOUN\"] :SAMPLE_DE ! [];").size(), nouns);
}

}  // namespace
}  // namespace zel::testing
