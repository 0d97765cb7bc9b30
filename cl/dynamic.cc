#include "cl/dynamic.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <string_view>

#include "cl/access.h"
#include "cl/globals.h"
#include "cl/memory.h"

namespace cl {
namespace {

// Where the shell will be when it reads the next character of the command
// line.  Only the top level is followed: constructs that open nested
// parsing (command substitution, backquotes, ${...}, here-documents, $'...')
// make string references unsafe, see ShellContext::string_allowed.
enum class Quote { kNone, kSingle, kDouble };

struct ShellContext {
  Quote quote = Quote::kNone;
  bool escaped = false;    // a backslash is waiting for its character
  bool comment = false;    // inside a # comment, up to the line end
  bool word_start = true;  // the next character would start a word
  bool nested = false;     // the line has a construct we do not follow

  bool string_allowed() const { return !nested && !comment; }

  // Follows one character of the call string (not part of a reference).
  void feed(char c, char next) {
    if (escaped) {
      escaped = false;
      word_start = false;
      return;
    }
    if (comment) {
      if (c == '\n') comment = false, word_start = true;
      return;
    }
    switch (quote) {
      case Quote::kSingle:
        if (c == '\'') quote = Quote::kNone;
        return;
      case Quote::kDouble:
        if (c == '\\') escaped = true;
        if (c == '"') quote = Quote::kNone;
        if (c == '`' || (c == '$' && (next == '(' || next == '{'))) nested = true;
        return;
      case Quote::kNone:
        break;
    }
    if (c == '#' && word_start) {
      comment = true;
      return;
    }
    if (c == '\\') escaped = true;
    if (c == '\'') quote = Quote::kSingle;
    if (c == '"') quote = Quote::kDouble;
    if (c == '`' || (c == '<' && next == '<')) nested = true;
    if (c == '$' && (next == '(' || next == '{' || next == '\'' || next == '"')) nested = true;
    word_start = strchr(" \t\n;&|()<>", c) != nullptr;
  }
};

// Appends |text| so that the shell reads it literally in the context |q|.
void append_quoted(std::string_view text, Quote q, std::string *out) {
  if (q == Quote::kDouble) out->push_back('"');
  if (q != Quote::kSingle) out->push_back('\'');
  for (char c : text) {
    if (c == '\'')
      out->append("'\\''");
    else
      out->push_back(c);
  }
  if (q != Quote::kSingle) out->push_back('\'');
  if (q == Quote::kDouble) out->push_back('"');
}

bool append_value(const TypedValue &v, const ShellContext &ctx, std::string *out) {
  char buf[512];
  switch (v.type) {
    case ATTAT_POS:
    case ATTAT_INT:
      snprintf(buf, sizeof buf, "%d", v.value.number);
      out->append(buf);
      return true;
    case ATTAT_FLOAT:
      snprintf(buf, sizeof buf, "%f", v.value.real);
      out->append(buf);
      return true;
    case ATTAT_STRING:
      if (v.value.text == nullptr || !ctx.string_allowed()) return false;
      append_quoted(v.value.text, ctx.quote, out);
      return true;
    default:
      return false;
  }
}

// Whether the actual arguments fit the declared list: equal types (or an
// INT for a declared POS), a declared VARARG taking the rest.  Sets
// *var_from to the VARARG's index, or -1.
bool arguments_match(const Attribute *attr, const TypedValue *args, int nargs, int *var_from) {
  *var_from = -1;
  const DynArg *decl = attr->dyn.arglist;
  int i = 0;
  for (; decl != nullptr; decl = decl->next) {
    if (decl->type == ATTAT_VAR) {
      *var_from = i;
      return true;
    }
    if (i == nargs) return false;
    int actual = args[i].type;
    if (actual != decl->type && !(decl->type == ATTAT_POS && actual == ATTAT_INT)) return false;
    ++i;
  }
  return i == nargs;
}

struct PipeCloser {
  void operator()(FILE *f) const { pclose(f); }
};

// Reads all of the program's output up to |limit| bytes.
std::string read_output(FILE *pipe, size_t limit) {
  std::string out;
  char buf[4096];
  while (out.size() < limit) {
    size_t n = fread(buf, 1, std::min(sizeof buf, limit - out.size()), pipe);
    if (n == 0) break;
    out.append(buf, n);
  }
  return out;
}

// The value of the number at the start of |text| (after white space), as
// "%d" reads it; -1 when there is none or it does not fit an int.
int leading_int(const std::string &text) {
  const char *s = text.c_str();
  char *end = nullptr;
  errno = 0;
  long v = strtol(s, &end, 10);
  if (end == s || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return -1;
  return static_cast<int>(v);
}

double leading_double(const std::string &text) {
  const char *s = text.c_str();
  char *end = nullptr;
  double v = strtod(s, &end);
  return end == s ? 0.0 : v;
}

// Fills |result| from the program's output.
// REQUIRES: type is ATTAT_POS, ATTAT_INT, ATTAT_FLOAT or ATTAT_STRING.
void read_result(FILE *pipe, int type, TypedValue *result) {
  // Enough for any number with leading blanks a sane program would write.
  constexpr size_t kNumberLimit = 4096;
  switch (type) {
    case ATTAT_POS:
    case ATTAT_INT:
      result->value.number = leading_int(read_output(pipe, kNumberLimit));
      break;
    case ATTAT_FLOAT:
      result->value.real = leading_double(read_output(pipe, kNumberLimit));
      break;
    case ATTAT_STRING: {
      char line[CL_DYNAMIC_MAX_RESULT + 1];
      if (fgets(line, sizeof line, pipe) == nullptr) line[0] = '\0';
      result->value.text = cl_strdup(line);
      break;
    }
  }
  result->type = type;
}

}  // namespace

bool dynamic_command_line(const char *call, const TypedValue *args, int nargs, int var_from,
                          std::string *command) {
  command->clear();
  ShellContext ctx;
  for (size_t i = 0; call[i] != '\0';) {
    if (call[i] == '$' && call[i + 1] >= '0' && call[i + 1] <= '9') {
      size_t j = i + 1;
      long n = 0;
      for (; call[j] >= '0' && call[j] <= '9'; ++j) {
        if (n <= nargs) n = n * 10 + (call[j] - '0');
      }
      if (n < 1 || n > nargs) return false;
      // A backslash before a reference would escape the value's first
      // character, not a character of the call string: drop it.
      if (ctx.escaped) command->pop_back(), ctx.escaped = false;
      int first = static_cast<int>(n) - 1;
      int last = (var_from >= 0 && first >= var_from) ? nargs - 1 : first;
      for (int a = first; a <= last; ++a) {
        if (!append_value(args[a], ctx, command)) return false;
      }
      ctx.word_start = false;
      i = j;
    } else {
      ctx.feed(call[i], call[i + 1]);
      command->push_back(call[i]);
      ++i;
    }
    if (command->size() > CL_DYNAMIC_MAX_COMMAND) return false;
  }
  return true;
}

}  // namespace cl

extern "C" {

int cl_dynamic_call(Attribute *attr, TypedValue *result, TypedValue *args, int nargs) {
  if (int err = cl::attribute_check(attr, ATTYPE_DYNAMIC); err != CDA_OK) return err;
  auto fail = [&] {
    result->type = ATTAT_NONE;
    cl_errno = CDA_DYNAMIC_ARGS;
    return 0;
  };
  int var_from = -1;
  std::string command;
  if (args == nullptr || nargs < 1 || attr->dyn.call == nullptr ||
      !cl::arguments_match(attr, args, nargs, &var_from) ||
      !cl::dynamic_command_line(attr->dyn.call, args, nargs, var_from, &command))
    return fail();
  int res_type = attr->dyn.res_type;
  if (res_type != ATTAT_POS && res_type != ATTAT_INT && res_type != ATTAT_FLOAT &&
      res_type != ATTAT_STRING)
    return fail();
  // Output still buffered in our streams must not reach the child's copy.
  fflush(stdout);
  fflush(stderr);
  std::unique_ptr<FILE, cl::PipeCloser> pipe(popen(command.c_str(), "r"));
  if (!pipe) return fail();
  cl::read_result(pipe.get(), res_type, result);
  cl_errno = CDA_OK;
  return 1;
}

int cl_dynamic_numargs(Attribute *attr) {
  if (int err = cl::attribute_check(attr, ATTYPE_DYNAMIC); err != CDA_OK) return err;
  int n = 0;
  for (const DynArg *a = attr->dyn.arglist; a != nullptr; a = a->next) {
    if (a->type == ATTAT_VAR) {
      cl_errno = CDA_OK;
      return -n;
    }
    ++n;
  }
  cl_errno = CDA_OK;
  return n;
}

}  // extern "C"
