/*
 * Keeps the users, their corpus grants and the admitted hosts in memory and answers login, grant
 * and host checks from them. The list-building commands act only while executing() holds and pass
 * their arguments to the functions in namespace zel, which validate and store them. New entries go
 * to the front, which is how a grant finds the user added last. The lists are shared by the whole
 * process and have no lock, so changes must not run beside checks.
 */
#include "zel/front/access_lists.h"

#include <arpa/inet.h>
#include <crypt.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zel/front/options.h"
#include "zel/front/parser.h"

struct RuzUser {
  std::string name;
  std::string password;  // plain text or a crypt(3) hash
  // Set once by add_user(); it decides how password_matches() compares.
  bool hashed;
  // Empty means access to every corpus; see check_grant().
  std::vector<std::string> grants;
};

namespace {

struct Host {
  in_addr_t address;  // network byte order
  bool accept_all;
};

// Newest first: new entries go to the front (deque keeps the others in
// place, so find_user's pointers stay valid).
std::deque<RuzUser> &users() {
  // Allocated once and never destroyed, so the list stays usable while other static objects are
  // torn down at exit.
  static auto *users = new std::deque<RuzUser>();
  return *users;
}

std::deque<Host> &hosts() {
  static auto *hosts = new std::deque<Host>();
  return *hosts;
}

// Writes *address only on success. inet_pton() takes dotted IPv4 text, not host names, and returns
// 1 when it parsed.
bool parse_address(const char *text, in_addr_t *address) {
  in_addr parsed;
  if (text == nullptr || inet_pton(AF_INET, text, &parsed) != 1) return false;
  *address = parsed.s_addr;
  return true;
}

// Compares in time that depends only on the length of expected, so that
// the time a failed login takes tells nothing about the password.
bool constant_time_equal(std::string_view given, std::string_view expected) {
  // Needed for input that is too long: "abcd" agrees with "abc" in all three compared places, and
  // only this 1 makes it fail.
  unsigned char difference = given.size() == expected.size() ? 0 : 1;
  for (size_t i = 0; i < expected.size(); ++i) {
    unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    difference |= static_cast<unsigned char>(g ^ static_cast<unsigned char>(expected[i]));
  }
  return difference == 0;
}

// A stored password is a hash when it begins with "$" and libcrypt takes
// it as a setting; a hash of a disabled method then matches nothing.
bool is_hash(const std::string &password) {
  return !password.empty() && password[0] == '$' &&
         crypt_checksalt(password.c_str()) != CRYPT_SALT_INVALID;
}

bool password_matches(const RuzUser &user, const char *given) {
  if (!user.hashed) return constant_time_equal(given, user.password);
  auto data = std::make_unique<crypt_data>();  // 32 KB: not on the stack
  // The stored hash serves as the setting, since it contains method and salt; the right password
  // then reproduces the same string. A null result counts as a mismatch.
  const char *hash = crypt_rn(given, user.password.c_str(), data.get(), sizeof *data);
  return hash != nullptr && constant_time_equal(hash, user.password);
}

// The commands "user" and "host" do nothing once their command is invalid
// or while commands are only parsed.
bool executing() { return generate_code && !parseonly; }

}  // namespace

void add_user_to_list(const char *name, const char *password) {
  if (executing()) zel::add_user(name, password);
}

void add_grant_to_last_user(const char *corpus) {
  if (corpus == nullptr || !executing()) return;
  if (users().empty()) {
    std::fprintf(stderr, "WARNING: grant of corpus '%s' without a user (ignored)\n", corpus);
    return;
  }
  users().front().grants.emplace_back(corpus);
}

void add_host_to_list(const char *address) {
  if (executing()) zel::add_host(address);
}

void add_hosts_in_subnet_to_list(const char *prefix) {
  if (prefix == nullptr || !executing()) return;
  // Appends 1 to 255 to the prefix, which must therefore end in its dot. add_host() checks each
  // result, so a bad prefix gives one warning per number.
  for (int last = 1; last <= 255; ++last) {
    zel::add_host((std::string(prefix) + std::to_string(last)).c_str());
  }
}

// Names must match exactly. The pointer stays valid while users are added, until
// clear_access_lists() empties the list.
const RuzUser *find_user(const char *name) {
  if (name == nullptr) return nullptr;
  for (const RuzUser &user : users()) {
    if (user.name == name) return &user;
  }
  return nullptr;
}

int authenticate_user(const char *name, const char *password) {
  const RuzUser *user = find_user(name);
  return user != nullptr && password != nullptr && password_matches(*user, password) ? 1 : 0;
}

int check_grant(const char *name, const char *corpus) {
  const RuzUser *user = find_user(name);
  if (user == nullptr || corpus == nullptr) return 0;
  // A user without grants may use every corpus; the first grant narrows that to the corpora
  // listed.
  if (user->grants.empty()) return 1;
  return std::find(user->grants.begin(), user->grants.end(), corpus) != user->grants.end() ? 1 : 0;
}

int check_host(const char *address) {
  in_addr_t parsed;
  // An unreadable or null address can still match an accept_all entry. The flag also keeps parsed
  // from being read when it was not set.
  bool valid = parse_address(address, &parsed);
  for (const Host &host : hosts()) {
    if (host.accept_all || (valid && host.address == parsed)) return 1;
  }
  return 0;
}

void show_grants(void) {
  for (const Host &host : hosts()) {
    // The "*" remains for entries that accept every host, whose address field has no meaning.
    char text[INET_ADDRSTRLEN] = "*";
    in_addr address{host.address};
    if (!host.accept_all) inet_ntop(AF_INET, &address, text, sizeof text);
    std::printf("HOST: %s\n", text);
  }
  for (const RuzUser &user : users()) {
    std::printf("USER: %s (", user.name.c_str());
    for (const std::string &corpus : user.grants) std::printf("%s ", corpus.c_str());
    std::printf(")\n");
  }
}

namespace zel {

void add_user(const char *name, const char *password) {
  if (name == nullptr) return;
  // The first entry of a name wins; a repeated one changes neither password nor grants.
  if (find_user(name) != nullptr) {
    std::fprintf(stderr, "WARNING: user '%s' already in list (ignored)\n", name);
    return;
  }
  RuzUser user{name, password != nullptr ? password : "", false, {}};
  user.hashed = is_hash(user.password);
  if (!user.hashed && !user.password.empty() && user.password[0] == '$') {
    std::fprintf(stderr,
                 "WARNING: the password of user '%s' begins with '$' but is no crypt(3) hash; "
                 "it is taken as plain text\n",
                 name);
  }
  users().push_front(std::move(user));
}

void add_host(const char *address) {
  // A null address stands for any host.
  if (address == nullptr) {
    hosts().push_front({0, true});
    return;
  }
  in_addr_t parsed;
  if (!parse_address(address, &parsed)) {
    std::fprintf(stderr, "WARNING: '%s' isn't a valid IP address (ignored)\n", address);
    return;
  }
  hosts().push_front({parsed, false});
}

void clear_access_lists() {
  users().clear();
  hosts().clear();
}

// Returns a salted hash in the form add_user() recognises, or an empty string on failure.
std::string hash_password(const char *password) {
  // Null and zero arguments leave the method, its cost and the random salt to libcrypt. The result
  // is allocated and must be freed here.
  char *setting = crypt_gensalt_ra(nullptr, 0, nullptr, 0);
  if (setting == nullptr) return "";
  auto data = std::make_unique<crypt_data>();
  const char *hash = crypt_rn(password, setting, data.get(), sizeof *data);
  std::free(setting);
  // The hash lies inside data, so it is copied into the returned string before data is released.
  return hash != nullptr ? hash : "";
}

}  // namespace zel
