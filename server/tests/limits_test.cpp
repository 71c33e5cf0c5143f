// What one client may take of the server, one identity per chat name, and the HTTP details an
// operator relies on: against the real pufkin-server on loopback, scaled down to low caps.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "canonical_name.h"
#include "common/url.h"
#include "game_service.h"
#include "rate_limits.h"
#include "support.h"

namespace pk::server::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
// Start writes this value to the token file and kBearer builds the request header from it, so both
// sides of the check come from one constant.
constexpr const char* kToken = "limits-token-0123456789abcdef";
const std::string kBearer = std::string("Bearer ") + kToken;

// Reads the file in binary mode, so the log checks see its bytes unchanged. A file that cannot be
// opened gives an empty string, which makes a search for an expected entry fail.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Counts lines, not occurrences: the comparison adds 0 or 1, so a line holding the needle twice
// still counts once.
int CountLines(const std::string& text, const std::string& needle) {
  std::istringstream in(text);
  int n = 0;
  for (std::string line; std::getline(in, line);) n += line.find(needle) != std::string::npos;
  return n;
}

// True when the server has closed fd (the read sees the end) within timeoutMs.
bool ClosedByServer(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  // A timeout or a poll error is reported as "still open". With timeoutMs 0 this is a look at the
  // present state without waiting.
  if (::poll(&p, 1, timeoutMs) <= 0) return false;
  char c;
  // The end of the stream gives 0 and a reset gives -1; both mean closed. A data byte means open
  // and is consumed by the look, so callers should have read any answer beforehand.
  return ::recv(fd, &c, 1, MSG_DONTWAIT) <= 0;
}

// Each test calls Start with its own caps; limits it does not pass stay at the server's defaults.
class LimitsTest : public ::testing::Test {
 protected:
  // May be called again on the same store and access log, but reset server_ first: make_unique
  // builds the new process before the assignment drops the old one, so two servers would otherwise
  // overlap.
  void Start(std::vector<std::string> extra) {
    // The temporary stream is closed at the end of this statement, so the token is on disk before
    // the server process is started below.
    std::ofstream(dir_ / "token") << kToken << "\n";
    std::vector<std::string> args = {"--data-dir", dir_ / "data", "--store", db_.Url(), "--content", dir_ / "none",
                                     "--access-log", dir_ / "access.log", "--admin-token-file", dir_ / "token"};
    args.insert(args.end(), extra.begin(), extra.end());
    server_ = std::make_unique<ServerProcess>(args);
    port_ = server_->Port();
  }
  HttpResult Get(const std::string& target, const std::string& auth = {}, int timeoutMs = 5000) {
    return HttpGet(port_, target, auth, timeoutMs);
  }
  // The rank follows from auth: with a header the message goes out as rank=admin, without one as
  // rank=user. Both texts are escaped, so spaces and Cyrillic letters arrive as given.
  HttpResult Send(const std::string& nick, const std::string& message, const std::string& auth = {}) {
    return Get("/game/Chat/send.php?nickName=" + UrlEscape(nick) + "&message=" + UrlEscape(message) +
                   (auth.empty() ? "&rank=user" : "&rank=admin"),
               auth);
  }
  // Polls the chat as the named player. The name matters, because a banned one gets the DISABLED
  // notice instead of the lines.
  std::string Chat(const std::string& nick) {
    return Get("/game/Chat/getChat.php?nickName=" + UrlEscape(nick) + "&platform=Android").body;
  }
  std::string ServerLog() { return ReadFile(server_->LogFile()); }

  // Members are destroyed in reverse order, so server_ goes before the store and the directory it
  // was started on. Keep it declared after them.
  TempDir dir_;
  TestDatabase db_{"sqlite"};
  std::unique_ptr<ServerProcess> server_;
  uint16_t port_ = 0;
};

// One process opening silent sockets until nothing is left for anybody else.
TEST_F(LimitsTest, SilentSocketsCannotLockOutANewClient) {
  // The share per address is set far above the 200 sockets opened below, so the total cap of 40 is
  // the one being tested.
  Start({"--max-connections", "40", "--max-connections-per-address", "1000", "--request-rate", "0"});
  std::vector<int> crowd;
  for (int i = 0; i < 200; ++i) {
    int fd = ConnectFrom("127.0.0.2", port_);
    if (fd >= 0) crowd.push_back(fd);
  }
  // The count of closed sockets further down means something only if most of the 200 connects
  // succeeded.
  ASSERT_GT(crowd.size(), 150u);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // every connect accepted
  auto r = Get("/game/Chat/getChat.php?nickName=x&platform=Android", {}, 1000);
  EXPECT_EQ(r.status, 200) << "a newcomer must be served within a second";
  // The cap held: most of the silent sockets were closed to make room.
  int closed = 0;
  // A timeout of 0 only looks: whatever the server closed to make room must be closed by now.
  for (int fd : crowd) closed += ClosedByServer(fd, 0);
  // With 200 sockets and a cap of 40, at least 160 have to go; the 10 taken off are slack, which
  // gives a bound of 150.
  EXPECT_GE(closed, 200 - 40 - 10);
  for (int fd : crowd) ::close(fd);
  // Well over a hundred connections hit the cap, yet the log gets a single line for it.
  EXPECT_EQ(CountLines(ServerLog(), "limit reached: maxConnections"), 1) << ServerLog();
}

TEST_F(LimitsTest, OneAddressHoldsAtMostItsShareAndOthersAreServed) {
  Start({"--max-connections-per-address", "20", "--request-rate", "0"});
  std::vector<int> crowd;
  for (int i = 0; i < 100; ++i)
    if (int fd = ConnectFrom("127.0.0.2", port_); fd >= 0) crowd.push_back(fd);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  int open = 0;
  for (int fd : crowd) open += !ClosedByServer(fd, 0);
  // Of 100 connects from one address at most 20 may stay. The lower bound of 10 rules out a server
  // that drops the whole crowd.
  EXPECT_LE(open, 20);
  EXPECT_GE(open, 10) << "its newest connections stay";
  // Asked from a different loopback address than the crowd, so the crowd's used-up share must not
  // count against it.
  EXPECT_EQ(Get("/game/Chat/getChat.php?nickName=x", {}, 1000).status, 200);
  for (int fd : crowd) ::close(fd);
  EXPECT_EQ(CountLines(ServerLog(), "limit reached: maxConnectionsPerAddress"), 1);
}

TEST_F(LimitsTest, ASilentConnectionIsClosedAfterTheHeaderTimeout) {
  Start({"--header-timeout-seconds", "1"});
  int silent = ConnectFrom("127.0.0.1", port_);
  ASSERT_GE(silent, 0);
  // A trickle of bytes does not buy more time either.
  int trickle = ConnectFrom("127.0.0.1", port_);
  ASSERT_GE(trickle, 0);
  // A request line without the blank line that ends the headers, so the request stays incomplete.
  // Its 33 bytes at up to 100 ms apiece would take about 3.3 s, well past the timeout of 1 s.
  const std::string part = "GET /game/infoText.txt HTTP/1.1\r\n";
  bool trickleClosed = false;
  for (size_t i = 0; i < part.size() && !trickleClosed; ++i) {
    // A failed send also means that the server has closed. MSG_NOSIGNAL turns the broken pipe into
    // an error return, where SIGPIPE would end the test process.
    if (::send(trickle, &part[i], 1, MSG_NOSIGNAL) != 1) trickleClosed = true;
    // The 100 ms wait has two jobs: it paces the trickle and notices the close as soon as it
    // happens.
    trickleClosed = trickleClosed || ClosedByServer(trickle, 100);
  }
  EXPECT_TRUE(trickleClosed || ClosedByServer(trickle, 3000));
  EXPECT_TRUE(ClosedByServer(silent, 3000));
  ::close(silent);
  ::close(trickle);
}

// Keep-alive connections that have been served and now wait: left alone while there is room,
// closed after the short deadline once the server is three quarters full.
TEST_F(LimitsTest, IdleKeepAliveConnectionsMakeRoomBeforeTheCap) {
  // The idle timeout of 60 s is longer than the test is meant to run, so an early close cannot be
  // put down to it.
  Start({"--max-connections", "40", "--header-timeout-seconds", "1", "--idle-timeout-seconds", "60",
         "--request-rate", "0"});
  // Opens n connections and has one request answered on each. HTTP/1.1 keeps a connection open
  // unless told otherwise, and the answer is read here so that ClosedByServer later finds either
  // nothing or the end of the stream.
  auto served = [&](int n) {
    std::vector<int> fds;
    for (int i = 0; i < n; ++i) {
      int fd = ConnectFrom("127.0.0.1", port_);
      const std::string req = "GET /game/Chat/getChat.php?nickName=x HTTP/1.1\r\nHost: x\r\n\r\n";
      EXPECT_EQ(::send(fd, req.data(), req.size(), MSG_NOSIGNAL), ssize_t(req.size()));
      pollfd p{fd, POLLIN, 0};
      EXPECT_EQ(::poll(&p, 1, 5000), 1);
      char buf[4096];
      EXPECT_GT(::recv(fd, buf, sizeof buf, 0), 0);
      fds.push_back(fd);
    }
    return fds;
  };
  auto few = served(10);
  // This is past the header timeout of 1 s and far below the idle timeout of 60 s: a served
  // connection must not be held to the header deadline.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  for (int fd : few) EXPECT_FALSE(ClosedByServer(fd, 0)) << "room enough: keep-alive stays";
  auto more = served(25);  // 35 of 40: the longest idle go until under three quarters
  int closedFew = 0, openMore = 0;
  // These ten have waited longer than the 25 opened after them, so they are the ones expected to
  // go first.
  for (int fd : few) closedFew += ClosedByServer(fd, 4000);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  for (int fd : more) openMore += !ClosedByServer(fd, 0);
  EXPECT_EQ(closedFew, 10);
  EXPECT_LT(openMore, 30);
  for (int fd : few) ::close(fd);
  for (int fd : more) ::close(fd);
}

TEST_F(LimitsTest, RequestRatePerAddressWithBurst) {
  Start({"--request-rate", "1", "--request-burst", "5"});
  std::vector<int> statuses;
  // The burst lets the first five through and the other five get 429. This holds while the loop
  // takes under a second; after that one more token would have come back.
  for (int i = 0; i < 10; ++i) statuses.push_back(Get("/game/Chat/getChat.php?nickName=x").status);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 5);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 429), 5);
  // Another address has a bucket of its own.
  std::string other = RawExchange(port_, "GET /game/infoText.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
                                  "127.0.0.3");
  // rfind with position 0 tests for a prefix: it gives 0 when the text starts with the pattern and
  // npos otherwise.
  EXPECT_EQ(other.rfind("HTTP/1.1 200", 0), 0u) << other;
  EXPECT_EQ(CountLines(ServerLog(), "limit reached: requestRate"), 1);
  EXPECT_EQ(CountLines(ServerLog(), "limit requestRate"), 0) << "one line, not one per request";
}

TEST_F(LimitsTest, ForwardedForCountsOnlyFromATrustedProxy) {
  const std::string target = "/game/Chat/getChat.php?nickName=x";
  {
    Start({"--request-rate", "1", "--request-burst", "2"});
    // Not configured: the header is anybody's to write, so it changes nothing.
    int ok = 0;
    // Four requests name four different addresses. If the header counted, all four would pass;
    // counted by the connection's address, they share one burst of 2.
    for (int i = 0; i < 4; ++i)
      ok += HttpGetWithHeaders(port_, target, "X-Forwarded-For: 10.0.0." + std::to_string(i) + "\r\n").status == 200;
    EXPECT_EQ(ok, 2);
  }
  server_.reset();
  Start({"--request-rate", "1", "--request-burst", "2", "--trusted-proxies", "127.0.0.1"});
  auto from = [&](const std::string& client) {
    return HttpGetWithHeaders(port_, target, "X-Forwarded-For: 6.6.6.6, " + client + "\r\n").status;
  };
  EXPECT_EQ(from("10.0.0.1"), 200);
  EXPECT_EQ(from("10.0.0.1"), 200);
  EXPECT_EQ(from("10.0.0.1"), 429);
  EXPECT_EQ(from("10.0.0.2"), 200);  // another client behind the same proxy
  // A value that is no address must not make the request fail.
  EXPECT_EQ(HttpGetWithHeaders(port_, target, "X-Forwarded-For: not-an-address\r\n").status, 200);
  server_.reset();  // every line written
  std::string log = ReadFile(dir_ / "access.log");
  // The entry names the forwarded client and the path without its query; the proxy itself appears
  // in the via field checked next.
  EXPECT_NE(log.find("10.0.0.2 GET /game/Chat/getChat.php 200"), std::string::npos) << log;
  EXPECT_NE(log.find("via=127.0.0.1"), std::string::npos);
}

TEST_F(LimitsTest, SendPhpStoresWithinItsRateSizeAndRetention) {
  Start({"--feedback-rate", "0", "--feedback-retention-count", "20", "--max-feedback-length", "100",
         "--request-rate", "0"});
  // The number stands before the filler, so it survives the cut to 100 characters and tells the
  // kept messages apart.
  const std::string big(1000, 'x');
  for (int i = 0; i < 120; ++i)
    ASSERT_EQ(Get("/game/send.php?message=" + std::to_string(i) + big).body, "ok") << i;
  auto kept = db_.Open()->Feedback();
  ASSERT_EQ(kept.size(), 20u) << "the flood stops at the retention";
  // Messages 0 to 119 were sent and 20 are kept, so the oldest left is 100 and the last is 119.
  EXPECT_EQ(kept.front().substr(0, 3), "100");  // the newest are kept
  EXPECT_EQ(kept.back().substr(0, 3), "119");
  for (auto& k : kept) EXPECT_EQ(k.size(), 100u);
  // Dropping the first seven characters of the store URL leaves the path of the database file.
  const auto sizeAfterFirst = fs::file_size(db_.Url().substr(7));
  // The same flood again: the room of pruned rows has to be reused, so the file may grow by 64 KiB
  // at most.
  for (int i = 0; i < 120; ++i) ASSERT_EQ(Get("/game/send.php?message=" + std::to_string(i) + big).body, "ok");
  EXPECT_EQ(db_.Open()->Feedback().size(), 20u);
  EXPECT_LE(fs::file_size(db_.Url().substr(7)), sizeAfterFirst + 64 * 1024) << "the file stops growing";

  server_.reset();
  // At 0.2 a second a token takes 5 s to come back, so eight quick notes get the burst of 3
  // through and the other five refused.
  Start({"--feedback-rate", "0.2", "--feedback-burst", "3", "--request-rate", "0"});
  std::vector<int> statuses;
  for (int i = 0; i < 8; ++i) statuses.push_back(Get("/game/send.php?message=note" + std::to_string(i)).status);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 3);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 429), 5);
  EXPECT_EQ(CountLines(ServerLog(), "limit reached: feedbackRate"), 1);
}

TEST_F(LimitsTest, ChatIsPrunedToItsRetention) {
  Start({"--message-interval-ms", "0", "--send-rate", "0", "--request-rate", "0", "--chat-retention-count", "5"});
  // Numbers 0 to 11 are sent and five are kept, which leaves 7 to 11.
  for (int i = 0; i < 12; ++i) ASSERT_EQ(Send("Вася", "номер " + std::to_string(i)).body, "ok");
  auto all = db_.Open()->AllMessages();
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all.front().text, "номер 7");
  EXPECT_EQ(all.back().text, "номер 11");
}

TEST_F(LimitsTest, NamesThatReadTheSameAreOneSender) {
  // A minute is far longer than the sends below take, so a repeat from the same sender falls
  // inside the interval.
  Start({"--message-interval-ms", "60000", "--send-rate", "0", "--request-rate", "0"});
  // The rate rule: each spelling of Vasya after the first is the same sender within 60 s.
  ASSERT_EQ(Send("Vasya", "one").body, "ok");
  for (const std::string same : {"vasya", "VASYA", " Vasya ", "Vаsya" /* Cyrillic а */, "Vasуa" /* у */})
    EXPECT_EQ(Send(same, "again").status, 429) << same;
  // One letter more makes another sender, so the interval running for Vasya does not apply.
  EXPECT_EQ(Send("Vasyan", "a different name").body, "ok");

  // Bans: one ban covers every spelling, both for sending and for reading.
  ASSERT_EQ(Send("Bob", "hi").body, "ok");
  // This endpoint toggles: a call for a name that is not banned answers "banned", and the next one
  // for the same key answers "unbanned".
  ASSERT_EQ(Get("/game/Chat/banUser.php?nickName=Bob", kBearer).body, "banned");
  for (const std::string same : {"Bob", "bob", "BOB", "Bob ", "  bob", "Bоb", "Воb"}) {
    // Bob has just sent a message, so the 60 s interval is running too. The answer must still be
    // "banned" and not the rate refusal.
    EXPECT_EQ(Send(same, "still here").body, "banned") << same;
    EXPECT_EQ(Chat(same), "DISABLEDВы заблокированы в этом чате.") << same;
  }
  EXPECT_NE(Chat("Rob").rfind("DISABLED", 0), 0u);
  EXPECT_EQ(Send("Rob", "not banned").body, "ok");
  // Unbanning under another spelling lifts the one ban.
  EXPECT_EQ(Get("/game/Chat/banUser.php?nickName=" + UrlEscape("BОB"), kBearer).body, "unbanned");
  EXPECT_NE(Chat("bob").rfind("DISABLED", 0), 0u);

  // The chat shows each name as it was typed.
  std::string chat = Chat("x");
  // The leading newline ties the match to the start of a line, so the name is shown exactly as
  // typed, with nothing before it.
  EXPECT_NE(chat.find("\nBob:hi:"), std::string::npos) << chat;
  EXPECT_NE(chat.find("Vasya:one:"), std::string::npos);
}

TEST_F(LimitsTest, ReservedNamesAreRefusedToPlayersInEverySpelling) {
  Start({"--message-interval-ms", "0", "--send-rate", "0", "--request-rate", "0", "--admin-name", "Модератор"});
  // Only one name is configured above; the spellings of support and admin must be refused without
  // being configured.
  for (const std::string name : {"support", "Support", "SUPPORT", " support ", "suррort", "SUppОRT", "admin",
                                 "Admin", "ADMIN ", "аdmin", "Модератор", "модератор", "МОДЕРАТОР", "Mодератор"})
    EXPECT_EQ(Send(name, "I am staff").status, 403) << name;
  // The whole name is compared, so one that merely begins with a reserved name is allowed.
  EXPECT_EQ(Send("supporter", "just a fan").body, "ok");
  // The administrator may write under them.
  EXPECT_EQ(Send("support", "Сервер обновится", kBearer).body, "ok");
  EXPECT_EQ(Send("Модератор", "Привет", kBearer).body, "ok");
  std::string chat = Chat("x");
  // A refused message must not have been stored either.
  EXPECT_EQ(chat.find("I am staff"), std::string::npos);
  EXPECT_NE(chat.find("support:Сервер обновится:"), std::string::npos) << chat;
}

TEST(ServerConfig, TheShippedConfigFileIsAccepted) {
  EXPECT_EQ(RunServerCommand({"--config", std::string(PUFKIN_SOURCE_DIR) + "/content/server.json", "--help"}), 0);
  TempDir dir;
  std::ofstream(dir / "bad.json") << R"({"requestRate": -1})";
  // The exit codes differ: 2 for a config value out of range, 1 below for a proxy entry that is no
  // address.
  EXPECT_EQ(RunServerCommand({"--config", dir / "bad.json"}), 2);
  EXPECT_EQ(RunServerCommand({"--trusted-proxies", "not-an-address", "--data-dir", dir / "d"}), 1);
}

TEST(AddressLimitKeys, OneKeyPerIpv4AddressAndPerIpv6Network) {
  // Clients are counted by this key. An IPv4 address written in its IPv6-mapped form gets the
  // plain IPv4 key, so one client does not get two budgets.
  EXPECT_EQ(AddressLimitKey("203.0.113.7"), "203.0.113.7");
  EXPECT_EQ(AddressLimitKey("::ffff:203.0.113.7"), "203.0.113.7");
  // The first four groups are the 64 network bits and the rest is dropped, so a host changing its
  // lower half keeps its key.
  EXPECT_EQ(AddressLimitKey("2001:db8:1:2:aaaa::1"), "2001:db8:1:2::/64");
  EXPECT_EQ(AddressLimitKey("2001:db8:1:2:ffff:1:2:3"), "2001:db8:1:2::/64");
  EXPECT_NE(AddressLimitKey("2001:db8:1:3::1"), "2001:db8:1:2::/64");
  EXPECT_EQ(AddressLimitKey("not an address"), "");
}

TEST(PlayerColours, NeverTheSupportOrAdministratorColour) {
  std::set<std::string> seen;
  for (int i = 0; i < 2000; ++i) {
    // The colour is taken from the canonical key, so spellings that share a key share a colour.
    std::string c = ColourForName(CanonicalName("player" + std::to_string(i)));
    EXPECT_NE(c, kSupportColour);
    EXPECT_NE(c, kAdminColour);
    seen.insert(c);
  }
  EXPECT_GE(seen.size(), 6u) << "players still get a spread of colours";
}

TEST(CanonicalNames, OneKeyForNamesThatReadTheSame) {
  const std::vector<std::vector<std::string>> same = {
      {"Bob", "bob", "BOB", " Bob ", "Bоb", "ВОВ"},
      {"support", "Support", "SUPPORT", "suррort", "ѕuppоrt"},
      {"Вася Пупкин", "вася  пупкин", " ВАСЯ ПУПКИН ", "Baся Пупкин"},
      {"Olga", "0lga", "olga"},
  };
  std::set<std::string> keys;
  for (const auto& group : same) {
    // The first spelling of a group sets the key that the others must give.
    const std::string key = CanonicalName(group.front());
    EXPECT_FALSE(key.empty());
    keys.insert(key);
    for (const auto& name : group) {
      EXPECT_EQ(CanonicalName(name), key) << name << " vs " << group.front();
      // Without this, a stored key put through the function once more would stop matching.
      EXPECT_EQ(CanonicalName(CanonicalName(name)), key) << "a key is its own key: " << name;
    }
  }
  // The set drops duplicates, so four groups give four keys only if no two groups collide.
  EXPECT_EQ(keys.size(), same.size()) << "different names keep different keys";
  EXPECT_NE(CanonicalName("Иван"), CanonicalName("Иванн"));
  EXPECT_NE(CanonicalName("Rob"), CanonicalName("Bob"));
  // A name of blanks has no key at all; callers get an empty string.
  EXPECT_EQ(CanonicalName("   "), "");
}

TEST(RateLimiterTest, BurstThenSteadyRatePerKey) {
  RateLimiter limiter(2.0, 3);  // 3 at once, then one each 500 ms
  // The time in milliseconds is passed in, so the test needs no sleeping and its results do not
  // depend on the machine's speed.
  int64_t t = 1'000'000;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.AllowAt("a", t));
  EXPECT_FALSE(limiter.AllowAt("a", t));
  EXPECT_TRUE(limiter.AllowAt("b", t)) << "every key has a bucket of its own";
  // 400 ms at 2 a second is 0.8 of a token, so it is refused. The refusal costs nothing: at 500 ms
  // the token is whole and spent, and at 600 ms there is only 0.2 again.
  EXPECT_FALSE(limiter.AllowAt("a", t + 400));
  EXPECT_TRUE(limiter.AllowAt("a", t + 500));
  EXPECT_FALSE(limiter.AllowAt("a", t + 600));
  // A long pause refills to the burst, not beyond.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.AllowAt("a", t + 100'000));
  EXPECT_FALSE(limiter.AllowAt("a", t + 100'000));
  // A rate of 0 switches the limiter off, even with a burst of 0.
  RateLimiter off(0, 0);
  for (int i = 0; i < 1000; ++i) EXPECT_TRUE(off.AllowAt("a", t));
}

TEST_F(LimitsTest, SendRatePerAddressStopsNameRotation) {
  Start({"--send-rate", "1", "--send-burst", "3", "--message-interval-ms", "5000", "--request-rate", "0"});
  std::vector<int> statuses;
  // Each name is new, so the 5 s interval per sender does not stop these. What does is the
  // address's bucket: three pass on the burst and seven get 429.
  for (int i = 0; i < 10; ++i) statuses.push_back(Send("fresh" + std::to_string(i), "spam").status);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 3);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 429), 7);
  // The bucket of this address has just been emptied, yet the administrator's message goes
  // through.
  EXPECT_EQ(Send("Админ", "администратор не ограничен", kBearer).body, "ok");
  EXPECT_EQ(CountLines(ServerLog(), "limit reached: sendRate"), 1);
}

TEST_F(LimitsTest, AMessageAtExactlyFiveSecondsIsServed) {
  Start({"--message-interval-ms", "5000", "--send-rate", "0", "--request-rate", "0"});
  const auto first = Clock::now();
  ASSERT_EQ(Send("Пунктуальный", "раз").body, "ok");
  // The waits count from before the first send, so the time the requests take does not add up.
  std::this_thread::sleep_until(first + std::chrono::milliseconds(2500));
  // The refused attempt must not restart the interval, or the message at 4.99 s would be refused
  // as well.
  EXPECT_EQ(Send("Пунктуальный", "рано").status, 429);
  // The game counts 5 s from the previous answer; a few milliseconds early is not a second message.
  std::this_thread::sleep_until(first + std::chrono::milliseconds(4990));
  EXPECT_EQ(Send("Пунктуальный", "два").body, "ok");
}

TEST_F(LimitsTest, HeadAnswersHeadersWithoutABody) {
  Start({"--request-rate", "0", "--send-rate", "0"});
  ASSERT_EQ(Send("Вася", "привет").body, "ok");
  const std::string get = Chat("x");
  ASSERT_FALSE(get.empty());
  // HEAD, then GET on the same connection: the GET's status line must follow the HEAD's
  // headers at once, or a body was sent after all.
  std::string both = RawExchange(port_,
                                 "HEAD /game/Chat/getChat.php?nickName=x HTTP/1.1\r\nHost: x\r\n\r\n"
                                 "GET /game/infoText.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  // The first blank line ends the headers of the HEAD answer; whatever follows must belong to the
  // GET.
  auto end = both.find("\r\n\r\n");
  ASSERT_NE(end, std::string::npos) << both;
  std::string head = both.substr(0, end);
  EXPECT_EQ(head.rfind("HTTP/1.1 200", 0), 0u) << head;
  // The header states the length a GET would have sent, here compared with the body fetched
  // before.
  EXPECT_NE(head.find("Content-Length: " + std::to_string(get.size())), std::string::npos) << head;
  EXPECT_EQ(both.substr(end + 4, 12), "HTTP/1.1 200") << both;
  EXPECT_NE(both.find("Добро пожаловать"), std::string::npos);

  // A HEAD changes nothing: where a GET would write, it is refused.
  std::string send = RawExchange(
      port_, "HEAD /game/Chat/send.php?nickName=Petya&message=hello HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(send.rfind("HTTP/1.1 405", 0), 0u) << send;
  // Skipping four characters passes the blank line itself, so this compares the body alone.
  EXPECT_EQ(send.substr(send.find("\r\n\r\n") + 4), "");
  EXPECT_EQ(db_.Open()->AllMessages().size(), 1u);
}

TEST_F(LimitsTest, AccessLogEscapesThePath) {
  Start({"--request-rate", "0"});
  // The bytes go out raw: two that are not valid UTF-8, a quote and a backslash. The expected line
  // shows the last two as \x22 and \x5c.
  std::string answer = RawExchange(port_, "GET /game/\xff\xfe\"q\\x HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  ASSERT_FALSE(answer.empty());
  server_.reset();  // every line written
  std::string log = ReadFile(dir_ / "access.log");
  std::string line;
  std::istringstream in(log);
  for (std::string l; std::getline(in, l);)
    if (l.find("/game/\\x") != std::string::npos) line = l;
  EXPECT_NE(line.find("/game/\\xff\\xfe\\x22q\\x5cx 404"), std::string::npos) << log;
  // The unsigned type matters: as a signed char, a byte of 0x80 or more would be negative and
  // print as such.
  for (unsigned char c : log) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7f)) << int(c);
}

TEST_F(LimitsTest, BansStoredByExactNameBecomeKeys) {
  {
    // The block closes this store before the server opens the same file.
    auto store = db_.Open();  // a store from before names had keys: the ban is the exact name
    ASSERT_TRUE(store->ToggleBan("Хулиган"));
  }
  Start({"--request-rate", "0"});
  EXPECT_EQ(Chat("хулиган"), "DISABLEDВы заблокированы в этом чате.");
  EXPECT_EQ(Chat("Хулиган"), "DISABLEDВы заблокированы в этом чате.");
  // A third spelling must find the converted ban, which shows that it is held under the key and
  // not under the old text.
  EXPECT_EQ(Get("/game/Chat/banUser.php?nickName=" + UrlEscape("ХУЛИГАН"), kBearer).body, "unbanned");
}

// Several server processes on one store: each one's memory follows the others' changes.
class SharedStoreTest : public ::testing::TestWithParam<std::string> {};

TEST_P(SharedStoreTest, ChangesReachEveryProcess) {
  // The skip comes before the database is created, since without the variable there is no
  // PostgreSQL to create it on.
  if (GetParam() == "postgresql" && !TestPostgresUrl()) GTEST_SKIP() << "PUFKIN_TEST_PG is not set";
  TempDir dir;
  TestDatabase db(GetParam());
  std::ofstream(dir / "token") << kToken << "\n";
  auto args = [&](const std::string& name) {
    // Each process gets its own data directory; the store URL is what they share, so changes can
    // pass only through it.
    return std::vector<std::string>{"--data-dir", dir / name, "--store", db.Url(), "--content", dir / "none",
                                    "--admin-token-file", dir / "token", "--access-log", "off",
                                    "--request-rate", "0", "--message-interval-ms", "0"};
  };
  ServerProcess a(args("a")), b(args("b"));
  auto chatAt = [](ServerProcess& s, const std::string& nick) {
    return HttpGet(s.Port(), "/game/Chat/getChat.php?nickName=" + UrlEscape(nick)).body;
  };
  // Polls b until `ready` holds (a generous bound: the change usually lands in milliseconds).
  auto eventually = [&](const std::string& nick, const std::function<bool(const std::string&)>& ready) {
    // When the time runs out the last body is returned anyway, so the caller's comparison fails
    // and shows what b did answer.
    auto deadline = Clock::now() + std::chrono::seconds(3);
    std::string body = chatAt(b, nick);
    while (!ready(body) && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      body = chatAt(b, nick);
    }
    return body;
  };
  // The inner lambda copies text, because it outlives the call that made it.
  auto has = [](const std::string& text) { return [text](const std::string& b) { return b.find(text) != std::string::npos; }; };

  ASSERT_EQ(HttpGet(a.Port(), "/game/Chat/send.php?nickName=Anna&message=hello+from+a").body, "ok");
  EXPECT_NE(eventually("x", has("Anna:hello from a:")).find("Anna:hello from a:"), std::string::npos);
  ASSERT_EQ(HttpGet(a.Port(), "/game/Chat/banUser.php?nickName=anna", kBearer).body, "banned");
  // Banned as "anna" through a and asked as "ANNA" through b: the ban must arrive together with
  // its key.
  EXPECT_EQ(eventually("ANNA", has("DISABLED")), "DISABLEDВы заблокированы в этом чате.");
  ASSERT_EQ(HttpGet(a.Port(), "/game/Chat/clear.php", kBearer).body, "ok");
  EXPECT_EQ(eventually("x", [](const std::string& b) { return b.empty(); }), "");
  // An operator command is one more process.
  TempDir opDir;
  ASSERT_EQ(RunServerCommand({"--data-dir", opDir / "d", "--store", db.Url(), "--set-chat", "off"}), 0);
  EXPECT_EQ(eventually("x", has("DISABLED")), "DISABLEDЧат временно закрыт.");
}

// The last argument names each case after its backend, so a report shows sqlite or postgresql and
// not a number.
INSTANTIATE_TEST_SUITE_P(Backends, SharedStoreTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace pk::server::test
