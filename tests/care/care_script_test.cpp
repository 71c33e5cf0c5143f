// Caring for Pufkin through the real game, headless, with real taps and drags: a fresh game buys
// food in the shop, feeds it to him by dragging it onto his mouth, is refused when he is full and
// offered the shop when the stock runs out; a shower with the tap off and on; sleep with the
// light off; a fish tapped in the room. Each step is checked in the state dump.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "tests/support/test_support.h"

namespace {

using pk::test::DumpedComponent;
using nlohmann::json;

const json& Comp(const json& dump, const std::string& path, const std::string& type) {
  return DumpedComponent(dump, path, type);
}
int64_t Store(const json& dump, const std::string& key) {
  return dump["store"].contains(key) ? dump["store"][key].get<int64_t>() : 0;
}
double StoreF(const json& dump, const std::string& key) {
  return dump["store"].contains(key) ? dump["store"][key].get<double>() : 0;
}
const std::string kFace = "Room3D/PufkinPlace/Bear/Pufkin/Hips/Torso/Head/Face";
const std::string kPlates = "Actions/ActionFood/Plates/";

TEST(CareScript, BuyFeedRefuseAndRunOut) {
  pk::test::TempDir tmp;
  // Level 1 foods sorted by price: Product0 "Конфета" (5 coins, 10 points), Product6 "Банан"
  // (15 coins, 25 points).
  const std::string script = R"(frames 10
tap Canvas/WindowGameplay/SideButtons/FoodShopButton
frames 20
tap Canvas/WindowShop/PageFood/Product0/ButtonBuy
frames 3
tap Canvas/WindowShop/PageFood/Product6
frames 3
dump bought.json
tap Canvas/WindowShop/BackButton
frames 5
tap Canvas/WindowGameplay/GameplayButtons/FoodButton
wait 3
dump plates.json
drag Actions/ActionFood/Plates/Plate1/Банан Actions/ActionFood/Mouth 0.5
wait 1
dump ate.json
call need Food 99.5
wait 3
drag Actions/ActionFood/Plates/Plate0/Конфета Actions/ActionFood/Mouth 0.5
frames 2
dump refused.json
call need Food 50
wait 0.5
drag Actions/ActionFood/Plates/Plate0/Конфета Actions/ActionFood/Mouth 0.5
wait 1
dump empty.json
tap Canvas/WindowGameplay/GameplayButtons/SleepButton
frames 5
tap Canvas/WindowGameplay/GameplayButtons/FoodButton
frames 20
dump asked.json
tap Canvas/WindowDialog/Panel/YesBtn
frames 20
dump shop.json
)";
  auto r = pk::test::RunHeadlessScript(tmp.path(), tmp / "data", script);
  ASSERT_EQ(r.exitCode, 0) << r.output;

  json bought = pk::test::ReadJsonFile(tmp / "bought.json");
  EXPECT_EQ(Store(bought, "coinsCount"), 500 - 5 - 15);
  EXPECT_EQ(Store(bought, "CandyCountКонфета"), 1);
  EXPECT_EQ(Store(bought, "CandyCountБанан"), 1);

  json plates = pk::test::ReadJsonFile(tmp / "plates.json");
  const json& food = Comp(plates, "Actions/ActionFood", "ActionFood");
  EXPECT_EQ(food["plates"][0]["currentCandy"], "Конфета");
  EXPECT_EQ(food["plates"][1]["currentCandy"], "Банан");
  EXPECT_FALSE(food["plates"][2]["active"].get<bool>());

  // Eaten by the drag: one banana less, 25 seconds more Food, 25 / 20 = 1 level point.
  json ate = pk::test::ReadJsonFile(tmp / "ate.json");
  EXPECT_EQ(Store(ate, "CandyCountБанан"), 0);
  EXPECT_EQ(Store(ate, "Timestamp0") - Store(plates, "Timestamp0"), 25);
  EXPECT_DOUBLE_EQ(StoreF(ate, "levelPoints"), 1.0);
  EXPECT_FALSE(Comp(ate, "Actions/ActionFood", "ActionFood")["plates"][1]["active"].get<bool>()) << "emptied plate hidden";

  // Full: refused with his refusal line and the Emo1 eyes; nothing spent.
  json refused = pk::test::ReadJsonFile(tmp / "refused.json");
  EXPECT_EQ(Store(refused, "CandyCountКонфета"), 1);
  EXPECT_EQ(Comp(refused, kFace, "EyesController")["currentType"], "Emo1");
  EXPECT_EQ(Comp(refused, "SoundManager", "SoundManager")["voice"]["clip"].get<std::string>().rfind("refusal_", 0), 0u);

  json empty = pk::test::ReadJsonFile(tmp / "empty.json");
  EXPECT_EQ(Store(empty, "CandyCountКонфета"), 0);
  EXPECT_EQ(Comp(empty, "Actions/ActionFood", "ActionFood")["plates"][0]["currentCandy"], "");

  // Back to feeding with nothing in stock: the question, and YES opens the shop's food page.
  json asked = pk::test::ReadJsonFile(tmp / "asked.json");
  const json& dialog = Comp(asked, "Canvas/WindowDialog", "WindowDialog");
  EXPECT_EQ(dialog.dump().find("В наличии нет конфет.") != std::string::npos, true) << dialog.dump();
  json shop = pk::test::ReadJsonFile(tmp / "shop.json");
  EXPECT_TRUE(Comp(shop, "Canvas/WindowShop", "WindowShop")["open"].get<bool>());
  EXPECT_EQ(Comp(shop, "Canvas/WindowShop", "WindowShop")["currentType"], "Food");
}

TEST(CareScript, ShowerSleepAndAFish) {
  pk::test::TempDir tmp;
  const std::string script = R"(frames 10
tap Canvas/WindowGameplay/GameplayButtons/ShowerButton
frames 10
dump shower0.json
drag Actions/ActionShower/Sponge @0.5,0.5 0.5
frames 2
dump off.json
tap Actions/ActionShower/ShowerTap
frames 2
drag Actions/ActionShower/Sponge @0.45,0.45 1
dump on.json
tap Canvas/WindowGameplay/GameplayButtons/SleepButton
frames 10
dump bedtime.json
tap Actions/ActionSleep/LightSwitch
wait 2.02
dump asleep.json
tap Canvas/WindowGameplay/GameplayButtons/TouchButton
frames 2
dump awake.json
wait 1
dump fish0.json
tap Room3D/FishSpawner/Fish
dump fish1.json
)";
  auto r = pk::test::RunHeadlessScript(tmp.path(), tmp / "data", script);
  ASSERT_EQ(r.exitCode, 0) << r.output;

  json s0 = pk::test::ReadJsonFile(tmp / "shower0.json");
  json off = pk::test::ReadJsonFile(tmp / "off.json");
  EXPECT_EQ(Store(off, "Timestamp1"), Store(s0, "Timestamp1")) << "tap off: no washing";
  EXPECT_EQ(Comp(off, "Actions/ActionShower/Sponge", "ActionShower")["bubblesMade"], 0);
  json on = pk::test::ReadJsonFile(tmp / "on.json");
  const int64_t gained = Store(on, "Timestamp1") - Store(off, "Timestamp1");
  const int bubbles = Comp(on, "Actions/ActionShower/Sponge", "ActionShower")["bubblesMade"].get<int>();
  EXPECT_GT(bubbles, 10);
  EXPECT_EQ(gained, 2 * bubbles) << "2 seconds of Shower per washing frame, one bubble each";
  EXPECT_TRUE(Comp(on, "Actions/ActionShower/ShowerTap", "ShowerSwitcher")["isActive"].get<bool>());

  // Bedtime mutes the music; the light off gives a tick every half second.
  json bed = pk::test::ReadJsonFile(tmp / "bedtime.json");
  EXPECT_EQ(Comp(bed, "SoundManager", "SoundManager")["music"]["volume"], 0.0);
  json asleep = pk::test::ReadJsonFile(tmp / "asleep.json");
  const json& sleep = Comp(asleep, "Actions/ActionSleep", "ActionSleep");
  EXPECT_TRUE(sleep["isSleep"].get<bool>());
  EXPECT_TRUE(sleep["shadow"].get<bool>());
  const int ticks = sleep["ticks"].get<int>();
  // The first tick comes on the first frame with the light off, then one per half second.
  EXPECT_GE(ticks, 4);
  EXPECT_LE(ticks, 5);
  EXPECT_EQ(Store(asleep, "Timestamp3") - Store(bed, "Timestamp3"), 70 * ticks);
  EXPECT_NEAR(StoreF(asleep, "levelPoints") - StoreF(bed, "levelPoints"), ticks * 1.0, 1e-3);
  EXPECT_EQ(Comp(asleep, "SoundManager", "SoundManager")["music"]["volume"], 0.0);
  // Leaving while asleep wakes him where he stands and gives the music back.
  json awake = pk::test::ReadJsonFile(tmp / "awake.json");
  EXPECT_FALSE(Comp(awake, "Actions/ActionSleep", "ActionSleep")["isSleep"].get<bool>());
  EXPECT_GT(Comp(awake, "SoundManager", "SoundManager")["music"]["volume"].get<double>(), 0.0);

  json f0 = pk::test::ReadJsonFile(tmp / "fish0.json");
  json f1 = pk::test::ReadJsonFile(tmp / "fish1.json");
  const json& before = Comp(f0, "Room3D/FishSpawner/Fish", "Fish");
  const json& after = Comp(f1, "Room3D/FishSpawner/Fish", "Fish");
  ASSERT_FALSE(before.is_null());
  EXPECT_EQ(after["dir"].get<double>(), -before["dir"].get<double>());
}

}  // namespace
