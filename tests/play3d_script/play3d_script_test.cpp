// The doll scene and the two 3D games played end to end through the headless runner, from the
// room's buttons (the doll's door, the games hub) and back: the doll falls, is thrown, rests whole and grows a part; each game is played
// with taps and swipes to its end, pays its coins, and the room comes back in portrait.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "tests/support/test_support.h"

namespace {

using pk::test::DumpedComponent;
using pk::test::ReadJsonFile;

// Each test hands one whole script to a headless run, which writes JSON dumps at chosen moments
// into a temporary folder, and the checks read them only after the run has ended. A dump is a
// snapshot, so a check compares it with an earlier one or with a limit. Each script step starts
// from what the steps before it left, so moving a wait, tap or dump changes what the checks see.
std::string Scene(const nlohmann::json& dump) { return dump["scenes"][0]["name"]; }

}  // namespace

TEST(Play3dScript, DollFallsIsThrownRestsWholeGrowsAndGoesHome) {
  pk::test::TempDir dir;
  // The posed dump comes before the tap that drops him, and the flying dump soon after the throw,
  // while he still has speed; the long wait then lets him settle before the rested dump.
  const char* script = R"(wait 2
tap Canvas/WindowGameplay/SideButtons/DollButton
wait 1.5
dump posed.json
tap Canvas/DollScreen/DollButton
wait 3
dump fallen.json
drag Bear/Pufkin/Hips/Torso/Head @0.9,0.1 0.1
wait 0.2
dump flying.json
wait 5
dump rested.json
tap Canvas/DollScreen/GrowButton
wait 0.2
drag Bear/Pufkin/Hips/Torso/Head @0.55,0.3 1
dump grown.json
tap Canvas/DollScreen/HomeButton
wait 2
dump room.json
)";
  auto r = pk::test::RunHeadlessScript(dir.path(), dir.path() + "/data", script);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  auto posedDump = ReadJsonFile(dir.path() + "/posed.json");
  // Index 1 is the height. His own standing pose is the baseline: a head at 1.5 must drop below
  // 1.4 to count as fallen.
  const float standingHead =
      DumpedComponent(posedDump, "Bear/Pufkin", "PufkinRagdoll")["parts"]["Head"]["position"][1].get<float>();
  auto fallen = ReadJsonFile(dir.path() + "/fallen.json");
  EXPECT_EQ(Scene(fallen), "Doll");
  const auto& doll = DumpedComponent(fallen, "Bear/Pufkin", "PufkinRagdoll");
  EXPECT_TRUE(doll["dollOn"].get<bool>());
  EXPECT_LT(doll["parts"]["Head"]["position"][1].get<float>(), standingHead - 0.1f) << "he did not fall";

  auto flying = ReadJsonFile(dir.path() + "/flying.json");
  const auto& thrown = DumpedComponent(flying, "Bear/Pufkin", "PufkinRagdoll");
  EXPECT_GT(thrown["parts"]["Head"]["speed"].get<float>(), 1.0f) << "the throw did not move him";

  auto rested = ReadJsonFile(dir.path() + "/rested.json");
  const auto& rest = DumpedComponent(rested, "Bear/Pufkin", "PufkinRagdoll");
  EXPECT_EQ(rest["joints"], 5) << "he came apart";
  // A counted rescue fails the test even if he ends up whole and at rest.
  EXPECT_EQ(DumpedComponent(rested, "Canvas/DollScreen", "DollSceneController")["rescues"], 0);
  for (const auto& [name, part] : rest["parts"].items()) {
    EXPECT_LT(part["speed"].get<float>(), 0.2f) << name << " still moves";
    EXPECT_GT(part["position"][1].get<float>(), -0.1f) << name << " sank";
  }

  auto grown = ReadJsonFile(dir.path() + "/grown.json");
  const auto& posed = DumpedComponent(grown, "Bear/Pufkin", "PufkinRagdoll");
  EXPECT_FALSE(posed["dollOn"].get<bool>());
  EXPECT_FLOAT_EQ(DumpedComponent(grown, "PufkinScale", "PufkinScale")["scaleMult"].get<float>(), 1.01f);
  // The largest scale of all the parts is taken, so the check does not depend on which part the
  // drag grew.
  float biggest = 0;
  for (const auto& [name, part] : posed["parts"].items()) biggest = std::max(biggest, part["scale"].get<float>());
  EXPECT_GT(biggest, 1.3f) << "dragging a part did not grow it";

  auto room = ReadJsonFile(dir.path() + "/room.json");
  EXPECT_EQ(Scene(room), "Main");
}

TEST(Play3dScript, RunnerAndCatchGamePlayToTheEndPayAndComeBackToAPortraitRoom) {
  pk::test::TempDir dir;
  // The tap in the right half jumps and the press in the left half slides until the release.
  // Nothing is touched during the long wait after it, so an obstacle can end the run before the
  // game-over dump.
  const char* script = R"(wait 2
dump start.json
tap Canvas/WindowGameplay/SideButtons/GamesButton
wait 1
tap Canvas/WindowGames/Panel/RunnerButton
wait 1
dump runner.json
tap @0.8,0.5
wait 1
press @0.2,0.5
wait 1
release
wait 30
dump runnerOver.json
tap GameOverCanvas/WindowGameOver/Panel/BackButton
wait 2
dump runnerEnd.json
tap Canvas/WindowGameplay/SideButtons/GamesButton
wait 1
tap Canvas/WindowGames/Panel/CatchSceneButton
wait 2
drag @0.5,0.6 @0.8,0.6 0.1
wait 1
drag @0.5,0.6 @0.2,0.6 0.1
wait 30
dump catchOver.json
tap GameOverCanvas/WindowGameOver/Panel/BackButton
wait 2
dump catchEnd.json
)";
  auto r = pk::test::RunHeadlessScript(dir.path(), dir.path() + "/data", script);
  ASSERT_EQ(r.exitCode, 0) << r.output;  // every tap found its button: the hub's, the game-over screen's
  auto start = ReadJsonFile(dir.path() + "/start.json");
  // The balance before any game is read, not assumed, so only differences are judged.
  const int coins0 = start["store"]["coinsCount"];
  auto runner = ReadJsonFile(dir.path() + "/runner.json");
  EXPECT_EQ(Scene(runner), "Runner");
  const auto& game = DumpedComponent(runner, "Canvas/RunnerScreen", "Game2Controller");
  EXPECT_FALSE(game["isGameOver"].get<bool>());

  for (const char* over : {"/runnerOver.json", "/catchOver.json"}) {
    auto dump = ReadJsonFile(dir.path() + over);
    const auto& screen = DumpedComponent(dump, "GameOverCanvas/WindowGameOver", "WindowGameOver");
    EXPECT_FALSE(screen.is_null()) << over << ": no game-over screen";
  }
  auto runnerEnd = ReadJsonFile(dir.path() + "/runnerEnd.json");
  EXPECT_EQ(Scene(runnerEnd), "Main") << "the runner never ended";
  const int coins1 = runnerEnd["store"]["coinsCount"];
  // Both checks are needed: a loss of 20 also leaves remainder 0. Going from 0 to 60 passes, and
  // so does a run that catches no coin.
  EXPECT_GE(coins1, coins0);
  EXPECT_EQ((coins1 - coins0) % 20, 0);

  auto catchEnd = ReadJsonFile(dir.path() + "/catchEnd.json");
  EXPECT_EQ(Scene(catchEnd), "Main") << "the catch game never ended";
  // Measured from coins1, so the runner's pay is not counted again here.
  const int coins2 = catchEnd["store"]["coinsCount"];
  EXPECT_GE(coins2, coins1);
  EXPECT_EQ((coins2 - coins1) % 20, 0);
  const std::string log = r.output;
  EXPECT_NE(log.find("Runner over with"), std::string::npos);
  EXPECT_NE(log.find("Catch game over with"), std::string::npos);
  // 540 wide by 960 high is the portrait shape the room needs.
  EXPECT_NE(log.find("Window turned to 540x960"), std::string::npos);
}
