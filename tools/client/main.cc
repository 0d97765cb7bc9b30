// zel-client: connects to a zel-server, logs in and sends commands, for
// scripts and for trying the server by hand.
//
//   zel-client [-H host] [-P port] [-u user] [-p password] [-t seconds]
//              [command [argument ...]]
//   zel-client -C                 reads a password from stdin, prints its hash
//
// A command is a protocol command by name (RUZ_CL_CPOS2STR, CL_CPOS2STR or
// cpos2str, in any case), followed by its arguments: numbers, texts, field
// names (match, matchend, target, keyword) or codes; a list argument takes
// the remaining arguments, and a number list may hold ranges "a..b".
// Without a command, commands are read from stdin, one per line; there the
// last text argument of a command is the rest of its line, so a query or
// an interpreter command needs no quoting:
//
//   query MINI Last [word="café"];
//   dump_subcorpus MINI:Last match 0 1
//
// Data go to stdout, one list element per line; other responses print
// their name; errors go to stderr. Exit status: 0, 1 after an error
// response, 2 when the connection or the login failed.
//
// The password comes from -p, else from $ZEL_PASSWORD, else it is asked on
// the terminal (-p shows it to other users of the machine in the process
// list).

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "Ruz/client.h"
#include "Ruz/protocol.h"
#include "jni/field_codes.h"
#include "zel/front/access_lists.h"

namespace {

using zel::ruz::CommandInfo;

struct Settings {
  std::string host = "127.0.0.1";
  int port = RUZ_PORT;
  std::string user;
  std::optional<std::string> password;
  int timeout = 0;
};

void usage(const char *program) {
  std::fprintf(stderr,
               "Usage: %s [-H host] [-P port] [-u user] [-p password] [-t seconds] "
               "[command [argument ...]]\n"
               "       %s -C   (hash the password read from stdin, for the server's init file)\n"
               "Commands: the protocol's command names, e.g.\n",
               program, program);
  for (const CommandInfo &c : zel::ruz::all_commands()) std::fprintf(stderr, "  %s\n", c.name);
  std::exit(2);
}

// The command name after "RUZ_" and its group ("CPOS2STR" of
// "RUZ_CL_CPOS2STR").
std::string short_name(const char *name) {
  const char *group_end = std::strchr(name + 4, '_');
  return group_end != nullptr ? group_end + 1 : name;
}

bool same_text_ignoring_case(const std::string &a, const std::string &b) {
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

const CommandInfo *find_command_named(const std::string &word) {
  for (const CommandInfo &c : zel::ruz::all_commands()) {
    std::string full = c.name;
    if (same_text_ignoring_case(word, full) || same_text_ignoring_case(word, full.substr(4)) ||
        same_text_ignoring_case(word, short_name(c.name))) {
      return &c;
    }
  }
  return nullptr;
}

std::optional<int> parse_number(const std::string &text) {
  char *end = nullptr;
  errno = 0;
  long value = std::strtol(text.c_str(), &end, 0);
  if (text.empty() || *end != '\0' || errno != 0 || value < INT_MIN || value > INT_MAX) {
    return std::nullopt;
  }
  return static_cast<int>(value);
}

std::optional<int> parse_byte(const std::string &text) {
  for (int code : {RUZ_FIELD_MATCH, RUZ_FIELD_MATCHEND, RUZ_FIELD_TARGET, RUZ_FIELD_KEYWORD}) {
    if (same_text_ignoring_case(text, ruz_field_name(code))) return code;
  }
  return parse_number(text);
}

// Numbers and ranges "a..b" into values.
bool parse_numbers(const std::vector<std::string> &words, std::vector<int> *values) {
  for (const std::string &word : words) {
    size_t dots = word.find("..");
    if (dots == std::string::npos) {
      std::optional<int> v = parse_number(word);
      if (!v) return false;
      values->push_back(*v);
      continue;
    }
    std::optional<int> first = parse_number(word.substr(0, dots));
    std::optional<int> last = parse_number(word.substr(dots + 2));
    if (!first || !last || *last < *first || *last - *first > 10000000) return false;
    for (int v = *first; v <= *last; ++v) values->push_back(v);
  }
  return true;
}

// The request for command with its argument words, or nullopt with a
// message.
std::optional<zel::ruz::Request> build_request(const CommandInfo &command,
                                               const std::vector<std::string> &words) {
  zel::ruz::Request request(command.code);
  size_t next = 0;
  for (const char *type = command.arguments; *type != '\0'; ++type) {
    bool list = *type == zel::ruz::kIntListArgument || *type == zel::ruz::kStringListArgument;
    if (!list && next >= words.size()) {
      std::fprintf(stderr, "%s: too few arguments\n", command.name);
      return std::nullopt;
    }
    switch (*type) {
      case zel::ruz::kStringArgument:
        request.String(words[next++]);
        break;
      case zel::ruz::kIntArgument:
      case zel::ruz::kByteArgument: {
        std::optional<int> v =
            *type == zel::ruz::kIntArgument ? parse_number(words[next]) : parse_byte(words[next]);
        if (!v) {
          std::fprintf(stderr, "%s: '%s' is not a number\n", command.name, words[next].c_str());
          return std::nullopt;
        }
        ++next;
        *type == zel::ruz::kIntArgument ? request.Int(*v) : request.Byte(*v);
        break;
      }
      case zel::ruz::kIntListArgument: {
        std::vector<int> values;
        if (!parse_numbers({words.begin() + next, words.end()}, &values)) {
          std::fprintf(stderr, "%s: the list holds something that is not a number\n", command.name);
          return std::nullopt;
        }
        request.IntList(values);
        next = words.size();
        break;
      }
      case zel::ruz::kStringListArgument:
        request.StringList({words.begin() + next, words.end()});
        next = words.size();
        break;
    }
  }
  if (next < words.size()) {
    std::fprintf(stderr, "%s: too many arguments\n", command.name);
    return std::nullopt;
  }
  return request;
}

// Prints a response; returns false for an error response or a failed
// connection.
bool print_response(const zel::ruz::Response &r) {
  if (r.code == zel::ruz::kTransportError) {
    std::fprintf(stderr, "error: the connection to the server failed\n");
    return false;
  }
  const char *name = zel::ruz::response_name(r.code);
  if (zel::ruz::is_error_response(r.code)) {
    std::fprintf(stderr, "error: %s (0x%04X)\n", name, r.code);
    return false;
  }
  switch (r.code) {
    case RUZ_DATA_BOOL:
      std::printf("%s\n", r.ints[0] ? "true" : "false");
      break;
    case RUZ_DATA_BYTE:
    case RUZ_DATA_INT:
    case RUZ_DATA_BYTE_LIST:
    case RUZ_DATA_BOOL_LIST:
    case RUZ_DATA_INT_LIST:
      for (int v : r.ints) std::printf("%d\n", v);
      break;
    case RUZ_DATA_INT_INT:
    case RUZ_DATA_INT_INT_INT_INT:
      for (size_t i = 0; i < r.ints.size(); ++i) {
        std::printf("%d%c", r.ints[i], i + 1 < r.ints.size() ? ' ' : '\n');
      }
      break;
    case RUZ_DATA_INT_TABLE: {
      int columns = r.ints[1];
      for (size_t i = 2; i < r.ints.size(); ++i) {
        std::printf("%d%c", r.ints[i], (i - 1) % columns == 0 ? '\n' : '\t');
      }
      break;
    }
    case RUZ_DATA_STRING:
    case RUZ_DATA_STRING_LIST:
      for (const std::string &s : r.strings) std::printf("%s\n", s.c_str());
      break;
    default:
      std::printf("%s\n", name);
      break;
  }
  return true;
}

// Sends one command; false after an error response or a failed connection.
bool run(zel::ruz::Client &client, const std::vector<std::string> &words) {
  const CommandInfo *command = find_command_named(words[0]);
  if (command == nullptr) {
    std::fprintf(stderr, "unknown command '%s'\n", words[0].c_str());
    return false;
  }
  std::optional<zel::ruz::Request> request =
      build_request(*command, {words.begin() + 1, words.end()});
  if (!request) return false;
  if (command->code == RUZ_CTRL_ABORT) return client.SendRaw(request->bytes());
  zel::ruz::Response r = client.Call(*request);
  bool ok = print_response(r);
  // A failed interpreter command is answered twice: the error, then OK.
  if (command->code == RUZ_ZEL_QUERY_EVAL && zel::ruz::is_error_response(r.code)) {
    client.ReadResponse();
  }
  return ok;
}

// A line of stdin as words: blank-separated, a word in double quotes may
// hold blanks; when the command's last argument is a text, it is the rest
// of the line as it stands.
std::vector<std::string> split_line(const std::string &line) {
  std::vector<std::string> words;
  size_t i = 0;
  auto skip_blanks = [&] {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
  };
  const CommandInfo *command = nullptr;
  for (skip_blanks(); i < line.size(); skip_blanks()) {
    // words holds the command and all its arguments but the last.
    size_t count = command != nullptr ? std::strlen(command->arguments) : 0;
    if (count > 0 && command->arguments[count - 1] == zel::ruz::kStringArgument &&
        words.size() == count) {
      std::string rest = line.substr(i);
      while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.back())))
        rest.pop_back();
      words.push_back(rest);
      break;
    }
    std::string word;
    if (line[i] == '"') {
      size_t end = line.find('"', i + 1);
      if (end == std::string::npos) end = line.size();
      word = line.substr(i + 1, end - i - 1);
      i = end + 1;
    } else {
      size_t end = i;
      while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
      word = line.substr(i, end - i);
      i = end;
    }
    words.push_back(word);
    if (words.size() == 1) command = find_command_named(word);
  }
  return words;
}

std::string read_password(const Settings &settings) {
  if (settings.password) return *settings.password;
  if (const char *env = std::getenv("ZEL_PASSWORD")) return env;
  if (isatty(STDIN_FILENO)) {
    if (const char *typed = getpass("Password: ")) return typed;
  }
  return "";
}

int hash_password_from_stdin() {
  std::string password;
  std::getline(std::cin, password);
  std::string hash = zel::hash_password(password.c_str());
  if (hash.empty()) {
    std::fprintf(stderr, "cannot hash the password\n");
    return 2;
  }
  std::printf("%s\n", hash.c_str());
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  Settings settings;
  if (const char *user = std::getenv("USER")) settings.user = user;
  int letter;
  while ((letter = getopt(argc, argv, "+CH:P:u:p:t:h")) != -1) {
    switch (letter) {
      case 'C':
        return hash_password_from_stdin();
      case 'H':
        settings.host = optarg;
        break;
      case 'P':
        settings.port = std::atoi(optarg);
        break;
      case 'u':
        settings.user = optarg;
        break;
      case 'p':
        settings.password = optarg;
        break;
      case 't':
        settings.timeout = std::atoi(optarg);
        break;
      default:
        usage(argv[0]);
    }
  }

  zel::ruz::Client client;
  std::string error;
  if (!client.Open(settings.host, settings.port, &error)) {
    std::fprintf(stderr, "%s:%d: %s\n", settings.host.c_str(), settings.port, error.c_str());
    return 2;
  }
  if (settings.timeout > 0) client.SetTimeout(settings.timeout * 1000);
  std::string password = read_password(settings);
  int login = client.Connect(settings.user, password);
  if (login != RUZ_STATUS_CONNECT_OK) {
    const char *name = zel::ruz::response_name(login);
    std::fprintf(stderr, "login refused: %s\n", name != nullptr ? name : "no answer");
    return 2;
  }

  bool all_ok = true;
  if (optind < argc) {
    all_ok = run(client, {argv + optind, argv + argc});
  } else {
    bool prompt = isatty(STDIN_FILENO);
    std::string line;
    for (;;) {
      if (prompt) std::fprintf(stderr, "zel> ");
      if (!std::getline(std::cin, line)) break;
      std::vector<std::string> words = split_line(line);
      if (words.empty()) continue;
      if (find_command_named(words[0]) == find_command_named("bye")) break;
      if (!run(client, words)) all_ok = false;
      if (!client.is_open()) break;
    }
  }
  client.Bye();
  return all_ok ? 0 : 1;
}
