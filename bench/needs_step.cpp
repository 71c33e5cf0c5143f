// bench-libs: pufkin_game_state
// One physics step's recomputation of Pufkin's four needs from the clock, with the four gauges
// bound: its cost and the heap allocations it makes (the goal is none), and that it leaves the
// saved store alone.
#include <benchmark/benchmark.h>

#include "bench/alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/store/key_value_store.h"
#include "engine/ui/image.h"
#include "game/state/save_manager.h"
#include "game/state/values_controller.h"


namespace {

void BM_NeedsPhysicsStep(benchmark::State& state) {
  pk::ManualClock clock(int64_t{1798016400} * pk::kMicrosPerSecond);
  pk::World world;
  world.SetClock(&clock);
  auto* store = world.AddService(std::make_unique<pk::KeyValueStore>(""));
  pufkin::SaveManager::SetStore(store);
  pufkin::ValuesController* needs = nullptr;
  world.Instantiate("ValuesController", [&](pk::Object& root) {
    needs = root.AddComponent<pufkin::ValuesController>(pufkin::NeedArray{14400, 28800, 10800, 57600});
    for (auto& gauge : needs->circleFills) gauge = world.CreateObject("Gauge", &root)->AddComponent<pk::Image>();
  });
  store->Flush();
  const uint64_t commits = store->commitCount();

  long allocations = 0;
  for (auto _ : state) {
    clock.Advance(20000);  // the clock moves as the game runs
    long before = bench::Allocations();
    needs->RecomputeValues();
    allocations += bench::Allocations() - before;
    benchmark::DoNotOptimize(needs->values.data());
  }
  state.counters["allocs/step"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
  state.counters["store writes"] = static_cast<double>(store->pendingWrites() + (store->commitCount() - commits));
}
BENCHMARK(BM_NeedsPhysicsStep);

}  // namespace
