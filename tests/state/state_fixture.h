#pragma once
// A world with a saved store and a clock the test moves, wired to SaveManager.
#include <memory>
#include <string>

#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/store/key_value_store.h"
#include "game/state/save_manager.h"
#include "game/state/values_controller.h"

namespace pufkin::test {

inline constexpr int64_t kStartUnix = 1798016400;  // a December 2026 morning

class StateWorld {
 public:
  // `storePath` empty: a store in memory.
  explicit StateWorld(const std::string& storePath = "", uint64_t seed = 1)
      : clock(kStartUnix * pk::kMicrosPerSecond), world(seed) {
    world.SetClock(&clock);
    store = world.AddService(std::make_unique<pk::KeyValueStore>(storePath));
    SaveManager::SetStore(store);
  }

  int32_t now() const { return static_cast<int32_t>(clock.NowUnixSeconds()); }
  int64_t nowSeconds() const { return clock.NowUnixSeconds(); }  // also past 2038
  void Advance(int64_t seconds) { clock.Advance(seconds * pk::kMicrosPerSecond); }
  void Frame() { world.Frame(20000); }  // exactly one physics step

  ValuesController* AddNeeds(NeedArray spend) {
    return world.CreateObject("ValuesController")->AddComponent<ValuesController>(spend);
  }

  pk::ManualClock clock;
  pk::World world;
  pk::KeyValueStore* store = nullptr;
};

}  // namespace pufkin::test
