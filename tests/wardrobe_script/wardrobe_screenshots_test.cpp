// The pictures QA looks at for the wardrobe's screens, taken through the headless runner with an
// offscreen GL context: the wardrobe on each of the six types, a full outfit in the room, a trick
// in mid-dance, the coins shop and the settings. PUFKIN_KEEP_TEMP=1 keeps them for looking at.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <string>

#include "tests/support/test_support.h"

namespace {

using pk::test::DumpedComponent;

// Plays one long script through the headless game, then examines the files it left in a temporary
// folder. The pictures are only checked to be PNG files; what the game was showing is checked
// through JSON dumps of component state taken beside some of them. A machine without an offscreen
// GL context skips the test instead of failing it.
bool IsPng(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::string header(8, '\0');
  // The read fails for a missing file or one shorter than eight bytes, and the result is then
  // false. The PNG signature starts with a non-letter byte, so the letters sit at positions 1 to
  // 3.
  return f.read(header.data(), 8) && header.substr(1, 3) == "PNG";
}

TEST(WardrobeScreenshots, EveryTypeAnOutfitATrickTheCoinsShopAndTheSettings) {
  pk::test::TempDir dir("pufkin-wardrobe-shots");
  std::string script = "wait 1\ncall levelPoints 600\nwait 0.5\ntap Canvas/WindowDialog/Panel/OkBtn\n"
                       "tap Canvas/WindowGameplay/SideButtons/ShopButton\nwait 0.6\n";
  for (int type = 0; type < 6; ++type) {
    script += "tap Room3D/PufkinPlace/Buttons3D/TypeButton" + std::to_string(type) + "\nwait 0.2\n";
    // One step of the arrow moves the preview from product 0 to product 1, the number expected in
    // the dumps.
    script += "tap Canvas/WindowNewShop/Panel/ProductRow/ArrowNext\nwait 0.3\n";
    // No wait between the two commands, so picture and dump belong to the same moment.
    script += "screenshot type" + std::to_string(type) + ".png\ndump type" + std::to_string(type) + ".json\n";
  }
  // The 3.3 s wait after DoTrick leaves room for an idle move of up to 2.8 s to finish first, and
  // still lands inside the dance.
  script += R"(tap Canvas/WindowNewShop/BackButton
wait 0.5
call cloth "Цилиндр фокусника"
call cloth "Смокинг"
call cloth "Юбочка"
call cloth "Резиновые сапожки"
call cloth "Круглые очки"
call cloth "Конфетная страна"
wait 0.3
screenshot outfit.png
dump outfit.json
tap Canvas/WindowGameplay/SideButtons/TricksButton
wait 0.5
tap Canvas/WindowTricks/List/Trick4/Locked/BuyButton
frames 5
tap Canvas/WindowDialog/Panel/OkBtn
wait 0.3
tap Canvas/WindowTricks/List/Trick4/DoTrick
wait 3.3
screenshot trick.png
dump trick.json
tap Canvas/WindowGameplay/CoinsShopButton
wait 0.6
screenshot coins.png
tap Canvas/WindowCoinShop/BackButton
wait 0.3
tap Canvas/WindowGameplay/SideButtons/SettingsButton
wait 0.6
screenshot settings.png
)";
  const auto run = pk::test::RunHeadlessScript(dir.path(), dir / "data", script);
  // Looked at before the exit code, since a run without GL that also ended in an error would
  // otherwise count as a failure.
  if (run.output.find("No offscreen GL context") != std::string::npos) GTEST_SKIP() << "no GL context here";
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // Indexed by type number, so the order must match TypeButton0 to TypeButton5.
  const char* captions[] = {"Голова", "Аксессуары", "Торс", "Ноги", "Обувь", "Локация"};
  for (int type = 0; type < 6; ++type) {
    EXPECT_TRUE(IsPng(dir / ("type" + std::to_string(type) + ".png"))) << type;
    const auto dump = pk::test::ReadJsonFile(dir / ("type" + std::to_string(type) + ".json"));
    const auto& shop = DumpedComponent(dump, "Canvas/WindowNewShop", "NewShop");
    EXPECT_EQ(shop["clothTypeText"], captions[type]);
    EXPECT_EQ(shop["currentClothNum"], 1) << "the second product of the type, previewed";
  }
  for (const char* png : {"outfit.png", "trick.png", "coins.png", "settings.png"}) EXPECT_TRUE(IsPng(dir / png)) << png;
  const auto outfit = pk::test::ReadJsonFile(dir / "outfit.json");
  EXPECT_EQ(DumpedComponent(outfit, "Room3D/Backgrounds", "RoomBackgrounds")["shown"], "Конфетная страна");
  const auto trick = pk::test::ReadJsonFile(dir / "trick.json");
  EXPECT_EQ(DumpedComponent(trick, "Room3D/PufkinPlace/Bear/Pufkin", "PufkinAnimation")["state"], "trick_helicopter");
}

}  // namespace
