/*
 * Drives the access lists through their public functions: entries go in with the add_* calls, the
 * warnings are captured from stderr, and tables of cases compare the answers of check_host and
 * authenticate_user with the expected ones. The lists are process-global, so the fixture empties
 * them after a test and the next one starts from nothing. Within a test the order of calls
 * matters, since a grant goes to the user added last and a wildcard host changes later answers.
 */
#include "zel/front/access_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/output.h"

namespace {

class AccessTest : public ::testing::Test {
 protected:
  // Runs even when an ASSERT ends the test body early, so leftover users or hosts can't reach the
  // next test.
  void TearDown() override { zel::clear_access_lists(); }
};

TEST_F(AccessTest, HostsAreCheckedByExactAddress) {
  EXPECT_EQ(check_host("127.0.0.1"), 0) << "an empty host list refuses every client";
  std::string warnings = zel::testing::stderr_of([] {
    add_host_to_list("10.0.0.5");
    add_host_to_list("10.0.0");
    add_host_to_list("10.0.0.256");
    add_host_to_list("localhost");
    add_hosts_in_subnet_to_list("192.168.7.");
  });
  EXPECT_NE(warnings.find("WARNING: '10.0.0' isn't a valid IP address (ignored)\n"),
            std::string::npos);
  EXPECT_NE(warnings.find("'10.0.0.256' isn't"), std::string::npos);
  EXPECT_NE(warnings.find("'localhost' isn't"), std::string::npos);
  struct Case {
    const char *address;
    int allowed;
  };
  for (const Case &c : std::vector<Case>{{"10.0.0.5", 1},
                                         {"10.0.0.6", 0},
                                         {"192.168.7.1", 1},
                                         {"192.168.7.255", 1},
                                         {"192.168.7.0", 0},
                                         {"192.168.8.1", 0},
                                         {"not an address", 0}}) {
    EXPECT_EQ(check_host(c.address), c.allowed) << c.address;
  }
  // Has to come last: with this entry in the list, the refusals in the table above would turn into
  // acceptances.
  add_host_to_list(nullptr);
  EXPECT_EQ(check_host("8.8.8.8"), 1) << "the '*' entry accepts every host";
}

TEST_F(AccessTest, UsersPasswordsAndGrants) {
  std::string yescrypt = zel::hash_password("yes pass");
  ASSERT_EQ(yescrypt.rfind("$y$", 0), 0u) << yescrypt;
  std::string warnings = zel::testing::stderr_of([&] {
    add_user_to_list("alice", "secret");
    add_user_to_list("bob", yescrypt.c_str());
    // Both grants belong to bob because he was added just before; once carol is added they would
    // go to her.
    add_grant_to_last_user("MINI");
    add_grant_to_last_user("LATIN");
    // SHA-512 crypt of "sha pass" with the salt "saltsalt".
    add_user_to_list("carol",
                     "$6$saltsalt$vfSZI4CKgA8NmW30IhwM4tsgdHtd0.KLDbf.9qbf5xbHpxVuLBbF/"
                     "OgyzEOwLS3F8J4OvTLhsgfYNM2mJTzwS/");
    add_user_to_list("dave", "$ecret");  // not a hash: plain text, with a warning
    add_user_to_list("alice", "other");
  });
  EXPECT_NE(warnings.find("WARNING: user 'alice' already in list (ignored)\n"), std::string::npos);
  EXPECT_NE(warnings.find("user 'dave' begins with '$'"), std::string::npos);
  EXPECT_EQ(warnings.find("$ecret"), std::string::npos) << "passwords are never printed";

  struct Case {
    const char *user;
    const char *password;
    int accepted;
  };
  // alice keeps her first password, as the second entry was ignored. The tries one character
  // shorter and longer catch a comparison of prefixes, and bob's row with his own hash shows that
  // the stored text is not itself accepted as a password.
  for (const Case &c : std::vector<Case>{{"alice", "secret", 1},
                                         {"alice", "other", 0},
                                         {"alice", "secre", 0},
                                         {"alice", "secrets", 0},
                                         {"alice", "", 0},
                                         {"bob", "yes pass", 1},
                                         {"bob", yescrypt.c_str(), 0},
                                         {"carol", "sha pass", 1},
                                         {"carol", "sha pas", 0},
                                         {"dave", "$ecret", 1},
                                         {"eve", "secret", 0}}) {
    EXPECT_EQ(authenticate_user(c.user, c.password), c.accepted) << c.user << " " << c.password;
  }
  EXPECT_EQ(check_grant("alice", "ANY"), 1) << "no grants: every corpus";
  EXPECT_EQ(check_grant("bob", "MINI"), 1);
  EXPECT_EQ(check_grant("bob", "LATIN"), 1);
  EXPECT_EQ(check_grant("bob", "UD"), 0);
  EXPECT_EQ(check_grant("eve", "MINI"), 0);

  add_host_to_list("10.1.2.3");
  std::string shown = zel::testing::stdout_of(show_grants);
  EXPECT_NE(shown.find("HOST: 10.1.2.3\n"), std::string::npos);
  // A space follows each corpus name, the last one too, and the grants appear in the order they
  // were given.
  EXPECT_NE(shown.find("USER: bob (MINI LATIN )\n"), std::string::npos);
  EXPECT_EQ(shown.find("secret"), std::string::npos);
  EXPECT_EQ(shown.find(yescrypt), std::string::npos);
}

TEST_F(AccessTest, AGrantWithoutAUserIsIgnored) {
  std::string warning = zel::testing::stderr_of([] { add_grant_to_last_user("MINI"); });
  EXPECT_NE(warning.find("without a user"), std::string::npos);
  EXPECT_EQ(zel::testing::stdout_of(show_grants), "");
}

}  // namespace
