// Who may use the query server: the lists of allowed hosts and of users with
// their passwords and corpus grants.
//
// The interpreter owns the lists: its commands "host" and "user" fill them
// (the grammar calls the add_* functions; they copy the texts they are
// given), normally from the server's init file before it accepts
// connections; the server adds the users of its user:password arguments and
// asks the check_* functions. Entries are kept newest first.
//
// Hosts: IPv4 addresses, or an entry that accepts every host. An empty host
// list refuses every client.
//
// Users: a name, a password and the names of the corpora granted; a user
// without grants may use every corpus. The password is the plain text the
// init file gives, or a crypt(3) hash of it (any method of the system's
// libcrypt, e.g. yescrypt "$y$..." or SHA-512 "$6$..."): a stored password
// that begins with "$" and is a valid crypt setting is compared as a hash.
// Passwords are compared in constant time and never printed.
//
// Process-global; the server process of a connection inherits the lists.

#ifndef ZEL_FRONT_ACCESS_LISTS_H_
#define ZEL_FRONT_ACCESS_LISTS_H_

#ifdef __cplusplus
extern "C" {
#endif

typedef struct RuzUser RuzUser;

// Adds a user without grants at the head of the list; a name already
// listed gives "WARNING: user '%s' already in list (ignored)\n".
//
// The four add_* functions are the actions of the init file's commands:
// they do nothing once the command is invalid (generate_code 0) or while
// commands are only parsed ("ParseOnly").
void add_user_to_list(const char *name, const char *password);
// Grants corpus (a corpus name) to the most recently added user.
void add_grant_to_last_user(const char *corpus);
// Allows the host with the dotted IPv4 address, or every host for NULL.
// Anything else gives "WARNING: '%s' isn't a valid IP address (ignored)\n".
void add_host_to_list(const char *address);
// Allows prefix + "1" to prefix + "255" (prefix: "192.168.1."), each checked
// as add_host_to_list does.
void add_hosts_in_subnet_to_list(const char *prefix);

// The first user called name, or NULL.
const RuzUser *find_user(const char *name);
// 1 when the first user called name has exactly this password, else 0.
int authenticate_user(const char *name, const char *password);
// 1 when user has no grants or corpus is among them; 0 for an unknown user.
int check_grant(const char *user, const char *corpus);
// 1 when some host entry accepts every host or has this address (dotted
// IPv4 text); 0 otherwise, always for an empty host list.
int check_host(const char *address);
// Prints "HOST: %s\n" per host, then per user "USER: %s" and the granted
// corpora in parentheses (passwords are not shown).
void show_grants(void);

#ifdef __cplusplus
}  // extern "C"

#include <string>

namespace zel {

// add_user_to_list and add_host_to_list outside a command (the server's
// arguments).
void add_user(const char *name, const char *password);
void add_host(const char *address);

// Empties both lists.
void clear_access_lists();

// A new crypt(3) hash of password with the system's preferred method
// (yescrypt on Debian), for the init file; "" when libcrypt fails.
std::string hash_password(const char *password);

}  // namespace zel

#endif  // __cplusplus

#endif  // ZEL_FRONT_ACCESS_LISTS_H_
