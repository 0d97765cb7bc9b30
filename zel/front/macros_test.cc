/*
 * Checks macro definition, expansion, macro files, listing and line cleaning against the real
 * interpreter, which the fixture starts before each test. Definitions go into the global table and
 * are read back as text by body_text. Calls are fed to the scanner by expansion, which returns
 * what expand_macro pushed on the input stack and then empties that stack. Error cases capture
 * stderr, look for the message and then check what is still defined. Flags such as parseonly,
 * silent, pretty_print and enable_macros are process-global, so a value set here is seen by the
 * code under test.
 */
#include "zel/front/macros.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cl/corpus_test_util.h"
#include "zel/front/command_test_util.h"

namespace {

using zel::testing::start_interpreter;
using zel::testing::stderr_of;

// The body of a macro written back as a definition: literal text, "$d" for
// argument d, "$$" for the pseudo-argument.
std::string body_text(MacroEntry macro) {
  // The segment string must be tested before the number, because literal text and "$$" both carry
  // arg -1 and differ only in string being NULL. Segments for argument 1, "." and argument 0 come
  // back as "$1.$0".
  std::string body;
  for (MacroSegment s = macro->replacement; s != nullptr; s = s->next) {
    if (s->string != nullptr) {
      body += s->string;
    } else {
      body += s->arg >= 0 ? "$" + std::to_string(s->arg) : "$$";
    }
  }
  return body;
}

// Expands the call name(arguments...) whose argument text (after the
// opening bracket) is rest; the text of the expansion, "" on failure.
std::string expansion(const char *name, std::string rest) {
  // The stream reads straight from the buffer of rest, which is passed by value so that it is
  // writable and outlives the scan.
  FILE *input = fmemopen(rest.data(), rest.size(), "r");
  yyrestart(input);
  std::string text;
  // The text is copied here because delete_macro_buffers removes the buffer that holds it. The
  // expansion just pushed is the head of InputBufferList.
  if (expand_macro(name)) text = InputBufferList->data;
  delete_macro_buffers(0);
  // The scanner is detached from the stream before fclose, so it keeps no pointer to a closed
  // FILE.
  yyrestart(nullptr);
  fclose(input);
  return text;
}

class MacroTest : public ::testing::Test {
 protected:
  void SetUp() override { start_interpreter(); }
  cl::testing::ScratchDir dir_;
};

TEST_F(MacroTest, BuiltInMacros) {
  EXPECT_EQ(MacroHash->size, 8009);
  struct Builtin {
    const char *name;
    int args;
    const char *body;
  } builtins[] = {
      {"unify", 2, "$1.$0"},
      {"unify", 3, "unify($1.$0, /unify($0,'$2'))"},
      {"unify", 6, "unify($1.$0, /unify($0,'$2','$3','$4','$5'))"},
      {"region", 2, "(<$0> $1:[] []* </$0>)"},
      {"in_region", 3, "(<$0> []* ( ($1) []* ($2) | ($2) []* ($1) ) []* </$0>)"},
      {"undef", 1, "(ignore(~$0))"},
      {"undef", 4, "(/undef($0) & /undef($1,$2,$3))"},
      {"undef", 10, "(/undef($0) & /undef($1,$2,$3,$4,$5,$6,$7,$8,$9))"},
      {"codist", 2, "/codist[word, '$0', $1]"},
  };
  // A macro is found by name and argument count together, so the variants of unify are separate
  // entries. That lets bodies call their own name without recursion: unify(6) calls unify(5), and
  // undef(4) calls undef(1) and undef(3).
  for (const Builtin &b : builtins) {
    MacroEntry macro = MacroHashLookup(b.name, b.args);
    ASSERT_NE(macro, nullptr) << b.name << "(" << b.args << ")";
    EXPECT_EQ(body_text(macro), b.body) << b.name << "(" << b.args << ")";
  }
  MacroEntry unify5 = MacroHashLookup("unify", 5);
  EXPECT_STREQ(unify5->argnames[0], "Att");
  EXPECT_STREQ(unify5->argnames[4], "Lab4");
  EXPECT_STREQ(MacroHashLookup("undef", 3)->argnames[2], "Lab3");
  // Eleven is one more than MAX_MACRO_ARGS, so no such entry can exist.
  EXPECT_EQ(MacroHashLookup("unify", 11), nullptr);
}

TEST_F(MacroTest, ArgumentsAndPseudoArgumentsAreFilledIn) {
  // With a prototype the count passed in (0) is ignored and 2 is computed from "$0=X $1=Y". In the
  // body, "$x" and the final "$" name no argument and stay literal text.
  ASSERT_EQ(define_macro("twice", 0, "$0=X $1=Y", "$0-$1 $0 $$ $x $"), 1);
  EXPECT_EQ(MacroHashLookup("twice", 2)->args, 2);
  // Read before the first call, because expanding "$$" uses the current value and then advances
  // it: the first expansion shows n, the second n + 1.
  unsigned int n = pseudo_arg_counter;
  EXPECT_EQ(expansion("twice", "a, 'b c')"), "a-b c a _pseudo_" + std::to_string(n) + " $x $");
  // Numbers as written, a trailing comma, either closing bracket.
  EXPECT_EQ(expansion("twice", "-7, \"q\",]"),
            "-7-q -7 _pseudo_" + std::to_string(n + 1) + " $x $");
  // The number of arguments read selects the entry: "s]" gives one and picks region(1), "s, a]"
  // gives two and picks region(2).
  EXPECT_EQ(expansion("region", "s]"), "(<s> []* </s>)");
  EXPECT_EQ(expansion("region", "s, a]"), "(<s> a:[] []* </s>)");
  ASSERT_EQ(define_macro("none", 0, nullptr, "x"), 1);
  EXPECT_EQ(expansion("none", ")"), "x");
}

TEST_F(MacroTest, NestedCallsAndTheirLimit) {
  // A call in an argument is expanded while the arguments are read.
  ASSERT_EQ(define_macro("w", 1, nullptr, "<$0>"), 1);
  // The quotes belong to the body of q, so its expansion is scanned as a quoted string and reaches
  // w without them, giving <x>.
  ASSERT_EQ(define_macro("q", 0, nullptr, "'x'"), 1);
  EXPECT_EQ(expansion("w", "/q[])"), "<x>");
  std::string deep;
  // Each "/w(" starts a call while the one before it is still reading its arguments, so 150 calls
  // are open at once and the limit of 100 is passed. Parsing fails before the missing closing
  // brackets matter.
  for (int i = 0; i < MAX_MACRO_DEPTH + 50; ++i) deep += "/w(";
  std::string messages = stderr_of([&] { EXPECT_EQ(zel_parse_string((deep + "a)").c_str()), 0); });
  EXPECT_NE(messages.find("Macro calls nested deeper than 100 levels."), std::string::npos);
  EXPECT_EQ(InputBufferList, nullptr);
  // The next call starts from depth 0 again.
  EXPECT_EQ(stderr_of([] { EXPECT_EQ(zel_parse_string("/w(/q[]);"), 1); }), "");
}

TEST_F(MacroTest, ARedefinitionDuringItsExpansionIsSafe) {
  parseonly = 0;
  // The body redefines the very macro being expanded, so the old entry is freed while its text is
  // still being read. The buffer keeps its own text and its macro pointer becomes NULL, which lets
  // the rest of the command be read.
  ASSERT_EQ(define_macro("redo", 0, nullptr, "define macro redo(0) 'y';"), 1);
  stderr_of([] { EXPECT_EQ(zel_parse_string("/redo[];"), 1); });
  EXPECT_EQ(body_text(MacroHashLookup("redo", 0)), "y");
}

TEST_F(MacroTest, DefinitionErrorsLeaveNothingDefined) {
  const char *messages[] = {
      "Syntax error in macro prototype e(x)",
      "Invalid argument $2 in macro e(2).",
  };
  std::string out = stderr_of([] {
    EXPECT_EQ(define_macro("e", 0, "x", "a"), 0);
    // With two arguments the valid references are $0 and $1, so $2 is out of range.
    EXPECT_EQ(define_macro("e", 2, nullptr, "$2"), 0);
  });
  for (const char *m : messages) EXPECT_NE(out.find(m), std::string::npos) << m;
  EXPECT_EQ(MacroHashLookup("e", 0), nullptr);
  EXPECT_EQ(MacroHashLookup("e", 2), nullptr);
  silent = 1;  // no redefinition warning
  EXPECT_EQ(stderr_of([] {
              define_macro("e", 1, nullptr, "a");
              define_macro("e", 1, nullptr, "b");
            }),
            "");
  EXPECT_EQ(body_text(MacroHashLookup("e", 1)), "b");
}

TEST_F(MacroTest, MacroFiles) {
  // Written first because its path goes into the IMPORT line of the second file.
  std::string imported = dir_.write("imported.zm", "MACRO imp(0)\n'i'\n;\n");
  std::string path = dir_.write("good.zm",
                                "# a comment line\n"
                                "MACRO two(2)\n"
                                "  [word = \"$0\"]   # trailing comment\n"
                                "\n"
                                "  [lemma = '#$1']\n"
                                ";\n"
                                "IMPORT   " +
                                    imported +
                                    "\n"
                                    "MACRO proto($0=First $1=Second)\n"
                                    "$1 \\# $0\n"
                                    ";\n");
  EXPECT_EQ(stderr_of([&] { load_macro_file(path.c_str()); }), "");
  // Body lines are cleaned and joined by one space, and the blank line between them adds nothing.
  // The "#" inside quotes is kept while the trailing comment is cut.
  EXPECT_EQ(body_text(MacroHashLookup("two", 2)), "[word = \"$0\"] [lemma = '#$1']");
  EXPECT_EQ(body_text(MacroHashLookup("imp", 0)), "'i'");
  MacroEntry proto = MacroHashLookup("proto", 2);
  ASSERT_NE(proto, nullptr);
  EXPECT_STREQ(proto->argnames[1], "Second");
  EXPECT_EQ(body_text(proto), "$1 \\# $0");
}

TEST_F(MacroTest, MacroFileErrorsStopTheFile) {
  // Line numbers here count from the first line of the case's own text. A bad argument reference
  // is reported on the line of the closing ";", since the body is checked only once it is
  // complete. The 8193 characters are one over MACRO_FILE_LINE_LENGTH.
  struct Case {
    std::string text;
    std::string message;  // %s stands for the file name
  } cases[] = {
      {"x\n", "Missing MACRO block start (file '%s', line 1)"},
      {";\n", "No MACRO block to end here (file '%s', line 1)"},
      {"MACRO a(0)\n;\n", "Definition of MACRO a(0) is empty (file '%s', line 2)"},
      {"MACRO a(0)\nMACRO b(0)\n",
       "New MACRO block before definition of MACRO a(0) ends (file '%s', line 2)"},
      {"MACRO a(0)\nIMPORT x\n", "IMPORT directive in MACRO a(0) block (file '%s', line 2)"},
      {"IMPORT  \n", "No filename specified in IMPORT directive (file '%s', line 1)"},
      {"MACRO a(x\n", "MACRO syntax error (file '%s', line 1)"},
      {"MACRO a(0)\nx\n", "End of file while defining MACRO a(0) (file '%s')"},
      {"MACRO a(1)\n$2\n;\n",
       "Syntax error in definition of MACRO a(1) (file '%s', definition ending on line 3)"},
      {"MACRO a(0)\n\"x\n;\n", "Unbalanced quotation marks (file '%s', line 2)"},
      {"MACRO a(0)\nx \\\n;\n", "Unbalanced quotation marks (file '%s', line 2)"},
      {std::string(8193, 'x') + "\n",
       "Line exceeds maximum length of 8192 characters (file '%s', line 1)"},
  };
  for (const Case &c : cases) {
    // "after" follows the faulty lines (except where they must end the file).
    bool at_end = c.message.find("End of file") == 0;
    std::string path = dir_.write(
        "bad.zm", "MACRO before(0)\nb\n;\n" + c.text + (at_end ? "" : "MACRO after(0)\na\n;\n"));
    std::string expected = c.message;
    expected.replace(expected.find("%s"), 2, path);
    // The case's own line numbers come after the three lines of "before".
    for (size_t at = expected.find("line "); at != std::string::npos;
         at = expected.find("line ", at + 1)) {
      size_t end = at + 5;
      int n = std::stoi(expected.substr(end));
      expected.replace(end, std::to_string(n).size(), std::to_string(n + 3));
    }
    MacroEntry before = MacroHashLookup("before", 0);
    // A definition completed before an error survives it, so "before" is still there from the
    // previous case. Deleting it makes the later lookup prove that this file defined it.
    if (before != nullptr) MacroHashDelete(before);
    std::string messages = stderr_of([&] { load_macro_file(path.c_str()); });
    EXPECT_NE(messages.find(expected), std::string::npos) << expected << "\n" << messages;
    EXPECT_NE(MacroHashLookup("before", 0), nullptr) << c.message;
    EXPECT_EQ(MacroHashLookup("after", 0), nullptr) << c.message;
  }
  std::string missing = dir_.file("missing.zm");
  EXPECT_NE(stderr_of([&] {
              load_macro_file(missing.c_str());
            }).find("Can't open macro definition file '" + missing + "'"),
            std::string::npos);
  std::string loop = dir_.file("loop.zm");
  // The path is needed before the text is written, because the file imports itself. Only the
  // nesting limit ends the loading.
  dir_.write("loop.zm", "IMPORT " + loop + "\n");
  EXPECT_NE(stderr_of([&] {
              load_macro_file(loop.c_str());
            }).find("IMPORT directives nested deeper than 20 files"),
            std::string::npos);
}

TEST_F(MacroTest, MacroNameLines) {
  struct Case {
    const char *text;
    const char *name;  // NULL: refused
    int args;
    const char *prototype;
  } cases[] = {
      {" a(3)", "a", 3, nullptr},
      {"\t a-b_c(10)", "a-b_c", 10, nullptr},
      {" a($0=x $1=y)", "a", 0, "$0=x $1=y"},
      {" a()", "a", 0, ""},
      {"a(0)", nullptr, 0, nullptr},
      {" 1a(0)", nullptr, 0, nullptr},
      {" a (0)", nullptr, 0, nullptr},
      {" a(11)", nullptr, 0, nullptr},
      {" a(0) x", nullptr, 0, nullptr},
      {" a(0", nullptr, 0, nullptr},
  };
  for (const Case &c : cases) {
    // Starting from -1 shows whether the count was really written. With a prototype the parser
    // reports 0 and leaves the real count to define_macro; "a()" yields an empty prototype, not
    // NULL.
    int args = -1;
    char *prototype = nullptr;
    char *name = parse_macro_name(c.text, &args, &prototype);
    if (c.name == nullptr) {
      EXPECT_EQ(name, nullptr) << c.text;
    } else {
      ASSERT_NE(name, nullptr) << c.text;
      EXPECT_STREQ(name, c.name);
      EXPECT_EQ(args, c.args) << c.text;
      if (c.prototype != nullptr) {
        EXPECT_STREQ(prototype, c.prototype);
      } else {
        EXPECT_EQ(prototype, nullptr);
      }
    }
    // Both strings belong to the caller. For refused text the name is NULL, which free accepts.
    free(name);
    free(prototype);
  }
}

TEST_F(MacroTest, ListingPrintingAndCompletion) {
  pretty_print = 0;
  ::testing::internal::CaptureStdout();
  // The upper-case prefix still finds region, so the comparison ignores case.
  list_macros("REG");
  print_macro_definition("region", 2);
  print_macro_definition("region", 7);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "\t/region(1)\n\t/region(2)\n"
            "/region[\xEF\xBF\xBDTag\xEF\xBF\xBD, \xEF\xBF\xBDLabel\xEF\xBF\xBD] = \n"
            "(<\xEF\xBF\xBDTag\xEF\xBF\xBD> \xEF\xBF\xBDLabel\xEF\xBF\xBD:[] []* "
            "</\xEF\xBF\xBDTag\xEF\xBF\xBD>)\n"
            "Macro region(7) not defined.\n");
  pretty_print = 1;

  std::vector<std::string> prototypes;
  macro_iterator_new();
  // The prefix is cut at "[", so "region[s" matches every region macro whatever its arguments.
  // Each prototype is a new string, copied into the vector and then freed.
  while (char *p = macro_iterator_next_prototype("region[s")) {
    prototypes.push_back(p);
    free(p);
  }
  // Macros come in hash table order, so they are sorted before comparing. "," sorts before "]",
  // which puts the two-argument form first.
  std::sort(prototypes.begin(), prototypes.end());
  EXPECT_EQ(prototypes, (std::vector<std::string>{"/region[Tag,Label]", "/region[Tag]"}));
  int unify = 0;
  int args = 0;
  macro_iterator_new();
  while (macro_iterator_next("unify", &args) != nullptr) ++unify;
  EXPECT_EQ(unify, 9);
  EXPECT_EQ(macro_iterator_next("unify", &args), nullptr);
  enable_macros = 0;
  macro_iterator_new();
  // A NULL prefix matches all macros, so getting NULL back can only come from enable_macros being
  // 0.
  EXPECT_EQ(macro_iterator_next_macro(nullptr), nullptr);
  EXPECT_NE(stderr_of([] { print_macro_definition("region", 1); }).find("Macros not enabled."),
            std::string::npos);
  enable_macros = 1;
  EXPECT_NE(stderr_of(macro_statistics).find("Macro hash statistics:\n\t"), std::string::npos);
}

TEST_F(MacroTest, PreprocessedLines) {
  struct Case {
    const char *line;
    const char *cleaned;  // NULL: refused
  } cases[] = {
      {"  a b  \n", "a b"},
      {"a # c\n", "a"},
      {"'#' \"#\" # c\n", "'#' \"#\""},
      {"a \\# b\n", "a \\# b"},
      {"\"a'b\"\n", "\"a'b\""},
      {"'a\n", nullptr},
      {"a\\\n", nullptr},
      {"\t\n", ""},
  };
  for (const Case &c : cases) {
    // Cleaning writes into the line, so it works on a copy of the literal. The result points into
    // that copy and must not be freed or used after it. A line with only blanks gives "", whereas
    // NULL means refused.
    std::string line = c.line;
    char *cleaned = preprocess_input_line(line.data());
    if (c.cleaned == nullptr) {
      EXPECT_EQ(cleaned, nullptr) << c.line;
    } else {
      ASSERT_NE(cleaned, nullptr) << c.line;
      EXPECT_STREQ(cleaned, c.cleaned);
    }
  }
}

}  // namespace
