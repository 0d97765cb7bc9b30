/*
 * Runs dynamic calls through the real shell and checks their return value, result, cl_errno and
 * side effects on disk. Attributes are assembled in memory by DynAttr and arguments by the
 * *_value() helpers. Tests on the fixture share a recorder program, which shows what arguments
 * arrived, and a marker path, whose existence shows that text from a value or a refused call was
 * executed. The command line builder is also tested alone, as exact text, without starting
 * anything.
 */
#include "cl/dynamic.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "cl/globals.h"
#include "tests/support/files.h"

namespace {

// A dynamic attribute built by hand: its declaration is all cl_dynamic_call
// looks at.
class DynAttr {
 public:
  // Links the declared types into the list the library walks: {A, B} gives args_[0].next =
  // &args_[1] and a null next in args_[1]. attr_ points into call_ and args_, so a copied DynAttr
  // would still refer to the source object; use it in place and keep it alive during the call.
  DynAttr(std::initializer_list<int> arg_types, int result_type, const std::string &call)
      : call_(call) {
    attr_.type = ATTYPE_DYNAMIC;
    attr_.dyn.call = call_.data();
    attr_.dyn.res_type = result_type;
    // The full size is set before linking, because growing the vector later would move the
    // elements and leave the next pointers dangling.
    args_.resize(arg_types.size());
    size_t i = 0;
    for (int t : arg_types) {
      args_[i].type = t;
      args_[i].next = i + 1 < args_.size() ? &args_[i + 1] : nullptr;
      ++i;
    }
    attr_.dyn.arglist = args_.empty() ? nullptr : &args_[0];
  }
  Attribute *get() { return &attr_; }

 private:
  std::string call_;
  std::vector<DynArg> args_;
  Attribute attr_{};
};

// Borrows s without copying it, so the string must outlive the value. A null s is allowed and
// serves as the value that cannot be written.
TypedValue str_value(const char *s) {
  TypedValue v{};
  v.type = ATTAT_STRING;
  v.value.text = const_cast<char *>(s);
  return v;
}
// ATTAT_POS and ATTAT_INT both use the number member, so one helper makes either.
TypedValue int_value(int n, int type = ATTAT_INT) {
  TypedValue v{};
  v.type = type;
  v.value.number = n;
  return v;
}
TypedValue real_value(double d) {
  TypedValue v{};
  v.type = ATTAT_FLOAT;
  v.value.real = d;
  return v;
}

// A temp dir with a program that records its arguments (NUL-separated) in
// args.out and prints their number.  Injected commands would create the
// file "pwned" there.
class DynamicCallTest : public ::testing::Test {
 protected:
  // The script empties args.out first, so a run never sees the arguments of an earlier one. The
  // quoted "$@" keeps blanks and newlines inside an argument.
  void SetUp() override {
    dir_ = scratch_.path();
    script_ = dir_ + "/record";
    // The temporary stream closes at the end of this statement, so the script is completely
    // written before anything runs it.
    std::ofstream(script_) << "#!/bin/sh\n: > " << dir_ << "/args.out\n"
                           << "for a in \"$@\"; do printf '%s\\0' \"$a\" >> " << dir_
                           << "/args.out; done\nprintf '%d\\n' $#\n";
    chmod(script_.c_str(), 0755);
    marker_ = dir_ + "/pwned";
  }

  // Splits at NUL, the one byte an argument cannot contain, so newlines survive and an empty
  // argument comes back as an empty string. After the last NUL getline() reads nothing and the
  // loop ends without an extra element.
  std::vector<std::string> RecordedArgs() {
    std::ifstream in(dir_ + "/args.out", std::ios::binary);
    std::vector<std::string> out;
    std::string a;
    while (std::getline(in, a, '\0')) out.push_back(a);
    return out;
  }
  bool Pwned() { return access(marker_.c_str(), F_OK) == 0; }

  zel::testing::ScratchDir scratch_{"dynamic"};
  std::string dir_, script_, marker_;
};

// Crosses every form of reference with every value. The empty string at the end of the list must
// still arrive as one argument rather than vanish.
TEST_F(DynamicCallTest, HostileStringsReachTheProgramAsOneLiteralArgument) {
  const std::string m = marker_;
  const std::vector<std::string> hostile = {
      "'; touch " + m + "; '",
      "$(touch " + m + ")",
      "`touch " + m + "`",
      "a\ntouch " + m,
      "\"; touch " + m + "; \"",
      "\\'; touch " + m + " #",
      "x' ; touch " + m + " ; echo '",
      "' \"$(touch " + m + ")\" '",
      "* ?",
      "  two  blanks  ",
      "$HOME $1 ${X}",
      "'",
      "\\",
      "",
  };
  // The call string's own quoting around the reference is honoured.
  struct Form {
    const char *before, *after;
  };
  // The reference stands unquoted, in double quotes, in single quotes, glued to other text, and
  // after a backslash.
  const Form forms[] = {{" ", ""}, {" \"", "\""}, {" '", "'"}, {" x", "y"}, {" \\", ""}};
  for (const Form &f : forms) {
    DynAttr attr({ATTAT_STRING}, ATTAT_INT, script_ + f.before + "$1" + f.after);
    for (const std::string &value : hostile) {
      SCOPED_TRACE("form [" + std::string(f.before) + "$1" + f.after + "], value [" + value + "]");
      TypedValue arg = str_value(value.c_str());
      TypedValue result{};
      ASSERT_EQ(cl_dynamic_call(attr.get(), &result, &arg, 1), 1);
      EXPECT_EQ(cl_errno, CDA_OK);
      EXPECT_EQ(result.type, ATTAT_INT);
      // The recorder prints its argument count, so 1 means that the value was neither split nor
      // dropped.
      EXPECT_EQ(result.value.number, 1);
      // Only x and y belong to the argument; the shell consumes quotes and backslash. For the
      // value ' the fourth form expects x'y. In the first form before[1] is the terminating NUL,
      // so the index stays in range.
      std::string expected =
          std::string(f.before[1] == 'x' ? "x" : "") + value + (f.after[0] == 'y' ? "y" : "");
      EXPECT_EQ(RecordedArgs(), std::vector<std::string>{expected});
      EXPECT_FALSE(Pwned());
    }
  }
}

TEST_F(DynamicCallTest, StringsWhereQuotingCannotHoldAreRefused) {
  const char *calls[] = {
      "echo `echo $1`",    "echo $(echo $1)", "echo \"$(echo $1)\"", "echo ${X:-$1}",
      "echo \"${X:-$1}\"", "echo x # $1",     "cat <<E\n$1\nE",      "echo $'$1'",
  };
  for (const char *call : calls) {
    SCOPED_TRACE(call);
    DynAttr attr({ATTAT_STRING}, ATTAT_STRING, call);
    // Holds two ways to create the marker. The newline matters for the call with a comment sign:
    // it would end the comment and make the second touch a command of its own.
    std::string value = "$(touch " + marker_ + ")\ntouch " + marker_;
    TypedValue arg = str_value(value.c_str());
    TypedValue result{};
    // Starts as another type, so that finding ATTAT_NONE below proves the failing call wrote it.
    result.type = ATTAT_INT;
    EXPECT_EQ(cl_dynamic_call(attr.get(), &result, &arg, 1), 0);
    EXPECT_EQ(cl_errno, CDA_DYNAMIC_ARGS);
    EXPECT_EQ(result.type, ATTAT_NONE);
    EXPECT_FALSE(Pwned());
  }
  // Numbers are safe anywhere, so these constructs still work for them.
  DynAttr arith({ATTAT_INT}, ATTAT_INT, "echo $(( $1 + 1 ))");
  TypedValue three = int_value(3), result{};
  ASSERT_EQ(cl_dynamic_call(arith.get(), &result, &three, 1), 1);
  EXPECT_EQ(result.value.number, 4);
}

TEST(DynamicCommandLine, WritesValuesAsDocumented) {
  struct Case {
    const char *call;
    std::vector<TypedValue> args;
    int var_from;
    const char *expected;  // nullptr: refused
  };
  // In the double-quoted row the value closes the open quotes, adds its own single-quoted word and
  // reopens them, which leaves "" on both sides. With var_from 1, $2 expands to the second and
  // third values with no separator: 'b''c'. With var_from 0, $2 still starts at the second value,
  // giving 23. Other uses of $, such as $x or a lone $, pass unchanged.
  const Case cases[] = {
      {"p $1", {str_value("it's")}, -1, "p 'it'\\''s'"},
      {"p \"$1\"", {str_value("it's")}, -1, "p \"\"'it'\\''s'\"\""},
      {"p '$1'", {str_value("it's")}, -1, "p 'it'\\''s'"},
      {"p \\$1", {str_value("a")}, -1, "p 'a'"},
      {"p $1 $2", {int_value(-7), real_value(2.5)}, -1, "p -7 2.500000"},
      {"p $x $ $2$1", {int_value(1), int_value(2, ATTAT_POS)}, -1, "p $x $ 21"},
      {"p $1 $2", {str_value("a"), str_value("b"), str_value("c")}, 1, "p 'a' 'b''c'"},
      {"p $2", {int_value(1), int_value(2), int_value(3)}, 0, "p 23"},
      {"p $3", {int_value(1), int_value(2)}, -1, nullptr},
      {"p $0", {int_value(1)}, -1, nullptr},
      {"p $99999999999999999999", {int_value(1)}, -1, nullptr},
      {"p $1", {str_value(nullptr)}, -1, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.call);
    std::string line;
    bool ok = cl::dynamic_command_line(c.call, c.args.data(), static_cast<int>(c.args.size()),
                                       c.var_from, &line);
    if (c.expected == nullptr) {
      EXPECT_FALSE(ok);
    } else {
      ASSERT_TRUE(ok);
      EXPECT_EQ(line, c.expected);
    }
  }
}

TEST_F(DynamicCallTest, OverlongCommandLineFailsWithoutRunning) {
  DynAttr attr({ATTAT_STRING}, ATTAT_INT, "touch " + marker_ + "; echo $1");
  // The value alone fills the limit, so the text around it pushes the line over. touch comes first
  // in the call string, so even a truncated line would leave the marker.
  std::string big(CL_DYNAMIC_MAX_COMMAND, 'x');
  TypedValue arg = str_value(big.c_str()), result{};
  EXPECT_EQ(cl_dynamic_call(attr.get(), &result, &arg, 1), 0);
  EXPECT_EQ(cl_errno, CDA_DYNAMIC_ARGS);
  EXPECT_FALSE(Pwned());
}

TEST(DynamicCall, ChecksArgumentsAgainstTheDeclaration) {
  struct Case {
    std::vector<int> declared;
    std::vector<TypedValue> actual;
    bool ok;
  };
  // ATTAT_VAR takes zero or more values of mixed types, but the arguments declared before it stay
  // mandatory. The ATTAT_POS rows show that the match is one-way: an int fits a declared position,
  // a position does not fit a declared int.
  const Case cases[] = {
      {{ATTAT_INT, ATTAT_INT}, {int_value(1), int_value(2)}, true},
      {{ATTAT_INT, ATTAT_INT}, {int_value(1), int_value(2), int_value(3)}, false},
      {{ATTAT_INT, ATTAT_INT}, {int_value(1)}, false},
      {{ATTAT_POS}, {int_value(1)}, true},
      {{ATTAT_INT}, {int_value(1, ATTAT_POS)}, false},
      {{ATTAT_INT}, {str_value("1")}, false},
      {{ATTAT_FLOAT}, {real_value(1)}, true},
      {{ATTAT_STRING, ATTAT_VAR}, {str_value("a")}, true},
      {{ATTAT_STRING, ATTAT_VAR},
       {str_value("a"), str_value("b"), str_value("c"), str_value("d")},
       true},
      {{ATTAT_STRING, ATTAT_VAR}, {int_value(1)}, false},
      {{ATTAT_VAR}, {int_value(1), str_value("x"), real_value(2)}, true},
      {{ATTAT_STRING, ATTAT_INT, ATTAT_VAR}, {str_value("a")}, false},
      {{ATTAT_INT}, {}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "declared " << c.declared.size() << ", actual " << c.actual.size());
    // The call string has no references and prints a constant, so only the argument check decides
    // the outcome.
    DynAttr attr({}, ATTAT_INT, "echo 5");
    // The declaration is a run-time vector, which cannot become the initializer_list DynAttr
    // takes, so the list is linked here. decl must live until the call returns.
    std::vector<DynArg> decl(c.declared.size());
    for (size_t i = 0; i < decl.size(); ++i) {
      decl[i].type = c.declared[i];
      decl[i].next = i + 1 < decl.size() ? &decl[i + 1] : nullptr;
    }
    attr.get()->dyn.arglist = decl.empty() ? nullptr : &decl[0];
    // Copied because the cases are const and cl_dynamic_call() takes a non-const pointer.
    std::vector<TypedValue> args = c.actual;
    TypedValue result{};
    int rc = cl_dynamic_call(attr.get(), &result, args.empty() ? nullptr : args.data(),
                             static_cast<int>(args.size()));
    if (c.ok) {
      EXPECT_EQ(rc, 1);
      EXPECT_EQ(cl_errno, CDA_OK);
      EXPECT_EQ(result.value.number, 5);
    } else {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(cl_errno, CDA_DYNAMIC_ARGS);
      EXPECT_EQ(result.type, ATTAT_NONE);
    }
  }
}

TEST(DynamicCall, ReadsTheResultOfTheDeclaredType) {
  // Only the member that belongs to type is compared; the others are fillers.
  struct Case {
    int type;
    const char *call;
    int number;
    double real;
    const char *text;
  };
  // Pads x to 9000 characters, so the line exceeds the 8191 bytes that are kept.
  const std::string long_line = "printf '%9000s\\n' x";
  const Case cases[] = {
      {ATTAT_INT, "echo '  42 apples'", 42, 0, nullptr},
      {ATTAT_POS, "echo 17", 17, 0, nullptr},
      {ATTAT_INT, "echo apples", -1, 0, nullptr},
      {ATTAT_INT, "true", -1, 0, nullptr},
      {ATTAT_INT, "echo 99999999999", -1, 0, nullptr},
      {ATTAT_FLOAT, "echo 3.25", 0, 3.25, nullptr},
      {ATTAT_FLOAT, "echo x", 0, 0.0, nullptr},
      {ATTAT_STRING, "printf 'one\\ntwo\\n'", 0, 0, "one\n"},
      {ATTAT_STRING, "printf last", 0, 0, "last"},
      {ATTAT_STRING, "true", 0, 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.call);
    DynAttr attr({ATTAT_INT}, c.type, c.call);
    TypedValue arg = int_value(0), result{};
    ASSERT_EQ(cl_dynamic_call(attr.get(), &result, &arg, 1), 1);
    EXPECT_EQ(cl_errno, CDA_OK);
    EXPECT_EQ(result.type, c.type);
    if (c.type == ATTAT_FLOAT) {
      EXPECT_DOUBLE_EQ(result.value.real, c.real);
    } else if (c.type == ATTAT_STRING) {
      EXPECT_STREQ(result.value.text, c.text);
      // String results belong to the caller.
      free(result.value.text);
    } else {
      EXPECT_EQ(result.value.number, c.number);
    }
  }
  // A long first line is cut after CL_DYNAMIC_MAX_RESULT bytes.
  DynAttr attr({ATTAT_INT}, ATTAT_STRING, long_line);
  TypedValue arg = int_value(0), result{};
  ASSERT_EQ(cl_dynamic_call(attr.get(), &result, &arg, 1), 1);
  EXPECT_EQ(strlen(result.value.text), static_cast<size_t>(CL_DYNAMIC_MAX_RESULT));
  free(result.value.text);
}

TEST(DynamicCall, RejectsBadAttributesAndResultTypes) {
  TypedValue arg = int_value(1), result{};
  // For these two errors the return value and cl_errno are the same code.
  EXPECT_EQ(cl_dynamic_call(nullptr, &result, &arg, 1), CDA_NULL_ATTRIBUTE);
  EXPECT_EQ(cl_errno, CDA_NULL_ATTRIBUTE);
  Attribute structural{};
  structural.type = ATTYPE_STRUCTURAL;
  EXPECT_EQ(cl_dynamic_call(&structural, &result, &arg, 1), CDA_WRONG_ATTRIBUTE_TYPE);
  EXPECT_EQ(cl_errno, CDA_WRONG_ATTRIBUTE_TYPE);
  // The command would print a valid number, so the refusal comes from the result type alone.
  for (int type : std::vector<int>{ATTAT_NONE, ATTAT_VAR, ATTAT_PAREF, 99}) {
    DynAttr attr({ATTAT_INT}, type, "echo 1");
    result.type = ATTAT_INT;
    EXPECT_EQ(cl_dynamic_call(attr.get(), &result, &arg, 1), 0);
    EXPECT_EQ(cl_errno, CDA_DYNAMIC_ARGS);
    EXPECT_EQ(result.type, ATTAT_NONE);
  }
}

TEST(DynamicNumargs, CountsDeclaredArguments) {
  struct Case {
    std::initializer_list<int> declared;
    int expected;
  };
  // A list with ATTAT_VAR gives zero or less: two arguments before it give -2, and ATTAT_VAR alone
  // gives 0, just like an empty list.
  const Case cases[] = {
      {{}, 0},
      {{ATTAT_INT, ATTAT_STRING}, 2},
      {{ATTAT_VAR}, 0},
      {{ATTAT_STRING, ATTAT_VAR}, -1},
      {{ATTAT_INT, ATTAT_POS, ATTAT_VAR}, -2},
  };
  for (const Case &c : cases) {
    DynAttr attr(c.declared, ATTAT_INT, "true");
    EXPECT_EQ(cl_dynamic_numargs(attr.get()), c.expected);
    // The counts -1 and -2 equal the error codes tested below, so only cl_errno tells them apart.
    EXPECT_EQ(cl_errno, CDA_OK);
  }
  EXPECT_EQ(cl_dynamic_numargs(nullptr), CDA_NULL_ATTRIBUTE);
  EXPECT_EQ(cl_errno, CDA_NULL_ATTRIBUTE);
  Attribute positional{};
  positional.type = ATTYPE_POSITIONAL;
  EXPECT_EQ(cl_dynamic_numargs(&positional), CDA_WRONG_ATTRIBUTE_TYPE);
  EXPECT_EQ(cl_errno, CDA_WRONG_ATTRIBUTE_TYPE);
}

}  // namespace
