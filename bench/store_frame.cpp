// bench-libs: pufkin_engine_store
// A frame that writes 60 values into the saved store on disk, committed in one transaction at
// the end of the frame (WAL, synchronous=NORMAL), and a frame that writes nothing.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/store/key_value_store.h"

namespace {

namespace fs = std::filesystem;

struct TempStore {
  TempStore() : dir(fs::temp_directory_path() / ("pufkin-bench-store-" + std::to_string(::getpid()))) {
    fs::create_directories(dir);
  }
  ~TempStore() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
};

void BM_StoreFrame60Writes(benchmark::State& state) {
  TempStore tmp;
  pk::World world;
  pk::KeyValueStore store((tmp.dir / "store.db").string());
  std::vector<std::string> keys;
  for (int i = 0; i < 60; ++i) keys.push_back("Timestamp" + std::to_string(i));
  int32_t v = 0;
  for (auto _ : state) {
    ++v;
    for (int i = 0; i < 40; ++i) store.SetInt(keys[i], v + i);
    for (int i = 40; i < 55; ++i) store.SetFloat(keys[i], static_cast<float>(v) * 0.5f);
    for (int i = 55; i < 60; ++i) store.SetString(keys[i], "Кирпичная стена");
    store.EndFrame(world);
  }
  state.counters["commits/frame"] =
      benchmark::Counter(static_cast<double>(store.commitCount()), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StoreFrame60Writes)->Unit(benchmark::kMicrosecond);

void BM_StoreFrameNoWrites(benchmark::State& state) {
  TempStore tmp;
  pk::World world;
  pk::KeyValueStore store((tmp.dir / "idle.db").string());
  store.SetInt("coinsCount", 500);
  for (auto _ : state) store.EndFrame(world);
}
BENCHMARK(BM_StoreFrameNoWrites);

}  // namespace
