// fuzz-libs: pufkin_engine_core
// A settings file (content/settings.json, the user's file) and a --set override: anything a
// player's disk or command line holds must load or be refused, never crash.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "engine/core/log.h"
#include "engine/core/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (pk::Log::SetMinLevel(pk::LogLevel::Error), pk::Log::SetStderr(false), true);
  (void)quiet;
  static const std::string path = "/tmp/pufkin-fuzz-settings-" + std::to_string(getpid()) + ".json";
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  pk::Settings s;
  s.MergeFile(path);
  s.Override(bytes);
  (void)s.GetString("server.gameUrl");
  (void)s.GetInt("window.width");
  (void)s.GetFloat("ads.failRate");
  (void)s.GetBool("app.headless");
  return 0;
}
