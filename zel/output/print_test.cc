/*
 * Prints concordances, corpus headers, frequency tables and corpus information from small test
 * corpora in each print mode and compares the output with literal text. The tabulated cases go
 * through CatTest::Check, which resets the display, builds a subcorpus, applies a settings string
 * and captures what "cat" writes; the remaining tests call the printers on files and pipes
 * themselves. Display state sits in globals such as CD, GlobalPrintOptions, pretty_print and
 * insecure, so a setting carries over to later steps of a test until something resets it. Where an
 * OutputBuffer wraps a FILE, the buffer has to go out of scope before the file is closed and read
 * back.
 */
#include "zel/output/print.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <sstream>
#include <string>

#include "zel/output/messages.h"
#include "zel/output/output_test_util.h"
#include "zel/output/printers.h"

namespace zel::testing {
namespace {

using ::testing::HasSubstr;

// text with the first `from` replaced by `to`.
std::string replaced(std::string text, const std::string &from, const std::string &to) {
  size_t at = text.find(from);
  // A missing `from` is reported as a failure but does not end the test; the text then comes back
  // unchanged, because std::string::replace would throw for a position of npos.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// One "cat" of a subcorpus, checked byte for byte.
struct CatCase {
  // Shown with a mismatch, since the loops over the tables run many cases inside one test.
  const char *name;
  const char *corpus;
  // Holds in this order the match ranges (both ends inclusive), the targets, the keywords and the
  // sort order. {{{5, 6}}, {3}, {8}} is one match on tokens 5 to 6 with its target at 3 and its
  // keyword at 8; trailing parts may be left out.
  Matches matches;
  int mode;
  const char *settings;  // see OutputTest::Apply
  const char *expected;
  int first = 0;
  int last = -1;
};

// MINI: 0 The 1 café 2 opens 3 early 4 . | 5 Zoë 6 drinks 7 a 8 crème
// 9 brûlée 10 & 11 tea 12 . | 13 The 14 tea 15 is 16 hot 17 . | 18 Le
// 19 café 20 est 21 fermé 22 .  (sentences s1..s4, texts t1 0-17, t2).
const CatCase kPlainCases[] = {
    {"characters, padded at the corpus start and cut at both ends",
     "MINI",
     {{{0, 0}, {5, 6}, {22, 22}}},
     PRINT_MODE_ASCII,
     "",
     "        0:                           <The> café opens early . Zoë dr\n"
     "        5:    The café opens early . <Zoë drinks> a crème brûlée & tea . Th\n"
     "       22: s hot . Le café est fermé <.>\n"},
    {"characters count UTF-8 characters, not bytes",
     "MINI",
     {{{2, 2}}},
     PRINT_MODE_ASCII,
     "lc=3; rc=0; cpos=0",
     "afé <opens>\n"},
    {"ten characters before the first token are ten blanks",
     "MINI",
     {{{0, 0}}},
     PRINT_MODE_ASCII,
     "lc=10; rc=3 words",
     "        0: "
     "          "
     " <The> café opens early\n"},
    {"tokens",
     "MINI",
     {{{0, 0}, {5, 6}, {22, 22}}},
     PRINT_MODE_ASCII,
     "c=2 words",
     "        0: <The> café opens\n"
     "        5: early . <Zoë drinks> a crème\n"
     "       22: est fermé <.>\n"},
    {"regions",
     "MINI",
     {{{0, 0}, {5, 6}, {22, 22}}},
     PRINT_MODE_ASCII,
     "c=1 s",
     "        0: <The> café opens early .\n"
     "        5: <Zoë drinks> a crème brûlée & tea .\n"
     "       22: Le café est fermé <.>\n"},
    {"two regions from the first sentence start at the corpus start",
     "MINI",
     {{{1, 1}}},
     PRINT_MODE_ASCII,
     "c=2 s; cpos=0",
     "The <café> opens early . Zoë drinks a crème brûlée & tea .\n"},
    {"contexts wider than the corpus are clipped",
     "MINI",
     {{{10, 10}, {12, 13}}},
     PRINT_MODE_ASCII,
     "lc=1000 words; rc=50 s; cpos=0",
     "The café opens early . Zoë drinks a crème brûlée <&> tea . The tea is hot . Le café est "
     "fermé .\n"
     "The café opens early . Zoë drinks a crème brûlée & tea <. The> tea is hot . Le café est "
     "fermé .\n"},
    {"attributes and tags with values",
     "MINI",
     {{{5, 6}}},
     PRINT_MODE_ASCII,
     "c=1 words; +lemma; +pos; -word; +s_id",
     "        5: ./PUNCT</s_id> <<s_id s2>Zoë/PROPN drink/VERB> a/DET\n"},
    {"tags without values, outer regions first",
     "MINI",
     {{{0, 0}, {18, 22}}},
     PRINT_MODE_ASCII,
     "c=0; +text_id; +p; +s; sta=0",
     "        0: <<text_id><p><s>The>\n"
     "       18: <<text_id><p><s>Le café est fermé .</s></p></text_id>>\n"},
    {"print structures",
     "MINI",
     {{{5, 6}}},
     PRINT_MODE_ASCII,
     "ps=text_id s_id; c=1 words",
     "        5: <text_id t1><s_id s2>: . <Zoë drinks> a\n"},
    {"numbered lines without positions",
     "MINI",
     {{{0, 0}, {5, 6}}},
     PRINT_MODE_ASCII,
     "po=num; cpos=0; c=1 words",
     "     1.\t<The> café\n     2.\t. <Zoë drinks> a\n"},
    {"sort order and a range of lines",
     "MINI",
     {{{0, 0}, {5, 6}, {22, 22}}, {}, {}, {2, 0, 1}},
     PRINT_MODE_ASCII,
     "c=0",
     "        0: <The>\n        5: <Zoë drinks>\n",
     1,
     2},
    {"number of matches",
     "MINI",
     {{{0, 0}}},
     PRINT_MODE_ASCII,
     "PrintNrMatches=1; c=0",
     "1 matches.\n        0: <The>\n"},
    {"KWIC delimiters",
     "MINI",
     {{{1, 1}}},
     PRINT_MODE_ASCII,
     "ld=[[; rd=]]; c=1 words",
     "        1: The [[café]] opens\n"},
    {"an empty subcorpus prints nothing", "MINI", {{}}, PRINT_MODE_ASCII, "", ""},
    {"an empty subcorpus prints nothing in SGML either", "MINI", {{}}, PRINT_MODE_SGML, "", ""},
    {"an empty subcorpus with the number of matches",
     "MINI",
     {{}},
     PRINT_MODE_ASCII,
     "PrintNrMatches=1",
     "0 matches.\n"},
    {"damaged ranges and sort entries are skipped",
     "MINI",
     {{{5, 3}, {0, 30}, {1, 1}}, {}, {}, {2, 99, 1}},
     PRINT_MODE_ASCII,
     "c=0",
     "        1: <café>\n"},
    {"the sample corpus (compressed): print structure and aligned region",
     "SAMPLE_EN",
     {{{1, 2}}},
     PRINT_MODE_ASCII,
     "ps=text_title; +sample_de; c=1 words; cpos=0",
     "<text_title A morning at the harbour>: The <fishing boats> return\n"
     "-->sample_de: Die Fischerboote kehren vor Sonnenaufgang zurück .\n"},
    {"aligned regions",
     "PAR_EN",
     {{{3, 7}}},
     PRINT_MODE_ASCII,
     "+par_de; c=0",
     "        3: <The train is late .>\n-->par_de: Der Zug hat Verspätung .\n"},
};

// Cases for the modes that add markup. With "c=2 words" around match 5-6 the context is tokens 3-4
// and 7-8, so a target at 3 and a keyword at 8 still fall inside the line and get their markers.
// When they lie on 5 and 6 instead, their markers must open and close within those of the match.
// The table cases pin the cell attributes: "wrap" removes nowrap from the cells, and "bdr" adds
// the border.
const CatCase kMarkupCases[] = {
    {"SGML: target and keyword in the context",
     "MINI",
     {{{5, 6}}, {3}, {8}},
     PRINT_MODE_SGML,
     "c=2 words",
     "<CONCORDANCE>\n<attribute type=positional name=\"word\" anr=0>\n"
     "<LINE><MATCHNUM>5</MATCHNUM><CONTENT><COLLOCATE><TOKEN>early</TOKEN></COLLOCATE> "
     "<TOKEN>.</TOKEN> <MATCH><TOKEN>Zoë</TOKEN> <TOKEN>drinks</TOKEN></MATCH> <TOKEN>a</TOKEN> "
     "<KEYWORD><TOKEN>crème</TOKEN></KEYWORD></CONTENT></LINE>\n</CONCORDANCE>\n"},
    {"SGML: markers nest inside the match",
     "MINI",
     {{{5, 6}}, {5}, {6}},
     PRINT_MODE_SGML,
     "c=0; cpos=0; +pos",
     "<CONCORDANCE>\n<attribute type=positional name=\"word\" anr=0>\n"
     "<attribute type=positional name=\"pos\" anr=1>\n"
     "<LINE><CONTENT><MATCH><COLLOCATE><TOKEN>Zoë/PROPN</TOKEN></COLLOCATE> "
     "<KEYWORD><TOKEN>drinks/VERB</TOKEN></KEYWORD></MATCH></CONTENT></LINE>\n</CONCORDANCE>\n"},
    {"SGML: print structures and the aligned region",
     "PAR_EN",
     {{{0, 2}}},
     PRINT_MODE_SGML,
     "c=0; ps=s_id; +par_de",
     "<CONCORDANCE>\n<attribute type=positional name=\"word\" anr=0>\n"
     "<LINE><MATCHNUM>0</MATCHNUM><STRUCS>&lt;s_id 1&gt;</STRUCS><CONTENT><MATCH><TOKEN>Good"
     "</TOKEN> <TOKEN>morning</TOKEN> <TOKEN>.</TOKEN></MATCH></CONTENT></LINE>\n"
     "<align name=\"par_de\"><CONTENT><TOKEN>Guten</TOKEN> <TOKEN>Morgen</TOKEN> "
     "<TOKEN>.</TOKEN></CONTENT>\n</CONCORDANCE>\n"},
    {"HTML: list",
     "MINI",
     {{{5, 6}}, {3}, {8}},
     PRINT_MODE_HTML,
     "c=2 words",
     "<HR><UL>\n<LI><EM>5:</EM><EM>early</EM> . <B>Zoë drinks</B> a <U>crème</U>\n</UL>\n<HR>\n"},
    {"HTML: table",
     "MINI",
     {{{5, 6}}},
     PRINT_MODE_HTML,
     "po=tbl wrap; c=2 words",
     "<HR><TABLE>\n<TR><TD ALIGN=RIGHT>5:</TD><TD ALIGN=RIGHT> early . </TD><TD><B>Zoë drinks"
     "</B></TD><TD> a crème</TD></TR>\n</TABLE>\n<HR>\n"},
    {"HTML: table without wrapping, with borders",
     "MINI",
     {{{5, 6}}},
     PRINT_MODE_HTML,
     "po=tbl bdr; c=2 words",
     "<HR><TABLE BORDER=1>\n<TR><TD ALIGN=RIGHT nowrap>5:</TD><TD nowrap ALIGN=RIGHT> early . "
     "</TD><TD nowrap><B>Zoë drinks</B></TD><TD nowrap> a crème</TD></TR>\n</TABLE>\n<HR>\n"},
    {"HTML: aligned region",
     "PAR_EN",
     {{{8, 10}}},
     PRINT_MODE_HTML,
     "c=0; cpos=0; +par_de",
     "<HR><UL>\n<LI><B>We wait .</B>\n<P><B><EM>--&gt;par_de:</EM></B> Wir warten .</P>\n"
     "</UL>\n<HR>\n"},
    {"LaTeX: list",
     "MINI",
     {{{5, 6}}, {3}},
     PRINT_MODE_LATEX,
     "c=2 words",
     "\\begin{itemize}\n\\item {\\em 5:\\/} {\\em early\\/} .  {\\bf Zoë drinks}  a crème\n"
     "\\end{itemize}\n"},
    {"LaTeX: tabular with borders",
     "MINI",
     {{{5, 6}}},
     PRINT_MODE_LATEX,
     "po=tbl bdr; c=2 words",
     "\\begin{tabular}{|r|r|l|l|}\n\\hline\n{\\em 5:\\/} & early .  & {\\bf Zoë drinks} &  a "
     "crème \\\\\n\\hline\n\\end{tabular}\n"},
    {"LaTeX: tabular with print structures, no positions",
     "MINI",
     {{{5, 6}}},
     PRINT_MODE_LATEX,
     "po=tbl; ps=s_id; c=0; cpos=0",
     "\\begin{tabular}{lrll}\n{\\sf $<$s\\_id s2$>$} &  & {\\bf Zoë drinks} &  \\\\\n"
     "\\end{tabular}\n"},
};

// HOSTILE: 0 <script>/X 1 &/CC 2 \/SYM 3 %/SYM 4 $_{}#~^/SYM 5 "q"/Q, one
// sentence with s_id "<1>", one text with id "a&b" and title "<i>T</i>".
constexpr const char *kHostileSettings = "+pos; +s_id; ps=text_id text_title; c=0; cpos=0";
// The same six tokens go through every text mode, so each special character can be compared across
// them. Context widths count characters before escaping: with lc=3 the left context of token 2 is
// "> &", which HTML writes as "&gt; &amp;", and the cut must not fall inside an entity.
const CatCase kEscapingCases[] = {
    {"plain text is shown as it is",
     "HOSTILE",
     {{{0, 5}}},
     PRINT_MODE_ASCII,
     kHostileSettings,
     "<text_id a&b><text_title <i>T</i>>: <<s_id <1>><script>/X &/CC \\/SYM %/SYM $_{}#~^/SYM "
     "\"q\"/Q</s_id>>\n"},
    {"SGML",
     "HOSTILE",
     {{{0, 5}}},
     PRINT_MODE_SGML,
     kHostileSettings,
     "<CONCORDANCE>\n<attribute type=positional name=\"word\" anr=0>\n"
     "<attribute type=positional name=\"pos\" anr=1>\n"
     "<LINE><STRUCS>&lt;text_id a&amp;b&gt;&lt;text_title &lt;i&gt;T&lt;/i&gt;&gt;</STRUCS>"
     "<CONTENT><MATCH><TOKEN>&lt;s_id &lt;1&gt;&gt;&lt;script&gt;/X</TOKEN> "
     "<TOKEN>&amp;/CC</TOKEN> <TOKEN>\\/SYM</TOKEN> <TOKEN>%/SYM</TOKEN> "
     "<TOKEN>$_{}#~^/SYM</TOKEN> <TOKEN>\"q\"/Q&lt;/s_id&gt;</TOKEN></MATCH></CONTENT>"
     "</LINE>\n</CONCORDANCE>\n"},
    {"HTML",
     "HOSTILE",
     {{{0, 5}}},
     PRINT_MODE_HTML,
     kHostileSettings,
     "<HR><UL>\n<LI><EM>&lt;text_id a&amp;b&gt;&lt;text_title &lt;i&gt;T&lt;/i&gt;&gt;</EM>"
     "<B>&lt;s_id &lt;1&gt;&gt;&lt;script&gt;/X &amp;/CC \\/SYM %/SYM $_{}#~^/SYM "
     "\"q\"/Q&lt;/s_id&gt;</B>\n</UL>\n<HR>\n"},
    {"LaTeX",
     "HOSTILE",
     {{{0, 5}}},
     PRINT_MODE_LATEX,
     kHostileSettings,
     "\\begin{itemize}\n\\item {\\sf $<$text\\_id a\\&b$>$$<$text\\_title "
     "$<$i$>$T$<$/i$>$$>$}  {\\bf $<$s\\_id $<$1$>$$>$$<$script$>$/X \\&/CC "
     "\\textbackslash{}/SYM \\%/SYM \\$\\_\\{\\}\\#\\textasciitilde{}\\textasciicircum{}/SYM "
     "\"q\"/Q$<$/s\\_id$>$} \n\\end{itemize}\n"},
    // Context in characters: an entity is one character and is never cut.
    {"plain: characters",
     "HOSTILE",
     {{{2, 2}}},
     PRINT_MODE_ASCII,
     "lc=3; rc=2; cpos=0",
     "> & <\\> % \n"},
    {"HTML: characters",
     "HOSTILE",
     {{{2, 2}}},
     PRINT_MODE_HTML,
     "lc=3; rc=2; cpos=0",
     "<HR><UL>\n<LI>&gt; &amp; <B>\\</B> % \n</UL>\n<HR>\n"},
    {"LaTeX: characters",
     "HOSTILE",
     {{{2, 2}}},
     PRINT_MODE_LATEX,
     "lc=3; rc=2; cpos=0",
     "\\begin{itemize}\n\\item $>$ \\&  {\\bf \\textbackslash{}}  \\% \n\\end{itemize}\n"},
};

// Adds the shared check for one table entry to the fixture that supplies the corpora, the display
// settings and the captured "cat".
class CatTest : public OutputTest {
 protected:
  void Check(const CatCase &c) {
    // Has to come first: the previous case's settings would otherwise still hold, and most
    // settings strings name just the options they change.
    ResetDisplay();
    CorpusList *cl = Subcorpus(c.corpus, "Case", c.matches);
    // A fatal assertion leaves Check but not the loop that called it, so the remaining cases still
    // run.
    ASSERT_NE(cl, nullptr);
    std::string out;
    // Messages on stderr are captured and dropped here, because a table entry is judged by its
    // output alone.
    stderr_of([&] {
      Apply(c.settings);
      out = Cat(cl, c.mode, c.first, c.last);
    });
    // The whole output is compared, so a stray blank or a missing final newline also fails.
    EXPECT_EQ(out, c.expected) << c.name;
  }
};

TEST_F(CatTest, PlainText) {
  // All entries share one fixture object; what separates them is the reset at the start of Check,
  // so an entry must not rely on the one before it.
  for (const CatCase &c : kPlainCases) Check(c);
}

TEST_F(CatTest, MarkupFormats) {
  for (const CatCase &c : kMarkupCases) Check(c);
}

TEST_F(CatTest, CorpusTextIsEscapedForEveryFormat) {
  for (const CatCase &c : kEscapingCases) Check(c);
}

TEST_F(CatTest, RangesAsBinaryPairs) {
  CorpusList *cl = Subcorpus("MINI", "Ranges", {{{0, 1}, {5, 6}}});
  std::string out = Cat(cl, PRINT_MODE_BINARY);
  // Each range becomes two native ints, start then end, with nothing between or after them: 0-1
  // and 5-6 give the four values below.
  const int expected[] = {0, 1, 5, 6};
  // Fatal on purpose, since the memcmp that follows would read past the end of a shorter output.
  ASSERT_EQ(out.size(), sizeof expected);
  EXPECT_EQ(memcmp(out.data(), expected, sizeof expected), 0);
  rangeoutput = 1;  // the -i switch, whatever the mode
  // The mode argument is overridden while the flag is set, so asking for HTML must give the
  // identical bytes.
  EXPECT_EQ(Cat(cl, PRINT_MODE_HTML), out);
}

TEST_F(CatTest, UnknownModeAndUnopenableDestination) {
  CorpusList *cl = Subcorpus("MINI", "Bad", {{{0, 0}}});
  // Checks two things at once: the inner expectation that nothing is printed, and the outer one
  // that the message reaches stderr in exactly this form.
  EXPECT_EQ(stderr_of([&] { EXPECT_EQ(Cat(cl, 7), ""); }), "ZEL Error:\n\tUnknown print mode\n");
  EXPECT_STREQ(last_zel_error_message, "Unknown print mode");
  // The parent directories do not exist, so opening this path for writing fails without depending
  // on file permissions.
  std::string missing = (dir_ / "no/such/dir").string();
  // The record points into the string's own storage, so the string has to outlive every use of it.
  Redir rd = {missing.data(), "w", nullptr, 0, 0};
  stderr_of([&] { catalog_corpus(cl, &rd, 0, -1, PRINT_MODE_ASCII); });
  EXPECT_STREQ(last_zel_error_message, "Can't open output stream.");
  // Insecure mode starts no pipe.
  insecure = 1;
  // The command would create this file if it ran, so its absence afterwards shows that no process
  // was started, which the error message alone would not prove.
  std::string marker = (dir_ / "ran").string();
  std::string pipe = "|touch " + marker;
  rd = {pipe.data(), "w", nullptr, 0, 0};
  stderr_of([&] { catalog_corpus(cl, &rd, 0, -1, PRINT_MODE_ASCII); });
  // Set back before the checks, since the flag is global and would keep later pipes from opening.
  insecure = 0;
  EXPECT_STREQ(last_zel_error_message, "Can't open output stream.");
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(CatTest, ConcordanceToAPipe) {
  CorpusList *cl = Subcorpus("MINI", "Piped", {{{0, 0}, {1, 1}}});
  Apply("c=0; cpos=0");
  std::string out = (dir_ / "piped").string();
  // Blanks in front of the bar must not turn the command into a file name.
  std::string pipe = "  |cat > " + out;
  Redir rd = {pipe.data(), "w", nullptr, 0, 0};
  catalog_corpus(cl, &rd, 0, -1, PRINT_MODE_ASCII);
  // The file is read as soon as catalog_corpus returns, so that call has to close the pipe and
  // wait for the command to end; otherwise the file could still be incomplete.
  EXPECT_EQ(read_file(out), "<The>\n<café>\n");
}

// A reader that goes away stops the printing at once (and never the
// process: the broken-pipe signal only sets the flag).
TEST_F(CatTest, BrokenPipeStopsALongConcordance) {
  constexpr int kLines = 500000;
  Matches many;
  // Single-token matches that cycle through the 23 tokens of MINI, so every range is valid however
  // many are made.
  for (int i = 0; i < kLines; i++) many.ranges.push_back({i % 23, i % 23});
  CorpusList *cl = Subcorpus("MINI", "Many", many);
  // The cycle falls back to 0 after 22, which leaves the ranges out of order; sorting puts equal
  // positions side by side, about 21739 of each. Comparing the starts is enough because each range
  // starts and ends on the same token.
  std::sort(cl->range, cl->range + cl->size,
            [](const Range &a, const Range &b) { return a.start < b.start; });

  // The reader takes 100 bytes and exits, so later writes meet a pipe without a reader, which
  // raises SIGPIPE.
  FILE *reader = popen("head -c 100 > /dev/null", "w");
  ASSERT_NE(reader, nullptr);
  long printed;
  {
    // Declared before the buffer so that it is destroyed after it: any write made while the buffer
    // is torn down still meets the handler and not the default action, which would end the
    // process.
    BrokenPipeGuard guard(true);
    OutputBuffer out(reader);
    printed = print_concordance(out, cl, false, &CD, 0, -1, PRINT_MODE_ASCII);
    // Both checks belong inside the block, because the guard clears the flag when it goes.
    EXPECT_TRUE(out.Stopped());
    EXPECT_EQ(broken_pipe, 1);
  }
  EXPECT_EQ(broken_pipe, 0);
  pclose(reader);
  // Some lines fit into the buffer and the pipe before the missing reader is noticed, so the limit
  // is a tenth of the lines, 50000, and not a handful.
  EXPECT_LT(printed, kLines / 10);

  // "cat" installs the handler for the pipe and puts the host's back.
  struct sigaction before, after;
  // With a null new action sigaction just reports the current one, so this does not disturb what
  // is being compared.
  sigaction(SIGPIPE, nullptr, &before);
  std::string command = "| head -c 100 > /dev/null";
  Redir rd = {command.data(), "w", nullptr, 0, 0};
  auto start = std::chrono::steady_clock::now();
  catalog_corpus(cl, &rd, 0, -1, PRINT_MODE_ASCII);
  // Here no line count is returned, so elapsed time stands in for it; a steady clock keeps changes
  // of the system time out of the measurement.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  sigaction(SIGPIPE, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// The date and the user vary; the rest of a header is fixed.
std::string without_user_and_date(const std::string &header) {
  std::istringstream lines(header);
  std::string line, result;
  while (std::getline(lines, line)) {
    // The capitalised label covers the plain, HTML and LaTeX headers, the tag the SGML one. The
    // whole line is replaced, so its position in the header is still checked although its content
    // is not.
    if (line.find("User:") != std::string::npos || line.find("<user>") != std::string::npos)
      line = "USER";
    if (line.find("Date:") != std::string::npos || line.find("<date>") != std::string::npos)
      line = "DATE";
    // getline strips the newline and each line gets one back, so a header whose last line lacks it
    // looks the same here as one that has it.
    result += line + "\n";
  }
  return result;
}

TEST_F(CatTest, CorpusHeaders) {
  CorpusList *cl = Subcorpus("HOSTILE", "Last", {{{0, 1}}});
  // The query line of the header joins these two fields with "; ". The text contains <, & and $,
  // so HTML and LaTeX have to escape it, each in its own way, while the SGML header shows no
  // query.
  cl->query_corpus_name = cl_strdup("HOSTILE");
  cl->query_text = cl_strdup("[word=\"<\" & pos=\"$\"]");
  // Different units on the two sides: the plain header names the left one "words" while the markup
  // headers say "tokens", and the right one carries the name of the structure, which LaTeX must
  // write as s\_id.
  Apply("lc=3 words; rc=1 s_id");
  const struct {
    int mode;
    const char *expected;
  } cases[] = {
      {PRINT_MODE_ASCII,
       "#---------------------------------------------------------------------\n#\n"
       "USER\nDATE\n"
       "# Corpus:  HOSTILE (Hostile <b>corpus</b> & co)\n# Name:    HOSTILE:Last\n"
       "# Size:    1 intervals/matches\n# Context: 3 words left, 1 s_id right\n#\n"
       "# Query: HOSTILE; [word=\"<\" & pos=\"$\"]\n"
       "#---------------------------------------------------------------------\n"},
      {PRINT_MODE_SGML,
       "<concordanceInfo>\nUSER\nDATE\n"
       "<corpus>HOSTILE (Hostile &lt;b&gt;corpus&lt;/b&gt; &amp; co)</corpus>\n"
       "<subcorpus>HOSTILE:Last</subcorpus>\n<size>1</size>\n"
       "<leftContext size=3 base=\"tokens\">\n<rightContext size=1 base=\"s_id\">\n"
       "</concordanceInfo>\n"},
      {PRINT_MODE_HTML,
       "<table>\n<tr><td colspan=2><em>This concordance was generated by:</em></td></tr>\n"
       "USER\nDATE\n"
       "<tr><td>Corpus:</td><td>HOSTILE (Hostile &lt;b&gt;corpus&lt;/b&gt; &amp; co)</td></tr>\n"
       "<tr><td>Subcorpus:</td><td>HOSTILE:Last</td></tr>\n"
       "<tr><td>Number of matches:</td><td>1</td></tr>\n"
       "<tr><td>Left display context:</td><td>3 tokens</td></tr>\n"
       "<tr><td>Right display context:</td><td>1 s_id</td></tr>\n</table>\n"
       "<blockquote>HOSTILE; [word=\"&lt;\" &amp; pos=\"$\"]</blockquote>\n<p>\n"},
      {PRINT_MODE_LATEX,
       "\\begin{quote}\n\\begin{tabular}{ll}\nUSER\nDATE\n"
       "Corpus: & HOSTILE (Hostile $<$b$>$corpus$<$/b$>$ \\& co) \\\\\n"
       "Subcorpus: & HOSTILE:Last \\\\\nNumber of matches: & 1 \\\\\n"
       "Left display context: & 3 tokens \\\\\nRight display context: & 1 s\\_id \\\\\n"
       "\\end{tabular}\n\\par\\noindent Query: {\\tt HOSTILE; [word=\"$<$\" \\& pos=\"\\$\"]}\n"
       "\\end{quote}\n"},
  };
  for (const auto &c : cases) {
    std::string path = (dir_ / "header").string();
    FILE *file = fopen(path.c_str(), "w");
    // The last argument forces the header. Without it HTML would print none at this point, because
    // the header option is not yet set.
    print_corpus_info_header(cl, file, c.mode, 1);
    // Closing writes out what stdio still holds, so it has to happen before the file is read back.
    fclose(file);
    EXPECT_EQ(without_user_and_date(read_file(path)), c.expected) << c.mode;
  }

  // "cat" prints the header with the header option; HTML only then.
  ResetDisplay();
  set_current_corpus(cl, 1);
  Apply("c=0; cpos=0");
  // The baseline without the header option: the HTML output starts directly with the rule of the
  // list.
  EXPECT_EQ(Cat(cl, PRINT_MODE_HTML), "<HR><UL>\n<LI><B>&lt;script&gt; &amp;</B>\n</UL>\n<HR>\n");
  // Adds to the settings made above and does not replace them; the line expected below therefore
  // still has no context and no position.
  Apply("po=hdr");
  std::string with_header = Cat(cl, PRINT_MODE_ASCII);
  EXPECT_THAT(with_header, HasSubstr("# Name:    HOSTILE:Last\n"));
  // The first concordance line must follow the closing rule of the header directly. Its outer
  // angle brackets are the match delimiters and the inner ones belong to the corpus text.
  EXPECT_THAT(with_header, ::testing::EndsWith("----\n<<script> &>\n"));
  EXPECT_THAT(Cat(cl, PRINT_MODE_HTML), HasSubstr("<p>\n<HR><UL>\n"));
}

// On a terminal or the pager, plain text is highlighted; the escapes are
// empty, but "ShowTargets" numbers the target and the keyword.
TEST_F(CatTest, HighlightedPlainText) {
  CorpusList *cl = Subcorpus("MINI", "Shown", {{{5, 6}}, {3}, {8}});
  Apply("c=2 words; cpos=0; ShowTargets=1");
  std::string path = scratch_.file("highlighted");
  // The second pass shows that ShowTargets alone changes nothing: the numbers (0) for the target
  // and (1) for the keyword appear just while highlighting is on.
  for (int highlight : {1, 0}) {
    highlighting = highlight;
    // Opening with "w" empties the file, so the second pass is not compared with text left by the
    // first.
    FILE *file = fopen(path.c_str(), "w");
    print_output(cl, file, 1, &CD, 0, -1, PRINT_MODE_ASCII);
    fclose(file);
    EXPECT_EQ(read_file(path), highlight ? "early(0) . <Zoë drinks> a crème(1)\n"
                                         : "early . <Zoë drinks> a crème\n");
  }
}

TEST_F(CatTest, AlignedCorpusThatCannotBeOpened) {
  // par_en's registry file alone: its aligned corpus par_de is not there.
  std::string registry_file = read_file(ZEL_BINARY_DIR "/tests/registry/par_en");
  // The copy gets an ID of its own that matches its file name, as the corpus is then looked up by
  // that name. The remaining entries stay, so the tokens of par_en can still be read through it.
  write_file(scratch_.file("lonely"), replaced(registry_file, "ID par_en", "ID lonely"));
  ASSERT_NE(ensure_syscorpus(dir_.c_str(), "LONELY"), nullptr);
  CorpusList *cl = Subcorpus("LONELY", "Alone", {{{0, 2}}});
  Apply("+par_de; c=0; cpos=0");
  std::string out;
  stderr_of([&] { out = Cat(cl, PRINT_MODE_ASCII); });
  // The concordance line itself must survive the failure, and the aligned line carries a notice in
  // place of the text.
  EXPECT_EQ(out, "<Good morning .>\n-->par_de: (no alignment found)\n");
}

TEST_F(CatTest, AlignedLinePrintersOfEachMode) {
  // The four printers share one signature, so a table of function pointers can drive them with the
  // same arguments.
  const struct {
    void (*print)(FILE *, int, const char *, const char *);
    const char *expected;
  } cases[] = {
      {ascii_print_aligned_line, "-->de: Guten Morgen .\n"},
      {sgml_print_aligned_line, "<align name=\"de\">Guten Morgen .\n"},
      {html_print_aligned_line, "<P><B><EM>--&gt;de:</EM></B> Guten Morgen .</P>\n"},
      {latex_print_aligned_line, ""},
  };
  std::string path = (dir_ / "aligned").string();
  for (const auto &c : cases) {
    // Emptying the file on each pass matters for LaTeX, which prints nothing: text left by the
    // HTML pass would otherwise be read back.
    FILE *file = fopen(path.c_str(), "w");
    c.print(file, 0, "de", "Guten Morgen .");
    fclose(file);
    EXPECT_EQ(read_file(path), c.expected);
  }
  // In the table layout the aligned text becomes a row across four columns, matching the position,
  // left context, match and right context cells of an HTML table line.
  GlobalPrintOptions.print_tabular = 1;
  FILE *file = fopen(path.c_str(), "w");
  html_print_aligned_line(file, 0, "de", "x");
  fclose(file);
  EXPECT_EQ(read_file(path),
            "<TR><TD colspan=4 nowrap><EM><B><EM>--&gt;de:</EM></B> x</EM></TD></TR>\n");
}

// A frequency table of three cells; ids of sources and targets index
// their strings.
FrequencyTable three_cells(bool has_source = true, bool external = false) {
  // Rows of source id, target id and frequency. The second repeats source 0, which the pretty and
  // markup layouts leave blank, and has target -1, which id_string turns into "(none)". The array
  // is static because the lambdas capture nothing and are called after this function has returned.
  static const int kCells[][3] = {{0, 0, 5}, {0, -1, 3}, {1, 2, 2}};
  return {3, has_source, external,
          [](int c, int *source, int *target, int *frequency) {
            *source = kCells[c][0];
            *target = kCells[c][1];
            *frequency = kCells[c][2];
          },
          [](int id, int which) -> const char * {
            static const char *const kSources[] = {"<a>", "b&c"};
            static const char *const kTargets[] = {"x", "y", "z"};
            if (id < 0) return "(none)";
            return which == 0 ? kSources[id] : kTargets[id];
          }};
}

// Prints the table to a scratch file and returns its text. The directory is local, so the file has
// to be read before this function ends.
std::string frequency_table_text(int mode, const FrequencyTable &table) {
  ScratchDir dir("group");
  std::string path = dir.file("table");
  FILE *file = fopen(path.c_str(), "w");
  {
    // The inner block ends the buffer's life before fclose, so nothing it still holds can be lost
    // or written to a closed file.
    OutputBuffer out(file);
    print_frequency_table(out, *find_print_mode(mode), table);
  }
  fclose(file);
  return read_file(path);
}

TEST_F(CatTest, FrequencyTables) {
  const std::string separator = "#" + std::string(69, '-') + "\n";
  // Source and target are each padded to 28 columns with two blanks between them, then come a tab
  // and the frequency in 6 columns. "<a>" thus takes 25 blanks, "x" takes 27 and "(none)" takes
  // 22. The second row starts with 30 blanks, 28 for the repeated source and 2 for the gap.
  const std::string pretty = separator + "<a>" + std::string(25, ' ') + "  x" +
                             std::string(27, ' ') + "\t     5\n" + std::string(30, ' ') + "(none)" +
                             std::string(22, ' ') + "\t     3\n" + "b&c" + std::string(25, ' ') +
                             "  z" + std::string(27, ' ') + "\t     2\n";
  const struct {
    int mode;
    int pretty;
    const char *expected;
  } cases[] = {
      {PRINT_MODE_ASCII, 0, "<a>\tx\t5\n<a>\t\t3\nb&c\tz\t2\n"},
      {PRINT_MODE_ASCII, 1, pretty.c_str()},
      {PRINT_MODE_SGML, 0,
       "<TABLE>\n<TR><TD>&lt;a&gt;<TD>x<TD>5</TR>\n<TR><TD>&nbsp;<TD>(none)<TD>3</TR>\n"
       "<TR><TD>b&amp;c<TD>z<TD>2</TR>\n</TABLE>\n"},
      {PRINT_MODE_HTML, 1,
       "<BODY>\n<TABLE>\n<TR><TD>&lt;a&gt;<TD>x<TD>5</TR>\n<TR><TD>&nbsp;<TD>(none)<TD>3</TR>\n"
       "<TR><TD>b&amp;c<TD>z<TD>2</TR>\n</TABLE>\n</BODY>\n"},
      {PRINT_MODE_LATEX, 0,
       "\\begin{tabular}{llr}\n$<$a$>$ & x & 5 \\\\\n & (none) & 3 \\\\\nb\\&c & z & 2 "
       "\\\\\n\\end{tabular}\n"},
  };
  for (const auto &c : cases) {
    // Set for every case because the value is global and selects between the two plain layouts.
    pretty_print = c.pretty;
    EXPECT_EQ(frequency_table_text(c.mode, three_cells()), c.expected) << c.mode << c.pretty;
  }
  pretty_print = 0;
  // Without a source attribute the first column disappears altogether. The plain layout leaves
  // target -1 empty, so the second row starts with the tab.
  EXPECT_EQ(frequency_table_text(PRINT_MODE_ASCII, three_cells(false)), "x\t5\n\t3\nz\t2\n");
  pretty_print = 1;
  std::string external = frequency_table_text(PRINT_MODE_ASCII, three_cells(true, true));
  // The pretty table has one separator and so one '#'; an externally counted table must contain
  // three of these characters.
  EXPECT_EQ(std::count(external.begin(), external.end(), '#'), 3);
}

// Rows written without printf pad as printf does; formats with other
// conversions still go through printf.
TEST_F(CatTest, FrequencyRowsPadAsPrintf) {
  // The first three rows use just plain widths and literal percent signs; the next two have
  // precisions, and the last leaves out the frequency. For the first cell, row one gives "ab  |
  // |7    |%".
  const char *const kRows[] = {"%-4s|%6s|%-5d|%%\n", "%s%s%d", "%%%3s=%-3s:%d;",
                               "%.2s %s %d\n", "%s %s %5.3d\n", "%s %s\n"};
  // Thirty characters, more than any width in the rows: a printf width is a minimum, so the text
  // must run over its column and not be cut.
  const char *const kLongSource = "a-source-longer-than-any-width";
  // The frequencies cover a short number, one wider than the 5 columns of the first row, and a
  // negative one. Neighbouring cells differ in source, so blanking a repeated source cannot affect
  // the comparison.
  const int kCells[][3] = {{0, 0, 7}, {1, 1, 123456}, {0, 1, -42}};
  const FrequencyTable table = {3, true, false,
                                [&](int c, int *source, int *target, int *frequency) {
                                  *source = kCells[c][0];
                                  *target = kCells[c][1];
                                  *frequency = kCells[c][2];
                                },
                                [&](int id, int which) -> const char * {
                                  if (which == 0) return id == 0 ? "ab" : kLongSource;
                                  return id == 0 ? "" : "xyz";
                                }};
  for (const char *row : kRows) {
    // With nothing but the row filled in, the output is expected to consist of the three rows
    // alone.
    GroupLayout layout;
    layout.row = row;
    // A copy, so that putting in the test layout leaves the registered print mode as it was.
    PrintMode mode = *find_print_mode(PRINT_MODE_ASCII);
    // Both layouts are replaced, which makes the result independent of pretty_print.
    mode.group = mode.pretty_group = &layout;
    std::string expected;
    for (const auto &cell : kCells) {
      char line[256];
      // The reference comes from printf itself with the same three arguments. A row with fewer
      // conversions is fine, since C ignores surplus arguments.
      snprintf(line, sizeof line, row, cell[0] == 0 ? "ab" : kLongSource,
               cell[1] == 0 ? "" : "xyz", cell[2]);
      expected += line;
    }
    ScratchDir dir("rows");
    const std::string path = dir.file("table");
    FILE *file = fopen(path.c_str(), "w");
    {
      OutputBuffer out(file);
      print_frequency_table(out, mode, table);
    }
    fclose(file);
    EXPECT_EQ(read_file(path), expected) << row;
  }
}

// A reader that goes away stops a long table within a buffer.
TEST_F(CatTest, BrokenPipeStopsALongFrequencyTable) {
  constexpr int kCells = 1000000;
  int read = 0;
  // The counter is captured by reference, so it shows how many cells the printer asked for before
  // it stopped. Every cell has its own source and the frequencies fall from 1000000 to 1.
  const FrequencyTable table = {kCells, true, false,
                                [&read](int c, int *source, int *target, int *frequency) {
                                  read++;
                                  *source = c;
                                  *target = c;
                                  *frequency = kCells - c;
                                },
                                [](int, int) { return "value"; }};
  FILE *reader = popen("head -c 100 > /dev/null", "w");
  ASSERT_NE(reader, nullptr);
  {
    BrokenPipeGuard guard(true);
    OutputBuffer out(reader);
    print_frequency_table(out, *find_print_mode(PRINT_MODE_ASCII), table);
    // Checked while the buffer still exists, as it alone knows that it gave up.
    EXPECT_TRUE(out.Stopped());
  }
  pclose(reader);
  // The limit is 100000 cells. Fetching cells must stop along with the writing, so a printer that
  // read the whole table and merely dropped the output would fail here.
  EXPECT_LT(read, kCells / 10);
}

TEST_F(CatTest, ConvertersAndPuts) {
  // The converter leaves the double quote alone; html_puts below can replace it as well.
  EXPECT_STREQ(sgml_convert_string("a<b>&c\"d"), "a&lt;b&gt;&amp;c\"d");
  EXPECT_STREQ(html_convert_string("<&>"), "&lt;&amp;&gt;");
  EXPECT_STREQ(latex_convert_string("$&\\_<>%#{}~^"),
               "\\$\\&\\textbackslash{}\\_$<$$>$\\%\\#\\{\\}\\textasciitilde{}"
               "\\textasciicircum{}");
  const char *plain = "<b>";
  // Compares addresses and not text: plain mode returns its argument itself, so the result lives
  // no longer than the string passed in.
  EXPECT_EQ(ascii_convert_string(plain), plain);
  // One character over the limit. Conversion gives null for 8193 characters, and skipping the
  // first one leaves 8192, which is accepted.
  std::string long_text(8193, 'x');
  EXPECT_EQ(html_convert_string(long_text.c_str()), nullptr);
  EXPECT_NE(html_convert_string(long_text.c_str() + 1), nullptr);
  EXPECT_EQ(latex_convert_string(nullptr), nullptr);

  std::string path = (dir_ / "puts").string();
  FILE *file = fopen(path.c_str(), "w");
  // The last argument chooses what is escaped: 15 replaces angle brackets, ampersands and quotes,
  // 4 replaces the ampersand alone, and 0 writes the text as it is.
  html_puts(file, "<a href=\"x\">&</a>", 15);
  sgml_puts(file, "|<&>\"|", 4);
  sgml_puts(file, "<>", 0);
  fclose(file);
  EXPECT_EQ(read_file(path), "&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;|<&amp;>\"|<>");
}

TEST_F(CatTest, FieldMarkersFollowTheLayout) {
  // The second argument tells the two ends of a field apart: 0 asks for the opening marker and 1
  // for the closing one.
  EXPECT_STREQ(sgml_print_field(TargetField, 1), "</COLLOCATE>");
  EXPECT_STREQ(html_print_field(MatchField, 0), "<B>");
  EXPECT_STREQ(latex_print_field(KeywordField, 0), "{\\sl ");
  // Null means no marker, so callers have to test for it before printing. A value outside the
  // enumeration gives the same result.
  EXPECT_EQ(html_print_field(MatchEndField, 0), nullptr);
  EXPECT_EQ(html_print_field(static_cast<FieldType>(9), 0), nullptr);
  // In a table the end of the match also closes its cell and opens the one for the right context,
  // so the same call now returns more than the bold end tag.
  GlobalPrintOptions.print_tabular = 1;
  EXPECT_STREQ(html_print_field(MatchField, 1), "</B></TD><TD nowrap>");
  // Wrapping takes nowrap out of the cell that is opened.
  GlobalPrintOptions.print_wrap = 1;
  EXPECT_STREQ(html_print_field(MatchField, 1), "</B></TD><TD>");
  EXPECT_STREQ(html_print_field(NoField, 0), "<TD>");
  EXPECT_STREQ(latex_print_field(MatchField, 0), " & {\\bf ");
  // Plain highlighting: empty escapes; "ShowTargets" numbers the fields.
  EXPECT_EQ(ascii_print_field(TargetField, 1), nullptr);
  // The numbers belong to the closing side: the opening marker checked last stays null even with
  // this setting.
  show_targets = 1;
  EXPECT_STREQ(ascii_print_field(TargetField, 1), "(0)");
  EXPECT_STREQ(ascii_print_field(KeywordField, 1), "(1)");
  EXPECT_EQ(ascii_print_field(KeywordField, 0), nullptr);
}

TEST_F(CatTest, ConcordanceLineErrors) {
  CorpusList *cl = Subcorpus("MINI", "One", {{{1, 1}}});
  Apply("c=0");
  std::string path = (dir_ / "line").string();
  FILE *file = fopen(path.c_str(), "w");
  // The subcorpus has one match, so element 1 is just past the end.
  stderr_of([&] { print_concordance_line(file, cl, 1, 0, nullptr); });
  EXPECT_STREQ(last_zel_error_message, "Illegal element in print_concordance_line");
  stderr_of([&] { print_concordance_line(nullptr, cl, 0, 0, nullptr); });
  // Each message is checked right after its call, since the next error overwrites it.
  EXPECT_STREQ(last_zel_error_message, "Empty corpus or empty output file");
  // The valid call comes last; the file must hold this one line, which also shows that the
  // rejected element wrote nothing.
  print_concordance_line(file, cl, 0, 0, nullptr);
  fclose(file);
  EXPECT_EQ(read_file(path), "        1: <café>\n");
}

TEST_F(CatTest, CorpusInfo) {
  const std::string build = ZEL_BINARY_DIR;
  EXPECT_EQ(stdout_of([] { corpus_info(findcorpus("MINI", SYSTEM, 0)); }),
            "Size:    23\nCharset: utf8\nProperties:\n\tlanguage = 'en'\n\tcharset = 'utf8'\n\n"
            "No further information available about MINI\n");

  // A subcorpus shows its mother; the info file is copied.
  std::string info = (dir_ / "info.txt").string();
  // The angle brackets show that the file is copied as it stands, without escaping.
  write_file(info, "About <mini>.\n");
  std::string registry_file = read_file(build + "/tests/registry/mini");
  registry_file = replaced(registry_file, "ID mini", "ID infomini");
  // Finds the end of the HOME line so that the INFO entry can go in as a line of its own right
  // after it; the rest of the registry file stays untouched.
  size_t home_end = registry_file.find('\n', registry_file.find("HOME "));
  registry_file.insert(home_end + 1, "INFO \"" + info + "\"\n");
  write_file(scratch_.file("infomini"), registry_file);
  CorpusList *with_info = ensure_syscorpus(dir_.c_str(), "INFOMINI");
  ASSERT_NE(with_info, nullptr);
  CorpusList *sub = Subcorpus("INFOMINI", "Part", {{{0, 0}}});
  // The subcorpus has no information of its own, so the text must come from its mother, in place
  // of the "No further information" line.
  EXPECT_THAT(stdout_of([&] { corpus_info(sub); }),
              ::testing::EndsWith("'utf8'\n\nAbout <mini>.\n"));

  // The corpus stays loaded while its file goes, so the error has to arise when the information is
  // printed and not when the corpus is opened.
  fs::remove(info);
  // Both streams are captured, because the size and the properties may still reach stdout before
  // the file turns out to be missing.
  stdout_of([&] { stderr_of([&] { corpus_info(with_info); }); });
  EXPECT_EQ(std::string(last_zel_error_message), "Can't open info file " + info + " for reading");

  // A subcorpus whose mother is not in the list.
  free(sub->mother_name);
  sub->mother_name = cl_strdup("GONE");
  stderr_of([&] { corpus_info(sub); });
  EXPECT_STREQ(last_zel_error_message,
               "Part is a subcorpus of GONE which is not loaded. Try 'info GONE' for information "
               "about GONE.\n");
  // The subcorpus goes first, as it was built on the corpus dropped after it.
  dropcorpus(sub);
  dropcorpus(with_info);

  // A record with nothing but a name set, which corpus_info must report as corrupt and not treat
  // as a corpus.
  CorpusList *cleared = NewCL();
  cleared->name = cl_strdup("Odd");
  stderr_of([&] { corpus_info(cleared); });
  EXPECT_STREQ(last_zel_error_message, "Corrupt corpus information for Odd");
  // Released by hand and not through dropcorpus: the record is reset first and the struct freed
  // last, since its fields cannot be reached afterwards.
  initialize_cl(cleared, 1);
  std::free(cleared);
}

}  // namespace
}  // namespace zel::testing
