// The needs: first state, draining, the display rule, care, and the unlock level.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/ui/image.h"
#include "game/state/values_controller.h"
#include "tests/state/state_fixture.h"
#include "tests/support/test_support.h"

namespace pufkin {
namespace {

using test::StateWorld;

constexpr NeedArray kSpend{1000, 2000, 3000, 7000};

// Saved full-moments `ago` seconds before now, as a returning player has them.
void SaveNeeds(StateWorld& w, NeedArray ago) {
  w.store->SetInt(kAlreadyKey, 1);
  for (int i = 0; i < kNeedCount; ++i) w.store->SetInt(TimestampKey(i), w.now() - ago[static_cast<size_t>(i)]);
}

TEST(ValuesController, GetLevelAtItsThresholds) {
  struct Case {
    float points;
    int level;
  } cases[] = {{0, 1},    {100, 1},    {100.01f, 2}, {220, 2},   {220.5f, 3}, {365, 4},   {537, 5},
               {745, 6},  {993, 7},    {1000, 7},    {1292, 8},  {1650, 9},   {2080, 10}, {5000, 14},
               {-50, 1}};
  StateWorld w;
  for (const auto& c : cases) {
    SaveManager::SetLevelPoints(c.points);
    EXPECT_EQ(ValuesController::GetLevel(), c.level) << c.points << " points";
  }
}

TEST(ValuesController, DisplayRule) {
  struct Case {
    int32_t elapsed;
    float shown;
  } cases[] = {
      {0, 100},      {500, 50},   {950, 5},  // at most 95 % drained still shows
      {951, 0},                              // 4.9 shows as empty
      {1000, 0},     {5000, 0},   {-300, 100},  // a clock set back shows full
  };
  for (const auto& c : cases) {
    StateWorld w;
    SaveNeeds(w, {c.elapsed, 0, 0, 0});
    auto* needs = w.AddNeeds(kSpend);
    EXPECT_FLOAT_EQ(needs->values[0], c.shown) << "elapsed " << c.elapsed;
    EXPECT_FLOAT_EQ(needs->fillAmounts[0], c.shown / 100) << "elapsed " << c.elapsed;
  }
}

TEST(ValuesController, FirstStartIsRandomAndMarked) {
  for (uint64_t seed = 1; seed <= 25; ++seed) {
    StateWorld w("", seed);
    auto* needs = w.AddNeeds(kSpend);
    EXPECT_EQ(w.store->GetInt(kAlreadyKey), 1);
    for (int i = 0; i < kNeedCount; ++i) {
      const int32_t spend = kSpend[static_cast<size_t>(i)];
      const int32_t drained = w.now() - w.store->GetInt(TimestampKey(i));
      EXPECT_GE(drained, spend / 6);
      EXPECT_LT(drained, spend);
      EXPECT_GE(needs->values[static_cast<size_t>(i)], 0.0f);
      EXPECT_LE(needs->values[static_cast<size_t>(i)], 83.34f);
    }
  }
  // "Already" present: the saved state is kept, whatever its value.
  StateWorld w;
  SaveNeeds(w, {10, 10, 10, 10});
  w.store->SetInt(kAlreadyKey, 0);
  w.AddNeeds(kSpend);
  EXPECT_EQ(w.store->GetInt(TimestampKey(2)), w.now() - 10);
}

TEST(ValuesController, MissingTimestampMeansFull) {
  StateWorld w;
  SaveNeeds(w, {10, 10, 10, 10});
  w.store->SetInt(TimestampKey(1), 0);
  pk::LogCapture log;
  auto* needs = w.AddNeeds(kSpend);
  EXPECT_TRUE(log.Contains("Save timestamp: " + std::to_string(w.now())));
  EXPECT_EQ(w.store->GetInt(TimestampKey(1)), w.now());
  EXPECT_FLOAT_EQ(needs->values[1], 100);
}

TEST(ValuesController, CareAfterAWeekAwayShowsAtOnce) {
  StateWorld w;
  const int32_t week = 7 * 24 * 3600;
  SaveNeeds(w, {week, week, week, week});
  auto* needs = w.AddNeeds(kSpend);
  for (float v : needs->values) EXPECT_EQ(v, 0.0f);

  needs->AddPoints(ActionType::Sleep, 700);
  needs->RecomputeValues();
  // The empty need was pulled up to exactly empty first, so the 700 seconds show as 10.
  EXPECT_FLOAT_EQ(needs->values[3], 10.0f);
  EXPECT_EQ(w.store->GetInt(TimestampKey(3)), w.now() - 6300);
  // All four are saved with the care, the others at exactly empty.
  EXPECT_EQ(w.store->GetInt(TimestampKey(0)), w.now() - 1000);
}

TEST(ValuesController, NeedsDrainWithTheClockAndOverCareKeepsThemFull) {
  StateWorld w;
  SaveNeeds(w, {0, 0, 0, 0});
  auto* needs = w.AddNeeds(kSpend);
  w.Frame();  // started: physics steps reach it from now on
  needs->AddPoints(ActionType::Food, 100);  // 100 s beyond full
  w.Advance(100);
  w.Frame();  // physics steps recompute
  EXPECT_FLOAT_EQ(needs->values[0], 100);
  EXPECT_FLOAT_EQ(needs->values[1], 95);  // 100 of 2000 s drained
  w.Advance(400);
  w.Frame();
  EXPECT_FLOAT_EQ(needs->values[0], 60);
  EXPECT_FLOAT_EQ(needs->values[3], 100.0f * 6500 / 7000);
}

TEST(ValuesController, RecomputingWritesNothing) {
  StateWorld w;
  SaveNeeds(w, {5000, 5000, 5000, 5000});  // empty needs: the clamp happens in memory only
  auto* needs = w.AddNeeds(kSpend);
  w.Frame();
  const uint64_t commits = w.store->commitCount();
  for (int i = 0; i < 120; ++i) {
    w.Advance(1);
    w.Frame();
  }
  EXPECT_EQ(w.store->commitCount(), commits);
  EXPECT_EQ(w.store->GetInt(TimestampKey(0)), static_cast<int32_t>(test::kStartUnix) - 5000);
  EXPECT_EQ(needs->timestampes()[0], w.now() - 1000);
}

TEST(ValuesController, NeedsKeepDrainingWhileTheGameIsClosed) {
  pk::test::TempDir dir;
  const std::string path = dir / "store.db";
  int32_t start;
  {
    StateWorld w(path);
    SaveNeeds(w, {0, 0, 0, 0});
    w.AddNeeds(kSpend);
    start = w.now();
  }
  StateWorld w(path);
  w.Advance(1500);
  auto* needs = w.AddNeeds(kSpend);
  EXPECT_EQ(w.store->GetInt(TimestampKey(0)), start);
  EXPECT_FLOAT_EQ(needs->values[0], 0);
  EXPECT_FLOAT_EQ(needs->values[1], 25);
  EXPECT_FLOAT_EQ(needs->values[2], 50);
}

TEST(ValuesController, CareForNoNeedIsIgnored) {
  StateWorld w;
  SaveNeeds(w, {10, 10, 10, 10});
  auto* needs = w.AddNeeds(kSpend);
  pk::LogCapture log;
  needs->AddPoints(ActionType::None, 50);
  needs->AddPoints(ActionType::Fap, 50);
  EXPECT_EQ(log.Count("has no need"), 2);
  EXPECT_EQ(w.store->GetInt(TimestampKey(0)), w.now() - 10);
}

TEST(ValuesController, GaugesShowTheNeeds) {
  StateWorld w;
  SaveNeeds(w, {500, 0, 0, 0});
  std::array<pk::Image*, kNeedCount> gauges{};
  w.world.Instantiate("ValuesController", [&](pk::Object& root) {
    auto* needs = root.AddComponent<ValuesController>(kSpend);
    for (size_t i = 0; i < kNeedCount; ++i) {
      gauges[i] = w.world.CreateObject("Gauge" + std::to_string(i), &root)->AddComponent<pk::Image>();
      needs->circleFills[i] = gauges[i];
    }
  });
  EXPECT_FLOAT_EQ(gauges[0]->fillAmount, 0.5f);  // at start
  EXPECT_FLOAT_EQ(gauges[1]->fillAmount, 1.0f);
  w.Frame();
  w.Advance(100);
  w.Frame();  // and every physics step
  EXPECT_FLOAT_EQ(gauges[0]->fillAmount, 0.4f);
}

TEST(ValuesController, DumpShowsTheNeeds) {
  StateWorld w;
  SaveNeeds(w, {500, 0, 0, 0});
  w.AddNeeds(kSpend);
  nlohmann::json dump;
  w.world.Dump(dump);
  const nlohmann::json* state = nullptr;
  for (const auto& o : dump["objects"])
    if (o["path"] == "ValuesController") state = &o["components"]["ValuesController"];
  ASSERT_NE(state, nullptr);
  EXPECT_EQ((*state)["values"][0], 50.0);
  EXPECT_EQ((*state)["timestampes"][0], w.now() - 500);
  EXPECT_EQ((*state)["spendSeconds"][3], 7000);
}

TEST(ValuesController, DrainTimesFromTheTuningFile) {
  // The game's own file: four drain times, none longer than a day, so a day away empties all.
  NeedArray game = ValuesController::LoadSpendSeconds(pk::test::SourceDir() + "/content/tuning.json");
  for (int32_t s : game) {
    EXPECT_GT(s, 0);
    EXPECT_LE(s, 86400 * 95 / 100);
  }

  pk::test::TempDir dir;
  pk::LogCapture log;
  EXPECT_EQ(ValuesController::LoadSpendSeconds(dir / "missing.json"), ValuesController::kFallbackSpendSeconds);
  EXPECT_TRUE(log.Contains("missing"));

  std::ofstream(dir / "bad.json") << R"({"needs": {"spendSeconds": [600, 0, -5, "x"]}})";
  NeedArray bad = ValuesController::LoadSpendSeconds(dir / "bad.json");
  EXPECT_EQ(bad[0], 600);
  EXPECT_EQ(bad[1], ValuesController::kFallbackSpendSeconds[1]);  // 0 would divide by zero
  EXPECT_EQ(bad[2], ValuesController::kFallbackSpendSeconds[2]);
  EXPECT_EQ(bad[3], ValuesController::kFallbackSpendSeconds[3]);

  std::ofstream(dir / "broken.json") << "{ not json";
  EXPECT_EQ(ValuesController::LoadSpendSeconds(dir / "broken.json"), ValuesController::kFallbackSpendSeconds);
}

}  // namespace
}  // namespace pufkin

namespace pufkin {
namespace {

// The needs keep their rules at any date a player may keep the game to: before and after the
// 32-bit seconds run out in January 2038, and at the edge itself.
TEST(ValuesController, NeedsKeepTheirRulesPast2038) {
  constexpr int64_t kInt32Edge = 2147483647;
  struct Case {
    const char* when;
    int64_t clock;
  } cases[] = {
      {"December 2026", test::kStartUnix},
      {"a minute before the edge", kInt32Edge - 60},
      {"a minute after the edge", kInt32Edge + 60},
      {"clock +350000000 from 2026", test::kStartUnix + 350000000},
      {"year 2100", 4102444800},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    pk::test::TempDir dir;
    const std::string path = dir / "store.db";
    {
      StateWorld w(path);
      w.Advance(c.clock - w.nowSeconds());
      w.store->SetInt(kAlreadyKey, 1);
      // Half drained, across the edge for the second case (the reference time is before it).
      for (int i = 0; i < kNeedCount; ++i)
        w.store->SetInt64(TimestampKey(i), w.nowSeconds() - kSpend[static_cast<size_t>(i)] / 2);
      auto* needs = w.AddNeeds(kSpend);
      for (int i = 0; i < kNeedCount; ++i) EXPECT_FLOAT_EQ(needs->values[static_cast<size_t>(i)], 50) << i;
      w.Advance(100);  // the edge passes here in the second case
      needs->RecomputeValues();
      EXPECT_FLOAT_EQ(needs->values[0], 40);
      needs->AddPoints(ActionType::Food, 300);
      needs->RecomputeValues();
      EXPECT_FLOAT_EQ(needs->values[0], 70);
    }
    // Saved and read back in full.
    StateWorld again(path);
    again.Advance(c.clock + 100 - again.nowSeconds());
    auto* needs = again.AddNeeds(kSpend);
    EXPECT_FLOAT_EQ(needs->values[0], 70);
    EXPECT_FLOAT_EQ(needs->values[1], 45);
    EXPECT_EQ(needs->timestampes()[0], c.clock - 200);  // 500 s drained, then 300 s of care
  }
}

// A save from before the wider timestamps (32-bit values under the same keys) loads unchanged.
TEST(ValuesController, AnOldSaveLoadsUnchanged) {
  StateWorld w;
  SaveNeeds(w, {100, 500, 1500, 3500});  // written as 32-bit ints, as every earlier version did
  auto* needs = w.AddNeeds(kSpend);
  EXPECT_FLOAT_EQ(needs->values[0], 90);
  EXPECT_FLOAT_EQ(needs->values[1], 75);
  EXPECT_FLOAT_EQ(needs->values[2], 50);
  EXPECT_FLOAT_EQ(needs->values[3], 50);
  EXPECT_EQ(needs->timestampes()[2], int64_t{w.now()} - 1500);
}

// A saved timestamp anything may have written: the far past and future neither wrap nor trap.
TEST(ValuesController, AbsurdTimestampsSaturate) {
  for (int64_t ts : {INT64_MIN, INT64_MAX, int64_t{-1}, int64_t{1}}) {
    StateWorld w;
    w.store->SetInt(kAlreadyKey, 1);
    for (int i = 0; i < kNeedCount; ++i) w.store->SetInt64(TimestampKey(i), ts);
    auto* needs = w.AddNeeds(kSpend);
    const float expected = ts > w.nowSeconds() ? 100.0f : 0.0f;
    EXPECT_FLOAT_EQ(needs->values[0], expected) << ts;
    needs->AddPoints(ActionType::Food, 2000000000);
    needs->AddPoints(ActionType::Food, 2000000000);
    needs->RecomputeValues();
    EXPECT_GE(needs->values[0], 0.0f) << ts;
    EXPECT_LE(needs->values[0], 100.0f) << ts;
  }
}

}  // namespace
}  // namespace pufkin
