// pufkin-server: the game server and the content server of Pufkinland.
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

#include "admin_auth.h"
#include "canonical_name.h"
#include "clock.h"
#include "common/text.h"
#include "config.h"
#include "content.h"
#include "game_service.h"
#include "http_server.h"
#include "rate_limits.h"
#include "store.h"

using namespace pk::server;

namespace {

// The time is UTC, as the trailing Z says. gmtime_r fills the local struct, so threads that log at
// once do not share gmtime's static buffer.
std::string Timestamp() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

void Log(const std::string& line) { std::fprintf(stderr, "%s %s\n", Timestamp().c_str(), line.c_str()); }

// What the logs may say about the store: never the connection string (it may hold a password).
std::string DescribeStore(const std::string& url) {
  // rfind with start 0 can match only at the beginning, so this is a starts-with test.
  if (url.rfind("sqlite:", 0) == 0) return url;
  return "postgresql";
}

// Applies the given operator options in a fixed order and returns the process exit code. Each
// store call commits by itself, so when a later step returns 1, the settings written before it
// stay.
int RunOperatorCommand(const Config& c, Store& store) {
  if (c.setInfoTextFile) {
    std::ifstream in(*c.setInfoTextFile, std::ios::binary);
    if (!in) {
      Log("cannot read " + *c.setInfoTextFile);
      return 1;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    store.SetSetting(kSettingInfoText, ss.str());
    Log("info text set from " + *c.setInfoTextFile);
  }
  if (c.setChat) {
    store.SetSetting(kSettingChatEnabled, *c.setChat == "on" ? "1" : "0");
    Log("chat switched " + *c.setChat);
  }
  if (c.setChatNotice) {
    store.SetSetting(kSettingChatNotice, *c.setChatNotice);
    Log("chat notice set");
  }
  if (c.postSupport) {
    // A support notice is one chat line like any other: a colon or a line break in it would
    // split it into the wrong fields on every phone, so it is normalised as messages are.
    std::string text(
        pk::Utf8Prefix(pk::StringToNormal(*c.postSupport), c.service.maxMessageLength));
    if (text.empty()) {
      Log("the support notice is empty once normalised; nothing posted");
      return 1;
    }
    // The values follow the field order of ChatMessage. The id of 0 is replaced once the message
    // is stored, and the last value is the key that bans go by.
    ChatMessage m{0, kSupportNick, text, "admin", kSupportColour, "server", NowMs(),
                  CanonicalName(kSupportNick)};
    // An interval of 0 skips the too-soon check, and the default Retention has no bounds, so this
    // post prunes nothing.
    store.PostMessage(m, 0);
    Log("support notice posted");
  }
  return 0;
}

// The connection cap the descriptor limit leaves room for: every connection is a descriptor,
// and what is open already (the store), each network thread's event loop and a margin for the
// accept itself and the change watch need some of their own.
int AutoMaxConnections(int networkThreads) {
  rlimit lim{};
  // Without a finite limit to work from, the cap equals the default in HttpServerOptions.
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return 10000;
  std::error_code ec;
  int64_t open = 0;
  // Where the folder cannot be read, the loop ends without throwing and the count stays at what it
  // had reached, possibly 0.
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    ++open;
  int64_t reserve = open + 3 * int64_t(networkThreads) + 64;
  // With a soft limit of 1024, 10 descriptors open and 4 network threads, the reserve is 10 + 12 +
  // 64 = 86 and the cap 938. A limit of 64 would give -22, which the floor raises to 16.
  return int(std::max<int64_t>(16, int64_t(lim.rlim_cur) - reserve));
}

}  // namespace

int main(int argc, char** argv) {
  auto parsed = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "pufkin-server: %s\nTry --help.\n", parsed.error.c_str());
    return 2;
  }
  Config& c = parsed.config;
  if (c.help) {
    std::cout << UsageText();
    return 0;
  }

  try {
    std::error_code ec;
    std::filesystem::create_directories(c.dataDir, ec);
    if (ec) {
      Log("cannot create data folder " + c.dataDir + ": " + ec.message());
      return 1;
    }
    ::chmod(c.dataDir.c_str(), 0700);

    auto store = OpenStore(c.store, c.dbConnections);
    // Operator commands need only the store, so the process exits here before it loads content or
    // binds a port.
    if (c.setInfoTextFile || c.setChat || c.setChatNotice || c.postSupport)
      return RunOperatorCommand(c, *store);

    ContentFolder content;
    // A failed load is not fatal: content stays as default-constructed and the server starts with
    // that.
    try {
      content = ContentFolder::Load(c.content);
    } catch (const std::exception& e) {
      Log(std::string("warning: ") + e.what() + "; serving no content");
    }
    AdminAuth auth = AdminAuth::FromFileOrEnvironment(c.adminTokenFile);

    LimitLog limitLog(Log);
    GameService service(*store, content, auth, c.service, &limitLog, Log);

    AccessLogSink accessLog;
    std::FILE* logFile = nullptr;
    // "-" logs to stderr and "off" leaves accessLog an empty function; anything else is a path,
    // opened for appending so that earlier lines survive a restart.
    if (c.accessLog == "-") {
      logFile = stderr;
    } else if (c.accessLog != "off") {
      logFile = std::fopen(c.accessLog.c_str(), "a");
      if (!logFile) {
        Log("cannot open access log " + c.accessLog);
        return 1;
      }
    }
    // The sink holds the mutex by shared_ptr, so the mutex lives as long as any copy of the sink.
    auto logMutex = std::make_shared<std::mutex>();
    if (logFile) {
      accessLog = [logFile, logMutex](const std::string& line) {
        // The line is built before the lock is taken, which keeps the lock short; two threads may
        // therefore write their stamps slightly out of order.
        std::string stamped = Timestamp() + " " + line + "\n";
        std::lock_guard lock(*logMutex);
        std::fputs(stamped.c_str(), logFile);
        std::fflush(logFile);
      };
    }

    HttpServerOptions http;
    http.address = c.listen;
    http.port = c.port;
    // hardware_concurrency may return 0 when the count is unknown; the minimum of 2 covers that
    // too.
    http.threads = c.threads > 0 ? c.threads
                                 : std::max(2, static_cast<int>(std::thread::hardware_concurrency()));
    http.workerThreads = c.workerThreads;
    // A negative setting means automatic, while 0 is passed on as "no cap". The automatic value
    // depends on http.threads, which must be set before this line.
    http.maxConnections = c.maxConnections >= 0 ? c.maxConnections : AutoMaxConnections(http.threads);
    http.maxConnectionsPerAddress = c.maxConnectionsPerAddress;
    http.idleTimeoutSeconds = c.idleTimeoutSeconds;
    http.headerTimeoutSeconds = c.headerTimeoutSeconds;
    http.requestRate = c.requestRate;
    http.requestBurst = c.requestBurst;
    http.trustedProxies = c.trustedProxies;
    // Both handlers capture service by reference and the server gets a pointer to limitLog. Those
    // objects are declared earlier, so they are destroyed after the server; keep that order.
    HttpServer server(
        http, [&](const HttpRequest& r) { return service.Handle(r); }, accessLog,
        [&](const HttpRequest& r, HttpResponse& out) { return service.HandleFast(r, out); }, &limitLog);

    Log("store " + DescribeStore(c.store) + ", content " + c.content + " (" +
        (content.Book() ? "book.json, " : "no book.json, ") + std::to_string(content.ClipCount()) +
        " clips), admin token " + (auth.Configured() ? "configured" : "not configured"));
    // to_string prints six decimals and the cut keeps two: 20 becomes "20.000000", then "20.00".
    auto rate = [](double r) { return r > 0 ? std::to_string(r).substr(0, std::to_string(r).find('.') + 3) : std::string("off"); };
    Log("limits: " + std::to_string(http.maxConnections) + " connections, " +
        std::to_string(http.maxConnectionsPerAddress) + " per address, requests " + rate(http.requestRate) +
        "/s per address, chat messages " + rate(c.service.sendRate) + "/s per address, notes " +
        rate(c.service.feedbackRate) + "/s per address" +
        (http.trustedProxies.empty() ? std::string(", no trusted proxy")
                                     : ", " + std::to_string(http.trustedProxies.size()) + " trusted proxies"));
    std::string base = NormaliseBasePath(c.service.basePath);
    std::string contentBase = NormaliseBasePath(c.service.contentPath);
    // Port() and not c.port, because a configured port of 0 lets the system pick a free one.
    std::printf("pufkin-server listening on http://%s:%u%s (content %s)\n", c.listen.c_str(),
                server.Port(), base.c_str(), contentBase.c_str());
    // stdout is fully buffered when it is a pipe or a file, so without the flush a waiting script
    // would not see this line while the server runs.
    std::fflush(stdout);

    server.Run(true);
    Log("stopped");
    // Only a file opened above is closed; stderr is still needed for later log lines.
    if (logFile && logFile != stderr) std::fclose(logFile);
    return 0;
  } catch (const std::exception& e) {
    // Errors thrown during start-up, such as an address that cannot be used, end here with exit
    // code 1; a bad command line returns 2.
    Log(std::string("fatal: ") + e.what());
    return 1;
  }
}
