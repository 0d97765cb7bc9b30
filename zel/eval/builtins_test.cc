/*
 * Passes hand-made argument values to call_predefined_function() and compares the result, or the
 * error text, with a table of expected outcomes. The fixture supplies one positional and one
 * structural attribute of a small corpus, which table entries reach through argument nodes and
 * lexicon ids. Errors are read from last_zel_error_message, which outlives a call, so the table
 * loop resets it before calling. A second test pins down the order of the names in
 * builtin_function and the printed names of the value types.
 */
#include "zel/eval/builtins.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "cl/positional.h"
#include "zel/eval/tree_test_util.h"
#include "zel/output/messages.h"

namespace {

using namespace zel::testing;

// The braces clear the whole value first, so a caller that gives just a type gets number 0. The
// real member is never filled in: the ATTAT_FLOAT value made here serves to provoke a type
// mismatch, not to be read.
TypedValue value_of(int type, int number = 0) {
  TypedValue v{};
  v.type = type;
  v.value.number = number;
  return v;
}
// The pointer is borrowed, so the string must outlive the value. Literals do, and long_text is
// declared ahead of the table that points into it.
TypedValue text_value(const char *s) {
  TypedValue v{};
  v.type = ATTAT_STRING;
  v.value.text = const_cast<char *>(s);
  return v;
}
// An undefined argument, such as a reference through a label that is not set.
TypedValue none_value() { return value_of(ATTAT_NONE); }
TypedValue pos_value(int n) { return value_of(ATTAT_POS, n); }
TypedValue int_value(int n) { return value_of(ATTAT_INT, n); }

class BuiltinsTest : public testing::Test {
 protected:
  // The corpus has to exist before its attributes are looked up; if it is missing, the assertion
  // ends the set-up and the test body is not run.
  void SetUp() override {
    ASSERT_NE(mini_corpus(), nullptr);
    word_ = mini_attribute("word", ATTYPE_POSITIONAL);
    s_ = mini_attribute("s", ATTYPE_STRUCTURAL);
  }
  Attribute *word_, *s_;
};

TEST_F(BuiltinsTest, EveryFunctionWithItsArgumentsAndErrors) {
  // Long enough that prefix and minus must run out of room in string_buffer.
  const std::string long_text(3000, 'a');
  // A PAREF value carries an attribute and a lexicon id instead of text, so the entries using it
  // check that f and prefix resolve ids themselves.
  TypedValue tea{};
  tea.type = ATTAT_PAREF;
  tea.value.parefres.attr = word_;
  tea.value.parefres.lexicon_id = cl_str2id(word_, "tea");
  ASSERT_GE(tea.value.parefres.lexicon_id, 0);

  // An entry expects either an error or a value: when error is set, type, number and text are not
  // looked at.
  struct Case {
    const char *name;
    // The argument count given to the call is the size of this vector, whatever the func node
    // holds; that is how f comes to get 2 arguments.
    std::vector<TypedValue> args;
    int arg_node;       // kind of the argument node: pa_ref (word), struc_ref (s), or 0
    int type;           // result type
    int number;         // ATTAT_INT result
    const char *text;   // ATTAT_STRING result
    const char *error;  // instead of a result
  };
  // Distances are second minus first, so 5 and 2 give -3. The bound entries rest on the corpus
  // having an s region from 5 to 6 and another ending at 7. INT is accepted where POS is declared
  // and the reverse, but FLOAT is not accepted for INT. Conversion by int skips leading blanks and
  // stops at the first character that is no digit, so " -7x" gives -7 and "abc" gives 0. INT_MAX *
  // 2 is 4294967294, which wraps to -2.
  const std::vector<Case> cases = {
      {"f", {text_value("café")}, pa_ref, ATTAT_INT, 2, nullptr, nullptr},
      {"f", {tea}, pa_ref, ATTAT_INT, 2, nullptr, nullptr},
      {"f", {none_value()}, pa_ref, ATTAT_INT, 0, nullptr, nullptr},
      {"f", {text_value("nowhere")}, pa_ref, 0, 0, nullptr, "Internal error in builtin function."},
      {"f", {text_value("café")}, struc_ref, 0, 0, nullptr, "Internal error in builtin function."},
      {"distance", {pos_value(5), pos_value(2)}, 0, ATTAT_INT, -3, nullptr, nullptr},
      {"dist", {pos_value(2), pos_value(5)}, 0, ATTAT_INT, 3, nullptr, nullptr},
      {"distabs", {pos_value(5), pos_value(2)}, 0, ATTAT_INT, 3, nullptr, nullptr},
      {"distance", {int_value(1), pos_value(4)}, 0, ATTAT_INT, 3, nullptr, nullptr},
      {"int", {text_value("42")}, 0, ATTAT_INT, 42, nullptr, nullptr},
      {"int", {text_value(" -7x")}, 0, ATTAT_INT, -7, nullptr, nullptr},
      {"int", {text_value("abc")}, 0, ATTAT_INT, 0, nullptr, nullptr},
      {"int",
       {text_value("99999999999")},
       0,
       0,
       0,
       nullptr,
       "Bulitin integer conversion failed for int(99999999999)."},
      {"lbound", {int_value(5)}, struc_ref, ATTAT_INT, 1, nullptr, nullptr},
      {"lbound", {int_value(6)}, struc_ref, ATTAT_INT, 0, nullptr, nullptr},
      {"rbound", {int_value(6)}, struc_ref, ATTAT_INT, 1, nullptr, nullptr},
      {"rbound", {int_value(7)}, struc_ref, ATTAT_INT, 1, nullptr, nullptr},
      {"rbound", {int_value(4)}, struc_ref, ATTAT_INT, 0, nullptr, nullptr},
      {"lbound",
       {int_value(5)},
       pa_ref,
       0,
       0,
       nullptr,
       "Builtin lbound() function requires s-attribute argument."},
      {"rbound",
       {int_value(5)},
       0,
       0,
       0,
       nullptr,
       "Builtin rbound() function requires s-attribute argument."},
      {"unify", {text_value("|pl|sg|"), text_value("|pl|")}, 0, ATTAT_STRING, 0, "|pl|", nullptr},
      {"unify", {text_value("|a|b|"), text_value("|c|")}, 0, ATTAT_STRING, 0, "|", nullptr},
      {"unify", {none_value(), text_value("|a|")}, 0, ATTAT_STRING, 0, "|a|", nullptr},
      {"unify",
       {text_value("|a|"), none_value()},
       0,
       0,
       0,
       nullptr,
       "Last argument to builtin unify() function is undefined."},
      {"unify",
       {text_value("a"), text_value("|a|")},
       0,
       0,
       0,
       nullptr,
       "Malformed feature sets passed to builtin unify(a, |a|)."},
      {"ambiguity", {text_value("|a|b|c|")}, 0, ATTAT_INT, 3, nullptr, nullptr},
      {"ambiguity", {text_value("|")}, 0, ATTAT_INT, 0, nullptr, nullptr},
      {"ambiguity", {none_value()}, 0, ATTAT_INT, 0, nullptr, nullptr},
      {"ambiguity",
       {text_value("a|b")},
       0,
       0,
       0,
       nullptr,
       "Malformed input string passed to builtin ambiguity(a|b)."},
      {"add", {int_value(2), int_value(3)}, 0, ATTAT_INT, 5, nullptr, nullptr},
      {"add", {pos_value(7), int_value(1)}, 0, ATTAT_INT, 8, nullptr, nullptr},
      {"sub", {int_value(2), int_value(3)}, 0, ATTAT_INT, -1, nullptr, nullptr},
      {"mul", {int_value(-4), int_value(3)}, 0, ATTAT_INT, -12, nullptr, nullptr},
      {"mul", {int_value(INT_MAX), int_value(2)}, 0, ATTAT_INT, -2, nullptr, nullptr},  // 32-bit
                                                                                        // wrap
      {"prefix",
       {text_value("walking"), text_value("walked")},
       0,
       ATTAT_STRING,
       0,
       "walk",
       nullptr},
      {"prefix", {text_value("x"), text_value("y")}, 0, ATTAT_STRING, 0, "", nullptr},
      {"prefix", {tea, text_value("team")}, 0, ATTAT_STRING, 0, "tea", nullptr},
      {"minus", {text_value("walking"), text_value("walked")}, 0, ATTAT_STRING, 0, "ing", nullptr},
      {"is_prefix", {text_value("walk"), text_value("walked")}, 0, ATTAT_INT, 1, nullptr, nullptr},
      {"is_prefix", {text_value("walked"), text_value("walk")}, 0, ATTAT_INT, 0, nullptr, nullptr},
      {"is_prefix", {text_value(""), text_value("walk")}, 0, ATTAT_INT, 1, nullptr, nullptr},
      {"is_prefix", {text_value("walk"), text_value("walk")}, 0, ATTAT_INT, 1, nullptr, nullptr},
      {"prefix",
       {none_value(), text_value("a")},
       0,
       0,
       0,
       nullptr,
       "First argument to builtin prefix() function is undefined."},
      {"minus",
       {text_value("a"), none_value()},
       0,
       0,
       0,
       nullptr,
       "Second argument to builtin minus() function is undefined."},
      {"prefix",
       {text_value(long_text.c_str()), text_value(long_text.c_str())},
       0,
       0,
       0,
       nullptr,
       "DCR string buffer overflow in builtin function prefix()."},
      {"minus",
       {text_value(long_text.c_str()), text_value("b")},
       0,
       0,
       0,
       nullptr,
       "DCR string buffer overflow in builtin function minus()."},
      {"ignore", {pos_value(3)}, 0, ATTAT_INT, 1, nullptr, nullptr},
      {"f",
       {text_value("a"), text_value("b")},
       0,
       0,
       0,
       nullptr,
       "Predefined function f got 2 args, takes 1 (mismatch)"},
      {"distance",
       {text_value("a"), pos_value(1)},
       0,
       0,
       0,
       nullptr,
       "Builtin function distance(): argument type mismatch at arg #0\n\tExpected ATTAT_POS, "
       "got ATTAT_STRING."},
      {"add",
       {int_value(1), value_of(ATTAT_FLOAT)},
       0,
       0,
       0,
       nullptr,
       "Builtin function add(): argument type mismatch at arg #1\n\tExpected ATTAT_INT, got "
       "ATTAT_FLOAT."},
  };
  for (const Case &c : cases) {
    // All entries share the same assertions, so the trace is what tells which one failed.
    SCOPED_TRACE(testing::Message() << c.name << " (" << (c.error ? c.error : "ok") << ")");
    const int id = find_predefined(c.name);
    ASSERT_GE(id, 0);
    // Kinds other than the two references become a number leaf, which has no attribute for lbound
    // or rbound to find.
    Constrainttree arg = c.arg_node == pa_ref      ? make_pa_ref(word_)
                         : c.arg_node == struc_ref ? make_struc_ref(s_)
                                                   : make_num(0);
    // One argument node is enough even for functions of two arguments, since the values come from
    // args.
    Tree node(make_func(id, {arg}));
    std::vector<TypedValue> args = c.args;
    TypedValue result;
    // Preset to a type other than ATTAT_NONE, so that the check after a failure proves the call
    // itself reset it.
    result.type = ATTAT_INT;
    // Without this, a message left by the previous entry could pass for the expected one.
    strcpy(last_zel_error_message, "none");
    const int ok = call_predefined_function(id, args.data(), static_cast<int>(args.size()),
                                            node.get(), &result);
    if (c.error != nullptr) {
      EXPECT_EQ(ok, 0);
      EXPECT_EQ(result.type, ATTAT_NONE);
      EXPECT_STREQ(last_zel_error_message, c.error);
      continue;
    }
    ASSERT_EQ(ok, 1) << last_zel_error_message;
    // Fatal on purpose: the type decides which member of the value may be read below.
    ASSERT_EQ(result.type, c.type);
    if (c.type == ATTAT_INT) {
      EXPECT_EQ(result.value.number, c.number);
    }
    if (c.type == ATTAT_STRING) {
      EXPECT_STREQ(result.value.text, c.text);
      // Compares pointers, not text: the string entries come from unify, prefix and minus, whose
      // results must lie in the result's own buffer.
      EXPECT_EQ(result.value.text, result.string_buffer);
    }
  }
}

TEST_F(BuiltinsTest, NamesIdsAndTypeNames) {
  // The order matters: the index of a name here is the id that func nodes store.
  const char *const names[] = {"f",      "distance",  "dist",      "distabs", "int", "lbound",
                               "rbound", "unify",     "ambiguity", "add",     "sub", "mul",
                               "prefix", "is_prefix", "minus",     "ignore"};
  for (int id = 0; id < 16; ++id) {
    EXPECT_EQ(builtin_function[id].id, id);
    EXPECT_STREQ(builtin_function[id].name, names[id]);
    EXPECT_EQ(find_predefined(names[id]), id);
    EXPECT_EQ(is_predefined_function(names[id]), 1);
  }
  EXPECT_EQ(builtin_function[16].name, nullptr);
  // Lookup is case-sensitive.
  EXPECT_EQ(find_predefined("Distance"), -1);
  EXPECT_EQ(is_predefined_function("upper"), 0);

  TypedValue result;
  // 16 is the id of the end marker, one past the last function. The null arguments and node
  // require that it be rejected before either is used.
  EXPECT_EQ(call_predefined_function(16, nullptr, 0, nullptr, &result), 0);
  EXPECT_STREQ(last_zel_error_message, "Internal error in builtin function.");

  // Listed by numeric value, ATTAT_NONE being 0 and ATTAT_PAREF 6; the two checks after the loop
  // probe just outside that range.
  const char *const types[] = {"ATTAT_NONE", "ATTAT_POS",   "ATTAT_STRING", "ATTAT_INT",
                               "ATTAT_VAR",  "ATTAT_FLOAT", "ATTAT_PAREF"};
  for (int t = 0; t < 7; ++t) EXPECT_STREQ(attat_name(t), types[t]);
  EXPECT_STREQ(attat_name(7), "<UNKNOWN>");
  EXPECT_STREQ(attat_name(-1), "<UNKNOWN>");
}

}  // namespace
