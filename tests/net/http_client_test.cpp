// The game's HTTP client against real servers on loopback: pufkin-server for what the game
// really fetches, and a small server of our own for hostile answers (silence, errors, bodies
// too big or cut off, things that are not MP3s).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "engine/audio/audio_clip.h"
#include "engine/automation/script_calls.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/net/http_client.h"
#include "tests/net/loopback_server.h"
#include "tests/net/tone_mp3.h"
#include "tests/support/server_process.h"

using namespace pk;
using pk::test::LoopbackServer;

namespace {

constexpr int64_t kFrame = 16667;

// Each test gets a fresh World and the client that belongs to it. `http` is initialised from
// `world`, so it has to stay declared after it.
class NetTest : public ::testing::Test {
 protected:
  World world;
  HttpClient& http = HttpClient::Of(world);

  // The servers are real, so real time must pass: frames run with a short sleep between them
  // until `done` holds (false after 20 s, which only a broken client reaches).
  bool RunUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The condition is tested before the first frame, so a request that is already done returns
    // without running one. It is looked at only between frames, never in the middle of one.
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      world.Frame(kFrame);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  bool Finish(const HttpRequest& r) { return RunUntil([&] { return r.IsDone(); }); }
  // No sleep here, unlike RunUntil: the frames run back to back. Use it where an exact number of
  // frames matters, or to give an unwanted effect the chance to show.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world.Frame(kFrame);
  }
};

// An empty gate means the reply is sent at once; a named one holds it until the test calls Open
// with that name.
LoopbackServer::Reply Say(std::string raw, std::string gate = {}) {
  LoopbackServer::Reply r;
  r.raw = std::move(raw);
  r.gate = std::move(gate);
  return r;
}

// Answers by path; anything unknown is a 404.
LoopbackServer::Reply Route(const std::string& request, const std::string&) {
  // The query is cut off before matching, so "/tone.mp3?v=2" is answered as "/tone.mp3". Without a
  // '?' find gives npos and the whole target is kept.
  const std::string target = request.substr(0, request.find('?'));
  // Route runs on the server's worker threads, several at a time. These statics are built once,
  // under the language's own guard, and only read afterwards. 3 << 20 is 3145728 bytes, three
  // times the 1048576 named in the expected error.
  static const std::string big(3 << 20, 'x');
  static const std::string tone = pk::test::ToneMp3(1.0f);
  static const std::string toneUntagged = pk::test::ToneMp3(1.0f, 22050, false);
  if (target == "/hello") return Say(LoopbackServer::Response(200, "OK", "Привет, Пуфкин!\nline two"));
  if (target == "/empty") return Say(LoopbackServer::Response(200, "OK", ""));
  if (target == "/missing") return Say(LoopbackServer::Response(404, "Not Found", "no such page"));
  if (target == "/broken") return Say(LoopbackServer::Response(500, "Internal Server Error", "oops"));
  if (target == "/big") return Say(LoopbackServer::Response(200, "OK", big));
  if (target == "/big-chunked") return Say(LoopbackServer::Chunked(big));
  if (target == "/silent") {
    LoopbackServer::Reply r;
    r.silent = true;
    return r;
  }
  if (target == "/cut") {
    // Promises more than it sends, then hangs up.
    std::string r = LoopbackServer::Response(200, "OK", std::string(1000, 'a'));
    // The head still says Content-Length 1000, but the last 400 bytes are dropped, so 600 bytes of
    // body arrive before the connection closes.
    return Say(r.substr(0, r.size() - 400));
  }
  if (target == "/redirect-file") return Say("HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n\r\n");
  if (target == "/tone.mp3") return Say(LoopbackServer::Response(200, "OK", tone, "audio/mpeg"));
  if (target == "/tone-untagged.mp3") return Say(LoopbackServer::Response(200, "OK", toneUntagged, "audio/mpeg"));
  // The tag sits in the first frame and survives the cut, so the file still states the full frame
  // count while half of the frames are gone.
  if (target == "/tone-half.mp3") return Say(LoopbackServer::Response(200, "OK", tone.substr(0, tone.size() / 2), "audio/mpeg"));
  // With no tag there is no frame count to compare with; only the broken last frame shows the
  // loss. The 7 extra bytes keep the cut inside a frame even when half the size falls on a frame
  // boundary.
  if (target == "/tone-untagged-cut.mp3")
    return Say(LoopbackServer::Response(200, "OK", toneUntagged.substr(0, toneUntagged.size() / 2 + 7), "audio/mpeg"));
  if (target == "/page.mp3") return Say(LoopbackServer::Response(200, "OK", "<html>not a clip</html>", "text/html"));
  if (target == "/noise.mp3") {
    std::string noise(5000, '\0');
    uint32_t x = 12345;
    // A fixed seed gives the same bytes on every run. The unsigned product wraps modulo 2^32, and
    // the top eight bits of each step are kept.
    for (auto& c : noise) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    // The first two bytes are the sync pattern that opens an MPEG audio frame, so the body cannot
    // be turned down on its first bytes alone and the decoder has to meet the noise.
    noise[0] = static_cast<char>(0xFF);
    noise[1] = static_cast<char>(0xFB);
    return Say(LoopbackServer::Response(200, "OK", noise, "audio/mpeg"));
  }
  // rfind with position 0 is a "starts with" test. The rest of the path serves as both body and
  // gate name: "/gate/first" waits for Open("first") and then answers "first".
  if (target.rfind("/gate/", 0) == 0) return Say(LoopbackServer::Response(200, "OK", target.substr(6)), target.substr(6));
  if (target == "/headers") return Say(LoopbackServer::Response(200, "OK", "seen"));
  return Say(LoopbackServer::Response(404, "Not Found", ""));
}

struct TextCase {
  const char* name;
  const char* path;
  float timeout;        // -1: the default
  const char* text;     // expected body on success (nullptr: not checked)
  const char* error;    // expected error, or a part of it ("" means success)
};

// GoogleTest finds this overload through the argument's namespace and prints the case name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class TextAnswers : public NetTest, public ::testing::WithParamInterface<TextCase> {};

// Every row gets its own server and world. The error is matched as a substring, because the full
// wording around "timed out" or "transfer closed" may carry details that vary.
TEST_P(TextAnswers, AnswerIsTextOrErrorText) {
  LoopbackServer server(Route);
  const TextCase& c = GetParam();
  HttpOptions o;
  o.timeoutSeconds = c.timeout;
  HttpRequest r = http.Get(server.Url(c.path), o);
  EXPECT_FALSE(r.IsDone()) << "an answer arrives in a later frame, never inside Get";
  ASSERT_TRUE(Finish(r));
  if (std::string(c.error).empty()) {
    EXPECT_EQ(r.error(), "");
    EXPECT_TRUE(r.Succeeded());
  } else {
    EXPECT_NE(r.error().find(c.error), std::string::npos) << "error was: " << r.error();
    EXPECT_FALSE(r.Succeeded());
  }
  if (c.text) {
    EXPECT_EQ(r.text(), c.text);
  }
  // `r` is still held here, so a finished request must leave the active count by itself and not
  // wait for its handle to go.
  EXPECT_EQ(http.activeCount(), 0u);
}

// The two oversized rows differ in what the head reveals: with Content-Length the size is known
// before any body arrives, while the chunked reply gives no total and the excess shows only as
// bytes come in. Rows with nullptr leave the body open, since part of it may have been received.
// The case names become part of the test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Loopback, TextAnswers,
    ::testing::Values(
        TextCase{"Ok", "/hello", -1, "Привет, Пуфкин!\nline two", ""},
        TextCase{"EmptyBody", "/empty", -1, "", ""},
        // The body of an error page stays readable for diagnostics, but the request failed.
        TextCase{"NotFound", "/missing", -1, "no such page", "HTTP/1.1 404 Not Found"},
        TextCase{"ServerError", "/broken", -1, "oops", "HTTP/1.1 500 Internal Server Error"},
        TextCase{"OverBoundWithLength", "/big", -1, "", "Response larger than 1048576 bytes"},
        TextCase{"OverBoundChunked", "/big-chunked", -1, nullptr, "Response larger than 1048576 bytes"},
        TextCase{"NeverAnswers", "/silent", 0.3f, "", "timed out"},
        TextCase{"CutOff", "/cut", -1, nullptr, "transfer closed"},
        TextCase{"RedirectToFileRefused", "/redirect-file", -1, nullptr, "file"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NetTest, RequestsThatCannotStartFailAtOnce) {
  LoopbackServer server(Route);
  struct Case {
    std::string url;
    HttpOptions options;
    std::string error;
  };
  HttpOptions injected;
  // The CR LF inside the value would end this header and put a second one, X-Evil, on the wire.
  injected.headers = {{"X-Note", "a\r\nX-Evil: 1"}};
  std::vector<Case> cases = {
      {"", {}, "No URL"},
      {"file:///etc/passwd", {}, "Protocol \"file\" not supported"},
      {server.Url("/hello"), injected, "Bad request header"},
  };
  // The last URL is one the server does answer, so if that request were sent, its head would be
  // recorded and the check after the loop would fail.
  for (auto& c : cases) {
    HttpRequest r = http.Get(c.url, c.options);
    ASSERT_TRUE(Finish(r)) << c.url;
    EXPECT_NE(r.error().find(c.error), std::string::npos) << c.url << ": " << r.error();
  }
  // Nothing reached the server: the header was refused before sending.
  EXPECT_TRUE(server.heads().empty());
}

TEST_F(NetTest, ConnectionRefusedIsAnErrorText) {
  // The port has to be copied out before the inner scope ends: the destructor closes the listening
  // socket there, and connecting to that port is then refused.
  uint16_t port = 0;
  {
    LoopbackServer closed(Route);  // a port that was free a moment ago
    port = closed.port();
  }
  HttpRequest r = http.Get("http://127.0.0.1:" + std::to_string(port) + "/x");
  ASSERT_TRUE(Finish(r));
  EXPECT_NE(r.error().find("Failed to connect"), std::string::npos) << r.error();
  // No status line was ever received, so the code stays 0 and the failure is told by the error
  // text alone.
  EXPECT_EQ(r.responseCode(), 0);
}

TEST_F(NetTest, HeadersAreSentButNeverLoggedOrDumped) {
  LoopbackServer server(Route);
  // Created before the request, so that its whole run falls within the capture.
  LogCapture log;
  HttpOptions o;
  o.headers = {{"Authorization", "Bearer s3cret-token"}};
  HttpRequest r = http.Get(server.Url("/headers"), o);
  ASSERT_TRUE(Finish(r));
  ASSERT_EQ(server.heads().size(), 1u);
  // Shows that the header really went out; without this the two absence checks below would also
  // pass for a client that dropped it.
  EXPECT_NE(server.heads()[0].find("Authorization: Bearer s3cret-token"), std::string::npos);
  nlohmann::json dump;
  world.Dump(dump);
  EXPECT_EQ(dump.dump().find("s3cret"), std::string::npos);
  EXPECT_FALSE(log.Contains("s3cret"));
  // The request is listed in the dump with its URL, so the token is missing because it was left
  // out and not because the request was.
  EXPECT_EQ(dump["net"]["recent"].back()["url"], server.Url("/headers"));
}

struct ClipCase {
  const char* name;
  const char* path;
  float seconds;      // expected length (0: an error is expected)
  const char* error;
};

void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }

class ClipAnswers : public NetTest, public ::testing::WithParamInterface<ClipCase> {};

// A positive `seconds` selects the success branch, zero the refusal. The tolerance of 0.08 accepts
// 0.92 to 1.08 s for the tagged tone and 0.97 to 1.13 s for the untagged one. The tone is encoded
// with a peak of 0.5, so the 0.3 limit leaves room for the loss of MP3 coding.
TEST_P(ClipAnswers, Mp3IsDecodedOrRefused) {
  LoopbackServer server(Route);
  const ClipCase& c = GetParam();
  HttpOptions o;
  o.answer = HttpAnswer::AudioClip;
  HttpRequest r = http.Get(server.Url(c.path), o);
  ASSERT_TRUE(Finish(r));
  if (c.seconds > 0) {
    ASSERT_EQ(r.error(), "");
    ASSERT_TRUE(r.audioClip());
    EXPECT_NEAR(r.audioClip()->length(), c.seconds, 0.08f);
    EXPECT_EQ(r.audioClip()->frequency(), 22050);
    EXPECT_EQ(r.audioClip()->channels(), 1);
    EXPECT_GT(r.audioClip()->Peak(), 0.3f);  // the tone, not silence
    EXPECT_EQ(r.text(), "") << "an audio answer keeps no copy of the bytes";
  } else {
    EXPECT_FALSE(r.audioClip());
    EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
  }
}

// WebPage comes with status 200, so it has to be refused for what it is and not for an HTTP error.
// NotFound is the reverse: the HTTP error must win over any complaint about the format. Noise asks
// only for "MP3" in the message, as random bytes may fail at different stages.
INSTANTIATE_TEST_SUITE_P(
    Loopback, ClipAnswers,
    ::testing::Values(ClipCase{"Tagged", "/tone.mp3", 1.0f, ""},
                      // Without the encoder's tag the decoder keeps the padding: a little longer.
                      ClipCase{"Untagged", "/tone-untagged.mp3", 1.05f, ""},
                      ClipCase{"TaggedHalf", "/tone-half.mp3", 0, "Truncated MP3 file"},
                      ClipCase{"UntaggedCutMidFrame", "/tone-untagged-cut.mp3", 0, "Truncated MP3 file"},
                      ClipCase{"WebPage", "/page.mp3", 0, "Not an MP3 file"},
                      ClipCase{"Noise", "/noise.mp3", 0, "MP3"},
                      ClipCase{"NotFound", "/missing", 0, "HTTP/1.1 404 Not Found"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NetTest, ClipIsNamedAfterTheUrlUnlessNamed) {
  LoopbackServer server(Route);
  HttpOptions o;
  o.answer = HttpAnswer::AudioClip;
  HttpRequest byUrl = http.Get(server.Url("/tone.mp3?v=2"), o);
  // The options object is reused after the first Get. The first clip must still be called "tone",
  // so a later change to the options may not reach a request already made.
  o.clipName = "privet";
  HttpRequest named = http.Get(server.Url("/tone.mp3"), o);
  ASSERT_TRUE(Finish(byUrl));
  ASSERT_TRUE(Finish(named));
  ASSERT_TRUE(byUrl.audioClip() && named.audioClip());
  EXPECT_EQ(byUrl.audioClip()->name(), "tone");
  EXPECT_EQ(named.audioClip()->name(), "privet");
}

// The gates fix the order of events: both requests are held at the server, then the later one is
// released first. A client that handled requests strictly in turn would never finish `second`, and
// Finish would time out.
TEST_F(NetTest, FramesRunWhileARequestIsOutstandingAndAnswersComeAsTheyFinish) {
  LoopbackServer server(Route);
  HttpRequest first = http.Get(server.Url("/gate/first"));
  HttpRequest second = http.Get(server.Url("/gate/second"));
  // Both wait at the server; the game goes on meanwhile.
  ASSERT_TRUE(RunUntil([&] { return server.heads().size() == 2; }));
  const auto frameBefore = world.time().frameCount;
  Frames(30);
  EXPECT_EQ(world.time().frameCount, frameBefore + 30);
  EXPECT_FALSE(first.IsDone());
  EXPECT_FALSE(second.IsDone());
  EXPECT_EQ(http.activeCount(), 2u);
  server.Open("second");
  ASSERT_TRUE(Finish(second));
  EXPECT_EQ(second.text(), "second");
  EXPECT_FALSE(first.IsDone()) << "the later request finished first and was answered alone";
  server.Open("first");
  ASSERT_TRUE(Finish(first));
  EXPECT_EQ(first.text(), "first");
}

// Has no behaviour of its own; it only lends its lifetime to requests made with a callback.
class Owner final : public Component {};

// A component that fetches in a routine, as game code does.
class Fetcher final : public Component {
 public:
  // The tests set this after AddComponent returns, so they count on Start running later and not
  // inside AddComponent.
  std::string url;
  std::string result;
  bool finished = false;

 protected:
  void Start() override { StartRoutine(Fetch()); }

 private:
  Routine Fetch() {
    // The handle is a local of the coroutine, so it lives in the coroutine's frame. When the
    // routine is destroyed the handle goes too, and that cancels the transfer.
    HttpRequest request = HttpClient::Of(world()).Get(url);
    co_await WaitFor(request);
    // The flag is set before the result, but there is no co_await between them, so both are in
    // place before RunUntil looks at the flag again.
    finished = true;
    result = request.error().empty() ? request.text() : "error: " + request.error();
  }
};

TEST_F(NetTest, RoutineAwaitsTheRequest) {
  LoopbackServer server(Route);
  auto* f = world.CreateObject("Fetcher")->AddComponent<Fetcher>();
  f->url = server.Url("/hello");
  ASSERT_TRUE(RunUntil([&] { return f->finished; }));
  EXPECT_EQ(f->result, "Привет, Пуфкин!\nline two");
}

// Covers both kinds of ownership: a handle held inside a routine and a callback tied to a
// component. The gates keep either answer from arriving before the owners are destroyed.
TEST_F(NetTest, OwnerGoneCancelsAndNeverCallsBack) {
  LoopbackServer server(Route);
  // A routine's request dies with the routine's component.
  Object* holder = world.CreateObject("Fetcher");
  auto* f = holder->AddComponent<Fetcher>();
  f->url = server.Url("/gate/routine");
  // A callback's request dies with its owner.
  Object* owner = world.CreateObject("Owner");
  auto* ownerComponent = owner->AddComponent<Owner>();
  int calls = 0;
  http.Get(*ownerComponent, server.Url("/gate/callback"), {}, [&](const HttpRequest&) { ++calls; });
  // Waiting for both heads makes sure the transfers are really under way, so cancelling is tested
  // on live connections and not on requests still waiting to start.
  ASSERT_TRUE(RunUntil([&] { return server.heads().size() == 2; }));
  EXPECT_EQ(http.activeCount(), 2u);
  world.Destroy(holder);
  world.Destroy(owner);
  Frames(2);
  EXPECT_EQ(http.activeCount(), 0u) << "both transfers are cancelled once their owners are gone";
  // The replies are released only now, when nobody should be listening; a callback that still ran
  // would raise `calls`.
  server.Open("routine");
  server.Open("callback");
  Frames(30);
  EXPECT_EQ(calls, 0);
}

TEST_F(NetTest, CallbackComesOnceWhileTheOwnerLives) {
  LoopbackServer server(Route);
  auto* owner = world.CreateObject("Owner")->AddComponent<Owner>();
  std::vector<std::string> answers;
  http.Get(*owner, server.Url("/hello"), {}, [&](const HttpRequest& r) { answers.push_back(r.text()); });
  http.Get(*owner, server.Url("/missing"), {}, [&](const HttpRequest& r) { answers.push_back(r.error()); });
  ASSERT_TRUE(RunUntil([&] { return answers.size() == 2; }));
  // Ten more frames after both answers give a repeated callback the chance to add a third entry.
  Frames(10);
  // The two answers may arrive in either order. After sorting, "HTTP..." comes first, since the
  // UTF-8 bytes of Cyrillic letters compare higher than ASCII.
  std::sort(answers.begin(), answers.end());
  EXPECT_EQ(answers, (std::vector<std::string>{"HTTP/1.1 404 Not Found", "Привет, Пуфкин!\nline two"}));
}

TEST_F(NetTest, LettingGoOrCancellingStopsTheTransferAtOnce) {
  LoopbackServer server(Route);
  HttpRequest kept = http.Get(server.Url("/gate/kept"));
  {
    // The handle's destructor at the end of this scope must cancel the request. No frame runs
    // before the next count, so the drop from 2 to 1 has to be immediate.
    HttpRequest dropped = http.Get(server.Url("/gate/dropped"));
    EXPECT_EQ(http.activeCount(), 2u);
  }
  EXPECT_EQ(http.activeCount(), 1u);
  kept.Cancel();
  EXPECT_EQ(http.activeCount(), 0u);
  EXPECT_TRUE(kept.IsDone());
  EXPECT_EQ(kept.error(), "Request cancelled");
  // A new request over the one held cancels the old.
  kept = http.Get(server.Url("/gate/a"));
  // Assigning over the handle replaces a request that is still held at its gate. The count of 1,
  // not 2, shows that the old transfer was given up.
  kept = http.Get(server.Url("/hello"));
  EXPECT_EQ(http.activeCount(), 1u);
  ASSERT_TRUE(Finish(kept));
  EXPECT_EQ(kept.text(), "Привет, Пуфкин!\nline two");
}

TEST_F(NetTest, ScriptsCanWaitForTheNetworkToSettle) {
  LoopbackServer server(Route);
  const auto* hook = pk::automation::FindCall("net");
  ASSERT_TRUE(hook);
  std::string error;
  // An unknown word and a negative limit are both refused, so a mistyped script call fails instead
  // of passing as a wait.
  EXPECT_FALSE((*hook)(world, {"sleep"}, error));
  EXPECT_FALSE((*hook)(world, {"wait", "-1"}, error));
  ASSERT_TRUE((*hook)(world, {"wait"}, error)) << "nothing in flight: at once";

  HttpRequest gated = http.Get(server.Url("/gate/late"));
  EXPECT_FALSE((*hook)(world, {"wait", "0.2"}, error));
  EXPECT_EQ(error, "1 request(s) still in flight after 0.2 s");
  server.Open("late");
  // The test runs no frames of its own between opening the gate and checking the request, so the
  // hook itself has to carry it to the end.
  ASSERT_TRUE((*hook)(world, {"wait", "10"}, error)) << error;
  EXPECT_TRUE(gated.IsDone());
  EXPECT_EQ(gated.text(), "late");
}

// Not a NetTest, because the World has to end inside the test. Three requests are open at that
// point: one in a routine, one with a callback and one whose handle lives outside the world.
// "/silent" never answers, so only the shutdown can end them, and the outside handle must remain
// readable after its client is gone.
TEST(NetShutdown, WorldEndsWithRequestsInFlight) {
  LoopbackServer server(Route);
  HttpRequest outlives;
  int calls = 0;
  {
    World world;
    HttpClient& http = HttpClient::Of(world);
    auto* f = world.CreateObject("Fetcher")->AddComponent<Fetcher>();
    f->url = server.Url("/silent");
    http.Get(*f, server.Url("/silent"), {}, [&](const HttpRequest&) { ++calls; });
    outlives = http.Get(server.Url("/silent"));
    for (int i = 0; i < 5; ++i) world.Frame(kFrame);
  }
  EXPECT_TRUE(outlives.IsDone());
  EXPECT_EQ(outlives.error(), "Request cancelled");
  EXPECT_EQ(calls, 0);
}

// --- the real pufkin-server

class RealServer : public NetTest {
 protected:
  // One server process serves the whole suite, so tests share its state and should not depend on
  // their order. The token given here must match the one in the administrator test.
  static void SetUpTestSuite() { server_ = new pk::test::ServerProcess({}, {{"PUFKIN_ADMIN_TOKEN", "test-admin-token"}}); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  // A failed ASSERT in SetUp keeps the test body from running, so a server that did not start is
  // reported with its start log and not as a string of network errors.
  void SetUp() override { ASSERT_TRUE(server_->Running()) << server_->startLog(); }
  // Builds without generated assets (the sanitizer build) serve no book and no clips.
  static bool HasContent() { return std::filesystem::exists(pk::test::ServerProcess::ContentDir() + "/book.json"); }
  static pk::test::ServerProcess* server_;
};
pk::test::ServerProcess* RealServer::server_ = nullptr;

TEST_F(RealServer, PhraseBookComesAsText) {
  if (!HasContent()) GTEST_SKIP() << "this build generates no content";
  HttpRequest r = http.Get(server_->ContentUrl() + "book.json");
  ASSERT_TRUE(Finish(r));
  ASSERT_EQ(r.error(), "");
  // With exceptions turned off, broken JSON gives a discarded value, which fails the is_array
  // check below.
  const auto book = nlohmann::json::parse(r.text(), nullptr, false);
  ASSERT_TRUE(book.is_array());
  EXPECT_GT(book.size(), 0u);
}

TEST_F(RealServer, AnswerClipDecodesToTheLengthOfTheServedFile) {
  if (!HasContent()) GTEST_SKIP() << "this build generates no content";
  // index.json maps clip names to the files the server serves.
  std::ifstream in(pk::test::ServerProcess::ContentDir() + "/sounds/index.json");
  ASSERT_TRUE(in) << "the build makes the content server's clips";
  const auto index = nlohmann::json::parse(in, nullptr, false);
  ASSERT_TRUE(index.is_object() && !index.empty());
  // JSON objects keep their keys sorted here, so this is the first name in order and the same one
  // on each run with the same content.
  const std::string name = index.begin().key();
  const std::string file = pk::test::ServerProcess::ContentDir() + "/sounds/" + index.begin().value().get<std::string>();
  const AudioClipPtr reference = AudioClip::Load(file);
  ASSERT_TRUE(reference);

  HttpOptions o;
  o.answer = HttpAnswer::AudioClip;
  o.clipName = name;
  // Clip names may hold spaces or non-ASCII letters, so the name is escaped as one path segment
  // before it joins the URL.
  HttpRequest r = http.Get(server_->ContentUrl() + "sounds/" + UrlEscapePathSegment(name) + ".mp3", o);
  ASSERT_TRUE(Finish(r));
  ASSERT_EQ(r.error(), "");
  ASSERT_TRUE(r.audioClip());
  EXPECT_EQ(r.audioClip()->name(), name);
  EXPECT_NEAR(r.audioClip()->length(), reference->length(), 0.03f);

  HttpRequest missing = http.Get(server_->ContentUrl() + "sounds/" + UrlEscapePathSegment("нет такого клипа") + ".mp3", o);
  ASSERT_TRUE(Finish(missing));
  EXPECT_EQ(missing.error(), "HTTP/1.1 404 Not Found");
}

// Both requests go to the same URL and differ only in the header, so 403 against 200 can come from
// nothing else.
TEST_F(RealServer, AdministratorHeaderIsWhatTheServerChecks) {
  const std::string url = server_->GameUrl() + "PromoCodes/promos.txt";
  HttpRequest plain = http.Get(url);
  HttpOptions admin;
  admin.headers = {{"Authorization", "Bearer test-admin-token"}};
  HttpRequest withToken = http.Get(url, admin);
  ASSERT_TRUE(Finish(plain));
  ASSERT_TRUE(Finish(withToken));
  EXPECT_EQ(plain.responseCode(), 403);
  EXPECT_FALSE(plain.error().empty());
  EXPECT_EQ(withToken.error(), "");
  EXPECT_EQ(withToken.responseCode(), 200);
}

}  // namespace
