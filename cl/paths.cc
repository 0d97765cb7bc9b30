#include "cl/paths.h"

#include <cstdlib>

namespace cl {

const char *home_directory() {
  const char *home = std::getenv("HOME");
  return home != nullptr && *home != '\0' ? home : nullptr;
}

bool has_home_prefix(std::string_view path) {
  return !path.empty() && path[0] == '~' && (path.size() == 1 || path[1] == '/');
}

bool expand_home(std::string_view path, std::string *expanded) {
  if (!has_home_prefix(path)) return false;
  const char *home = home_directory();
  if (home == nullptr) return false;
  expanded->assign(home);
  expanded->append(path.substr(1));
  return true;
}

}  // namespace cl
