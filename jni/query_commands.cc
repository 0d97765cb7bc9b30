#include "jni/query_commands.h"

#include <cmath>

#include "cl/random.h"
#include "jni/names.h"
#include "zel/front/options.h"

namespace zel::host {

std::string_view TrimCommandEnd(std::string_view text) {
  size_t end = text.find_last_not_of(" \t\n\r");
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

std::string AssignmentCommand(std::string_view name, std::string_view query) {
  std::string command(name);
  command += " = ";
  command += TrimCommandEnd(query);
  if (!query_has_semicolon(command.c_str())) command += ';';
  return command;
}

QueryLockHolder::QueryLockHolder() {
  query_lock = static_cast<int>(std::floor(cl_runif() * 1e9)) + 1;
}

QueryLockHolder::~QueryLockHolder() { query_lock = 0; }

}  // namespace zel::host
