// The commands the host's query calls hand to the interpreter, and the
// query lock held while a query runs.
//
// The interpreter reads one command per call in the embedded mode and
// refuses anything behind its ";", white space included, after running it.
// So the host's text loses its trailing white space first, and a query
// becomes the assignment "name = query;" with exactly one ";".
//
// The query lock makes the interpreter refuse every command but a query
// (zel/front/grammar.y) while it is set; a query holds a fresh one and
// leaves it reset to 0 however it ends.
#ifndef ZEL_JNI_QUERY_COMMANDS_H_
#define ZEL_JNI_QUERY_COMMANDS_H_

#include <string>
#include <string_view>

namespace zel::host {

// text without the blanks, tabs, newlines and carriage returns at its end.
std::string_view TrimCommandEnd(std::string_view text);

// "name = query;", the query trimmed, without a second ";" when it ends in
// one already.
std::string AssignmentCommand(std::string_view name, std::string_view query);

// Sets "QueryLock" to a fresh key, from 1 to 10^9 + 1, and back to 0 when
// the object goes out of scope.
class QueryLockHolder {
 public:
  QueryLockHolder();
  ~QueryLockHolder();
  QueryLockHolder(const QueryLockHolder &) = delete;
  QueryLockHolder &operator=(const QueryLockHolder &) = delete;
};

}  // namespace zel::host

#endif  // ZEL_JNI_QUERY_COMMANDS_H_
