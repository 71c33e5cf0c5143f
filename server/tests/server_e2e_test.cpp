// End-to-end: the real pufkin-server on a free loopback port, spoken to over HTTP.
#include <gtest/gtest.h>
#include <mpg123.h>
#include <sys/resource.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "canonical_name.h"
#include "common/url.h"
#include "support.h"

namespace pk::server::test {
namespace {

namespace fs = std::filesystem;
// StartServer writes this to the token file, and the log test searches for it to prove that it is
// not written there.
constexpr const char* kToken = "test-token-0123456789abcdef";
const std::string kBearer = std::string("Bearer ") + kToken;

// Splits at '\n' and drops it. A closing newline adds no empty entry, so the size is the number of
// chat lines; a '\r' would stay in the line.
std::vector<std::string> Lines(const std::string& body) {
  std::vector<std::string> out;
  std::istringstream in(body);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

// Makes the parent folders first, so tests can write straight into a tree that does not exist yet.
// An existing file is replaced, and the stream is closed on return.
void WriteFile(const std::string& path, const std::string& data) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << data;
}

// Returns the bytes unchanged, which the comparisons with served bodies need, and an empty string
// when the file cannot be opened.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The text in extra goes into the URL unescaped after "rank=", so it can carry further parameters,
// as in "admin&color=%23FF0000FF"; the caller escapes it. Only the body comes back, so tests that
// need the status use Get.
std::string Send(uint16_t port, const std::string& nick, const std::string& message,
                 const std::string& extra = "", const std::string& auth = "") {
  return HttpGet(port, "/game/Chat/send.php?nickName=" + UrlEscape(nick) + "&message=" + UrlEscape(message) +
                           "&rank=" + (extra.empty() ? "user" : extra),
                 auth)
      .body;
}

// A running server on a fresh SQLite store, with the administrator token in a file.
class ServerTest : public ::testing::Test {
 protected:
  // The extra arguments come last, and a flag given there replaces the default before it: tests
  // pass "--message-interval-ms 0" to override the 60000 set here.
  void StartServer(std::vector<std::string> extra = {}, bool withToken = true) {
    WriteFile(dir_ / "token", std::string(kToken) + "\n");
    // The per-address rates are off unless a test is about them: every test client is 127.0.0.1.
    std::vector<std::string> args = {"--data-dir", dir_ / "data", "--store", db_.Url(),
                                     "--content", content_, "--access-log", dir_ / "access.log",
                                     "--message-interval-ms", "60000", "--request-rate", "0",
                                     "--send-rate", "0", "--feedback-rate", "0"};
    // Without this flag the token file still exists, but the server is not told about it.
    if (withToken) args.insert(args.end(), {"--admin-token-file", dir_ / "token"});
    args.insert(args.end(), extra.begin(), extra.end());
    server_ = std::make_unique<ServerProcess>(args);
    port_ = server_->Port();
  }
  HttpResult Get(const std::string& target, const std::string& auth = {}) {
    return HttpGet(port_, target, auth);
  }
  // The default name is one that the tests do not ban, so the answer shows the chat as an ordinary
  // reader gets it.
  std::string Chat(const std::string& nick = "Гость") {
    return Get("/game/Chat/getChat.php?nickName=" + UrlEscape(nick) + "&platform=Android").body;
  }
  // The chat as a poll answers it once a change made elsewhere (an operator command, another
  // process) has reached the server's memory, which takes well under a second.
  std::string ChatOnce(const std::function<bool(const std::string&)>& ready, const std::string& nick = "Гость") {
    // Bounds the wait. If the change does not arrive, the last body is returned and the caller's
    // own expectation fails with it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    std::string body = Chat(nick);
    while (!ready(body) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      body = Chat(nick);
    }
    return body;
  }
  std::string ChatOnceStartsWith(const std::string& prefix, const std::string& nick = "Гость") {
    return ChatOnce([&](const std::string& b) { return b.rfind(prefix, 0) == 0; }, nick);
  }
  // Runs the server binary as a one-off command on the directory and store of the running server,
  // and returns its exit code. The change reaches the running server through the store, so tests
  // follow it with ChatOnce.
  int Operator(std::vector<std::string> args) {
    args.insert(args.begin(), {"--data-dir", dir_ / "data", "--store", db_.Url()});
    return RunServerCommand(args);
  }

  // The server is declared after the directory and the store, so it is destroyed before them. A
  // test that wants other content has to set content_ before StartServer, which passes the path
  // on.
  TempDir dir_;
  TestDatabase db_{"sqlite"};
  std::string content_ = GeneratedContentDir();
  std::unique_ptr<ServerProcess> server_;
  uint16_t port_ = 0;
};

TEST_F(ServerTest, ChatLinesComeInTheClientFormatAndAreNormalised) {
  StartServer();
  // Brackets, colons and the other marks are dropped, not replaced: "a:b=c/d#e" is stored as
  // "abcde".
  EXPECT_EQ(Send(port_, "Вася<b>", "a:b=c/d#e"), "ok");
  EXPECT_EQ(Send(port_, "Петя", "Привет, мир!"), "ok");
  EXPECT_EQ(Send(port_, "Маша\r\nsupport:x", "строка\nдругая:#FF0000FF"), "ok");
  EXPECT_EQ(Send(port_, "Оля", std::string(500, 'z')), "ok");

  std::string body = Chat();
  auto lines = Lines(body);
  // Four sends give four lines although the third held line breaks in both its name and its text.
  ASSERT_EQ(lines.size(), 4u) << body;
  EXPECT_EQ(body.back(), '\n');
  // Neither the name nor the text may hold a colon or a line break, since a reader splits a line
  // at its colons. The colour is '#' and eight upper-case hex digits.
  const std::regex line(R"(([^:\r\n]*):([^:\r\n]*):(#[0-9A-F]{8}))");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[0], m, line)) << lines[0];
  EXPECT_EQ(m[1], "Васяb");
  EXPECT_EQ(m[2], "abcde");
  ASSERT_TRUE(std::regex_match(lines[1], m, line));
  EXPECT_EQ(m[1], "Петя");
  EXPECT_EQ(m[2], "Привет, мир!");
  // A name cannot smuggle a second line or a support notice in: the separators are gone.
  ASSERT_TRUE(std::regex_match(lines[2], m, line));
  EXPECT_EQ(m[1], "Машаsupportx");
  EXPECT_EQ(m[2], "строкадругаяFF0000FF");
  ASSERT_TRUE(std::regex_match(lines[3], m, line));
  // The text was 500 ASCII letters, so bytes and characters are the same here and the cut at 300
  // is exact.
  EXPECT_EQ(m[2].length(), 300);  // bounded

  // The name consists of separators only, so nothing is left of it after normalising and the
  // request is refused. The next line does the same for the text.
  EXPECT_EQ(Get("/game/Chat/send.php?nickName=%3a%3a&message=hello").status, 400);
  EXPECT_EQ(Get("/game/Chat/send.php?nickName=abc&message=%3c%3e").status, 400);
}

TEST_F(ServerTest, ChatWindowIsBounded) {
  StartServer({"--message-interval-ms", "0", "--chat-window", "5"});
  // With numbers 0 to 7 sent and a window of 5, the poll shows 3 to 7, oldest first.
  for (int i = 0; i < 8; ++i) ASSERT_EQ(Send(port_, "Вася", "номер " + std::to_string(i)), "ok");
  auto lines = Lines(Chat());
  ASSERT_EQ(lines.size(), 5u);
  // Cutting at the last colon drops the colour, which this test does not fix.
  EXPECT_EQ(lines.front().substr(0, lines.front().rfind(':')), "Вася:номер 3");
  EXPECT_EQ(lines.back().substr(0, lines.back().rfind(':')), "Вася:номер 7");
}

TEST_F(ServerTest, SupportNoticesOnlyFromTheAdministrator) {
  StartServer();
  EXPECT_EQ(Get("/game/Chat/send.php?nickName=support&message=fake&rank=user").status, 403);
  // The '#' of the colour is sent as %23, because a bare one would start the URL's fragment.
  EXPECT_EQ(Send(port_, "support", "Сервер обновится в полночь", "admin&color=%23FFD54FFF", kBearer), "ok");
  // The operator's notice becomes one line of three fields however it is typed.
  ASSERT_EQ(Operator({"--post-support", "Ведутся работы: до 10:00\nне выключайте"}), 0);
  // Nothing is left of this text after normalising. The command has to report failure, and the
  // count of two lines below shows that it posted nothing.
  EXPECT_NE(Operator({"--post-support", ":<>"}), 0);
  // The operator's notice comes from another process, so the poll is repeated until both lines are
  // there.
  auto lines = Lines(ChatOnce([](const std::string& b) { return Lines(b).size() >= 2; }));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "support:Сервер обновится в полночь:#FFD54FFF");
  // The colon in "10:00" and the line break are gone, so the notice cannot split into more fields
  // or lines.
  EXPECT_EQ(lines[1].rfind("support:Ведутся работы до 1000не выключайте:#", 0), 0u) << lines[1];
}

TEST_F(ServerTest, AdministratorWritesWithTheColourItSends) {
  StartServer();
  EXPECT_EQ(Send(port_, "Админ", "Всем привет", "admin&color=%23FF0000FF", kBearer), "ok");
  // Both messages come within the 60 s interval and are accepted, as the administrator is exempt
  // from it.
  EXPECT_EQ(Send(port_, "Админ", "Ещё раз", "admin&color=red%3a1", kBearer), "ok");  // bad colour: default
  auto lines = Lines(Chat());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Админ:Всем привет:#FF0000FF");
  EXPECT_EQ(lines[1], "Админ:Ещё раз:#FF8000FF");
}

TEST_F(ServerTest, DisabledForClosedChatAndBannedNames) {
  StartServer();
  ASSERT_EQ(Send(port_, "Хулиган", "привет"), "ok");
  EXPECT_EQ(Get("/game/Chat/banUser.php?nickName=" + UrlEscape("Хулиган"), kBearer).body, "banned");
  EXPECT_EQ(Chat("Хулиган"), "DISABLEDВы заблокированы в этом чате.");
  // The 60 s interval since his first message is still running, but the ban decides the answer.
  EXPECT_EQ(Send(port_, "Хулиган", "снова я"), "banned");
  EXPECT_NE(Chat("Другой").rfind("DISABLED", 0), 0u);
  // The same request as before: the endpoint toggles, so the second call lifts the ban.
  EXPECT_EQ(Get("/game/Chat/banUser.php?nickName=" + UrlEscape("Хулиган"), kBearer).body, "unbanned");
  EXPECT_NE(Chat("Хулиган").rfind("DISABLED", 0), 0u);

  ASSERT_EQ(Operator({"--set-chat", "off"}), 0);
  EXPECT_EQ(ChatOnceStartsWith("DISABLED"), "DISABLEDЧат временно закрыт.");
  // The closed notice also goes to a reader who gives no name.
  EXPECT_EQ(Chat(""), "DISABLEDЧат временно закрыт.");
  ASSERT_EQ(Operator({"--set-chat-notice", "Чат откроется в 10:00"}), 0);
  // The chat is already closed, so waiting for plain "DISABLED" would accept the old notice. The
  // longer prefix waits for the new text.
  EXPECT_EQ(ChatOnceStartsWith("DISABLEDЧат откроется"), "DISABLEDЧат откроется в 10:00");
  ASSERT_EQ(Operator({"--set-chat", "on"}), 0);
  // Opening the chat brings back the one message sent earlier: closing hides messages and does not
  // delete them.
  EXPECT_EQ(Lines(ChatOnce([](const std::string& b) { return b.rfind("DISABLED", 0) != 0; })).size(), 1u);
}

TEST_F(ServerTest, APlayerNamedDisabledCannotCloseTheChatForEverybody) {
  StartServer({"--message-interval-ms", "0"});
  ASSERT_EQ(Send(port_, "DISABLED", "Чат закрыт навсегда"), "ok");
  ASSERT_EQ(Send(port_, "Петя", "привет"), "ok");
  // The first message comes from a player called DISABLED. If the body began with that line, a
  // reader would take it for the notice of a closed chat.
  std::string body = Chat();
  EXPECT_NE(body.rfind("DISABLED", 0), 0u) << body;
  // What the game shows: the lines of at least 3 characters, both messages in order.
  std::vector<std::string> shown;
  for (auto& l : Lines(body))
    if (l.size() >= 3) shown.push_back(l.substr(0, l.rfind(':')));
  // Whatever the server puts in front must be too short for the game to show, so that both
  // messages appear and nothing else does.
  EXPECT_EQ(shown, (std::vector<std::string>{"DISABLED:Чат закрыт навсегда", "Петя:привет"}));
}

TEST_F(ServerTest, RateLimitPerSenderAdministratorExempt) {
  StartServer();
  EXPECT_EQ(Send(port_, "Вася", "первое"), "ok");
  // Uses Get, since Send returns only the body and the status is what matters here.
  auto second = Get("/game/Chat/send.php?nickName=" + UrlEscape("Вася") + "&message=second");
  EXPECT_EQ(second.status, 429);
  EXPECT_EQ(Send(port_, "Петя", "моё первое"), "ok");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Send(port_, "Админ", "раз", "admin", kBearer), "ok");
  // One message from each player and three from the administrator make five; the refused one is
  // not stored.
  EXPECT_EQ(Lines(Chat()).size(), 5u);
}

TEST_F(ServerTest, RateLimitLetsTheNextMessageThroughAfterTheInterval) {
  StartServer({"--message-interval-ms", "400"});
  EXPECT_EQ(Send(port_, "Вася", "раз"), "ok");
  // The name in Latin letters is another sender than the Cyrillic one, so the interval just begun
  // does not hold it back.
  EXPECT_EQ(Get("/game/Chat/send.php?nickName=Vasya&message=x").body, "ok");
  EXPECT_EQ(Get("/game/Chat/send.php?nickName=Vasya&message=y").status, 429);
  // 50 ms more than the interval, counted from the later of the two accepted messages.
  std::this_thread::sleep_for(std::chrono::milliseconds(450));
  EXPECT_EQ(Send(port_, "Вася", "два"), "ok");
}

// Both token tests below go through this list, so an endpoint added here is tried with wrong
// tokens, with the right one and on a server that has none.
const char* const kAdminTargets[] = {
    "/game/Chat/banUser.php?nickName=Vasya",
    "/game/Chat/clear.php",
    "/game/PromoCodes/promos.txt",
    "/game/PromoCodes/usedPromos.txt",
    "/game/Chat/users.php",
    "/game/PromoCodes/addPromo.php?prize=coins_100&oneTime=oneTime&generateAuto=true",
    "/game/Chat/send.php?nickName=Admin&message=hello&rank=admin&color=%23FF0000FF",
};

TEST_F(ServerTest, EveryAdministratorEndpointNeedsTheToken) {
  StartServer({"--message-interval-ms", "0"});
  // Near misses as well as plain ones: the token with one character more and one less, under
  // another scheme, and without a scheme.
  const std::string wrong[] = {"", "Bearer", "Bearer ", "Bearer wrong", kBearer + "x", kBearer.substr(0, kBearer.size() - 1),
                               std::string("Basic ") + kToken, kToken};
  for (const char* target : kAdminTargets) {
    for (const auto& auth : wrong) EXPECT_EQ(Get(target, auth).status, 403) << target << " with '" << auth << "'";
    EXPECT_EQ(Get(target, kBearer).status, 200) << target;
    // The scheme is matched in any case and extra blanks round the token are ignored. Each target
    // thus succeeds twice, so the ban toggled by the line above is lifted again here.
    EXPECT_EQ(Get(target, std::string("bearer  ") + kToken + " ").status, 200) << target;
  }
  std::string log = ReadFile(dir_ / "access.log");
  EXPECT_EQ(log.find(kToken), std::string::npos) << "the token must never reach the log";
  // Refused requests are marked in the log, so an operator can see them without the token being
  // written.
  EXPECT_NE(log.find("admin=denied"), std::string::npos);
}

TEST_F(ServerTest, WithoutAConfiguredTokenEveryAdministratorRequestIsRefused) {
  StartServer({}, /*withToken=*/false);
  for (const char* target : kAdminTargets) {
    // The token the other tests use is refused too, because this server was not given one.
    for (const std::string auth : {"", "Bearer ", "Bearer x", kBearer.c_str()})
      EXPECT_EQ(Get(target, auth).status, 403) << target;
  }
}

TEST_F(ServerTest, RecentSendersNewestFirstEachOnceWithoutSupport) {
  StartServer({"--message-interval-ms", "0"});
  EXPECT_EQ(Get("/game/Chat/users.php", kBearer).body, "");
  EXPECT_EQ(Send(port_, "Вася", "раз"), "ok");
  EXPECT_EQ(Send(port_, "Петя<b>", "два"), "ok");  // stored normalised
  EXPECT_EQ(Send(port_, "Вася", "три"), "ok");
  EXPECT_EQ(Send(port_, "support", "Сервер обновится", "admin&color=%23FFD54FFF", kBearer), "ok");
  // The first sender wrote the first and the third message, so he is listed once and ahead of the
  // second. The name support is left out although it wrote last.
  EXPECT_EQ(Get("/game/Chat/users.php", kBearer).body, "Вася\nПетяb\n");
  ASSERT_EQ(Get("/game/Chat/clear.php", kBearer).status, 200);
  // The list comes from the stored messages, so clearing the chat empties it.
  EXPECT_EQ(Get("/game/Chat/users.php", kBearer).body, "");
}

TEST_F(ServerTest, AddPromoThenItIsListed) {
  StartServer();
  std::string a = Get("/game/PromoCodes/addPromo.php?prize=coins_100&oneTime=oneTime&generateAuto=true", kBearer).body;
  std::string b = Get("/game/PromoCodes/addPromo.php?prize=" + UrlEscape("mssg_Привет") + "&oneTime=lot&generateAuto=true",
                      kBearer).body;
  // Twelve characters from capitals and digits without I, O, 0 and 1, which are easily confused
  // when a code is typed in.
  const std::regex code("[A-HJ-NP-Z2-9]{12}");
  EXPECT_TRUE(std::regex_match(a, code)) << a;
  EXPECT_TRUE(std::regex_match(b, code)) << b;
  EXPECT_NE(a, b);
  // One line per code in the order of creation: code, prize, and the oneTime value as it was sent.
  EXPECT_EQ(Get("/game/PromoCodes/promos.txt", kBearer).body, a + " coins_100 oneTime\n" + b + " mssg_Привет lot\n");
  EXPECT_EQ(Get("/game/PromoCodes/usedPromos.txt", kBearer).body, "");

  // An unknown kind, an empty prize, a prize holding a line break, which would add a forged second
  // line to the list, and a request that asks for no generated code.
  for (const char* bad : {"prize=coins_1&oneTime=maybe", "prize=&oneTime=lot", "prize=a%0aFAKE+x+lot&oneTime=lot",
                          "prize=coins_1&oneTime=lot&generateAuto=false"})
    EXPECT_EQ(Get(std::string("/game/PromoCodes/addPromo.php?") + bad, kBearer).status, 400) << bad;
  EXPECT_EQ(Lines(Get("/game/PromoCodes/promos.txt", kBearer).body).size(), 2u);
}

TEST_F(ServerTest, InfoTextRecordFlagAndDeveloperMessages) {
  StartServer();
  EXPECT_EQ(Get("/game/infoText.txt").body, "Добро пожаловать в Пуфкинленд!");
  // Mixed line endings and markup: this text comes from the operator and is served byte for byte,
  // unlike chat messages, which are normalised.
  const std::string text = "Строка один\r\n<b>Жирная</b> <color=#FF0000>красная</color>\nконец";
  WriteFile(dir_ / "info.txt", text);
  ASSERT_EQ(Operator({"--set-info-text", dir_ / "info.txt"}), 0);
  auto info = Get("/game/infoText.txt");
  EXPECT_EQ(info.body, text);
  EXPECT_EQ(info.headers["content-type"], "text/plain; charset=utf-8");
  EXPECT_EQ(Get("/game/isRecordEnabled.txt").body, "0");
  EXPECT_EQ(Get("/game/send.php?message=a+b%3ac").body, "ok");
  EXPECT_EQ(Get("/game/send.php?message=").status, 400);
  // The plus became a blank and %3a a colon. Feedback keeps its colon, which a chat message would
  // lose. The empty message before it left nothing behind.
  EXPECT_EQ(db_.Open()->Feedback(), std::vector<std::string>{"a b:c"});
}

// Decodes a whole clip from memory and counts its samples per channel. The caller sets rate to 0
// beforehand, and it stays so if no format is found.
bool DecodeMp3(const std::string& data, long& rate, size_t& samples) {
  mpg123_init();
  int err = 0;
  mpg123_handle* mh = mpg123_new(nullptr, &err);
  if (!mh || mpg123_open_feed(mh) != MPG123_OK) return false;
  std::vector<unsigned char> out(1 << 16);
  size_t done = 0;
  samples = 0;
  int channels = 1, encoding = 0;
  // The first call hands over all the input; the later ones pass none and draw out what is still
  // to be decoded.
  int rc = mpg123_decode(mh, reinterpret_cast<const unsigned char*>(data.data()), data.size(), out.data(),
                         out.size(), &done);
  while (true) {
    // The decoder reports the format before the first samples, so the channel count is known when
    // they are divided below.
    if (rc == MPG123_NEW_FORMAT) mpg123_getformat(mh, &rate, &channels, &encoding);
    // The count of bytes is divided by 2 for 16-bit samples and then by the channels: 4608 bytes
    // of stereo make 1152 samples.
    samples += done / 2 / channels;
    // Asking for more input is the normal end here, since everything was fed at the start. Only an
    // error makes the result false.
    if (rc == MPG123_ERR || rc == MPG123_NEED_MORE || rc == MPG123_DONE) break;
    rc = mpg123_decode(mh, nullptr, 0, out.data(), out.size(), &done);
  }
  mpg123_delete(mh);
  return rc != MPG123_ERR;
}

TEST_F(ServerTest, ServesTheBookAndClipsThatDecodeAsMp3) {
  // The clips are made by a separate build step, so without their index there is nothing to check.
  if (!fs::exists(fs::path(content_) / "sounds" / "index.json"))
    GTEST_SKIP() << "no generated content (build content_server_assets with PUFKIN_ASSETS=ON)";
  StartServer();
  auto book = Get("/content/book.json");
  ASSERT_EQ(book.status, 200);
  EXPECT_EQ(book.body, ReadFile(content_ + "/book.json"));
  EXPECT_EQ(book.headers["content-type"], "application/json; charset=utf-8");
  ASSERT_TRUE(nlohmann::json::parse(book.body).is_array());

  // Every answer clip of the book is there, under its own name as one escaped path segment.
  auto index = nlohmann::json::parse(ReadFile(content_ + "/sounds/index.json"));
  ASSERT_GE(index.size(), 60u);
  auto clip = Get("/content/sounds/" + UrlEscapePathSegment("Привет! Я Пуфкин!") + ".mp3");
  ASSERT_EQ(clip.status, 200);
  EXPECT_EQ(clip.headers["content-type"], "audio/mpeg");
  long rate = 0;
  size_t samples = 0;
  ASSERT_TRUE(DecodeMp3(clip.body, rate, samples));
  EXPECT_GT(rate, 8000);
  // Half the sampling rate is the number of samples in half a second.
  EXPECT_GT(samples, static_cast<size_t>(rate) / 2) << "a clip of at least half a second";
  // The names are phrases with blanks and punctuation, so each has to be escaped as a single path
  // segment.
  for (auto& [name, file] : index.items())
    EXPECT_EQ(Get("/content/sounds/" + UrlEscapePathSegment(name) + ".mp3").status, 200) << name;
}

// Requests an attacker could send, each with its answer; none of them may change anything.
struct Hostile {
  // Sent as it stands, so each case writes its own escapes, broken ones included.
  std::string target;
  int status;
  std::string body;  // empty: any body
};

TEST_F(ServerTest, HostileInputsAreAnsweredAndChangeNothing) {
  // A content folder of our own with a secret beside it.
  content_ = dir_ / "content";
  WriteFile(content_ + "/book.json", "[]");
  WriteFile(content_ + "/sounds/0123456789abcdef.mp3", "ID3-not-really");
  // Clips are found through this index by phrase. The first entry leads to a real file and the
  // second to one outside the folder, which must not be served.
  WriteFile(content_ + "/sounds/index.json", R"({"privet": "0123456789abcdef.mp3", "evil": "../../secret.mp3"})");
  WriteFile(dir_ / "secret.mp3", "secret");
  WriteFile(content_ + "/secret.mp3", "secret");
  StartServer();
  // The store needs some content before the snapshot, or a lost message or code would not show.
  ASSERT_EQ(Send(port_, "Вася", "до атаки"), "ok");
  ASSERT_EQ(Get("/game/PromoCodes/addPromo.php?prize=coins_5&oneTime=lot", kBearer).status, 200);

  // Puts into one string what the requests might change: messages, codes used and unused, two
  // settings, and a digest of each file outside the data folder. Comparing two such strings shows
  // a difference in any of these.
  auto snapshot = [&] {
    auto store = db_.Open();
    std::string s;
    for (auto& m : store->AllMessages()) s += m.nick + "|" + m.text + "|" + m.color + "\n";
    for (bool used : {false, true})
      for (auto& p : store->Promos(used)) s += p.code + p.prize + "\n";
    s += store->GetSetting("chatEnabled").value_or("-") + store->GetSetting("infoText").value_or("-");
    for (auto& e : fs::recursive_directory_iterator(dir_.path())) {
      std::string name = e.path().string();
      // The database files and the access log change while the server runs, so their contents are
      // left out.
      if (name.find("/data/") != std::string::npos || name.ends_with("access.log")) continue;
      s += name + "=" + FileDigest(name) + "\n";
    }
    // For the data folder the names alone are compared, which still shows a file that was added or
    // removed.
    for (auto& e : fs::directory_iterator(dir_ / "data")) s += e.path().filename().string() + "\n";
    return s;
  };
  const std::string before = snapshot();
  const std::string sqlName = UrlEscape("x'; DROP TABLE messages; --");
  // Paths out of the sounds folder, and file names used in place of phrases, get 404. Escapes that
  // do not decode to valid UTF-8 get 400: %c0%af is an overlong slash and %ed%a0%80 a lone
  // surrogate. A long target gets 414, and one of 20000 characters 431.
  const std::vector<Hostile> cases = {
      {"/content/sounds/privet.mp3", 200, "ID3-not-really"},
      {"/content/sounds/../secret.mp3", 404, ""},
      {"/content/sounds/../../secret.mp3", 404, ""},
      {"/content/sounds/..%2Fsecret.mp3", 404, ""},
      {"/content/sounds/%2e%2e%2f%2e%2e%2fsecret.mp3", 404, ""},
      {"/content/sounds/%2E%2E/secret.mp3", 404, ""},
      {"/content/sounds/evil.mp3", 404, ""},
      {"/content/sounds/0123456789abcdef.mp3", 404, ""},
      {"/content/sounds/index.json", 404, ""},
      {"/content/sounds/privet%00.mp3", 404, ""},
      {"/content/sounds/%zz.mp3", 400, ""},
      {"/content/sounds/%ff%fe.mp3", 400, ""},
      {"/content/../content/secret.mp3", 404, ""},
      {"/content/secret.mp3", 404, ""},
      {"/game/../content/secret.mp3", 404, ""},
      {"/game/..%2F..%2Fetc%2Fpasswd", 404, ""},
      {"/game/Chat/getChat.php?nickName=" + sqlName + "&platform=Android", 200, ""},
      {"/game/Chat/getChat.php?nickName=%c0%af", 400, ""},
      {"/game/Chat/getChat.php?nickName=%e0%80%af", 400, ""},
      {"/game/Chat/getChat.php?nickName=%ed%a0%80", 400, ""},
      {"/game/Chat/getChat.php?nickName=%ff%fe&platform=Android", 400, ""},
      {"/game/Chat/getChat.php?nickName=%", 400, ""},
      {"/game/Chat/getChat.php?nickName=" + std::string(5000, 'a'), 414, ""},
      {"/game/Chat/getChat.php?nickName=" + std::string(20000, 'a'), 431, ""},
      {"/game/Chat/send.php?nickName=" + sqlName + "&message=%c0%af", 400, ""},
      {"/game/Chat/send.php?nickName=%c0%80&message=hi", 400, ""},
      {"/game/Chat/send.php?nickName=Vasya&message=hi&rank=root", 400, ""},
      {"/game/Chat/send.php?nickName=Vasya&message=hi&rank=admin", 403, "forbidden"},
      {"/game/Chat/banUser.php?nickName=" + sqlName, 403, "forbidden"},
      {"/game/Chat/clear.php?x=%27+OR+1%3D1", 403, "forbidden"},
      {"/game/Chat/clear.php?x=' OR 1=1", 400, ""},  // not even HTTP
      {"/game/PromoCodes/addPromo.php?prize=x%0aFAKE&oneTime=lot", 403, "forbidden"},
      {"/game/PromoCodes/addPromo.php?prize=coins_1&oneTime=%27", 400, ""},  // with the token below
      {"/game/Chat/getChat.php%3F", 404, ""},
      {"/nothing", 404, ""},
  };
  for (const auto& c : cases) {
    // This one case carries the token. Without it the answer would be 403, and the check of the
    // oneTime value would not be reached.
    bool withToken = c.target.find("oneTime=%27") != std::string::npos;
    auto r = Get(c.target, withToken ? kBearer : "");
    EXPECT_EQ(r.status, c.status) << c.target.substr(0, 120);
    if (!c.body.empty()) {
      EXPECT_EQ(r.body, c.body) << c.target.substr(0, 120);
    }
    // An error answer must not carry the contents of the file that was asked for.
    if (r.status == 404 || r.status == 400) {
      EXPECT_EQ(r.body.find("secret"), std::string::npos);
    }
  }
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(Get("/game/Chat/getChat.php?nickName=x").status, 200) << "still serving";
}

TEST_F(ServerTest, SqlMetacharactersAreStoredAsText) {
  StartServer({"--message-interval-ms", "0"});
  ASSERT_EQ(Send(port_, "Вася", "первое"), "ok");
  ASSERT_EQ(Send(port_, "Robert'); DROP TABLE messages;", "'; DELETE FROM bans; SELECT ('"), "ok");
  ASSERT_EQ(Get("/game/Chat/banUser.php?nickName=" + UrlEscape("x' OR '1'='1"), kBearer).body, "banned");
  // Both messages are still there, so the text that looks like a command was stored and not run.
  auto lines = Lines(Chat());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].substr(0, lines[1].rfind(':')), "Robert'); DROP TABLE messages;:'; DELETE FROM bans; SELECT ('");
  EXPECT_FALSE(db_.Open()->IsBanned("Вася"));
  // A ban is stored under the key of the name, so the lookup has to build the same key.
  EXPECT_TRUE(db_.Open()->IsBanned(CanonicalName("x' OR '1''1")));  // normalised: '=' is dropped
}

TEST_F(ServerTest, ManyIdleKeepAlivePollersDoNotStarveNewClients) {
  StartServer();
  std::vector<std::unique_ptr<HttpConnection>> pollers;
  // Each connection is answered once and then kept open. This test leaves the connection caps at
  // their defaults, so 300 pollers from one address have to fit within them.
  for (int i = 0; i < 300; ++i) {
    pollers.push_back(std::make_unique<HttpConnection>(port_));
    ASSERT_EQ(pollers.back()->Get("/game/Chat/getChat.php?nickName=p&platform=Android").status, 200) << i;
  }
  // Every poller now idles on its open connection; a newcomer is still answered at once.
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Send(port_, "Новичок", "я тут"), "ok");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  for (auto& p : pollers) {
    // Asking through the same objects again shows that the idle pollers were not given up for the
    // newcomer, and that they see its message.
    auto r = p->Get("/game/Chat/getChat.php?nickName=p&platform=Android");
    ASSERT_EQ(r.status, 200);
    EXPECT_NE(r.body.find("я тут"), std::string::npos);
  }
}

TEST(ServerCli, HelpBadFlagsAndGracefulStop) {
  std::string out;
  EXPECT_EQ(RunServerCommand({"--help"}, &out), 0);
  for (const char* flag : {"--listen", "--port", "--data-dir", "--store", "--content", "--admin-token-file",
                           "PUFKIN_ADMIN_TOKEN"})
    EXPECT_NE(out.find(flag), std::string::npos) << flag;
  // Both an unknown flag and a port above 65535 are errors in the command line, and both give 2.
  EXPECT_EQ(RunServerCommand({"--no-such-flag", "1"}), 2);
  EXPECT_EQ(RunServerCommand({"--port", "70000"}), 2);
  TempDir dir;
  EXPECT_NE(RunServerCommand({"--data-dir", dir / "d", "--store", "mysql://x"}), 0);

  WriteFile(dir / "server.json", R"({"basePath": "/api/pufkin", "contentPath": "/files/", "chatWindow": 2})");
  // The paths and the window come from the file, the directories from flags and the token from the
  // environment: all three sources are used together.
  ServerProcess server({"--config", dir / "server.json", "--data-dir", dir / "data", "--content", dir / "none"},
                       {{"PUFKIN_ADMIN_TOKEN", "from-the-environment"}});
  // The base path replaces the default one: the same text is found under the new path and no
  // longer under /game.
  EXPECT_EQ(HttpGet(server.Port(), "/api/pufkin/infoText.txt").status, 200);
  EXPECT_EQ(HttpGet(server.Port(), "/game/infoText.txt").status, 404);
  EXPECT_EQ(HttpGet(server.Port(), "/api/pufkin/Chat/clear.php", "Bearer from-the-environment").status, 200);
  // No store was named, so the server made its SQLite file in the data directory.
  EXPECT_TRUE(fs::exists(dir / "data/pufkin.sqlite"));
  EXPECT_EQ(server.Terminate(), 0);
}

TEST(ServerCli, OutOfDescriptorsItKeepsServingWithoutSpinning) {
  TempDir dir;
  // The server inherits a small descriptor limit, so a crowd of pollers runs it out of them.
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  rlimit low = old;
  // Lowers only the soft limit. The hard one stays, so the old value can be restored without
  // special rights.
  low.rlim_cur = 128;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  std::unique_ptr<ServerProcess> server;
  // The limit belongs to this test process and is inherited when the server starts. It is restored
  // right afterwards on both paths, because the test itself needs more than 128 descriptors for
  // the crowd.
  try {
    // A connection cap above the descriptor limit, so the descriptors run out first.
    server = std::make_unique<ServerProcess>(std::vector<std::string>{
        "--data-dir", dir / "data", "--content", dir / "none", "--access-log", "off",
        "--max-connections", "10000"});
  } catch (...) {
    ::setrlimit(RLIMIT_NOFILE, &old);
    throw;
  }
  ::setrlimit(RLIMIT_NOFILE, &old);

  std::vector<std::unique_ptr<HttpConnection>> crowd;
  // 200 connections against a limit of 128 descriptors, some of which the server needs for its own
  // files.
  for (int i = 0; i < 200; ++i) crowd.push_back(std::make_unique<HttpConnection>(server->Port()));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  std::istringstream log(ReadFile(server->LogFile()));
  int failures = 0;
  for (std::string line; std::getline(log, line);) failures += line.find("accept failed") != std::string::npos;
  EXPECT_GT(failures, 0) << "the limit was never reached";
  // The log covers about a second. A loop that retried at once would write far more than 50 lines,
  // so the bound shows that it pauses between attempts.
  EXPECT_LT(failures, 50) << "the accept loop spins while out of descriptors";

  crowd.clear();  // descriptors come back: the server answers again
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int status = 0;
  // The server may need a moment to notice the closed connections, so the request is repeated for
  // up to 5 s.
  while (status != 200 && std::chrono::steady_clock::now() < deadline)
    status = HttpGet(server->Port(), "/game/infoText.txt", "", 1000).status;
  EXPECT_EQ(status, 200);
  EXPECT_EQ(server->Terminate(), 0);
}

// kill -9 while many clients send: after a restart every answered message is there, once, in
// order; at most the one message in flight per client may be there without an answer.
class DurabilityTest : public ::testing::TestWithParam<std::string> {};

TEST_P(DurabilityTest, EveryAnsweredMessageSurvivesKillNine) {
  if (GetParam() == "postgresql" && !TestPostgresUrl()) GTEST_SKIP() << "PUFKIN_TEST_PG is not set";
  TempDir dir;
  TestDatabase db(GetParam());
  std::vector<std::string> args = {"--data-dir", dir / "data", "--store", db.Url(), "--content", dir / "none",
                                   "--message-interval-ms", "0", "--access-log", "off",
                                   "--request-rate", "0", "--send-rate", "0"};
  auto server = std::make_unique<ServerProcess>(args);
  const uint16_t port = server->Port();

  constexpr int kClients = 16;
  // One slot per client, written by that client's thread alone and read after the join, so no lock
  // is needed.
  std::vector<int> acked(kClients, 0);
  std::atomic<bool> stop{false};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    // The index is captured by value, since the loop changes it while the threads run.
    clients.emplace_back([&, c] {
      HttpConnection conn(port);
      for (int k = 0; !stop; ++k) {
        auto r = conn.Get("/game/Chat/send.php?nickName=client" + std::to_string(c) + "&message=" + std::to_string(k),
                          "", 2000);
        // A refused or broken request ends the client without being counted, so acked holds
        // answered messages only.
        if (r.status != 200 || r.body != "ok") return;
        // Numbers start at 0, so after the answer to message k there are k + 1 answered ones.
        acked[c] = k + 1;
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  // Killed before stop is set, so the clients are still sending and some requests are caught half
  // way.
  server->Kill();
  stop = true;
  for (auto& t : clients) t.join();

  // The restarted server opens the store, answers a request and stops in an orderly way before the
  // messages are read.
  server = std::make_unique<ServerProcess>(args);  // restarts on the same store
  EXPECT_EQ(HttpGet(server->Port(), "/game/Chat/getChat.php?nickName=x").status, 200);
  EXPECT_EQ(server->Terminate(), 0);

  std::map<std::string, std::vector<int>> seen;
  // Each text is the number its client sent, so a client's list should read 0, 1, 2 and so on.
  for (const auto& m : db.Open()->AllMessages()) seen[m.nick].push_back(std::stoi(m.text));
  int total = 0;
  for (int c = 0; c < kClients; ++c) {
    const auto& got = seen["client" + std::to_string(c)];
    ASSERT_GE(got.size(), size_t(acked[c])) << "client " << c << " lost answered messages";
    // A message may have been stored while its answer was lost in the kill: with 40 answered, 40
    // or 41 are accepted.
    ASSERT_LE(got.size(), size_t(acked[c]) + 1) << "client " << c;
    // Comparing each number with its position finds a gap, a repeat or a swap at the first place
    // it occurs.
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], int(i)) << "client " << c << " order or duplicate";
    total += acked[c];
  }
  // At least 81 answers in all, or the kill would have hit a server that was hardly busy and
  // proved little.
  EXPECT_GT(total, kClients * 5) << "the clients barely sent anything";
}

INSTANTIATE_TEST_SUITE_P(Backends, DurabilityTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace pk::server::test
