// Test helper for environment variables: a test that changes one gets the
// process's value back when the test ends.

#ifndef ZEL_TESTS_SUPPORT_ENVIRONMENT_H_
#define ZEL_TESTS_SUPPORT_ENVIRONMENT_H_

#include <string>

namespace zel::testing {

// Saves the variable name when made and restores it when it goes: the old
// value, or unset if it had none.  The variable may be changed freely in
// between.
class SavedEnv {
 public:
  explicit SavedEnv(const char *name);
  ~SavedEnv();
  SavedEnv(const SavedEnv &) = delete;
  SavedEnv &operator=(const SavedEnv &) = delete;

 private:
  std::string name_;
  bool had_value_;
  std::string value_;
};

}  // namespace zel::testing

#endif  // ZEL_TESTS_SUPPORT_ENVIRONMENT_H_
