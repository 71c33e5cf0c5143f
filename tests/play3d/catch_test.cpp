// The catch game as the game builds it: which gestures are swipes, lanes stop at the edges,
// coins are 20 each, the first other thing ends the game and swipes stop reaching him.
#include <gtest/gtest.h>

#include <memory>

#include "engine/audio/audio.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/store/key_value_store.h"
#include "game/minigames/catch_game.h"
#include "game/scenes/scenes.h"
#include "game/state/save_manager.h"

using namespace pk;
using namespace pufkin;

namespace {

constexpr int64_t kFrame = 16667;

struct Catch {
  World world;
  Game1Controller* game = nullptr;
  std::vector<Template> prefabs;  // 0, 1 coins; 2, 3 the others

  Catch() {
    SaveManager::SetStore(world.AddService(std::make_unique<KeyValueStore>("")));
    AudioOptions o;
    o.output = AudioOptions::Output::None;
    world.AddService(std::make_unique<Audio>(world, o));
    world.SetScreenSize({540, 960});
    world.RegisterScene(3, "Catch", BuildCatchScene);
    world.LoadScene(3);
    Run(0.05);
    game = Game1Controller::Instance.Get();
    if (!game) return;
    prefabs = game->prefabs;
    game->prefabs.clear();  // the tests throw for themselves
  }
  ~Catch() { SaveManager::SetStore(nullptr); }
  void Run(double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) world.Frame(kFrame);
  }
  // Throws one thing from a lane (0 left, 1 middle, 2 right) the way the game does.
  void Throw(size_t which, int lane) {
    game->prefabs = {prefabs[which]};
    game->xPositions = {game->xPositions[static_cast<size_t>(lane)], game->xPositions[static_cast<size_t>(lane)],
                        game->xPositions[static_cast<size_t>(lane)]};
    const auto forces = game->xForces;
    game->xForces = {forces[static_cast<size_t>(lane)], forces[static_cast<size_t>(lane)],
                     forces[static_cast<size_t>(lane)]};
    game->ShootObject();
    game->xForces = forces;
    game->xPositions = {-2, 0, 2};
    game->prefabs.clear();
  }
};

}  // namespace

TEST(Catch, SwipesAreQuickAndLongEnough) {
  World world;
  auto* s = world.CreateObject("Swipes")->AddComponent<SwipeManager>();
  int left = 0, right = 0, up = 0, down = 0;
  s->OnSwipeLeft.push_back([&] { ++left; });
  s->OnSwipeRight.push_back([&] { ++right; });
  s->OnSwipeUp.push_back([&] { ++up; });
  s->OnSwipeDown.push_back([&] { ++down; });
  struct Case {
    Vec2 move;
    double seconds;
    int left, right, up, down;
  };
  const Case cases[] = {
      {{40, 0}, 0.1, 0, 0, 0, 0},    // too short
      {{60, 0}, 0.2, 0, 1, 0, 0},    // a right swipe
      {{-60, 0}, 0.2, 1, 0, 0, 0},   // a left swipe
      {{200, 0}, 0.5, 0, 0, 0, 0},   // too slow
      {{80, 80}, 0.1, 0, 1, 1, 0},   // diagonal: one of each
      {{0, -70}, 0.3, 0, 0, 0, 1},   // exactly the time limit still counts
  };
  for (const Case& c : cases) {
    left = right = up = down = 0;
    s->Press({100, 100}, 10);
    s->Release(Vec2{100, 100} + c.move, 10 + c.seconds);
    EXPECT_EQ(std::vector<int>({left, right, up, down}), std::vector<int>({c.left, c.right, c.up, c.down}))
        << c.move.x << "," << c.move.y << " in " << c.seconds;
    s->Release(Vec2{100, 100} + c.move, 10 + c.seconds);  // the same release reported twice
    EXPECT_EQ(left + right + up + down, c.left + c.right + c.up + c.down) << "a second report swiped again";
  }
}

TEST(Catch, LanesStopAtTheEdgesCoinsAreTwentyAndTheFirstOtherThingEndsTheGame) {
  Catch c;
  ASSERT_NE(c.game, nullptr);
  Object* pufkin = c.game->pufkin();
  for (int i = 0; i < 3; ++i) c.game->Move(1);
  c.Run(0.5);
  EXPECT_EQ(c.game->currentState(), 1);
  EXPECT_NEAR(pufkin->localPosition.x, 2, 1e-3f);
  c.game->Move(-1);
  c.Run(0.5);
  EXPECT_EQ(c.game->currentState(), 0);

  // From the left lane a throw lands in the right one, and the other way round.
  c.game->Move(1);
  c.Run(0.5);
  c.Throw(0, 0);
  c.Run(2);
  c.game->Move(-1);
  c.game->Move(-1);
  c.Run(0.5);
  c.Throw(1, 2);
  c.Run(2);
  c.game->Move(1);
  c.Run(0.5);
  c.Throw(0, 1);
  c.Run(2);
  EXPECT_EQ(c.game->coins(), 60);
  EXPECT_EQ(c.game->coinsText.Get()->text, "+60");
  EXPECT_FALSE(c.game->isGameOver());

  c.Throw(2, 0);  // an obstacle, aimed at the right lane: he is in the middle, it misses
  c.Run(2.5);
  EXPECT_FALSE(c.game->isGameOver());
  c.Throw(3, 1);  // and one at the middle
  c.Run(0.1);
  c.Run(1.5);
  EXPECT_TRUE(c.game->isGameOver());
  EXPECT_FALSE(c.game->swipeManager.Get()->enabled()) << "swipes still reach him";
  c.Run(1.6);
  EXPECT_EQ(SaveManager::coinsCount(), 60) << "the coins were not paid";
}
