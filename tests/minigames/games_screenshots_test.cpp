// Pictures of the mini-games as QA takes them, through the headless runner with an offscreen GL
// context: the games screen, each game in play, and the game-over screen before the first advert
// has loaded (the centred restart) and with one ready (the advert beside the restart).
// PUFKIN_KEEP_TEMP=1 keeps the PNGs for looking at.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

const char* const kScript = R"script(frames 5
call gameOver 0 0
frames 20
screenshot game_over_no_advert.png
dump game_over_no_advert.json
tap Canvas/WindowGameOver/Panel/RestartMiddleBtn
frames 2
call need Sleep 90
tap Canvas/WindowGameplay/GameplayButtons/FunButton
frames 20
screenshot room_box.png
tap Actions/ActionSmile/ClosedBox
frames 4
tap Actions/ActionSmile/GameBox
frames 25
screenshot hub.png
dump hub.json
tap Canvas/WindowGames/Panel/BackButton
call levelPoints 1000
frames 2
tap Canvas/WindowDialog/Panel/OkBtn
frames 2
tap Actions/ActionSmile/GameBox
frames 3
dump hub_open.json
tap Canvas/WindowGames/Panel/AppleAimButton
frames 40
screenshot apple.png
tap Canvas/WindowGameplay/GamesButtons/ChangeGameButton
frames 3
tap Canvas/WindowGames/Panel/CatchButton
frames 60
screenshot catch.png
tap Canvas/WindowGameplay/GamesButtons/ChangeGameButton
frames 3
tap Canvas/WindowGames/Panel/SnakeButton
frames 50
screenshot snake.png
tap Canvas/WindowGameplay/GamesButtons/ChangeGameButton
frames 3
tap Canvas/WindowGames/Panel/SpaceButton
frames 70
screenshot space.png
call gameOver 21 10
frames 25
screenshot game_over.png
dump game_over.json
)script";

TEST(GamesScreenshots, HubEachGameAndTheGameOver) {
  pk::test::TempDir dir("pufkin-games-shots");
  pk::test::RunResult run = pk::test::RunHeadlessScript(dir.path(), dir / "data", kScript);
  if (run.output.find("No offscreen GL context") != std::string::npos) GTEST_SKIP() << "no GL context here";
  ASSERT_EQ(run.exitCode, 0) << run.output;
  for (const char* shot : {"room_box.png", "hub.png", "apple.png", "catch.png", "snake.png", "space.png", "game_over.png", "game_over_no_advert.png"}) {
    auto [w, h] = pk::test::PngSize(dir / shot);
    EXPECT_EQ(w, 540u) << shot;
    EXPECT_EQ(h, 960u) << shot;
  }
  // Level 1: three of the four pages show their lock; level 6 opens them all.
  const auto locks = [&](const char* file) {
    return pk::test::DumpedComponent(pk::test::ReadJsonFile(dir / file), "Canvas/WindowGames", "WindowGames")["pageLocks"];
  };
  EXPECT_EQ(locks("hub.json"), nlohmann::json::parse("[true, true, true]"));
  EXPECT_EQ(locks("hub_open.json"), nlohmann::json::parse("[false, false, false]"));
  nlohmann::json over = pk::test::ReadJsonFile(dir / "game_over.json");
  const auto& screen = pk::test::DumpedComponent(over, "Canvas/WindowGameOver", "WindowGameOver");
  EXPECT_EQ(screen["scoreText"], "Счет: 21");
  EXPECT_EQ(screen["coinsCount"], "+10");
  EXPECT_TRUE(screen["adsButton"].get<bool>()) << "by now the advert has loaded";
  const nlohmann::json firstDump = pk::test::ReadJsonFile(dir / "game_over_no_advert.json");
  const auto& first = pk::test::DumpedComponent(firstDump, "Canvas/WindowGameOver", "WindowGameOver");
  EXPECT_FALSE(first["adsButton"].get<bool>());
  EXPECT_TRUE(first["restartMiddleBtn"].get<bool>());
  EXPECT_EQ(first["coinsCount"], "0");
  EXPECT_EQ(first["doubleText"], "+0");
}

}  // namespace
