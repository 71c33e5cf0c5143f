// Each game played from the room through the real game binary, the way a player does it: the fun
// button, the closed box, the toy box, the games screen, the game played with taps or a held
// finger well enough to score, its end with the game-over screen paying into "coinsCount", and
// the way back to the room.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using pk::test::DumpedComponent;
using pk::test::ReadJsonFile;
using pk::test::RunResult;

// The room at level 6 (every page open; the level-up paid 600) with the games screen open.
const char* const kToTheHub = R"script(frames 30
call need Sleep 90
call levelPoints 1000
frames 3
tap Canvas/WindowDialog/Panel/OkBtn
frames 2
tap Canvas/WindowGameplay/GameplayButtons/FunButton
frames 10
tap Actions/ActionSmile/ClosedBox
frames 10
tap Actions/ActionSmile/GameBox
frames 25
)script";
constexpr int kCoinsAtTheHub = 1100;

const nlohmann::json& Game(const nlohmann::json& dump, const std::string& page, const std::string& type) {
  return DumpedComponent(dump, "Actions/ActionSmile/GamePages/" + page, type);
}
const nlohmann::json& Over(const nlohmann::json& dump) {
  return DumpedComponent(dump, "Canvas/WindowGameOver", "WindowGameOver");
}
class GameScripts : public ::testing::Test {
 protected:
  // `settings`: extra --set KEY=VALUE words (ads.failRate=1: no advert is ever ready).
  RunResult Run(const std::string& script, const std::vector<std::string>& settings = {"ads.failRate=1"}) {
    std::vector<std::string> args = {"--headless", "--data-dir", dir / ("data" + std::to_string(runs++)), "--script", "-"};
    for (const std::string& s : settings) args.insert(args.end(), {"--set", s});
    RunResult r = pk::test::RunPufkin(args, dir.path(), script);
    if (r.output.find("No offscreen GL context") != std::string::npos) skip = true;
    return r;
  }
  pk::test::TempDir dir{"pufkin-games"};
  int runs = 0;
  bool skip = false;
};

TEST_F(GameScripts, SpaceGameFromTheRoomToTheGameOverAndBack) {
  std::string script = std::string(kToTheHub) + R"script(tap Canvas/WindowGames/Panel/SpaceButton
frames 40
tap Canvas/GamePagesUI/SpaceControls/LeftArrow
frames 30
dump space.json
tap Canvas/GamePagesUI/SpaceControls/RightArrow
frames 20
tap Canvas/GamePagesUI/SpaceControls/RightArrow
wait 40
dump over.json
tap Canvas/WindowGameOver/Panel/BackButton
frames 10
dump back.json
)script";
  RunResult run = Run(script);
  if (skip) GTEST_SKIP() << "no GL context here";
  ASSERT_EQ(run.exitCode, 0) << run.output;
  nlohmann::json space = ReadJsonFile(dir / "space.json");
  EXPECT_EQ(DumpedComponent(space, "Actions/ActionSmile/GamePages/Space/Brumka", "Game3Player")["currentState"], -1) << "the left arrow moved him";
  EXPECT_EQ(space["store"]["coinsCount"], kCoinsAtTheHub);

  nlohmann::json over = ReadJsonFile(dir / "over.json");
  ASSERT_TRUE(Over(over)["open"].get<bool>()) << "within 40 s something hits the saucer";
  const int score = Game(over, "Space", "GameSpace")["score"];
  EXPECT_GE(score, 2);
  EXPECT_EQ(Over(over)["scoreText"], "Счет: " + std::to_string(score));
  EXPECT_EQ(over["store"]["coinsCount"], kCoinsAtTheHub + score / 2);
  EXPECT_TRUE(Over(over)["restartMiddleBtn"].get<bool>());
  EXPECT_FALSE(Over(over)["adsButton"].get<bool>());

  nlohmann::json back = ReadJsonFile(dir / "back.json");
  EXPECT_EQ(back["scenes"][0]["name"], "Main");
  EXPECT_TRUE(pk::test::ActiveInDump(back, "Canvas/WindowGameplay"));
  EXPECT_FALSE(pk::test::ActiveInDump(back, "Actions/ActionSmile/GamePages/Space"));
  EXPECT_EQ(DumpedComponent(back, "MainController", "MainController")["coinsText"],
            std::to_string(kCoinsAtTheHub + score / 2));
}

// With an advert ready the game-over screen offers it beside the restart; watched to the end it
// pays the coins once more.
TEST_F(GameScripts, SpaceGameOverDoubledByARewardedVideo) {
  std::string script = std::string(kToTheHub) + R"script(tap Canvas/WindowGames/Panel/SpaceButton
wait 40
dump over.json
tap Canvas/WindowGameOver/Panel/AdsButton
wait 2.5
tap AdsManager/HouseRewarded/Reward/ClaimButton
frames 5
dump doubled.json
tap Canvas/WindowGameOver/Panel/RestartBtn
frames 5
dump again.json
)script";
  RunResult run = Run(script, {"ads.videoSeconds=2"});
  if (skip) GTEST_SKIP() << "no GL context here";
  ASSERT_EQ(run.exitCode, 0) << run.output;
  nlohmann::json over = ReadJsonFile(dir / "over.json");
  ASSERT_TRUE(Over(over)["open"].get<bool>());
  EXPECT_TRUE(Over(over)["adsButton"].get<bool>());
  EXPECT_TRUE(Over(over)["restartBtn"].get<bool>());
  EXPECT_FALSE(Over(over)["restartMiddleBtn"].get<bool>());
  const int coins = Over(over)["coins"];
  EXPECT_EQ(over["store"]["coinsCount"], kCoinsAtTheHub + coins);

  nlohmann::json doubled = ReadJsonFile(dir / "doubled.json");
  EXPECT_EQ(doubled["store"]["coinsCount"], kCoinsAtTheHub + 2 * coins);
  EXPECT_EQ(Over(doubled)["coinsCount"], "+" + std::to_string(2 * coins));
  EXPECT_TRUE(Over(doubled)["x2Button"].get<bool>());
  EXPECT_FALSE(Over(doubled)["adsButton"].get<bool>());

  nlohmann::json again = ReadJsonFile(dir / "again.json");
  EXPECT_FALSE(Over(again)["open"].get<bool>());
  EXPECT_FALSE(Game(again, "Space", "GameSpace")["isGameOver"].get<bool>());
  EXPECT_EQ(again["store"]["coinsCount"], kCoinsAtTheHub + 2 * coins);
}

TEST_F(GameScripts, SnakeGameCollectsLollipopsAndGivesTheRoomBack) {
  std::string script = std::string(kToTheHub) + R"script(tap Canvas/WindowGames/Panel/SnakeButton
frames 120
press @0.8,0.5
frames 45
release
frames 100
press @0.2,0.5
frames 30
release
wait 12
dump snake.json
tap Canvas/WindowGameplay/GamesButtons/BackButton
frames 5
dump back.json
)script";
  RunResult run = Run(script);
  if (skip) GTEST_SKIP() << "no GL context here";
  ASSERT_EQ(run.exitCode, 0) << run.output;
  nlohmann::json snake = ReadJsonFile(dir / "snake.json");
  const int collected = DumpedComponent(snake, "Actions/ActionSmile/GamePages/Snake/Field/BrumkaHead", "BearSnake")["collected"];
  EXPECT_GE(collected, 1);
  EXPECT_EQ(snake["store"]["coinsCount"], kCoinsAtTheHub + 5 * collected);
  const char* bear = "Room3D/PufkinPlace/Bear";
  EXPECT_EQ(DumpedComponent(snake, bear, "BearController")["localScale"][0], 0) << "Pufkin is out of the game";

  nlohmann::json back = ReadJsonFile(dir / "back.json");
  EXPECT_FALSE(pk::test::ActiveInDump(back, "Actions/ActionSmile/GamePages/Snake"));
  EXPECT_TRUE(pk::test::ActiveInDump(back, "Canvas/WindowGameplay/GameplayButtons"));
  EXPECT_FALSE(pk::test::ActiveInDump(back, "Canvas/WindowGameplay/GamesButtons"));
  EXPECT_EQ(back["store"]["coinsCount"], kCoinsAtTheHub + 5 * collected);
  EXPECT_EQ(DumpedComponent(back, bear, "BearController")["localScale"][0], 1) << "Pufkin is back";
  EXPECT_EQ(DumpedComponent(back, bear, "BearController")["localPosition"][1], -1);
}

TEST_F(GameScripts, CatchBrumkaByTappingTheBurrowsThenLettingHimGo) {
  std::string script = std::string(kToTheHub) + "tap Canvas/WindowGames/Panel/CatchButton\nframes 30\n";
  // Tapping the burrows in turn, faster than he can hide, for four seconds.
  for (int round = 0; round < 20; ++round)
    for (int b = 0; b < 6; ++b) script += "tap Actions/ActionSmile/GamePages/CatchBrumka/Burrow" + std::to_string(b) + "\n";
  script += "dump catch.json\nwait 8\ndump over.json\n"
            "tap Canvas/WindowGameOver/Panel/RestartMiddleBtn\nframes 5\ndump again.json\n";
  RunResult run = Run(script);
  if (skip) GTEST_SKIP() << "no GL context here";
  ASSERT_EQ(run.exitCode, 0) << run.output;
  nlohmann::json caught = ReadJsonFile(dir / "catch.json");
  const int score = Game(caught, "CatchBrumka", "GameCatchBrumka")["score"];
  EXPECT_GE(score, 2);
  EXPECT_EQ(Game(caught, "CatchBrumka", "GameCatchBrumka")["lives"], 3);

  nlohmann::json over = ReadJsonFile(dir / "over.json");
  ASSERT_TRUE(Over(over)["open"].get<bool>());
  EXPECT_EQ(Over(over)["scoreText"], "Счет: " + std::to_string(score));
  EXPECT_EQ(over["store"]["coinsCount"], kCoinsAtTheHub + score);

  nlohmann::json again = ReadJsonFile(dir / "again.json");
  EXPECT_FALSE(Over(again)["open"].get<bool>());
  EXPECT_EQ(Game(again, "CatchBrumka", "GameCatchBrumka")["score"], 0);
  EXPECT_EQ(Game(again, "CatchBrumka", "GameCatchBrumka")["lives"], 3);
}

// Apple aim: the player waits for the sight to reach the apple. The run is exact, so each tap is
// timed from where the previous run showed the apple; a tap off the apple then ends the round.
TEST_F(GameScripts, AppleAimHitsTwiceThenMisses) {
  std::string script = std::string(kToTheHub) + "tap Canvas/WindowGames/Panel/AppleAimButton\nframes 2\n";
  const int kHits = 2;
  for (int hit = 0; hit <= kHits; ++hit) {
    RunResult probe = Run(script + "dump probe.json\n");
    if (skip) GTEST_SKIP() << "no GL context here";
    ASSERT_EQ(probe.exitCode, 0) << probe.output;
    const nlohmann::json aim = Game(ReadJsonFile(dir / "probe.json"), "AppleAim", "GameAppleAim");
    ASSERT_EQ(aim["score"], hit);
    if (hit == kHits) break;
    // The sight sweeps x = sweep sin(phase); the tap's press lands a frame before its release.
    const double appleX = aim["apple"][0], phase = aim["phase"], rate = aim["rate"], sweep = aim["sweep"];
    const double target = std::asin(std::clamp(appleX / sweep, -1.0, 1.0));
    const int frames = std::max(0, static_cast<int>(std::lround((target - phase) / rate * 60)) - 1);
    script += "frames " + std::to_string(frames) + "\ntap Canvas/GamePagesUI/AppleAimControls/ShootButton\nframes 2\n";
  }
  // Off the apple: wait for the sight to be away from it, then press.
  RunResult probe = Run(script + "dump probe.json\n");
  const nlohmann::json aim = Game(ReadJsonFile(dir / "probe.json"), "AppleAim", "GameAppleAim");
  script += aim["sightOnApple"].get<bool>() ? "frames 40\n" : "";
  script += "tap Canvas/GamePagesUI/AppleAimControls/ShootButton\nwait 1\ndump over.json\n";
  RunResult run = Run(script);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  nlohmann::json over = ReadJsonFile(dir / "over.json");
  ASSERT_TRUE(Over(over)["open"].get<bool>());
  EXPECT_EQ(Over(over)["scoreText"], "Счет: 2");
  EXPECT_EQ(Over(over)["coinsCount"], "+2");
  EXPECT_EQ(over["store"]["coinsCount"], kCoinsAtTheHub + 2);
}

}  // namespace
