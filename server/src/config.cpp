/*
 * Turns command-line arguments and an optional JSON file into one Config. Both sources end in
 * Apply, which takes a setting's name and its value as text, so ranges and error messages are the
 * same for either. Settings are applied in the order they are met and a later one overwrites an
 * earlier one. Errors travel as strings, where empty means success, and the first one stops the
 * parsing. Defaults that depend on other settings are filled in last, once everything has been
 * read.
 */
#include "config.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#ifndef PUFKIN_SERVER_DEFAULT_CONTENT
// Used when the build does not define a content folder; being relative, it is resolved against the
// working directory.
#define PUFKIN_SERVER_DEFAULT_CONTENT "content_server"
#endif

namespace pk::server {
namespace {

// A variable that is set but empty counts as unset. With neither variable the folder is relative
// to the working directory.
std::string DefaultDataDir() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/pufkin-server";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/pufkin-server";
  return "pufkin-server-data";
}

bool ParsePort(const std::string& s, uint16_t& port) {
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  // The whole text must be a number: "80x" stops at the "x" and fails. Empty text needs its own
  // test, since strtol then stops at the terminator as if all had been read. On failure the port
  // keeps its old value.
  if (s.empty() || *end || v < 0 || v > 65535) return false;
  port = static_cast<uint16_t>(v);
  return true;
}

bool ParseInt(const std::string& s, int64_t lo, int64_t hi, int64_t& out) {
  char* end = nullptr;
  long long v = std::strtoll(s.c_str(), &end, 10);
  // A number too big for the type comes back from strtoll as the nearest limit, so the range test
  // refuses it as long as lo and hi lie inside the limits of int64_t.
  if (s.empty() || *end || v < lo || v > hi) return false;
  out = v;
  return true;
}

bool ParseRate(const std::string& s, double& out) {
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  // Written as !(v >= 0) because strtod accepts "nan", for which every comparison is false; v < 0
  // would let it through. The upper bound also stops "inf".
  if (s.empty() || *end || !(v >= 0) || v > 1e9) return false;
  out = v;
  return true;
}

// Splits at commas, trims spaces and drops empty items: "a, b,,c" gives a, b and c.
std::vector<std::string> SplitList(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  // The end position itself is allowed: after "a," start equals the size, substr gives an empty
  // item and the loop ends at the missing comma.
  while (start <= s.size()) {
    size_t comma = s.find(',', start);
    std::string item = s.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    while (!item.empty() && item.front() == ' ') item.erase(0, 1);
    while (!item.empty() && item.back() == ' ') item.pop_back();
    if (!item.empty()) out.push_back(item);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

// The day settings are capped at 100,000, so the product is at most 8,640,000,000,000 ms and fits
// easily in 64 bits.
constexpr int64_t kDayMs = 24LL * 3600 * 1000;

// Applies one setting by its name (flag without dashes, or config-file key).
std::string Apply(Config& c, const std::string& key, const std::string& value) {
  int64_t n = 0;
  double x = 0;
  // name, camelCase name, where it goes, lowest and highest value
  struct IntSetting {
    const char* flag;
    const char* camel;
    int64_t lo, hi;
    std::function<void(int64_t)> set;
  };
  struct RateSetting {
    const char* flag;
    const char* camel;
    double* out;
  };
  // The range is checked before set runs, so the narrowing casts to int and size_t lose nothing. A
  // new whole-number setting needs only a row here, as long as its upper bound fits the field's
  // type.
  const IntSetting ints[] = {
      {"max-connections", "maxConnections", 0, 10'000'000, [&](int64_t v) { c.maxConnections = int(v); }},
      {"max-connections-per-address", "maxConnectionsPerAddress", 0, 10'000'000,
       [&](int64_t v) { c.maxConnectionsPerAddress = int(v); }},
      {"idle-timeout-seconds", "idleTimeoutSeconds", 1, 3600, [&](int64_t v) { c.idleTimeoutSeconds = int(v); }},
      {"header-timeout-seconds", "headerTimeoutSeconds", 1, 3600,
       [&](int64_t v) { c.headerTimeoutSeconds = int(v); }},
      {"message-tolerance-ms", "messageToleranceMs", 0, 60'000,
       [&](int64_t v) { c.service.messageToleranceMs = v; }},
      {"max-feedback-length", "maxFeedbackLength", 1, 100'000,
       [&](int64_t v) { c.service.maxFeedbackLength = size_t(v); }},
      {"chat-retention-count", "chatRetentionCount", 0, int64_t(1) << 40,
       [&](int64_t v) { c.service.chatRetention.maxCount = v; }},
      {"chat-retention-days", "chatRetentionDays", 0, 100'000,
       [&](int64_t v) { c.service.chatRetention.maxAgeMs = v * kDayMs; }},
      {"feedback-retention-count", "feedbackRetentionCount", 0, int64_t(1) << 40,
       [&](int64_t v) { c.service.feedbackRetention.maxCount = v; }},
      {"feedback-retention-days", "feedbackRetentionDays", 0, 100'000,
       [&](int64_t v) { c.service.feedbackRetention.maxAgeMs = v * kDayMs; }},
  };
  // These rows point straight into the Config being filled, so the table must not outlive this
  // call.
  const RateSetting rates[] = {
      {"request-rate", "requestRate", &c.requestRate},   {"request-burst", "requestBurst", &c.requestBurst},
      {"send-rate", "sendRate", &c.service.sendRate},     {"send-burst", "sendBurst", &c.service.sendBurst},
      {"feedback-rate", "feedbackRate", &c.service.feedbackRate},
      {"feedback-burst", "feedbackBurst", &c.service.feedbackBurst},
  };
  for (const auto& s : ints) {
    if (key != s.flag && key != s.camel) continue;
    // The message names the dashed flag even when the file used the camelCase key, for example
    // "bad idle-timeout-seconds (1..3600)".
    if (!ParseInt(value, s.lo, s.hi, n))
      return std::string("bad ") + s.flag + " (" + std::to_string(s.lo) + ".." + std::to_string(s.hi) + ")";
    s.set(n);
    return {};
  }
  for (const auto& s : rates) {
    if (key != s.flag && key != s.camel) continue;
    if (!ParseRate(value, x)) return std::string("bad ") + s.flag + " (a number, 0 or more)";
    *s.out = x;
    return {};
  }
  // Text settings are stored as given, without a check here. An empty dataDir, store or content is
  // replaced by its default at the end of ParseCommandLine.
  if (key == "listen") c.listen = value;
  else if (key == "port") { if (!ParsePort(value, c.port)) return "bad port: " + value; }
  else if (key == "data-dir" || key == "dataDir") c.dataDir = value;
  else if (key == "store") c.store = value;
  else if (key == "content") c.content = value;
  else if (key == "admin-token-file" || key == "adminTokenFile") c.adminTokenFile = value;
  else if (key == "access-log" || key == "accessLog") c.accessLog = value;
  else if (key == "base-path" || key == "basePath") c.service.basePath = value;
  else if (key == "content-path" || key == "contentPath") c.service.contentPath = value;
  else if (key == "info-text" || key == "defaultInfoText") c.service.defaultInfoText = value;
  else if (key == "admin-name" || key == "adminName") c.service.adminName = value;
  else if (key == "trusted-proxies" || key == "trustedProxies") c.trustedProxies = SplitList(value);
  else if (key == "threads") { if (!ParseInt(value, 0, 256, n)) return "bad threads"; c.threads = int(n); }
  else if (key == "worker-threads" || key == "workerThreads") {
    // At least one is required, unlike "threads", which accepts 0.
    if (!ParseInt(value, 1, 1024, n)) return "bad worker-threads";
    c.workerThreads = int(n);
  } else if (key == "db-connections" || key == "dbConnections") {
    if (!ParseInt(value, 1, 256, n)) return "bad db-connections";
    c.dbConnections = int(n);
  } else if (key == "chat-window" || key == "chatWindow") {
    if (!ParseInt(value, 1, 1000, n)) return "bad chat-window (1..1000)";
    c.service.chatWindow = int(n);
  } else if (key == "message-interval-ms" || key == "messageIntervalMs") {
    // From 0 up to one hour, 3,600,000 ms.
    if (!ParseInt(value, 0, 3600000, n)) return "bad message-interval-ms";
    c.service.messageIntervalMs = n;
  } else if (key == "max-message-length" || key == "maxMessageLength") {
    if (!ParseInt(value, 1, 2000, n)) return "bad max-message-length";
    c.service.maxMessageLength = size_t(n);
  } else if (key == "max-name-length" || key == "maxNameLength") {
    if (!ParseInt(value, 1, 200, n)) return "bad max-name-length";
    c.service.maxNameLength = size_t(n);
  }
  else if (key == "set-info-text") c.setInfoTextFile = value;
  else if (key == "set-chat") {
    // Only these exact words are accepted, and the word itself is kept rather than a bool.
    if (value != "on" && value != "off") return "--set-chat takes on or off";
    c.setChat = value;
  } else if (key == "set-chat-notice") c.setChatNotice = value;
  else if (key == "post-support") c.postSupport = value;
  else return "unknown setting: " + key;
  return {};
}

// Applies each key as it is read, so after an error the Config holds the settings that came before
// it. Apply knows no "config" key, hence one file cannot pull in another.
std::string LoadConfigFile(Config& c, const std::string& path) {
  std::ifstream in(path);
  if (!in) return "cannot read config file " + path;
  // The last argument turns parse exceptions off. Broken JSON then yields a discarded value, which
  // is not an object, so it gets the same message as a list or a bare number.
  auto json = nlohmann::json::parse(in, nullptr, false);
  if (!json.is_object()) return "config file " + path + " is not a JSON object";
  for (auto& [key, value] : json.items()) {
    // Caught before Apply so that the operator reads where the token belongs instead of "unknown
    // setting".
    if (key == "adminToken") return "config file: put the admin token in a file named by adminTokenFile";
    std::string text;
    // Every value becomes text for Apply: 8080 and "8080" mean the same port, and 2.5 for a
    // whole-number setting fails in ParseInt at the point. Booleans and null are refused.
    if (value.is_string()) text = value.get<std::string>();
    else if (value.is_number()) text = value.dump();
    else if (value.is_array()) {
      for (auto& item : value) {
        if (!item.is_string()) return "config file: " + key + " must list strings";
        // Joins the list with commas, the form SplitList takes apart again: ["a", "b"] becomes
        // "a,b".
        text += (text.empty() ? "" : ",") + item.get<std::string>();
      }
    } else return "config file: " + key + " must be a string, a number or a list";
    if (auto err = Apply(c, key, text); !err.empty()) return "config file: " + err;
  }
  return {};
}

}  // namespace

// The defaults and ranges quoted in this text are typed by hand, so a change to a default or a
// limit in the code has to be repeated here.
std::string UsageText() {
  return R"(Usage: pufkin-server [options]

Serves the game server of Pufkinland (chat, promo codes, info text) and its content server
(book.json and sounds/<name>.mp3) over HTTP.

Options:
  --config FILE              JSON file with any of the settings below (camelCase keys);
                             flags given after it override it
  --listen ADDR              address to listen on (default 127.0.0.1)
  --port N                   port (default 8080; 0 picks a free one)
  --data-dir DIR             folder of the SQLite file and server state
                             (default $XDG_DATA_HOME/pufkin-server)
  --store URL                sqlite:PATH or postgresql://user@host:port/db
                             (default sqlite:DATA_DIR/pufkin.sqlite)
  --content DIR              content folder with book.json and sounds/
                             (default: the folder the build made)
  --admin-token-file FILE    administrator token; otherwise PUFKIN_ADMIN_TOKEN is used.
                             Without a token every administrator request is refused.
  --base-path PATH           game server base path (default /game/)
  --content-path PATH        content server base path (default /content/)
  --chat-window N            chat lines answered per poll (default 50)
  --message-interval-ms N    one chat message per sender in this time (default 5000)
  --max-message-length N     chat message length in characters (default 300)
  --max-name-length N        nickname length in characters (default 32)
  --threads N                network threads (default: one per core)
  --worker-threads N         threads that run requests against the store (default 32)
  --db-connections N         PostgreSQL connections per process (default 8)
  --access-log DEST          "-" for stderr (default), "off", or a file to append to
  --admin-name NAME          the administrator's chat name, refused to players like
                             support and admin in any spelling (default Админ)

Limits (0 switches a rate or a cap off; a limit that starts refusing is logged once):
  --max-connections N        open connections (default: the descriptor limit less a reserve);
                             at the cap the longest idle connections make room for new ones
  --max-connections-per-address N   the same per client address (default 512)
  --idle-timeout-seconds N   a keep-alive connection may wait this long for its next request (60)
  --header-timeout-seconds N a new connection's first request must be complete by then (10)
  --request-rate R           requests a second per address, on average (default 20)
  --request-burst N          requests at once per address (default 40)
  --send-rate R, --send-burst N          chat messages per address (1 a second, 10 at once)
  --feedback-rate R, --feedback-burst N  send.php notes per address (1 in 5 s, 5 at once)
  --message-tolerance-ms N   a message this early still passes the one-per-interval rule (250)
  --max-feedback-length N    characters kept of a send.php note (1000)
  --chat-retention-count N, --chat-retention-days N          chat kept (10000, 30)
  --feedback-retention-count N, --feedback-retention-days N  notes kept (10000, 90)
  --trusted-proxies A,B      proxies whose X-Forwarded-For names the client; without them
                             the header is ignored
  --help                     show this text

Operator commands (change the store given by --store/--data-dir and exit):
  --set-info-text FILE       serve the contents of FILE as infoText.txt
  --set-chat on|off          open or close the chat for everybody
  --set-chat-notice TEXT     the notice shown while the chat is closed
  --post-support TEXT        add a support notice to the chat

Administrator requests carry the header "Authorization: Bearer <token>".
SIGTERM or SIGINT stops the server after the requests in flight have been answered.
)";
}

ParseResult ParseCommandLine(const std::vector<std::string>& args) {
  ParseResult r;
  Config& c = r.config;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      // Parsing goes on after the help flag, so a bad argument later in the line still sets an
      // error.
      c.help = true;
      continue;
    }
    if (a.rfind("--", 0) != 0) {
      r.error = "unexpected argument: " + a;
      return r;
    }
    std::string key = a.substr(2), value;
    // Accepts "--port=80" as well as "--port 80". Only the first "=" splits, so a value may
    // contain more of them, as a URL with parameters does.
    if (auto eq = key.find('='); eq != std::string::npos) {
      value = key.substr(eq + 1);
      key = key.substr(0, eq);
    } else if (i + 1 < args.size()) {
      // The next argument is taken as the value whatever it looks like, even if it starts with
      // dashes; advancing i keeps it from being read as a flag.
      value = args[++i];
    } else {
      r.error = "missing value for " + a;
      return r;
    }
    // The file is loaded at the place where --config stands, so it overrides flags to its left and
    // is overridden by those to its right.
    r.error = key == "config" ? LoadConfigFile(c, value) : Apply(c, key, value);
    if (!r.error.empty()) return r;
  }
  // Must precede the store default, which is built from the final folder: "--data-dir /srv/p"
  // alone gives "sqlite:/srv/p/pufkin.sqlite". Results returned early with an error lack these
  // defaults.
  if (c.dataDir.empty()) c.dataDir = DefaultDataDir();
  if (c.store.empty()) c.store = "sqlite:" + c.dataDir + "/pufkin.sqlite";
  if (c.content.empty()) c.content = PUFKIN_SERVER_DEFAULT_CONTENT;
  return r;
}

}  // namespace pk::server
