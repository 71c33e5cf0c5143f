// fuzz-libs: pufkin_engine_store
// A saved store file in any state a disk, a crash or a hand edit can leave it: opening it must end
// in a usable store (salvaged, restored or fresh), never a crash; the page scanner reads raw bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/core/log.h"
#include "engine/store/key_value_store.h"
#include "engine/store/page_salvage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (pk::Log::SetMinLevel(pk::LogLevel::Error), pk::Log::SetStderr(false), true);
  (void)quiet;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)pk::store_salvage::ScanPages(bytes);

  namespace fs = std::filesystem;
  static const fs::path dir = fs::temp_directory_path() / ("pufkin-fuzz-store-" + std::to_string(getpid()));
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir, ec);
  const std::string path = (dir / "store.db").string();
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  {
    pk::KeyValueStore store(path, 0);
    store.SetInt("coinsCount", 1);
    (void)store.Flush();
    (void)store.GetString("selectedBackground");
  }
  return 0;
}
