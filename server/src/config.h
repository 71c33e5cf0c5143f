#pragma once
// pufkin-server's settings: built-in defaults, then a JSON config file, then flags.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game_service.h"

namespace pk::server {

struct Config {
  std::string listen = "127.0.0.1";
  uint16_t port = 8080;
  std::string dataDir;       // default: $XDG_DATA_HOME/pufkin-server or ~/.local/share/...
  std::string store;         // default: sqlite:<dataDir>/pufkin.sqlite
  std::string content;       // default: the content folder the build made
  std::string adminTokenFile;
  std::string accessLog = "-";  // "-" stderr, "off", or a file to append to
  int threads = 0;              // 0: one per core, at least 2
  int workerThreads = 32;       // threads that run requests against the store
  int dbConnections = 8;        // PostgreSQL pool size
  ServiceOptions service;
  // Connection and request limits (see HttpServerOptions). maxConnections -1: derived from the
  // descriptor limit the process runs with, so the cap bites before the descriptors run out.
  int maxConnections = -1;
  int maxConnectionsPerAddress = 512;
  int idleTimeoutSeconds = 60;
  int headerTimeoutSeconds = 10;
  double requestRate = 20, requestBurst = 40;
  std::vector<std::string> trustedProxies;

  // Operator commands: act on the store and exit.
  std::optional<std::string> setInfoTextFile;
  std::optional<std::string> setChat;  // "on" / "off"
  std::optional<std::string> setChatNotice;
  std::optional<std::string> postSupport;

  bool help = false;
};

struct ParseResult {
  Config config;
  std::string error;  // empty on success
};

ParseResult ParseCommandLine(const std::vector<std::string>& args);
std::string UsageText();

}  // namespace pk::server
