#include "config.h"

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#ifndef PUFKIN_SERVER_DEFAULT_CONTENT
#define PUFKIN_SERVER_DEFAULT_CONTENT "content_server"
#endif

namespace pk::server {
namespace {

std::string DefaultDataDir() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/pufkin-server";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/pufkin-server";
  return "pufkin-server-data";
}

bool ParsePort(const std::string& s, uint16_t& port) {
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || *end || v < 0 || v > 65535) return false;
  port = static_cast<uint16_t>(v);
  return true;
}

bool ParseInt(const std::string& s, int64_t lo, int64_t hi, int64_t& out) {
  char* end = nullptr;
  long long v = std::strtoll(s.c_str(), &end, 10);
  if (s.empty() || *end || v < lo || v > hi) return false;
  out = v;
  return true;
}

// Applies one setting by its name (flag without dashes, or config-file key).
std::string Apply(Config& c, const std::string& key, const std::string& value) {
  int64_t n = 0;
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
  else if (key == "threads") { if (!ParseInt(value, 0, 256, n)) return "bad threads"; c.threads = int(n); }
  else if (key == "worker-threads" || key == "workerThreads") {
    if (!ParseInt(value, 1, 1024, n)) return "bad worker-threads";
    c.workerThreads = int(n);
  } else if (key == "db-connections" || key == "dbConnections") {
    if (!ParseInt(value, 1, 256, n)) return "bad db-connections";
    c.dbConnections = int(n);
  } else if (key == "chat-window" || key == "chatWindow") {
    if (!ParseInt(value, 1, 1000, n)) return "bad chat-window (1..1000)";
    c.service.chatWindow = int(n);
  } else if (key == "message-interval-ms" || key == "messageIntervalMs") {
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
    if (value != "on" && value != "off") return "--set-chat takes on or off";
    c.setChat = value;
  } else if (key == "set-chat-notice") c.setChatNotice = value;
  else if (key == "post-support") c.postSupport = value;
  else return "unknown setting: " + key;
  return {};
}

std::string LoadConfigFile(Config& c, const std::string& path) {
  std::ifstream in(path);
  if (!in) return "cannot read config file " + path;
  auto json = nlohmann::json::parse(in, nullptr, false);
  if (!json.is_object()) return "config file " + path + " is not a JSON object";
  for (auto& [key, value] : json.items()) {
    if (key == "adminToken") return "config file: put the admin token in a file named by adminTokenFile";
    std::string text;
    if (value.is_string()) text = value.get<std::string>();
    else if (value.is_number_integer()) text = std::to_string(value.get<int64_t>());
    else return "config file: " + key + " must be a string or an integer";
    if (auto err = Apply(c, key, text); !err.empty()) return "config file: " + err;
  }
  return {};
}

}  // namespace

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
      c.help = true;
      continue;
    }
    if (a.rfind("--", 0) != 0) {
      r.error = "unexpected argument: " + a;
      return r;
    }
    std::string key = a.substr(2), value;
    if (auto eq = key.find('='); eq != std::string::npos) {
      value = key.substr(eq + 1);
      key = key.substr(0, eq);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      r.error = "missing value for " + a;
      return r;
    }
    r.error = key == "config" ? LoadConfigFile(c, value) : Apply(c, key, value);
    if (!r.error.empty()) return r;
  }
  if (c.dataDir.empty()) c.dataDir = DefaultDataDir();
  if (c.store.empty()) c.store = "sqlite:" + c.dataDir + "/pufkin.sqlite";
  if (c.content.empty()) c.content = PUFKIN_SERVER_DEFAULT_CONTENT;
  return r;
}

}  // namespace pk::server
