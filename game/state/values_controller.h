#pragma once
// Pufkin's four needs (food, washing, fun, sleep), each a gauge from 0 to 100 that drains in real
// time, also while the game is closed. A need is kept as the moment at which it would be exactly
// full ("Timestamp0".."Timestamp3", whole seconds on the game's clock); the gauge follows from
// the clock, so nothing needs saving while time passes.
#include <nlohmann/json_fwd.hpp>
#include <array>
#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "game/content/tuning.h"
#include "game/state/types.h"

namespace pk {
class Image;
}


namespace pufkin {

using NeedArray = std::array<int32_t, kNeedCount>;
// The needs' reference times, whole seconds since 1970: 64 bits wide so the game keeps counting
// past January 2038 (stored under the same keys, which old saves filled with 32-bit values).
using TimestampArray = std::array<int64_t, kNeedCount>;

class ValuesController final : public pk::Component {
 public:
  explicit ValuesController(NeedArray spendSeconds = DefaultSpendSeconds());

  // --- designer-set
  NeedArray spendSeconds;  // seconds in which a full need drains to empty; each above 0
  // The four radial gauges on screen, in need order; each shows its need as a fill of 0..1.
  std::array<pk::Handle<pk::Image>, kNeedCount> circleFills;

  // --- read by others: the current gauges, 0..100, indexed by ActionType
  std::array<float, kNeedCount> values{};
  std::array<float, kNeedCount> fillAmounts{};  // values / 100, what the gauges show

  // Care: the need gains `points` seconds of draining (its full-moment moves forward) and the
  // four full-moments are saved. Over-caring keeps a need at 100 for the surplus seconds.
  void AddPoints(ActionType action, int32_t points);
  // The player's level for unlocking products and mini-games, from the saved level points, on
  // the unlock scale of content/tuning.json (levels.unlock; the room's badge uses another scale,
  // docs/content.md says why).
  static int GetLevel();
  static int LevelFor(float levelPoints);
  static int LevelFor(float levelPoints, const content::LevelCurve& curve);

  // The per-step recomputation (also run once at start): allocates nothing, writes no store.
  void RecomputeValues();
  // Whole seconds since 1970 on the game's clock (the world's wall clock).
  int64_t Clock() const;
  const TimestampArray& timestampes() const { return timestampes_; }

  // content/tuning.json "needs.spendSeconds" of the game's content folder, read once; built-in
  // values where it is unreadable.
  static NeedArray DefaultSpendSeconds();
  // The same from one file, its problems logged each time.
  static NeedArray LoadSpendSeconds(const std::string& tuningFile);
  static constexpr NeedArray kFallbackSpendSeconds = content::kBuiltInSpendSeconds;

  void Dump(nlohmann::json& out) const override;

 protected:
  void Awake() override;
  void FixedUpdate(const pk::Time&) override { RecomputeValues(); }

 private:
  void LoadTimestamps();
  void SaveTimestamps();

  TimestampArray timestampes_{};
};

// "Timestamp" + the need's index.
std::string TimestampKey(int need);
inline constexpr const char* kAlreadyKey = "Already";

}  // namespace pufkin
