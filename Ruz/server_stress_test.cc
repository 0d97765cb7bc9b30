// The server under pressure, bounded in count and time: random and mutated
// requests, many clients at once; afterwards the listening process still
// serves well-formed sessions with correct answers.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Ruz/client.h"
#include "Ruz/protocol.h"
#include "Ruz/server_test_util.h"
#include "cl/positional.h"
#include "jni/attribute_cache.h"
#include "jni/host_calls.h"
#include "zel/results/corpuslist.h"

namespace {

using zel::ruz::Client;
using zel::ruz::CommandInfo;
using zel::ruz::kTransportError;
using zel::ruz::Request;
using zel::ruz::Response;
using zel::ruz::testing::ServerProcess;

using Clock = std::chrono::steady_clock;

// The words of MINI (23 tokens), from the host binding's internals.
std::vector<std::string> mini_words() {
  // The expected words come from an engine in the test process itself, started on the same test
  // registry as the server, so they do not pass through the protocol under test.
  zel::ruz::testing::start_reference_engine();
  Attribute *word = ruz_lookup_attribute("MINI.word", ATTYPE_POSITIONAL);
  EXPECT_NE(word, nullptr);
  std::vector<std::string> words;
  // EXPECT_NE does not stop the function, so the loop tests word again; without the attribute the
  // result is an empty vector.
  for (int p = 0; word != nullptr && p < cl_max_cpos(word); ++p) {
    words.push_back(zel::host::kCpos2Str.element(word, p));
  }
  // The words are strings of the vector by now, so they outlive the corpus list. Each test calls
  // mini_words() and starts the engine anew.
  free_corpuslist();
  return words;
}

// A session that checks a few answers in full.
void expect_a_well_formed_session(const ServerProcess &server, const std::vector<std::string> &words) {
  std::unique_ptr<Client> client = server.Login("alice", "secret");
  EXPECT_EQ(client->Ping(), RUZ_STATUS_PING_OK);
  auto corpora = client->ListCorpora();
  EXPECT_EQ(corpora.code, RUZ_DATA_STRING_LIST);
  EXPECT_NE(std::find(corpora.value.begin(), corpora.value.end(), "MINI"), corpora.value.end());
  // Asks for every position from 0 up in a single list, so the answer must equal words in content,
  // length and order.
  std::vector<int> all(words.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
  EXPECT_EQ(client->Cpos2Str("MINI.word", all).value, words);
  EXPECT_EQ(client->Bye(), RUZ_STATUS_BYE_OK);
}

// Every choice draws from one generator, so a seed and a fixed order of calls determine the whole
// run. An added, removed or reordered draw changes all requests after it.
class RequestMaker {
 public:
  explicit RequestMaker(unsigned seed) : random_(seed) {}

  // A request of a random command with random arguments of the right
  // types.
  std::string Valid(const CommandInfo **command) {
    // The picked entry goes back through command because the caller must recognise an abort, which
    // gets no answer.
    auto commands = zel::ruz::all_commands();
    *command = &commands[Pick(commands.size())];
    Request request((*command)->code);
    // arguments holds one character per argument, in the order they are encoded; for an empty
    // string the request is just the command code.
    for (const char *type = (*command)->arguments; *type != '\0'; ++type) {
      switch (*type) {
        case zel::ruz::kByteArgument:
          request.Byte(Chance(2) ? kFields[Pick(4)] : static_cast<int>(Pick(256)));
          break;
        case zel::ruz::kIntArgument:
          request.Int(Number());
          break;
        case zel::ruz::kStringArgument:
          request.String(Text());
          break;
        case zel::ruz::kIntListArgument: {
          // Pick(8) gives a length from 0 to 7, so empty lists occur too.
          std::vector<int> values(Pick(8));
          for (int &v : values) v = Number();
          request.IntList(values);
          break;
        }
        case zel::ruz::kStringListArgument: {
          std::vector<std::string> texts(Pick(4));
          for (std::string &t : texts) t = Text();
          request.StringList(texts);
          break;
        }
      }
    }
    return request.bytes();
  }

  // A valid request damaged: a byte changed, cut short, extended with
  // noise, or a count replaced.
  std::string Mutated() {
    const CommandInfo *command;
    // The entry stays local: once damaged, the bytes may no longer be that command, and the
    // caller's pointer remains null.
    std::string bytes = Valid(&command);
    // at is at most size - 1, so the cut in case 1 removes at least one byte.
    size_t at = Pick(bytes.size());
    switch (Pick(4)) {
      case 0:
        // The draw can hit the old value, one time in 256, and then the request stays valid.
        bytes[at] = static_cast<char>(Pick(256));
        break;
      case 1:
        bytes.resize(at);
        break;
      case 2:
        for (size_t n = Pick(16) + 1; n > 0; --n) bytes.push_back(static_cast<char>(Pick(256)));
        break;
      default:
        // Near the end fewer than four bytes change: with at = size - 2, only two.
        for (int i = 0; i < 4 && at + i < bytes.size(); ++i) {
          bytes[at + i] = static_cast<char>(Pick(256));
        }
        break;
    }
    return bytes;
  }

  // True once in one_in draws on average: Chance(4) holds when Pick(4) gives 0 out of 0 to 3.
  bool Chance(size_t one_in) { return Pick(one_in) == 0; }

 private:
  size_t Pick(size_t n) {
    // Without the test for 0, n - 1 would wrap to the largest size_t and the result would lie far
    // outside any container.
    return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(random_);
  }

  int Number() {
    // Values around the edges: with 23 tokens in MINI, 22 is the last position and 23 the first
    // one past it.
    static const int kNumbers[] = {0, 1, 2, 5, 22, 23, -1, -8, 1 << 30, INT32_MIN, INT32_MAX};
    if (Chance(4)) return static_cast<int>(random_());
    return kNumbers[Pick(std::size(kNumbers))];
  }

  std::string Text() {
    static const char *const kTexts[] = {
        "MINI", "MINI.word", "MINI.s", "MINI.s_id", "PAR_EN.par_de", "LATIN.word", "MINI:Last",
        "mini", "",          "c.*",    "(",         "MINI.nope"};
    if (!Chance(4)) return kTexts[Pick(std::size(kTexts))];
    std::string noise(Pick(24), '\0');
    for (char &c : noise) c = static_cast<char>(Pick(256));
    return noise;
  }

  // Pick(4) in Valid() relies on there being four entries here.
  static constexpr int kFields[] = {0x10, 0x11, 0x00, 0x09};
  std::mt19937 random_;
};

TEST(ServerStress, RandomAndMutatedRequestsLeaveTheServerServing) {
  const std::vector<std::string> words = mini_words();
  ServerProcess server({"-L", "alice:secret"},
                       {"ZEL_SERVER_MAX_LIST=5000", "ZEL_SERVER_IDLE_TIMEOUT=10"});
  ASSERT_TRUE(server.Running()) << server.Log();
  const unsigned seed = 20261221;
  RequestMaker maker(seed);
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(6);
  int requests = 0, sessions = 0;
  std::unique_ptr<Client> client;
  for (; requests < 3000 && Clock::now() < deadline; ++requests) {
    if (client == nullptr) {
      client = server.Login("alice", "secret");
      // Far shorter than the 20000 set by Open(), because each request cut short costs the full
      // wait out of the six seconds.
      client->SetTimeout(100);
      ++sessions;
    }
    const CommandInfo *command = nullptr;
    // command is set by Valid() alone, so null below means a damaged request.
    std::string bytes = maker.Chance(4) ? maker.Mutated() : maker.Valid(&command);
    if (!client->SendRaw(bytes)) {
      client.reset();
      continue;
    }
    // Reading here would run into the timeout and throw away a good session.
    if (command != nullptr && command->code == RUZ_CTRL_ABORT) continue;  // no answer
    // No answer in time: the request was damaged, the server waits for
    // the rest or has ended the session; either way, a new session.
    Response r = client->ReadResponse();
    // Error answers keep the session. Bytes added to a request may be read as the next command, so
    // answers can fall out of step; the loop therefore checks no contents.
    if (r.code == kTransportError || r.code == RUZ_STATUS_BYE_OK) client.reset();
  }
  client.reset();
  std::printf("fuzz: %d requests in %d sessions (seed %u)\n", requests, sessions, seed);
  // A second session means that some request really ended the one before.
  EXPECT_GT(sessions, 1);
  ASSERT_TRUE(server.Running()) << server.Log();
  expect_a_well_formed_session(server, words);
}

TEST(ServerStress, ManyConcurrentClientsAllGetCorrectAnswers) {
  const std::vector<std::string> words = mini_words();
  // The cap of 64 is above the 32 clients, so none has to wait for another to leave.
  ServerProcess server({"-L", "alice:secret"}, {"ZEL_SERVER_MAX_CLIENTS=64"});
  ASSERT_TRUE(server.Running()) << server.Log();
  constexpr int kClients = 32;
  constexpr int kRequests = 40;
  std::atomic<int> answers{0}, wrong{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < kClients; ++t) {
    // t is copied because the loop changes it while the thread runs; the rest is captured by
    // reference, which holds since all threads are joined before the test returns.
    clients.emplace_back([&, t] {
      Client client;
      if (!client.Open("127.0.0.1", server.port()) ||
          client.Connect("alice", "secret") != RUZ_STATUS_CONNECT_OK) {
        // Counts all requests this client will not send.
        wrong += kRequests;
        return;
      }
      client.SetTimeout(20000);
      std::mt19937 random(t);
      for (int i = 0; i < kRequests; ++i) {
        std::vector<int> positions(1 + random() % 8);
        std::vector<std::string> expected;
        for (int &p : positions) {
          p = static_cast<int>(random() % words.size());
          expected.push_back(words[p]);
        }
        // Every fourth request, i = 3, 7 up to 39, asks for the bounds of one region, 10 of the
        // 40; the others ask for words. Mixed answer types make a mixed-up answer visible.
        bool right = i % 4 == 3 ? client.Struc2Cpos("MINI.s", 1).value == std::make_pair(5, 12)
                                : client.Cpos2Str("MINI.word", positions).value == expected;
        ++(right ? answers : wrong);
      }
      if (client.Bye() != RUZ_STATUS_BYE_OK) ++wrong;
    });
  }
  for (std::thread &c : clients) c.join();
  // Read after the joins, when the counts are final: 32 * 40 = 1280 right answers are due.
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(answers.load(), kClients * kRequests);
  ASSERT_TRUE(server.Running());
  expect_a_well_formed_session(server, words);
}

}  // namespace
