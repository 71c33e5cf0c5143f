// The runner as the game builds it: which touches jump and slide, a coin is 20, sliding takes
// him under a high obstacle, the first obstacle ends everything, the destroyer clears misses.
#include <gtest/gtest.h>

#include <memory>

#include "engine/audio/audio.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigid_body.h"
#include "engine/store/key_value_store.h"
#include "game/state/save_manager.h"
#include "game/minigames/runner_game.h"
#include "game/scenes/scenes.h"

using namespace pk;
using namespace pufkin;

namespace {

constexpr int64_t kFrame = 16667;

struct Runner {
  World world;
  Game2Controller* game = nullptr;
  std::vector<Template> flyers;  // 0 low crate, 1 ball, 2 high crate, 3 low coin, 4 high coin
  std::vector<Prefab> decor;     // 0 flower, 1 stone

  Runner() {
    SaveManager::SetStore(world.AddService(std::make_unique<KeyValueStore>("")));
    AudioOptions o;
    o.output = AudioOptions::Output::None;
    world.AddService(std::make_unique<Audio>(world, o));
    world.SetScreenSize({960, 540});
    world.RegisterScene(2, "Runner", BuildRunnerScene);
    world.LoadScene(2);
    Run(0.05);
    game = Game2Controller::Instance.Get();
    if (!game) return;
    // The tests send the flying things themselves.
    flyers = game->spawnObjects;
    decor = game->decorObjects;
    game->spawnObjects.clear();
    game->decorObjects.clear();
    Run(0.5);  // he lands
  }
  ~Runner() { SaveManager::SetStore(nullptr); }
  void Run(double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) world.Frame(kFrame);
  }
  void Touch(float xShare, bool down) {
    Vec2 p{xShare * 960, 270};
    if (down) world.input().PushPointerDown(p);
    else world.input().PushPointerUp(p);
    world.Frame(kFrame);
  }
  float Height() const { return game->rigid()->object().position().y; }
  size_t Flying() const {
    std::vector<Game2_Object*> all;
    world.FindObjectsOfType<Game2_Object>(all);
    return all.size();
  }
  void Send(size_t which) { world.Instantiate("object", flyers[which]); }
};

}  // namespace

TEST(Runner, RightHalfJumpsFromTheGroundOnlyLeftHalfSlidesWithALowerShape) {
  Runner r;
  ASSERT_NE(r.game, nullptr);
  ASSERT_LT(r.Height(), Game2Controller::kGroundHeight);
  auto* capsule = r.game->rigid()->object().GetComponent<CapsuleCollider>();
  const float standing = capsule->height;

  r.Touch(0.5f, true);  // the middle line: nothing
  r.Touch(0.5f, false);
  r.Run(0.2);
  EXPECT_LT(r.Height(), Game2Controller::kGroundHeight);
  EXPECT_FALSE(r.game->sliding());

  r.Touch(0.8f, true);  // right half: up he goes
  r.Touch(0.8f, false);
  r.Run(0.15);
  const float up = r.Height();
  EXPECT_GT(up, Game2Controller::kGroundHeight + 0.5f);
  r.Touch(0.8f, true);  // in the air: no second jump
  r.Touch(0.8f, false);
  r.Run(0.1);
  EXPECT_LT(r.game->rigid()->velocity().y, 5.0f) << "jumped again in the air";
  r.Run(1.5);
  EXPECT_LT(r.Height(), Game2Controller::kGroundHeight);

  r.Touch(0.2f, true);  // hold the left half: slide, half as tall
  r.Run(0.3);
  EXPECT_TRUE(r.game->sliding());
  EXPECT_FLOAT_EQ(capsule->height, standing * 0.5f);
  EXPECT_EQ(r.game->animator()->currentStateName(), "slide");
  r.Touch(0.7f, false);  // the finger wandered across the middle: the slide still ends
  r.Run(0.3);
  EXPECT_FALSE(r.game->sliding());
  EXPECT_FLOAT_EQ(capsule->height, standing);
}

TEST(Runner, CoinsAreTwentyEachAndTheFirstObstacleEndsEverything) {
  Runner r;
  ASSERT_NE(r.game, nullptr);
  r.Send(3);
  r.Run(3);
  r.Send(3);
  r.Run(3);
  EXPECT_EQ(r.game->coinsCount(), 40);
  EXPECT_EQ(r.game->coinsText.Get()->text, "40");
  EXPECT_FALSE(r.game->isGameOver());

  r.Send(0);  // a crate at his feet
  r.Run(1.0);
  r.Send(3);  // a coin still on its way when he is hit
  r.Run(2.2);
  EXPECT_TRUE(r.game->isGameOver());
  EXPECT_EQ(r.game->coinsCount(), 40);
  EXPECT_EQ(r.game->animator()->currentStateName(), "fall");
  r.Run(0.5);
  EXPECT_EQ(r.Flying(), 0u) << "the flying things were not cleared";
  EXPECT_EQ(SaveManager::coinsCount(), 40) << "the coins were not paid";
}

TEST(Runner, SlidingPassesUnderAHighObstacleAndTheDestroyerClearsIt) {
  Runner r;
  ASSERT_NE(r.game, nullptr);
  r.Touch(0.2f, true);
  r.Send(2);  // the high crate
  r.Run(4);
  EXPECT_FALSE(r.game->isGameOver());
  EXPECT_EQ(r.Flying(), 0u) << "the destroyer left it flying";
  r.Touch(0.2f, false);
  r.Send(2);  // standing, the same crate hits him
  r.Run(4);
  EXPECT_TRUE(r.game->isGameOver());
}

TEST(Runner, DecorationsThatPassedAreSentAgain) {
  Runner r;
  ASSERT_NE(r.game, nullptr);
  ASSERT_EQ(r.decor.size(), 2u);
  auto passing = [&] {
    std::vector<RunnerDecor*> all;
    r.world.FindObjectsOfType<RunnerDecor>(all);
    return all;
  };
  // Only flowers for a while: a handful pass, then the same few are sent again and again.
  r.game->decorObjects = {r.decor[0]};
  r.Run(40);
  std::vector<RunnerDecor*> made;
  r.world.FindObjectsOfType<RunnerDecor>(made, true);
  ASSERT_FALSE(made.empty());
  // At most as many as pass at once: one every 1 or 2 s, each 6.4 s across (29 units at 4.5 a second).
  EXPECT_LE(made.size(), 7u);
  EXPECT_GT(r.game->decorWaiting(), 0u);
  for (RunnerDecor* d : passing()) EXPECT_GE(d->object().position().x, -14.0f);
  // A stone is not a flower: the other prefab builds its own.
  r.game->decorObjects = {r.decor[1]};
  r.Run(3.1);
  std::vector<RunnerDecor*> now = passing();
  ASSERT_FALSE(now.empty());
  const RunnerDecor* newest = now.back();
  for (RunnerDecor* d : now)
    if (d->object().position().x > newest->object().position().x) newest = d;
  EXPECT_EQ(newest->prefab, r.decor[1].id());
  EXPECT_NEAR(newest->start.z, 9.5f, 1e-4f);
}
