// The wardrobe, the tricks and the settings played through the headless game, across restarts
// of the app on the same saved game: what a player does and what stays.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "tests/support/test_support.h"

namespace {

using pk::test::DumpedComponent;
using pk::test::ReadJsonFile;
using pk::test::RunHeadlessScript;

constexpr const char* kPufkin = "Room3D/PufkinPlace/Bear/Pufkin";

class WardrobeScript : public ::testing::Test {
 protected:
  // One run of the game on the test's saved game; its dumps are read back by name.
  void Run(const std::string& script) {
    auto r = RunHeadlessScript(dir.path(), dir / "data", script);
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }
  nlohmann::json Dump(const std::string& name) { return ReadJsonFile(dir / name); }

  pk::test::TempDir dir{"pufkin-wardrobe"};
};

TEST_F(WardrobeScript, AHatBoughtStaysOnAfterARestartUntilTakenOff) {
  Run(R"(frames 30
tap Canvas/WindowGameplay/SideButtons/ShopButton
wait 0.5
dump open.json
tap Canvas/WindowNewShop/Panel/BuyButton
frames 5
tap Canvas/WindowNewShop/BackButton
wait 0.5
dump bought.json
)");
  const auto open = Dump("open.json");
  const auto& shop = DumpedComponent(open, "Canvas/WindowNewShop", "NewShop");
  EXPECT_EQ(shop["clothTypeText"], "Голова");
  EXPECT_EQ(shop["currentProduct"]["prodName"], "Кепка");
  EXPECT_TRUE(shop["buyButton"].get<bool>());
  const auto bought = Dump("bought.json");
  EXPECT_EQ(bought["store"]["appliedHead"], "Кепка");
  EXPECT_EQ(bought["store"]["coinsCount"], 500 - 120);

  // The app starts again on the same save: the cap is on in the room and in his dump.
  Run(R"(frames 30
dump restarted.json
tap Canvas/WindowGameplay/SideButtons/ShopButton
wait 0.5
tap Canvas/WindowNewShop/Panel/UnapplyButton
frames 5
tap Canvas/WindowNewShop/BackButton
wait 0.5
dump off.json
)");
  const auto restarted = Dump("restarted.json");
  const auto& clothes = DumpedComponent(restarted, kPufkin, "PufkinClothes");
  ASSERT_TRUE(clothes.is_object());
  EXPECT_EQ(clothes["applied"]["Head"], "Кепка");
  bool capShown = false;
  for (const auto& p : clothes["clothProducts"])
    if (p["prodName"] == "Кепка") capShown = p["shown"].get<bool>() && p["IsBought"].get<bool>();
  EXPECT_TRUE(capShown);
  const auto off = Dump("off.json");
  EXPECT_EQ(off["store"]["appliedHead"], "");
  EXPECT_FALSE(DumpedComponent(off, kPufkin, "PufkinClothes")["applied"].contains("Head"));
  EXPECT_EQ(off["store"]["isclothboughtКепка"], 1);  // still owned
}

// An idle animation (at most 2.8 s) may be playing when the trick is asked for: the trick follows
// it, so the check waits past the longest idle.
TEST_F(WardrobeScript, ABoughtTrickPlaysOverThePausedMusicWhichThenGoesOn) {
  Run(R"(frames 30
tap Canvas/WindowGameplay/SideButtons/TricksButton
wait 0.5
tap Canvas/WindowTricks/List/Trick0/Locked/BuyButton
frames 5
tap Canvas/WindowDialog/Panel/OkBtn
wait 0.4
tap Canvas/WindowTricks/List/Trick0/DoTrick
wait 3
dump during.json
wait 10
dump after.json
)");
  const auto during = Dump("during.json");
  EXPECT_EQ(during["store"]["isBought_Твист"], 1);
  EXPECT_EQ(during["store"]["coinsCount"], 400);
  EXPECT_EQ(DumpedComponent(during, kPufkin, "PufkinAnimation")["state"], "trick_twist");
  EXPECT_TRUE(DumpedComponent(during, "SoundManager", "SoundManager")["music"]["isPaused"].get<bool>());
  const auto after = Dump("after.json");
  EXPECT_FALSE(DumpedComponent(after, "SoundManager", "SoundManager")["music"]["isPaused"].get<bool>());
  // The trick is over: he is free again, or already into one of his idle moves (which are not
  // free states and come every few seconds, so either may be caught here).
  const auto& anim = DumpedComponent(after, kPufkin, "PufkinAnimation");
  const std::string state = anim["state"];
  EXPECT_TRUE(anim["isFree"].get<bool>() || state.rfind("idle_", 0) == 0) << state;
}

TEST_F(WardrobeScript, MusicSwitchedOffInTheSettingsStaysOffAfterARestart) {
  Run(R"(frames 30
tap Canvas/WindowGameplay/SideButtons/SettingsButton
wait 0.5
tap Canvas/WindowSettings/Panel/MusicButton
frames 5
dump off.json
)");
  const auto off = Dump("off.json");
  EXPECT_EQ(off["store"]["musicOn"], 0);
  EXPECT_EQ(DumpedComponent(off, "SoundManager", "SoundManager")["music"]["volume"], 0);
  EXPECT_FALSE(DumpedComponent(off, "Canvas/WindowSettings", "WindowSettings")["musicOn"].get<bool>());
  Run(R"(frames 30
dump restarted.json
)");
  const auto restarted = Dump("restarted.json");
  EXPECT_EQ(restarted["store"]["musicOn"], 0);
  EXPECT_EQ(DumpedComponent(restarted, "SoundManager", "SoundManager")["music"]["volume"], 0);
}

}  // namespace
