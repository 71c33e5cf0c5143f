// The room played through the headless runner with an offscreen GL context, the way QA takes its
// pictures: a fresh game, the dirt at a Shower need of 30, the level-up dialog after the level
// points go from 100 to 100.5, and a question dialog over the room answered with its NO button.
// The PNGs and dumps go to a temp folder (PUFKIN_KEEP_TEMP=1 keeps them for looking at).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using pk::test::DumpedComponent;
using pk::test::RunResult;

RunResult Headless(const std::string& cwd, const std::string& data, const std::string& script) {
  return pk::test::RunHeadlessScript(cwd, data, script);
}
nlohmann::json ReadDump(const std::string& path) { return pk::test::ReadJsonFile(path); }
const nlohmann::json& Component(const nlohmann::json& dump, const std::string& path, const std::string& type) {
  return DumpedComponent(dump, path, type);
}

const char* const kScript = R"script(frames 30
screenshot fresh.png
dump fresh.json
call need Shower 30
frames 10
screenshot dirt.png
dump dirt.json
call levelPoints 100
frames 2
call levelPoints 100.5
frames 25
screenshot levelup.png
dump levelup.json
tap Canvas/WindowDialog/Panel/OkBtn
frames 25
call question "Ну что, тебе понравилась игра?))"
frames 25
screenshot question.png
dump question.json
tap Canvas/WindowDialog/Panel/NoBtn
frames 5
expect Canvas/WindowDialog inactive
)script";

TEST(RoomScreenshots, FreshRoomDirtLevelUpAndAQuestion) {
  pk::test::TempDir dir("pufkin-room-shots");
  RunResult run = Headless(dir.path(), dir / "data", kScript);
  if (run.output.find("No offscreen GL context") != std::string::npos) GTEST_SKIP() << "no GL context here";
  ASSERT_EQ(run.exitCode, 0) << run.output;
  for (const char* shot : {"fresh.png", "dirt.png", "levelup.png", "question.png"}) {
    auto [w, h] = pk::test::PngSize(dir / shot);
    EXPECT_EQ(w, 540u) << shot;
    EXPECT_EQ(h, 960u) << shot;
  }

  nlohmann::json fresh = ReadDump(dir / "fresh.json");
  ASSERT_TRUE(fresh.is_object());
  EXPECT_EQ(fresh["store"]["coinsCount"], 500);
  EXPECT_EQ(Component(fresh, "MainController", "MainController")["coinsText"], "500");
  EXPECT_EQ(Component(fresh, "MainController", "MainController")["levelText"], "1");
  EXPECT_EQ(Component(fresh, "Room3D/Backgrounds", "RoomBackgrounds")["shown"], "Кирпичная стена");
  EXPECT_TRUE(pk::test::ActiveInDump(fresh, "Room3D/PufkinPlace/Bear/Pufkin"));

  nlohmann::json dirt = ReadDump(dir / "dirt.json");
  EXPECT_NEAR(Component(dirt, "ValuesController", "ValuesController")["values"][1].get<double>(), 30, 0.1);

  nlohmann::json levelUp = ReadDump(dir / "levelup.json");
  EXPECT_EQ(Component(levelUp, "Canvas/WindowDialog", "WindowDialog")["text"],
            "Ураааа, Ты достиг 2 уровня! Держи 200 монет за старания :)");
  EXPECT_EQ(levelUp["store"]["coinsCount"], 700);
  EXPECT_EQ(levelUp["timeScale"], 0);

  nlohmann::json question = ReadDump(dir / "question.json");
  EXPECT_EQ(Component(question, "Canvas/WindowDialog", "WindowDialog")["text"], "Ну что, тебе понравилась игра?))");
  EXPECT_TRUE(pk::test::ActiveInDump(question, "Canvas/WindowDialog/Panel/YesBtn"));
  EXPECT_TRUE(pk::test::ActiveInDump(question, "Canvas/WindowDialog/Panel/NoBtn"));
  EXPECT_FALSE(pk::test::ActiveInDump(question, "Canvas/WindowDialog/Panel/OkBtn"));
}

}  // namespace
