// bench-libs: pufkin_engine_core
// One headless frame of 1,000 objects with 3 components each: the per-frame cost of the core and
// the number of heap allocations a steady frame makes (the goal is none).
#include <benchmark/benchmark.h>

#include "bench/alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/core/world.h"


namespace {

using namespace pk;

class Spinner final : public Component {
 public:
  void Update(const Time& t) override { object().localRotation = object().localRotation * Quat::AngleAxis(t.deltaTime * 90, {0, 1, 0}); }
};
class Bobber final : public Component {
 public:
  void FixedUpdate(const Time& t) override {
    phase += t.deltaTime;
    object().localPosition.y = std::sin(phase);
  }
  float phase = 0;
};
class Ticker final : public Component {
 public:
  void Start() override { StartRoutine(Tick()); }
  Routine Tick() {
    for (;;) {
      co_await WaitSeconds{0.5f};
      ++ticks;
    }
  }
  int ticks = 0;
};

void BM_HeadlessFrame1000Objects(benchmark::State& state) {
  World w;
  Object* root = w.CreateObject("root");
  for (int i = 0; i < 1000; ++i) {
    Object* o = w.CreateObject("o" + std::to_string(i), root);
    o->AddComponent<Spinner>();
    o->AddComponent<Bobber>();
    o->AddComponent<Ticker>();
  }
  for (int i = 0; i < 120; ++i) w.Frame(16667);  // warm up: starts, routine frames, vectors at size
  long before = bench::Allocations();
  long frames = 0;
  for (auto _ : state) {
    w.Frame(16667);
    ++frames;
  }
  long allocs = bench::Allocations() - before;
  state.counters["allocs_per_frame"] = benchmark::Counter(static_cast<double>(allocs) / static_cast<double>(frames));
}
BENCHMARK(BM_HeadlessFrame1000Objects)->Unit(benchmark::kMicrosecond);

}  // namespace
