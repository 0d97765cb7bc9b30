// zel-server: the socket query server (Ruz/server.h).
//
//   zel-server [options] [<user>:<password> ...]
//
// The options are the interpreter's for application kind 3 (zel-server -h
// lists them); docs/server.md tells how to declare users, hosts and grants.

#include "Ruz/server.h"

int main(int argc, char **argv) { return zel::ruz::server_main(argc, argv); }
