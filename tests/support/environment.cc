/*
 * Copies the variable at construction and writes it back at destruction, keeping an empty value
 * apart from an unset one.
 */
#include "tests/support/environment.h"

#include <stdlib.h>

namespace zel::testing {

SavedEnv::SavedEnv(const char *name) : name_(name) {
  const char *value = getenv(name);
  had_value_ = value != nullptr;
  if (had_value_) value_ = value;
}

SavedEnv::~SavedEnv() {
  if (had_value_)
    setenv(name_.c_str(), value_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}

}  // namespace zel::testing
