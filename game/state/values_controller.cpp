/*
 * Keeps each need as a timestamp and derives its percentage from the time passed since: full at
 * the timestamp, empty spendSeconds later. Awake repairs the durations, seeds a new save, loads
 * the timestamps and computes the values. Care moves a timestamp forward through AddPoints, which
 * saves but does not recompute, so values and gauges change at the next RecomputeValues. The level
 * functions at the end are separate and depend only on points and a curve.
 */
#include "game/state/values_controller.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/ui/image.h"
#include "game/content/tuning.h"
#include "game/state/save_manager.h"

namespace pufkin {

namespace {

// Timestamps come from the saved file, which anything may have written: sums must not overflow.
int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t r = 0;
  // An overflowing sum has two operands of the same sign, so the sign of b tells which limit was
  // passed.
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return r;
}
int64_t SaturatingSub(int64_t a, int64_t b) {
  int64_t r = 0;
  // Subtracting a negative b can only overflow upwards, hence the test opposite to the one in
  // SaturatingAdd.
  if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return r;
}

// True for 0 to 3; Fap and None are outside and would index past the need arrays.
bool IsNeed(ActionType a) {
  int i = static_cast<int>(a);
  return i >= 0 && i < kNeedCount;
}

}  // namespace

std::string TimestampKey(int need) { return "Timestamp" + std::to_string(need); }

ValuesController::ValuesController(NeedArray spend) : spendSeconds(spend) {}

// --- tuning

NeedArray ValuesController::LoadSpendSeconds(const std::string& tuningFile) {
  auto tuning = content::ReadTuning(tuningFile);
  // Errors are logged but do not stop the load; the returned tuning value is used either way.
  content::LogErrors(tuning.errors, "the game uses the built-in value");
  return tuning.value.spendSeconds;
}

NeedArray ValuesController::DefaultSpendSeconds() { return content::CurrentTuning().spendSeconds; }

// --- lifecycle

void ValuesController::Awake() {
  // Runs before anything else because RecomputeValues divides by these durations.
  for (int32_t& s : spendSeconds)
    if (s <= 0) {
      pk::Log::Warning("ValuesController: spendSeconds must be above 0; using 1");
      s = 1;
    }

  if (!SaveManager::HasKey(kAlreadyKey)) {
    // A new player's needs start somewhere between nearly empty and about 83 % full.
    const int64_t now = Clock();
    for (int i = 0; i < kNeedCount; ++i) {
      int32_t spend = spendSeconds[static_cast<size_t>(i)];
      // With a spend of 3600 the draw starts at 600 seconds drained, which leaves 3000 of 3600, or
      // 83.3 %.
      int32_t drained = world().random().Range(spend / 6, spend);
      SaveManager::SetInt64(TimestampKey(i), now - drained);
    }
    SaveManager::SetInt(kAlreadyKey, 1);
  }
  LoadTimestamps();
  RecomputeValues();
}

int64_t ValuesController::Clock() const { return world().clock().NowUnixSeconds(); }

void ValuesController::LoadTimestamps() {
  for (int i = 0; i < kNeedCount; ++i) {
    int64_t& ts = timestampes_[static_cast<size_t>(i)];
    ts = SaveManager::GetInt64(TimestampKey(i));
    // 0 counts as no timestamp: the need starts full from now, and the new time is saved at once
    // so the next load finds it.
    if (ts == 0) {
      ts = Clock();
      SaveManager::SetInt64(TimestampKey(i), ts);
      pk::Log::Warning("Save timestamp: ", ts);
    }
  }
}

// Writes all the needs, so timestamps that RecomputeValues moved in memory are saved along with
// the one that changed.
void ValuesController::SaveTimestamps() {
  for (int i = 0; i < kNeedCount; ++i) SaveManager::SetInt64(TimestampKey(i), timestampes_[static_cast<size_t>(i)]);
}

// --- the needs

void ValuesController::RecomputeValues() {
  const int64_t now = Clock();
  for (size_t i = 0; i < kNeedCount; ++i) {
    const int32_t spend = spendSeconds[i];
    // In 64 bits nothing here wraps: a clock turned back decades only makes the need look full.
    const int64_t elapsed = SaturatingSub(now, timestampes_[i]);
    // An empty need stays exactly empty in memory, so care after a long absence shows at once.
    if (elapsed > spend) timestampes_[i] = now - spend;
    // With a spend of 3600, 900 seconds elapsed give 75, while 3450 give about 4.2 and are shown
    // as 0. A timestamp 600 seconds ahead gives about 116.7 and is cut to 100, but the timestamp
    // keeps the surplus. elapsed still holds the time from before the adjustment above, so a long
    // absence comes out negative and also ends at 0.
    float v = static_cast<float>(SaturatingSub(spend, elapsed)) / static_cast<float>(spend) * 100.0f;
    if (v < 5.0f) v = 0.0f;
    else if (v > 100.0f) v = 100.0f;
    values[i] = v;
  }
  for (size_t i = 0; i < kNeedCount; ++i) {
    fillAmounts[i] = values[i] / 100.0f;
    if (pk::Image* gauge = circleFills[i].Get()) gauge->fillAmount = fillAmounts[i];
  }
}

// Points are seconds of need: 360 points on a spend of 3600 are worth 10 %. Negative points drain
// it.
void ValuesController::AddPoints(ActionType action, int32_t points) {
  if (!IsNeed(action)) {
    pk::Log::Warning("AddPoints: ", ToString(action), " has no need");
    return;
  }
  int64_t& ts = timestampes_[static_cast<size_t>(action)];
  ts = SaturatingAdd(ts, points);
  SaveTimestamps();
}

int ValuesController::GetLevel() { return LevelFor(SaveManager::levelPoints()); }

int ValuesController::LevelFor(float levelPoints) { return LevelFor(levelPoints, content::CurrentTuning().unlockLevel); }

// With a first step of 100, growth 1.5 and a high cap, 260 points leave 160 at level 2, then 10 at
// level 3 against a need of 225, so the result is 3. Exactly 100 points stay at level 1. The cap
// also bounds the loop when growth shrinks the steps.
int ValuesController::LevelFor(float levelPoints, const content::LevelCurve& curve) {
  float remaining = levelPoints;
  int level = 1;
  float need = curve.firstStep;
  while (remaining > need) {
    // Past the cap the scale stops counting: one level more than the cap, however many points.
    if (level >= curve.cap) return level + 1;
    remaining -= need;
    level += 1;
    need *= curve.growth;
  }
  return level;
}

void ValuesController::Dump(nlohmann::json& out) const {
  out["values"] = values;
  out["timestampes"] = timestampes_;
  out["fillAmounts"] = fillAmounts;
  out["spendSeconds"] = spendSeconds;
  out["clock"] = Clock();
}

}  // namespace pufkin
