// The server process over real TCP on 127.0.0.1: logging in, hosts,
// control commands, private mode, idle connections, the cap on clients,
// protocol violations and children that die.

#include "Ruz/server.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Ruz/client.h"
#include "Ruz/protocol.h"
#include "Ruz/server_test_util.h"

namespace {

using zel::ruz::Client;
using zel::ruz::kTransportError;
using zel::ruz::Request;
using zel::ruz::testing::ServerProcess;

// True when the server closed the connection (the next read finds its end).
bool closed_by_server(Client &client) {
  // An answer still unread makes this false, so callers first read every answer they expect. The
  // timeout bounds the wait when the connection stays open.
  client.SetTimeout(5000);
  return client.ReadResponse().code == kTransportError;
}

TEST(Server, LoginControlAndFeatures) {
  ServerProcess server({"-L", "-d", "Snoop", "alice:secret", "bob:$ecret2"});
  ASSERT_TRUE(server.Running()) << server.Log();

  std::unique_ptr<Client> refused = server.Open();
  // The refusal is an answer of its own, sent before the child ends; only the read after it meets
  // the end of the connection.
  EXPECT_EQ(refused->Connect("alice", "wrong"), RUZ_ERROR_CONNECT_REFUSED);
  EXPECT_TRUE(closed_by_server(*refused));
  EXPECT_TRUE(server.WaitForLog("Wrong username or password. Connection refused.\n", 5));
  std::unique_ptr<Client> unknown = server.Open();
  // An unknown user gets the same code as a wrong password, so the answer does not tell which of
  // the two was wrong.
  EXPECT_EQ(unknown->Connect("carol", "secret"), RUZ_ERROR_CONNECT_REFUSED);

  std::unique_ptr<Client> client = server.Login("bob", "$ecret2");
  EXPECT_EQ(client->Ping(), RUZ_STATUS_PING_OK);
  EXPECT_TRUE(client->Abort()) << "no answer; the next request is answered";
  EXPECT_EQ(client->Ping(), RUZ_STATUS_PING_OK);
  for (int feature : {RUZ_ASK_FEATURE_RUZ_1_0, RUZ_ASK_FEATURE_CL_2_3, RUZ_ASK_FEATURE_ZEL_2_3}) {
    auto known = client->AskFeature(feature);
    EXPECT_EQ(known.code, RUZ_DATA_BOOL);
    EXPECT_TRUE(known.value) << feature;
  }
  // The high byte 0x12 puts this code in the feature group, where a code without a handler is
  // answered with false instead of ending the session.
  auto unknown_feature = client->AskFeature(0x12FF);
  EXPECT_EQ(unknown_feature.code, RUZ_DATA_BOOL);
  EXPECT_FALSE(unknown_feature.value);
  // Both stored texts are expected to start as "No error."; the session's substitutes for an empty
  // text would differ.
  EXPECT_EQ(client->LastGeneralError().value, "No error.");
  EXPECT_EQ(client->LastZelError().value, "No error.");
  EXPECT_EQ(client->Bye(), RUZ_STATUS_BYE_OK);
  EXPECT_TRUE(closed_by_server(*client));

  // The child prints this after it has answered the bye, so the test waits for it before taking
  // the copy of the log that the checks below search.
  ASSERT_TRUE(server.WaitForLog("User 'bob' has logged off from the ZELserver.\n", 5));
  std::string log = server.Log();
  EXPECT_NE(log.find("CONNECT  user = 'alice'"), std::string::npos) << log;
  EXPECT_NE(log.find("Exit. (pid = "), std::string::npos) << log;
  EXPECT_NE(log.find("Ruz READ CHAR[] 'bob'"), std::string::npos) << "Snoop traces" << log;
  // Both passwords, "secret" and "$ecret2", contain "ecret", so one search covers them.
  EXPECT_EQ(log.find("ecret"), std::string::npos) << "a password is never shown" << log;
  // The search is case-sensitive: the message "Wrong username or password" does not match, the
  // password "wrong" would.
  EXPECT_EQ(log.find("wrong"), std::string::npos) << log;
}

// Each breaks the protocol; its child ends, the server serves the next
// client.
TEST(Server, ProtocolViolationsEndOnlyTheirConnection) {
  // Low limits keep the oversized cases short: the count 00 00 03 E9 is 1001, one over 1000, and
  // 101 letters are one over 100.
  ServerProcess server({"-L", "alice:secret"},
                       {"ZEL_SERVER_MAX_LIST=1000", "ZEL_SERVER_MAX_STRING=100"});
  ASSERT_TRUE(server.Running()) << server.Log();
  struct Case {
    // Not just a label: a text containing "closed" makes the loop close the connection from the
    // client's side.
    const char *what;
    bool logged_in;
    std::string bytes;
    // Looked for in the server's log, not in an answer. All cases share one server and its growing
    // log, so each message must differ from the earlier ones, or an old line would satisfy the
    // wait.
    const char *message;
  };
  // Raw bytes carry an explicit length because a literal alone would end at its first zero byte.
  // In the last case 00 09 promises nine characters and only "MI" follows.
  const std::vector<Case> cases = {
      {"a first request other than connect", false, std::string("\x11\x04", 2),
       "command 0x1104 not allowed in this context"},
      {"connect again", true, Request(RUZ_CTRL_CONNECT).String("a").String("b").bytes(),
       "command 0x1101 not allowed in this context"},
      {"unknown command of a known group", true, std::string("\x13\x02", 2),
       "unknown Ruz command 0x1302"},
      {"command outside the groups", true, std::string("\x42\x42", 2),
       "unknown Ruz command 0x4242"},
      {"list longer than the limit", true,
       Request(RUZ_CL_CPOS2ID).String("MINI.word").bytes() + std::string("\x00\x00\x03\xE9", 4),
       "list longer than ZEL_SERVER_MAX_LIST"},
      {"negative list length", true,
       Request(RUZ_CL_CPOS2ID).String("MINI.word").bytes() + std::string("\x80\x00\x00\x00", 4),
       "negative list length"},
      {"string longer than the limit", true,
       Request(RUZ_CORPUS_CHARSET).String(std::string(101, 'A')).bytes(),
       "string longer than ZEL_SERVER_MAX_STRING"},
      {"connection closed in the middle of a request", true, std::string("\x14\x08\x00\x09MI", 6),
       "connection closed by the client"},
  };
  for (const Case &c : cases) {
    std::unique_ptr<Client> client = c.logged_in ? server.Login("alice", "secret") : server.Open();
    ASSERT_TRUE(client->SendRaw(c.bytes));
    if (std::string(c.what).find("closed") != std::string::npos) client->Close();
    EXPECT_TRUE(server.WaitForLog(c.message, 5)) << c.what << "\n" << server.Log();
    // A client that closed its own end has nothing left to read, so this check applies to the
    // other cases.
    if (client->is_open()) {
      EXPECT_TRUE(closed_by_server(*client)) << c.what;
    }
  }
  EXPECT_TRUE(server.Running());
  std::unique_ptr<Client> client = server.Login("alice", "secret");
  EXPECT_EQ(client->ListCorpora().code, RUZ_DATA_STRING_LIST);
  EXPECT_EQ(client->Bye(), RUZ_STATUS_BYE_OK);
}

TEST(Server, ClientsOfHostsNotListedAreRefused) {
  // Without -L the server listens on every interface. With no host
  // declared it refuses whoever connects; with other hosts declared, a
  // client from 127.0.0.1 as well.
  zel::testing::ScratchDir dir("hosts");
  std::string init = dir.write("server.zelrc", "host 10.9.8.7;\nhost 127.0.1.*;\n");
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"alice:secret"}, {"-I", init, "alice:secret"}}) {
    ServerProcess server(args);
    ASSERT_TRUE(server.Running()) << server.Log();
    std::unique_ptr<Client> client = server.Open();
    // The host is turned away before any connect request is answered, so the client sees a
    // transport error, not RUZ_ERROR_CONNECT_REFUSED.
    EXPECT_EQ(client->Connect("alice", "secret"), kTransportError);
    EXPECT_TRUE(server.WaitForLog("WARNING 127.0.0.1 not in list, connection refused!\n", 5))
        << server.Log();
    EXPECT_TRUE(server.Running()) << "only the child ends";
  }
}

TEST(Server, PrivateModeServesOneClientOrTimesOut) {
  // Both servers start together, so the idle one is already running towards its timeout while the
  // other is tested.
  ServerProcess idle({"-1", "-L", "alice:secret"});
  ServerProcess used({"-1", "-L", "alice:secret"});
  ASSERT_TRUE(idle.Running() && used.Running());

  std::unique_ptr<Client> client = used.Login("alice", "secret");
  EXPECT_TRUE(used.WaitForLog("Accepting no more connections (private server).\n", 10))
      << used.Log();
  // This is the listening process only. The child holds the connection by itself, which the ping
  // after this exit shows.
  EXPECT_EQ(used.WaitForExit(10), 0) << used.Log();
  EXPECT_EQ(client->Ping(), RUZ_STATUS_PING_OK) << "the child serves on";
  EXPECT_EQ(client->Bye(), RUZ_STATUS_BYE_OK);

  EXPECT_EQ(idle.WaitForExit(15), 1);
  // The process has ended, so its output is complete and the log can be searched without waiting.
  EXPECT_NE(idle.Log().find("Port #" + std::to_string(idle.port()) +
                            " timed out in private server mode. Aborting.\n"),
            std::string::npos)
      << idle.Log();
}

TEST(Server, IdleConnectionsAreDropped) {
  // One second applies to both kinds of connection: one that never sent a connect request and one
  // that is logged in.
  ServerProcess server({"-L", "alice:secret"}, {"ZEL_SERVER_IDLE_TIMEOUT=1"});
  ASSERT_TRUE(server.Running());
  std::unique_ptr<Client> silent = server.Open();
  std::unique_ptr<Client> idle = server.Login("alice", "secret");
  EXPECT_TRUE(closed_by_server(*idle));
  EXPECT_TRUE(closed_by_server(*silent));
  EXPECT_TRUE(server.WaitForLog("nothing received for 1 seconds, connection dropped", 5));
}

TEST(Server, ClientsBeyondTheCapWaitForAFreeChild) {
  ServerProcess server({"-L", "alice:secret"}, {"ZEL_SERVER_MAX_CLIENTS=2"});
  ASSERT_TRUE(server.Running());
  std::unique_ptr<Client> first = server.Login("alice", "secret");
  std::unique_ptr<Client> second = server.Login("alice", "secret");
  // Opening succeeds although both children are busy, because the kernel completes TCP connections
  // before the server accepts them.
  std::unique_ptr<Client> third = server.Open();  // queued by the kernel
  // Sent raw because Connect() would wait for the answer, which cannot come yet. The bytes stay in
  // the socket until a child reads them.
  ASSERT_TRUE(third->SendRaw(Request(RUZ_CTRL_CONNECT).String("alice").String("secret").bytes()));
  third->SetTimeout(500);
  EXPECT_EQ(third->ReadResponse().code, kTransportError) << "no child serves it yet";
  EXPECT_EQ(first->Bye(), RUZ_STATUS_BYE_OK);
  third->SetTimeout(5000);
  // This answers the connect request sent above, so it must not be sent again.
  EXPECT_EQ(third->ReadResponse().code, RUZ_STATUS_CONNECT_OK);
  EXPECT_EQ(third->Ping(), RUZ_STATUS_PING_OK);
  // The second client is still served, so the free place came from the first one's bye.
  EXPECT_EQ(second->Ping(), RUZ_STATUS_PING_OK);
}

TEST(Server, AChildKilledInARequestLeavesTheServerServing) {
  ServerProcess server({"-L", "alice:secret"});
  ASSERT_TRUE(server.Running());
  std::unique_ptr<Client> victim = server.Login("alice", "secret");
  // Takes the newest pid in the log, which is the victim's because no other client has connected
  // so far.
  pid_t child = server.LastChild();
  ASSERT_GT(child, 0);
  // The count of 8 leaves out the dot: command, length 9 and "MINI", so the child is left waiting
  // for five more characters.
  ASSERT_TRUE(victim->SendRaw(std::string("\x14\x08\x00\x09MINI.", 8)));  // half a request
  // SIGKILL cannot be caught, so the child gets no chance to clean up; the kernel closes its
  // socket, and the victim finds the end.
  ASSERT_EQ(kill(child, SIGKILL), 0);
  EXPECT_TRUE(closed_by_server(*victim));
  std::unique_ptr<Client> next = server.Login("alice", "secret");
  EXPECT_EQ(next->Cpos2Str("MINI.word", {0}).value, std::vector<std::string>{"The"});
  EXPECT_TRUE(server.Running());
}

}  // namespace
