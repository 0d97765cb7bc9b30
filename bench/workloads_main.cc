// zel-bench-workloads: the query workloads of docs/performance.md timed
// through the interpreter on the compressed and the uncompressed benchmark
// corpus, beside the peers that answer the same questions: ripgrep over the
// vertical text, SQLite over a token table, a numpy column scan, and the
// host calls from Java against the same calls from C.
//
//   zel-bench-workloads --registry DIR --vrt FILE --work DIR [--cpu N]
//                       [--threads N] [--java PATH --classpath CP --libdir DIR]
//                       [--table FILE] [--only ID,ID...] [--environment-locale]
//
// Every figure that counts something must give the engine's count; a
// mismatch fails the run (exit status 1). The engine's one-core figures are
// taken pinned to core --cpu, its several-threads figures with the option
// Threads set to --threads on as many cores; the peers run on the one core.
// --environment-locale sets the locale from the environment first, as the
// JVM does (the collation of sorts follows it).
#include <locale.h>
#include <malloc.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/sqlite_peer.h"
#include "bench/subprocess.h"
#include "bench/workloads.h"
#include "cl/attributes.h"
#include "cl/positional.h"
#include "jni/host_calls.h"
#include "zel/front/init.h"
#include "zel/front/input.h"
#include "zel/eval/selective.h"
#include "zel/front/options.h"
#include "zel/results/corpuslist.h"
#include "zel/results/grouping.h"

namespace zel::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Elapsed seconds on the steady clock, which adjustments of the system time do not move.
double since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Takes v by value because it sorts. With an even count the upper middle one is returned, so {1,
// 2, 3, 4} gives 3; an empty list gives 0.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// cpu = -1 stands for the last allowed core, and threads is later capped at the number of allowed
// cores. Strings without a default are empty when not given, and the steps that need them check
// for that.
struct Options {
  std::string registry, vrt, work, java, classpath, libdir, table, only;
  std::string numpy_script, python = "/usr/bin/python3";
  int cpu = -1, threads = 8;
  bool environment_locale = false;  // setlocale(LC_ALL, "") first, as the JVM does
};

// Core sets of the two settings.
std::vector<int> allowed_cpus;
// Restricts the calling thread to core one, or to the last cores of allowed_cpus: with cores 0 to
// 7 allowed and three asked for, 7, 6 and 5. Threads and child processes created afterwards
// inherit the mask, which is how the peers end up on the one core.
void pin(int cores, int one) {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (cores <= 1) {
    CPU_SET(one, &set);
  } else {
    for (int i = 0; i < static_cast<int>(allowed_cpus.size()) && i < cores; i++)
      CPU_SET(allowed_cpus[allowed_cpus.size() - 1 - i], &set);
  }
  sched_setaffinity(0, sizeof set, &set);
}

// Callers pass a complete command with its semicolon; true means that the parser returned
// non-zero.
bool run(const std::string &command) { return zel_parse_string(command.c_str()) != 0; }

CorpusList *result_named(const std::string &name) { return findcorpus(name.c_str(), SUB, 0); }

// Matches of the result name, -1 when there is none.
int64_t size_of(const std::string &name) {
  CorpusList *r = result_named(name);
  return r != nullptr ? r->size : -1;
}

// Looks for the result first, so that a name not yet made runs no command at all.
void discard(const std::string &name) {
  if (!name.empty() && result_named(name) != nullptr) run("discard " + name + ";");
}

// Runs w's timed command: one untimed warm-up unless it is slow, then up to
// three timed runs within a few seconds; the median. The count is the
// size of w.result, or what count_of says.
template <typename CountOf>
PeerFigure time_engine(const Workload &w, CountOf count_of) {
  // A fast command runs four times: the first is thrown away as the warm-up and the other three
  // are timed. A first run of 0.5 s or more is kept instead, so a 2 s command gives two timings
  // (their sum of 4 s stops the loop) and a 4 s command gives one.
  PeerFigure f;
  std::vector<double> times;
  double total = 0;
  for (int i = 0; i < 4 && total < 3.0; i++) {
    // Dropping the old result before the clock starts keeps its release out of the timing. It also
    // means that a result found afterwards was made by this run, which the check below relies on.
    discard(w.result);
    auto t0 = Clock::now();
    const bool ok = run(w.command);
    const double t = since(t0);
    CorpusList *r = w.result.empty() ? nullptr : result_named(w.result);
    if (!ok || (!w.result.empty() && r == nullptr)) {
      f.note = "the engine refused the command";
      return f;
    }
    if (i == 0 && t < 0.5) continue;
    times.push_back(t);
    total += t;
  }
  f.ran = true;
  f.seconds = median(times);
  // The count is taken after the timing, so count_of may do work of its own without affecting the
  // figure.
  f.count = w.result.empty() ? count_of() : size_of(w.result);
  return f;
}

// Cells of the grouping of spec's matches by attribute (the count of the
// group and count workloads), and its time through the host call.
int64_t group_cells(const std::string &spec, const char *attribute, double *seconds = nullptr) {
  // The clock covers just the host call, not the release of the group. Returns -1 when no group
  // comes back; otherwise the group is freed here once its cell count is read.
  host::DistributionSide target{host::FieldCode(0x10), attribute};
  auto t0 = Clock::now();
  Group *g = host::compute_distribution(spec.c_str(), 0, nullptr, target);
  if (seconds != nullptr) *seconds = since(t0);
  if (g == nullptr) return -1;
  int64_t cells = g->cell_count;
  free_group(&g);
  return cells;
}

// glibc serves large blocks by mmap and reports them in hblkhd, apart from uordblks, so a big
// result needs the sum to be seen. The caller uses the difference of two readings, as unrelated
// allocations are counted too.
int64_t malloc_in_use() {
  struct mallinfo2 m = mallinfo2();
  return static_cast<int64_t>(m.uordblks + m.hblkhd);
}

// Escapes nothing, so s must not contain a double quote.
std::string quote(const std::string &s) { return "\"" + s + "\""; }

// What the workloads are made from: words and lemmas of the corpus chosen
// by their frequencies.
struct Picks {
  int size = 0;
  std::string top_word, rare_word, lemma1, lemma2;
  int top_freq = 0, rare_freq = 0;
  // Numbers of matches that the sort and count workloads ask for.
  int64_t big = 0, mid = 0;
};

// Fills p and returns "", or returns the reason why the corpus cannot supply the words. The choice
// depends on the corpus alone, so a repeated run on the same corpus times the same words.
std::string pick_words(Corpus *corpus, Picks *p) {
  Attribute *word = cl_new_attribute(corpus, "word", ATTYPE_POSITIONAL);
  Attribute *lemma = cl_new_attribute(corpus, "lemma", ATTYPE_POSITIONAL);
  if (word == nullptr || lemma == nullptr) return "no word or lemma";
  p->size = cl_max_cpos(word);
  // The most frequent word of letters only (punctuation is more frequent,
  // but "." is a regular expression for every one-character word).
  int top = -1;
  for (int id = 0; id < cl_max_id(word); id++) {
    const char *s = cl_id2str(word, id);
    // strspn reaches the end just when the word is made of lower-case ASCII letters, so
    // capitalised forms are passed over as well.
    if (strspn(s, "abcdefghijklmnopqrstuvwxyz") != strlen(s)) continue;
    // The comparison is strict, so among equally frequent words the one with the lowest id wins.
    if (top < 0 || cl_id2freq(word, id) > cl_id2freq(word, top)) top = id;
  }
  if (top < 0) return "no word of letters";
  p->top_word = cl_id2str(word, top);
  p->top_freq = cl_id2freq(word, top);
  // The rare word: the first of frequency 5 that follows the top word at
  // least once, so that the sequence workload has matches.
  for (int id = 0; id < cl_max_id(word) && p->rare_word.empty(); id++) {
    if (cl_id2freq(word, id) != 5) continue;
    int n = 0;
    // The position list is allocated for the caller and freed after the inner loop; the break
    // leaves that loop alone, so it does not skip the free.
    int *positions = cl_id2cpos_oldstyle(word, id, &n, nullptr, 0);
    for (int i = 0; i < n; i++)
      if (positions[i] > 0 && cl_cpos2id(word, positions[i] - 1) == top) {
        p->rare_word = cl_id2str(word, id);
        p->rare_freq = n;
        break;
      }
    free(positions);
  }
  if (p->rare_word.empty()) return "no rare word after " + p->top_word;
  // Two content lemmas of middle frequency: the two closest to size / 5000.
  const int want = std::max(20, p->size / 5000);
  // Pairs compare by distance first and then by id, so ties are settled the same way in each run.
  // The wanted frequency is 2400 for 12 million tokens; 50,000 tokens would give 10, which is
  // raised to 20.
  std::vector<std::pair<int, int>> by_distance;
  for (int id = 0; id < cl_max_id(lemma); id++) {
    std::string s = cl_id2str(lemma, id);
    // Four lower-case ASCII letters or more: this leaves out "be" and "@card@" as well as lemmas
    // with accents.
    if (s.size() < 4 || s.find_first_not_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos)
      continue;
    by_distance.push_back({std::abs(cl_id2freq(lemma, id) - want), id});
  }
  // partial_sort below needs two elements to put in front, so the count is checked first.
  if (by_distance.size() < 2) return "no mid-frequency lemmas";
  std::partial_sort(by_distance.begin(), by_distance.begin() + 2, by_distance.end());
  p->lemma1 = cl_id2str(lemma, by_distance[0].second);
  p->lemma2 = cl_id2str(lemma, by_distance[1].second);
  p->big = std::min(p->size, 10'000'000);
  p->mid = 1'000'000;
  return "";
}

// The workloads on the tagset of the generator: DET is DT, ADJ the JJ tags
// (JJ, JJR, JJS), NOUN the common-noun tags NN and NNS.
std::vector<Workload> make_workloads(const Picks &p) {
  std::vector<Workload> all;
  // The reference points into the vector and may be invalid once the next add makes it grow. Each
  // workload below therefore uses its own within a block and lets go of it before the next.
  auto add = [&](std::string id, std::string label) -> Workload & {
    Workload w;
    w.id = std::move(id);
    w.label = std::move(label);
    all.push_back(std::move(w));
    return all.back();
  };
  // run_main recognises a query by this "Name = " prefix of the command, so the two must stay in
  // step.
  auto query = [](Workload &w, const std::string &name, const std::string &q) {
    w.result = name;
    w.command = name + " = " + q + ";";
  };
  const std::string big = std::to_string(p.big), mid = std::to_string(p.mid);
  const std::string adj = "('JJ', 'JJR', 'JJS')", noun = "('NN', 'NNS')";
  {
    Workload &w = add("frequent", "single word, most frequent (" + quote(p.top_word) + ")");
    query(w, "Frequent", quote(p.top_word));
    w.sql = "SELECT count(*) FROM tok WHERE word = ?1";
    w.sql_params = {p.top_word};
    w.numpy = "word\t" + p.top_word;
    // In the vertical text the word is the first column, so ^ and the tab pin the whole word: the
    // pattern for "the" matches its line but not the one of "then".
    w.rg_pattern = "^" + p.top_word + "\t";
  }
  {
    Workload &w = add("rare", "single word, rare (" + quote(p.rare_word) + ")");
    query(w, "Rare", quote(p.rare_word));
    w.sql = "SELECT count(*) FROM tok WHERE word = ?1";
    w.sql_params = {p.rare_word};
    w.numpy = "word\t" + p.rare_word;
    w.rg_pattern = "^" + p.rare_word + "\t";
  }
  {
    Workload &w = add("regex", "[word = \".*ing\" %c]");
    query(w, "Regex", "[word = \".*ing\" %c]");
    // LIKE ignores the case of ASCII letters by default, in line with %c in the query and
    // --ignore-case for ripgrep.
    w.sql = "SELECT count(*) FROM tok WHERE word LIKE '%ing'";
    w.numpy = "regex_ci\t.*ing";
    w.rg_pattern = "^[^\t]*ing\t";
    w.rg_ignore_case = true;
  }
  {
    Workload &w = add("lemma_pos", "[lemma = \"be\" & pos = \"VBD\"]");
    query(w, "LemmaPos", "[lemma = \"be\" & pos = \"VBD\"]");
    w.sql = "SELECT count(*) FROM tok WHERE lemma = ?1 AND pos = ?2";
    w.sql_params = {"be", "VBD"};
    w.numpy = "lemma_pos\tbe\tVBD";
  }
  {
    Workload &w = add("frequent_rare", quote(p.top_word) + " " + quote(p.rare_word));
    w.sequence = true;
    query(w, "FreqRare", quote(p.top_word) + " " + quote(p.rare_word));
    // b is the second word of the sequence and a the token right before it, found by its position.
    w.sql =
        "SELECT count(*) FROM tok b JOIN tok a ON a.cpos = b.cpos - 1"
        " WHERE b.word = ?2 AND a.word = ?1";
    w.sql_params = {p.top_word, p.rare_word};
    w.numpy = "sequence\t" + p.top_word + "\t" + p.rare_word;
  }
  const std::string det_adj_noun = "[pos = \"DT\"] [pos = \"JJ.*\"]* [pos = \"NN.*\"]";
  for (bool within : {false, true}) {
    Workload &w = add(within ? "det_adj_noun_s" : "det_adj_noun",
                      det_adj_noun + (within ? " within s" : ""));
    w.sequence = true;
    query(w, within ? "DanS" : "Dan", det_adj_noun + (within ? " within s" : ""));
    const std::string same = within ? " AND t.sentence = r.snt" : "";
    // r holds a chain from the determiner at s to its last token e, and each step adds one
    // adjective. For DT JJ JJ NN at positions 0 to 3 it holds (0,0), (0,1) and (0,2), of which the
    // last alone has a noun next, so one match is counted. With within, snt carries the sentence
    // along and the added conditions stop a chain at its border.
    w.sql = "WITH RECURSIVE r(s, e, snt) AS (SELECT cpos, cpos, sentence FROM tok WHERE pos = 'DT'"
            " UNION ALL SELECT r.s, t.cpos, r.snt FROM r JOIN tok t ON t.cpos = r.e + 1"
            " WHERE t.pos IN " + adj + same + ")"
            " SELECT count(*) FROM r JOIN tok t ON t.cpos = r.e + 1 WHERE t.pos IN " + noun + same;
    w.numpy = "det_adj_noun\tDT\tJJ.*\tNN.*" + std::string(within ? "\twithin" : "");
  }
  {
    const std::string q =
        "MU(meet [lemma = " + quote(p.lemma1) + "] [lemma = " + quote(p.lemma2) + "] s)";
    Workload &w = add("meet", q);
    w.sequence = true;
    query(w, "Meet", q);
    // Counts a token of the first lemma once, however many times the second occurs in its
    // sentence.
    w.sql =
        "SELECT count(*) FROM tok a WHERE a.lemma = ?1"
        " AND a.sentence IN (SELECT sentence FROM tok WHERE lemma = ?2)";
    w.sql_params = {p.lemma1, p.lemma2};
    w.numpy = "meet\t" + p.lemma1 + "\t" + p.lemma2;
  }
  {
    Workload &w = add("group", "[pos = \"NN|NNS\"] grouped by lemma");
    w.setup = {"Nouns = [pos = \"NN|NNS\"];"};
    // result stays empty for commands that make no named result, so time_engine takes the count
    // from count_of. Writing to /dev/null leaves the disk out of the figure.
    w.command = "group Nouns match lemma > \"/dev/null\";";
    // A scan with a sort is three times faster than walking the lemma index
    // with a row lookup per token, the plan SQLite picks by itself.
    w.sql = "SELECT lemma, count(*) FROM tok NOT INDEXED WHERE pos IN " + noun + " GROUP BY lemma";
    w.sql_rows = true;
    w.numpy = "group\tNN|NNS";
  }
  {
    Workload &w = add("group_all", "[] grouped by lemma");
    w.setup = {"All = [];"};
    w.command = "group All match lemma > \"/dev/null\";";
    w.sql = "SELECT lemma, count(*) FROM tok GROUP BY lemma";
    w.sql_rows = true;
    w.numpy = "group_all";
  }
  {
    Workload &w = add("sort_big", "sort " + big + " matches by word");
    w.setup = {"Big = [] cut " + big + ";"};
    // With result empty, time_engine does not discard Big between the repetitions, so they all
    // sort the same matches.
    w.command = "sort Big by word;";
    // cpos < N is the SQL form of cutting the matches of [] after the first N tokens.
    w.sql = "SELECT cpos FROM tok WHERE cpos < " + big + " ORDER BY word";
    w.sql_rows = true;
    w.numpy = "sort\t\t" + big;
  }
  {
    Workload &w = add("count_big", "count " + big + " matches by word");
    w.setup = {"Big = [] cut " + big + ";"};
    w.command = "count Big by word > \"/dev/null\";";
    w.sql = "SELECT word, count(*) AS f FROM tok WHERE cpos < " + big +
            " GROUP BY word ORDER BY f DESC, word";
    w.sql_rows = true;
    w.numpy = "count\t\t" + big;
  }
  {
    Workload &w = add("sort_mid", "sort " + mid + " matches by word ([pos = \"NN\"])");
    w.setup = {"Mid = [pos = \"NN\"] cut " + mid + ";"};
    w.command = "sort Mid by word;";
    // The inner query takes the first nouns in corpus order and the outer one sorts just those, as
    // the cut in the setup comes before the sort.
    w.sql = "SELECT cpos FROM (SELECT cpos, word FROM tok WHERE pos = 'NN' ORDER BY cpos LIMIT " +
            mid + ") ORDER BY word";
    w.sql_rows = true;
    w.numpy = "sort\tNN\t" + mid;
  }
  {
    Workload &w = add("concordance", "cat 200000 lines, 5 words of context");
    w.setup = {"set Context 5 words;", "Conc = [pos = \"NN\"] cut 200000;", "sort Conc;"};
    w.command = "cat Conc > \"/dev/null\";";
    // No SQL and no ripgrep pattern are set, so numpy is the only peer here.
    w.numpy = "concordance\tNN\t200000\t5";
  }
  return all;
}

// The checks of each workload against its targets (see docs/performance.md).
struct Baselines {
  double top_decode = 0;    // cl_id2cpos_oldstyle of the top word, compressed
  double rarer_decode = 0;  // the rarer list of [lemma & pos], compressed
  // -1 means not measured; the check on this figure is known from 0 upwards.
  double bytes_per_match = -1;
  double java_group = -1, c_group = -1, java_sort = -1, c_sort = -1;
  std::string java_note;
};

// The figure is shown only when it is known.
Check at_most(const std::string &text, bool known, double value, double bound, std::string shown) {
  // An unknown figure is never met and shows no value, so callers may pass a placeholder such as 0
  // for it.
  return {text, known, known && value <= bound, known ? std::move(shown) : ""};
}
Check at_least(const std::string &text, bool known, double value, double bound, std::string shown) {
  return {text, known, known && value >= bound, known ? std::move(shown) : ""};
}

std::string times(double v) {
  char buf[32];
  snprintf(buf, sizeof buf, "%.3g×", v);
  return buf;
}

std::string format_bytes(double v) {
  char buf[32];
  snprintf(buf, sizeof buf, "%.3g B", v);
  return buf;
}

// Needs the figures of the engine, the peers and the baselines, so it runs after all of them. A
// check is added even when its figure is missing, and then counts as unknown; the numpy check is
// the exception and is added just when numpy ran.
void add_checks(std::vector<Workload> *all, const Baselines &b, int threads) {
  // Gives nullptr for a workload left out by --only.
  auto find = [&](const std::string &id) -> Workload * {
    for (Workload &w : *all)
      if (w.id == id) return &w;
    return nullptr;
  };
  for (Workload &w : *all) {
    const bool ran = w.engine.ran;
    const double t = w.engine.seconds;
    // Zero when there is no time to divide by; ran then tells whether the check is known.
    const double rate = ran && t > 0 ? w.items / t : 0;
    // bound is in seconds. No value is shown, because the engine's time has its own column.
    auto ms = [&](double bound) {
      w.checks.push_back(at_most("<= " + format_seconds(bound), ran, t, bound, ""));
    };
    if (w.id == "frequent") {
      w.checks.push_back(at_least(">= 100 M matches/s", ran, rate, 100e6, format_rate(rate, "/s")));
      // Decode time over query time: a decode of 3 ms and a query of 4 ms give 0.75, which meets
      // 0.6.
      const double r = ran && t > 0 ? b.top_decode / t : 0;
      w.checks.push_back(
          at_least(">= 0.6 × list decode", ran && b.top_decode > 0, r, 0.6, times(r)));
      const double g = w.ripgrep.ran && t > 0 ? w.ripgrep.seconds / t : 0;
      w.checks.push_back(at_least(">= 20 × ripgrep", ran && w.ripgrep.ran, g, 20, times(g)));
    } else if (w.id == "rare") {
      ms(1e-3);
    } else if (w.id == "regex") {
      ms(0.150);
    } else if (w.id == "lemma_pos") {
      // Here the query time is on top, so smaller is better: 3 ms against a decode of 2.5 ms is
      // 1.2 and passes.
      const double r = b.rarer_decode > 0 ? t / b.rarer_decode : 0;
      w.checks.push_back(
          at_most("<= 1.5 × rarer list decode", ran && b.rarer_decode > 0, r, 1.5, times(r)));
    } else if (w.id == "frequent_rare") {
      ms(2e-3);
    } else if (w.id == "det_adj_noun") {
      w.checks.push_back(
          at_least(">= 20 M candidates/s", ran, rate, 20e6, format_rate(rate, "/s")));
      // Speedup of the threads: 400 ms on one core and 64 ms on several give 6.25.
      const double s =
          w.engine_threads.ran && w.engine_threads.seconds > 0 ? t / w.engine_threads.seconds : 0;
      w.checks.push_back(at_least(std::to_string(threads) + " threads >= 5 × one", ran && s > 0, s,
                                 5, times(s)));
    } else if (w.id == "det_adj_noun_s") {
      // The unrestricted query is the reference; without its figure r stays 0 and the check is
      // unknown.
      Workload *plain = find("det_adj_noun");
      const double r = plain && plain->engine.ran ? t / plain->engine.seconds : 0;
      w.checks.push_back(at_most("<= 1.2 × without", ran && r > 0, r, 1.2, times(r)));
    } else if (w.id == "meet") {
      ms(0.050);
    } else if (w.id == "group") {
      ms(0.150);
      const double r = b.c_group > 0 ? b.java_group / b.c_group : 0;
      w.checks.push_back(at_most("nfdist1 from Java <= 1.2 × C", b.java_group > 0 && b.c_group > 0,
                                r, 1.2, b.java_group > 0 ? times(r) : b.java_note));
    } else if (w.id == "group_all") {
      w.checks.push_back(at_least(">= 150 M tokens/s compressed", ran, rate, 150e6,
                                 format_rate(rate, "/s")));
      // The token count was taken on the compressed corpus and serves both rates.
      const double rp = w.engine_plain.ran ? w.items / w.engine_plain.seconds : 0;
      w.checks.push_back(at_least(">= 300 M tokens/s uncompressed", w.engine_plain.ran, rp, 300e6,
                                 format_rate(rp, "/s")));
    } else if (w.id == "sort_big") {
      ms(1.0);
      w.checks.push_back(at_most("<= 16 bytes per stored match", b.bytes_per_match >= 0,
                                b.bytes_per_match, 16, format_bytes(b.bytes_per_match)));
    } else if (w.id == "count_big") {
      ms(1.0);
    } else if (w.id == "sort_mid") {
      ms(0.150);
    } else if (w.id == "concordance") {
      w.checks.push_back(
          at_least(">= 500 K lines/s", ran, rate, 500e3, format_rate(rate, " lines/s")));
    }
    if (w.sequence) {
      const double r = w.sqlite.ran && t > 0 ? w.sqlite.seconds / t : 0;
      w.checks.push_back(at_least(">= 10 × SQLite", ran && w.sqlite.ran, r, 10, times(r)));
    }
    if (w.numpy_figure.ran) {
      const double r = t > 0 ? w.numpy_figure.seconds / t : 0;
      w.checks.push_back(at_least("not slower than numpy", ran, r, 1, times(r)));
    }
  }
}

// ripgrep counting the token lines that match w's pattern.
PeerFigure run_ripgrep(const Workload &w, const std::string &vrt) {
  PeerFigure f;
  // Each token has a line of its own, so counting matching lines counts tokens. One thread keeps
  // the comparison to a single core.
  std::vector<std::string> argv = {"rg", "--count", "--threads", "1"};
  if (w.rg_ignore_case) argv.push_back("--ignore-case");
  argv.insert(argv.end(), {"--regexp", w.rg_pattern, vrt});
  std::vector<double> times;
  for (int i = 0; i < 3; i++) {
    ProcessResult r = run_process(argv, true);
    // ripgrep exits with 1 when nothing matches, which is a valid count of 0; other non-zero
    // values are errors.
    if (!r.started || (r.exit_status != 0 && r.exit_status != 1)) {
      f.note = "rg failed";
      return f;
    }
    f.count = r.exit_status == 1 ? 0 : std::atoll(r.out.c_str());
    times.push_back(r.seconds);
  }
  f.ran = true;
  f.seconds = median(times);
  return f;
}

// Runs peer_numpy.py once over every workload that has a numpy form.
void run_numpy(std::vector<Workload> *all, const Options &o, const std::string &plain_dir) {
  const std::string list = o.work + "/numpy-workloads.tsv";
  {
    // The enclosing block closes the file, and so writes it out, before the peer is started and
    // reads it.
    std::ofstream out(list);
    for (const Workload &w : *all)
      if (!w.numpy.empty() && w.engine.ran) out << w.id << "\t" << w.numpy << "\n";
  }
  ProcessResult r = run_process({o.python, o.numpy_script, plain_dir, list}, true);
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string tag, id, count;
    double seconds = 0;
    // Expects "NUMPY id count seconds" or "NUMPY id ERROR message" and passes over other lines.
    if (!(words >> tag >> id >> count) || tag != "NUMPY") continue;
    for (Workload &w : *all) {
      if (w.id != id) continue;
      if (count == "ERROR") {
        std::getline(words >> std::ws, w.numpy_figure.note);
      } else if (words >> seconds) {
        w.numpy_figure.ran = true;
        w.numpy_figure.count = std::atoll(count.c_str());
        w.numpy_figure.seconds = seconds;
      }
    }
  }
  // Gives a note to those that were asked for but got no figure, so that the table can tell them
  // from workloads without a numpy form.
  for (Workload &w : *all)
    if (!w.numpy.empty() && w.engine.ran && !w.numpy_figure.ran && w.numpy_figure.note.empty())
      w.numpy_figure.note = r.exit_status == 0 ? "no figure" : "numpy peer failed";
}

// QueryBench from Java: nfdist1 on the nouns and sort of the big result;
// seconds of each call or -1.
void run_java(const Options &o, const Picks &p, Baselines *b) {
  // Java is optional: without a build the two Java figures stay -1 and the check on them is
  // unknown.
  if (o.java.empty() || o.classpath.empty()) {
    b->java_note = "no Java build";
    return;
  }
  ProcessResult r = run_process(
      {o.java, "-Djava.library.path=" + o.libdir, "-cp", o.classpath,
       "org.halvo.searchengine.zel.bench.QueryBench", o.registry, "BENCH",
       "[pos = \"NN|NNS\"]", "[] cut " + std::to_string(p.big)},
      true);
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string tag, name, value;
    if (!(words >> tag >> name >> value) || tag != "QUERYBENCH") continue;
    // The third word is either a number or ERROR, and ERROR must be caught before std::stod, which
    // throws on text that is no number.
    if (value == "ERROR") {
      std::getline(words >> std::ws, b->java_note);
      continue;
    }
    if (name == "nfdist1") b->java_group = std::stod(value);
    if (name == "sort") b->java_sort = std::stod(value);
  }
  if (b->java_group < 0 && b->java_note.empty()) b->java_note = "QueryBench failed";
}

bool activate(const char *corpus) { return run(std::string(corpus) + ";"); }

// Goes through fixed stages: options, engine start, choice of words, engine timings, baselines,
// peers, checks and table. Returns 0 when the counts agree and 1 for bad arguments, a failed start
// or a mismatch.
int run_main(int argc, char **argv) {
  Options o;
#ifdef ZEL_BENCH_NUMPY
  // Defaults set by the build; they come before the argument loop, so the command line can replace
  // them.
  o.libdir = ZEL_BENCH_LIBDIR;
  o.java = ZEL_BENCH_JAVA;
  o.classpath = ZEL_BENCH_CLASSPATH;
  o.numpy_script = ZEL_BENCH_NUMPY;
#endif
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--environment-locale") {
      o.environment_locale = true;
      continue;
    }
    // Either s or n points to the option's variable, and the argument after it is stored there.
    // With both null, or nothing after the option, the run ends.
    std::string *s = a == "--registry"    ? &o.registry
                     : a == "--vrt"       ? &o.vrt
                     : a == "--work"      ? &o.work
                     : a == "--java"      ? &o.java
                     : a == "--classpath" ? &o.classpath
                     : a == "--libdir"    ? &o.libdir
                     : a == "--table"     ? &o.table
                     : a == "--only"      ? &o.only
                     : a == "--numpy"     ? &o.numpy_script
                     : a == "--python"    ? &o.python
                                          : nullptr;
    int *n = a == "--cpu" ? &o.cpu : a == "--threads" ? &o.threads : nullptr;
    if ((s == nullptr && n == nullptr) || i + 1 >= argc) {
      fprintf(stderr, "zel-bench-workloads: unknown or incomplete argument %s\n", argv[i]);
      return 1;
    }
    if (s != nullptr)
      *s = argv[++i];
    else
      *n = atoi(argv[++i]);
  }
  if (o.registry.empty() || o.vrt.empty() || o.work.empty()) {
    fprintf(stderr, "zel-bench-workloads: --registry, --vrt and --work are required\n");
    return 1;
  }
  if (o.environment_locale) setlocale(LC_ALL, "");
  cpu_set_t set;
  // Must be read before the first pin, which narrows the mask that this call returns.
  sched_getaffinity(0, sizeof set, &set);
  for (int c = 0; c < CPU_SETSIZE; c++)
    if (CPU_ISSET(c, &set)) allowed_cpus.push_back(c);
  if (o.cpu < 0) o.cpu = allowed_cpus.back();
  o.threads = std::min<int>(o.threads, allowed_cpus.size());

  // The argument vector takes writable char pointers, so these are arrays and not string literals.
  static char zel[] = "zel", r[] = "-r";
  char *args[] = {zel, r, o.registry.data(), nullptr};
  which_app = ZEL_APP_QUERY_TOOL;
  if (initialize_zel(3, args) != 1) return 1;
  silent = 1;
  autoshow = 0;
  if (!activate("BENCH")) {
    fprintf(stderr, "zel-bench-workloads: no corpus bench in %s\n", o.registry.c_str());
    return 1;
  }
  Picks p;
  if (std::string why = pick_words(current_corpus->corpus, &p); !why.empty()) {
    fprintf(stderr, "zel-bench-workloads: %s\n", why.c_str());
    return 1;
  }
  std::vector<Workload> all = make_workloads(p);
  if (!o.only.empty()) {
    // The commas at both ends make it a match on whole ids: ",group," is not found in
    // ",group_all,".
    const std::string only = "," + o.only + ",";
    all.erase(std::remove_if(all.begin(), all.end(),
                             [&](const Workload &w) {
                               return only.find("," + w.id + ",") == std::string::npos;
                             }),
              all.end());
  }
  printf("Corpus: %d tokens; most frequent word \"%s\" (%d), rare word \"%s\" (%d),"
         " lemmas \"%s\" and \"%s\"\n",
         p.size, p.top_word.c_str(), p.top_freq, p.rare_word.c_str(), p.rare_freq,
         p.lemma1.c_str(), p.lemma2.c_str());
  fflush(stdout);

  // Candidates of the DET ADJ* NOUN query: its starting points.
  Attribute *pos = cl_new_attribute(current_corpus->corpus, "pos", ATTYPE_POSITIONAL);
  const int determiners = pos ? cl_id2freq(pos, cl_str2id(pos, "DT")) : 0;
  Baselines b;
  std::string plain_dir;
  // The engine on both representations, one core, then several threads.
  for (const char *corpus : {"BENCH_PLAIN", "BENCH"}) {
    // BENCH comes second and stays active, so the baselines further down run on the compressed
    // corpus.
    const bool compressed = std::string(corpus) == "BENCH";
    activate(corpus);
    // The numpy peer is given the directory of the uncompressed corpus, so it is noted while that
    // corpus is active.
    if (!compressed) plain_dir = current_corpus->corpus->path;
    // The several-threads setting is measured on the compressed corpus alone.
    for (int setting = 0; setting < (compressed ? 2 : 1); setting++) {
      const int threads = setting == 0 ? 1 : o.threads;
      pin(threads, o.cpu);
      run("set Threads " + std::to_string(threads) + ";");
      for (Workload &w : all) {
        // Setup runs before the shortcut counter is read, so shortcuts it takes are not put down
        // to the timed command.
        for (const std::string &s : w.setup) run(s);
        // For commands without a named result: groupings are repeated through the host call and
        // give their number of cells, while sorts and the concordance give the size of the result
        // they worked on.
        auto count_of = [&]() -> int64_t {
          if (w.id == "group" || w.id == "group_all")
            return group_cells(std::string(corpus) + (w.id == "group" ? ":Nouns" : ":All"), "lemma");
          if (w.id == "count_big") return group_cells(std::string(corpus) + ":Big", "word");
          if (w.id == "sort_big" || w.id == "sort_mid")
            return size_of(w.id == "sort_big" ? "Big" : "Mid");
          if (w.id == "concordance") return size_of("Conc");
          return -1;
        };
        const long long shortcuts = zel::shortcut_runs();
        PeerFigure f = time_engine(w, count_of);
        (!compressed ? w.engine_plain : setting == 0 ? w.engine : w.engine_threads) = f;
        // The plain-algorithm figure: the same query with the shortcuts
        // off, when it took one; the count must not change.
        const bool query = !w.result.empty() && w.command.rfind(w.result + " = ", 0) == 0;
        if (compressed && setting == 0 && f.ran) {
          // Sorts, groupings and output take none of the shortcuts.
          if (!query || zel::shortcut_runs() == shortcuts) {
            w.same_path = true;
          } else {
            // The switch is global, so it is put back before other workloads run.
            const int saved = zel::selective_evaluation;
            zel::selective_evaluation = 0;
            w.engine_defined = time_engine(w, count_of);
            zel::selective_evaluation = saved;
            // Shortcuts may change the time but not the matches, so a difference ends the run at
            // once, without waiting for the table.
            if (w.engine_defined.ran && w.engine_defined.count != f.count) {
              fprintf(stderr, "zel-bench-workloads: %s: %lld matches with the shortcuts off, %lld with them\n",
                      w.id.c_str(), static_cast<long long>(w.engine_defined.count),
                      static_cast<long long>(f.count));
              return 1;
            }
          }
        }
        if (compressed && setting == 0) {
          if (!f.ran) w.skipped = f.note + ": skipped";
          // What a rate is counted in. A grouping's count is its cells, but its work is the
          // matches it reads, so group and group_all take the size of their input. det_adj_noun
          // takes the determiners it can start from, and the rest use the count itself.
          w.items = w.id == "group"          ? size_of("Nouns")
                    : w.id == "group_all"    ? size_of("All")
                    : w.id == "det_adj_noun" ? determiners
                                             : f.count;
        }
        printf("%-60s %-12s %2d thread(s) %12lld %s\n", w.label.c_str(), corpus, threads,
               static_cast<long long>(f.count), f.ran ? format_seconds(f.seconds).c_str()
                                                     : f.note.c_str());
        // Progress shows up line by line even when the output goes to a file or pipe.
        fflush(stdout);
      }
    }
  }
  // Back to one core for the baselines; the peers started later inherit it.
  pin(1, o.cpu);
  run("set Threads 1;");

  // Baselines on the compressed corpus: list decodes, the memory of a
  // stored result, and the host calls from C.
  {
    Corpus *c = current_corpus->corpus;
    Attribute *word = cl_new_attribute(c, "word", ATTYPE_POSITIONAL);
    Attribute *lemma = cl_new_attribute(c, "lemma", ATTYPE_POSITIONAL);
    Attribute *pos = cl_new_attribute(c, "pos", ATTYPE_POSITIONAL);
    // Median of five decodes. Freeing the list is inside the timed span.
    auto decode = [](Attribute *a, int id) {
      std::vector<double> times;
      for (int i = 0; i < 5; i++) {
        int n = 0;
        auto t0 = Clock::now();
        free(cl_id2cpos_oldstyle(a, id, &n, nullptr, 0));
        times.push_back(since(t0));
      }
      return median(times);
    };
    b.top_decode = decode(word, cl_str2id(word, p.top_word.c_str()));
    const int be = cl_str2id(lemma, "be"), vbd = cl_str2id(pos, "VBD");
    // Takes the shorter of the two lists, the one the target is stated against.
    b.rarer_decode = cl_id2freq(lemma, be) < cl_id2freq(pos, vbd) ? decode(lemma, be)
                                                                   : decode(pos, vbd);
    // The memory a stored result holds: what discarding it gives back.
    const std::string make_big = "Big = [] cut " + std::to_string(p.big) + ";";
    // The workloads may have sorted Big, so it is made anew before its memory is measured.
    run(make_big);
    CorpusList *bigl = result_named("Big");
    const int big_size = bigl != nullptr ? bigl->size : 0;
    const int64_t with = malloc_in_use();
    discard("Big");
    // The second reading must follow the discard. Their difference is spread over the matches: 160
    // MB for 10 million matches is 16 bytes each.
    if (big_size > 0) b.bytes_per_match = static_cast<double>(with - malloc_in_use()) / big_size;
    // Made again, since the measurement discarded it and the sort below needs it.
    run(make_big);
    run("Nouns = [pos = \"NN|NNS\"];");
    std::vector<double> times;
    for (int i = 0; i < 5; i++) {
      double t = 0;
      group_cells("BENCH:Nouns", "lemma", &t);
      times.push_back(t);
    }
    b.c_group = median(times);
    times.clear();
    for (int i = 0; i < 3; i++) {
      auto t0 = Clock::now();
      run("sort Big by word;");
      times.push_back(since(t0));
    }
    b.c_sort = median(times);
  }

  // Peers, on the one core.
  SqlitePeer sqlite;
  std::string sqlite_error;
  {
    bool any = false;
    for (const Workload &w : all) any = any || !w.sql.empty();
    // With --only there may be no workload that has SQL; the database is then not opened.
    if (any) {
      fprintf(stderr, "== SQLite database (built once, then cached)\n");
      sqlite_error = sqlite.Open(o.work + "/tokens.sqlite", o.vrt);
    }
  }
  for (Workload &w : all) {
    // Without an engine figure there is nothing to compare with, so the peers are not run.
    if (!w.engine.ran) continue;
    if (!w.sql.empty()) {
      if (!sqlite_error.empty()) {
        w.sqlite.note = sqlite_error;
      } else {
        std::vector<double> times;
        // Up to three runs; an error ends them, and so does a run of more than 5 s, whose time
        // still enters the median.
        for (int i = 0; i < 3 && w.sqlite.note.empty(); i++) {
          double t = 0;
          w.sqlite.note = sqlite.Count(w.sql, w.sql_params, w.sql_rows, 120, &w.sqlite.count, &t);
          times.push_back(t);
          if (t > 5) break;
        }
        w.sqlite.ran = w.sqlite.note.empty();
        w.sqlite.seconds = median(times);
      }
    }
    if (!w.rg_pattern.empty()) w.ripgrep = run_ripgrep(w, o.vrt);
  }
  if (!o.numpy_script.empty()) run_numpy(&all, o, plain_dir);
  run_java(o, p, &b);

  add_checks(&all, b, o.threads);
  std::string table = format_workload_table(all, o.threads);
  printf("\nQuery workloads: %d tokens; engine on the compressed corpus, one core"
         " (uncompressed and %d threads beside it); peers on the same core;"
         " × = peer time / engine time\n\n%s",
         p.size, o.threads, table.c_str());
  char summary[512];
  // snprintf cuts the summary at 511 bytes should a note be very long.
  snprintf(summary, sizeof summary,
           "\nGeometric mean of numpy time / engine time: %.3g× (target >= 2×)\n"
           "SQLite database: loading %.1f s, indexing %.1f s\n"
           "Stored result: %.2f bytes per match; nfdist1 from Java %s, from C %s;"
           " sort of %lld from Java %s, from C %s%s\n",
           geometric_mean_speedup(all, &Workload::numpy_figure), sqlite.load_seconds(),
           sqlite.index_seconds(), b.bytes_per_match,
           b.java_group > 0 ? format_seconds(b.java_group).c_str() : b.java_note.c_str(),
           format_seconds(b.c_group).c_str(), static_cast<long long>(p.big),
           b.java_sort > 0 ? format_seconds(b.java_sort).c_str() : "-",
           format_seconds(b.c_sort).c_str(),
           o.environment_locale ? " (the environment's locale, as in the JVM)" : "");
  printf("%s", summary);
  // The temporary stream closes, and so writes the file out, at the end of the statement.
  if (!o.table.empty()) std::ofstream(o.table) << table << summary;
  // Mismatches are reported after the table is out, so a failing run still leaves its figures.
  int status = 0;
  for (const Workload &w : all) {
    if (std::string why = count_mismatch(w); !why.empty()) {
      printf("COUNT MISMATCH in %s: %s\n", w.label.c_str(), why.c_str());
      status = 1;
    }
  }
  return status;
}

}  // namespace
}  // namespace zel::bench

int main(int argc, char **argv) { return zel::bench::run_main(argc, argv); }
