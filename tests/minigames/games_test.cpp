// The space and snake games on their pages in the room scene, driven frame by frame: lanes,
// speed growth, the score in whole seconds with half of it paid, bonus objects, leaving in the
// middle; the snake's edge turns, steering by the halves of the screen, the jump back to the
// centre and a lollipop's three rewards.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/physics/collider2d.h"
#include "engine/render/text_mesh.h"
#include "engine/ui/text.h"
#include "game/minigames/bear_snake.h"
#include "game/minigames/game_page.h"
#include "game/minigames/game_space.h"
#include "game/minigames/page_games.h"
#include "game/minigames/window_game_over.h"
#include "game/room/main_controller.h"
#include "game/scenes/scenes.h"
#include "game/state/save_manager.h"
#include "game/state/scene_indices.h"
#include "game/state/values_controller.h"
#include "game/ui/window_dialog.h"
#include "game/ui/windows.h"
#include "tests/state/state_fixture.h"

namespace pufkin {
namespace {

class Games : public ::testing::Test {
 protected:
  void SetUp() override {
    w.world.SetScreenSize({540, 960});
    w.world.RegisterScene(kMainSceneIndex, std::string(kMainSceneName), BuildMainScene);
    w.world.LoadScene(kMainSceneIndex);
    Frames(3);
    SaveManager::SetLevelPoints(5000);  // every page open
    Frames(1);
    if (auto* dialog = Windows::GetWindow<WindowDialog>(w.world); dialog->object().activeSelf()) dialog->_OK_();
    pages = w.world.FindObjectOfType<GamePage>(true);
    over = Windows::GetWindow<WindowGameOver>(w.world);
    ASSERT_TRUE(pages && over);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) w.world.Frame(16667);
  }
  void Seconds(float s) { Frames(static_cast<int>(std::lround(s * 60))); }
  template <class T>
  std::vector<T*> All() {
    std::vector<T*> out;
    w.world.FindObjectsOfType(out);
    return out;
  }

  test::StateWorld w;
  GamePage* pages = nullptr;
  WindowGameOver* over = nullptr;
};

class Space : public Games {
 protected:
  void SetUp() override {
    Games::SetUp();
    pages->_ChooseGame_(2);
    game = w.world.FindObjectOfType<GameSpace>();
    ship = w.world.FindObjectOfType<Game3Player>();
    ASSERT_TRUE(game && ship);
    prefabs = game->itemsPrefabs;
    game->itemsPrefabs.clear();  // nothing falls unless a test drops it
  }
  // One thing of kind `k` (0 rock .. 3 star) in the ship's lane, right at the ship.
  CosmoObject* DropOnShip(size_t k) {
    game->itemsPrefabs = {prefabs[k]};
    game->Spawn(ship->currentState());
    game->itemsPrefabs.clear();
    std::vector<CosmoObject*> items = All<CosmoObject>();
    CosmoObject* item = items.back();
    item->object().SetPosition({ship->object().position().x, ship->object().position().y, -0.1f});
    return item;
  }
  GameSpace* game = nullptr;
  Game3Player* ship = nullptr;
  std::vector<pk::Prefab> prefabs;
};

TEST_F(Space, ArrowsMoveTheShipBetweenTheThreeLanes) {
  struct Step {
    int dir, lane;
  } steps[] = {{-1, -1}, {-1, -1}, {1, 0}, {1, 1}, {1, 1}, {-1, 0}};
  for (const Step& s : steps) {
    ship->Turn(s.dir);
    Frames(30);
    EXPECT_EQ(ship->currentState(), s.lane);
    EXPECT_NEAR(ship->object().position().x, s.lane * 1.8f, 1e-3f) << "the ship is shown in its lane";
  }
}

TEST_F(Space, SpeedGrowsAndTheScoreCountsWholeSeconds) {
  Seconds(10);
  EXPECT_NEAR(game->objectSpeed, 4 + 10.0f / 20, 0.01f);
  EXPECT_NEAR(game->speed, 80 + game->objectSpeed * 4, 0.01f);
  EXPECT_EQ(game->score, 10);
  EXPECT_EQ(game->scoreText.Get()->text, "10");
  // New things fall at the whole part of the speed of the moment.
  Seconds(40);  // objectSpeed 6.5
  game->itemsPrefabs = {prefabs[0]};
  game->Spawn(1);
  game->itemsPrefabs.clear();
  std::vector<CosmoObject*> items = All<CosmoObject>();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]->speed, 6);
}

TEST_F(Space, ACrashAtNinePointNineScoresNineAndPaysFour) {
  const int before = SaveManager::coinsCount();
  Frames(594);  // 9.9 s
  ASSERT_FALSE(game->isGameOver());
  DropOnShip(0);
  Frames(3);
  EXPECT_TRUE(game->isGameOver());
  EXPECT_FALSE(ship->object().activeSelf());
  EXPECT_TRUE(All<CosmoObject>().empty());
  EXPECT_FALSE(over->object().activeSelf()) << "the blast shows for half a second first";
  Seconds(0.6f);
  ASSERT_TRUE(over->object().activeSelf());
  EXPECT_EQ(over->scoreText.Get()->text, "Счет: 9");
  EXPECT_EQ(over->coinsCount.Get()->text, "+4");
  EXPECT_EQ(SaveManager::coinsCount(), before + 4);
  // Time stands still while over; the restart starts from nothing.
  Seconds(2);
  EXPECT_EQ(game->score, 9);
  over->Restart();
  EXPECT_TRUE(ship->object().activeSelf());
  EXPECT_EQ(game->score, 0);
  EXPECT_FLOAT_EQ(game->objectSpeed, 4);
}

TEST_F(Space, ABonusPassesThroughTheShip) {
  CosmoObject* star = DropOnShip(3);
  pk::Handle<CosmoObject> kept(star);
  Frames(4);
  EXPECT_FALSE(game->isGameOver());
  EXPECT_NE(kept.Get(), nullptr);
  EXPECT_EQ(ship->bonusScore(), 1);
}

TEST_F(Space, LeavingMidGameClearsEverythingAndResetsTheScore) {
  for (int i = 0; i < 3; ++i) {
    // Only these, beside the ship, which stays in the middle: the game's own drops could fall
    // in its lane.
    game->itemsPrefabs = prefabs;
    game->Spawn(-1);
    game->Spawn(1);
    game->itemsPrefabs.clear();
    Seconds(1);
  }
  ASSERT_GT(game->score, 0);
  ASSERT_FALSE(All<CosmoObject>().empty());
  pages->_ChooseGame_(-1);
  Frames(1);
  EXPECT_EQ(game->score, 0);
  // Nothing falls or shows any more; everything dropped (the first have fallen out already)
  // waits, out of sight, with the things made ready, for the next game.
  std::vector<CosmoObject*> left;
  w.world.FindObjectsOfType(left, true);
  EXPECT_GE(left.size(), static_cast<size_t>(prefabs.size() * game->keepReady));
  for (CosmoObject* c : left) EXPECT_FALSE(c->object().activeSelf());
  EXPECT_EQ(game->waiting(), left.size());
  EXPECT_FALSE(over->object().activeSelf());
}

TEST_F(Space, WhatFellIsDroppedAgainForTheSamePrefab) {
  // Opening the game made some of each kind ready.
  std::vector<CosmoObject*> ready;
  w.world.FindObjectsOfType(ready, true);
  ASSERT_EQ(ready.size(), prefabs.size() * static_cast<size_t>(game->keepReady));
  EXPECT_EQ(game->waiting(), ready.size());
  // Two kinds in turn, each put away as it leaves the bottom: the next drop of a kind takes its
  // own thing again (a star stays a star), and nothing new is made.
  for (int round = 0; round < 3; ++round)
    for (size_t k : {size_t{0}, size_t{3}}) {
      game->itemsPrefabs = {prefabs[k]};
      game->Spawn(-1);
      game->itemsPrefabs.clear();
      std::vector<CosmoObject*> falling = All<CosmoObject>();
      ASSERT_EQ(falling.size(), 1u);
      EXPECT_EQ(falling[0]->isCool, k == 3);
      EXPECT_EQ(falling[0]->object().name(), k == 3 ? "Star" : "Asteroid");
      EXPECT_NEAR(falling[0]->object().position().y, game->startPos.Get()->position().y, 1e-4f);
      for (int i = 0; i < 1200 && !All<CosmoObject>().empty(); ++i) Frames(1);
      ASSERT_TRUE(All<CosmoObject>().empty()) << "it fell out of the game";
    }
  std::vector<CosmoObject*> made;
  w.world.FindObjectsOfType(made, true);
  EXPECT_EQ(made.size(), ready.size());
  EXPECT_EQ(game->waiting(), ready.size());
  // More at once than were made ready: the extra ones are built, and wait afterwards too.
  game->itemsPrefabs = {prefabs[1]};
  for (int i = 0; i <= game->keepReady; ++i) game->Spawn(i % 3 - 1);
  game->itemsPrefabs.clear();
  EXPECT_EQ(All<CosmoObject>().size(), static_cast<size_t>(game->keepReady + 1));
  for (CosmoObject* c : All<CosmoObject>()) EXPECT_EQ(c->object().name(), "Comet");
  Seconds(20);
  EXPECT_TRUE(All<CosmoObject>().empty());
  EXPECT_EQ(game->waiting(), ready.size() + 1);
}

class Snake : public Games {
 protected:
  void SetUp() override {
    Games::SetUp();
    pages->_ChooseGame_(3);
    Frames(1);
    snake = w.world.FindObjectOfType<BearSnake>();
    ASSERT_NE(snake, nullptr);
  }
  void Hold(float x) {
    w.world.input().PushPointerDown({x, 480});
    Frames(1);
  }
  void Release() {
    w.world.input().PushPointerUp({0, 480});
    Frames(1);
  }
  BearSnake* snake = nullptr;
};

TEST(SnakeRules, EdgeTurnsAwayFromTheEdge) {
  struct Case {
    const char* tag;
    float heading, turn;
  } cases[] = {{"borderTop", 0, -90},    {"borderTop", 45, 90},     {"borderTop", 315, -90},
               {"borderBottom", 200, 90}, {"borderBottom", 160, -90}, {"borderLeft", 120, 90},
               {"borderLeft", 60, -90},   {"borderRight", 300, 90},   {"borderRight", 240, -90}};
  for (const Case& c : cases)
    EXPECT_EQ(BearSnake::EdgeTurn(c.tag, c.heading), c.turn) << c.tag << " at " << c.heading;
}

TEST_F(Snake, HoldingAHalfSteersThatWayAndTheMiddleCountsAsLeft) {
  snake->object().SetLocalEulerAngles({0, 0, 100});
  Hold(400);
  const float right = snake->Heading();
  Frames(9);
  EXPECT_NEAR(snake->Heading(), right - 9 * snake->rotatePower, 0.01f) << "per frame, right turns";
  Release();
  snake->object().SetLocalEulerAngles({0, 0, 100});
  Hold(270);  // exactly the middle
  const float left = snake->Heading();
  Frames(5);
  EXPECT_NEAR(snake->Heading(), left + 5 * snake->rotatePower, 0.01f);
  Release();
}

TEST_F(Snake, AnEdgeTurnsHimAndBlocksSteeringForAMoment) {
  snake->object().localPosition = {0, 1.9f, -1};
  snake->object().SetLocalEulerAngles({0, 0, 30});  // up and a little left, towards the top edge
  for (int i = 0; i < 60 && snake->allow(); ++i) Frames(1);
  ASSERT_FALSE(snake->allow());
  const float after = snake->Heading();
  EXPECT_NEAR(after, 120, 1) << "the quarter turn to the left";
  Hold(500);
  Frames(10);
  EXPECT_NEAR(snake->Heading(), after, 0.01f) << "no steering right after the turn";
  Frames(12);
  EXPECT_TRUE(snake->allow());
  Release();
}

TEST_F(Snake, SlippingPastTheEdgesPutsHimInTheMiddle) {
  snake->object().localPosition = {2.5f, 0.3f, -1};
  Frames(1);
  EXPECT_NEAR(snake->object().localPosition.x, 0, 0.1f);
  EXPECT_NEAR(snake->object().localPosition.y, 0, 0.1f);
}

TEST_F(Snake, ALollipopPaysCoinsLevelPointsAndFunOnce) {
  ValuesController* needs = w.world.FindObjectOfType<ValuesController>(true);
  needs->values[2] = 10;
  const int coins = SaveManager::coinsCount();
  const float points = SaveManager::levelPoints();
  const auto funMoment = needs->timestampes()[2];
  std::vector<Spinner*> before = All<Spinner>();
  ASSERT_FALSE(before.empty());
  Spinner* lolly = before.front();
  pk::Handle<Spinner> taken(lolly);
  snake->speed = 0;  // he stays on it
  snake->object().localPosition = lolly->object().localPosition + pk::Vec3{0, 0, 1};
  Frames(3);
  EXPECT_EQ(SaveManager::coinsCount(), coins + 5);
  EXPECT_FLOAT_EQ(SaveManager::levelPoints(), points + 2);
  EXPECT_EQ(needs->timestampes()[2] - funMoment, 30);
  EXPECT_EQ(MainController::Instance.Get()->shownCoins(), std::to_string(coins + 5));
  ASSERT_NE(taken.Get(), nullptr);
  EXPECT_TRUE(taken.Get()->taken());
  EXPECT_FALSE(taken.Get()->object().GetComponent<pk::Collider2D>()->enabled()) << "its shape is off";
  std::vector<CoinPlus*> signs = All<CoinPlus>();
  ASSERT_EQ(signs.size(), 1u);
  EXPECT_EQ(signs[0]->txt.Get()->text, "+5");
  // Staying on it pays nothing more; it is gone a second later and a new one lies elsewhere.
  Frames(30);
  EXPECT_EQ(SaveManager::coinsCount(), coins + 5);
  Seconds(1);
  EXPECT_EQ(taken.Get(), nullptr);
  EXPECT_EQ(All<Spinner>().size(), before.size());
}

// The trail behind him puts a dot down every few hundredths of a second and each fades in about
// half a second: a long run keeps the same few dots, each shown only while it fades, and
// leaving the game leaves no trail for the next time.
TEST_F(Snake, TheTrailSendsTheSameFewDotsAgain) {
  SnakeTrail* trail = w.world.FindObjectOfType<SnakeTrail>();
  ASSERT_NE(trail, nullptr);
  const size_t most = static_cast<size_t>(std::ceil(trail->lasts / trail->every)) + 1;
  for (int i = 0; i < 20; ++i) {
    Seconds(0.5f);
    nlohmann::json d;
    trail->Dump(d);
    ASSERT_GE(d["shown"].get<size_t>(), most - 3) << "a trail behind a running snake";
    ASSERT_LE(d["shown"].get<size_t>(), most);
  }
  nlohmann::json d;
  trail->Dump(d);
  EXPECT_LE(d["dots"].get<size_t>(), most) << "made anew instead of put down again";
  pages->_ChooseGame_(-1);
  Frames(1);
  pages->_ChooseGame_(3);
  Frames(1);
  trail->Dump(d);
  EXPECT_LE(d["shown"].get<size_t>(), 1u);
}

// The two page games by their rules: apple aim scores on the apple and ends on a miss; catch
// Brumka scores a tap in time and ends after three escapes.
TEST_F(Games, AppleAimScoresOnTheAppleAndEndsOnAMiss) {
  pages->_ChooseGame_(0);
  auto* aim = w.world.FindObjectOfType<GameAppleAim>();
  ASSERT_NE(aim, nullptr);
  int hits = 0;
  for (int i = 0; i < 600 && hits < 3; ++i) {
    Frames(1);
    if (aim->SightOnApple()) {
      aim->Press();
      ++hits;
    }
  }
  EXPECT_EQ(aim->score(), 3);
  while (aim->SightOnApple()) Frames(1);
  const int coins = SaveManager::coinsCount();
  aim->Press();
  EXPECT_TRUE(aim->over());
  Seconds(0.6f);
  ASSERT_TRUE(over->object().activeSelf());
  EXPECT_EQ(over->scoreText.Get()->text, "Счет: 3");
  EXPECT_EQ(SaveManager::coinsCount(), coins + 3);
}

TEST_F(Games, CatchBrumkaScoresInTimeAndEndsAfterThreeEscapes) {
  pages->_ChooseGame_(1);
  auto* game = w.world.FindObjectOfType<GameCatchBrumka>();
  ASSERT_NE(game, nullptr);
  for (int i = 0; i < 600 && game->score() < 2; ++i) {
    Frames(1);
    if (game->shownAt() >= 0) game->TapBurrow(game->shownAt());
  }
  EXPECT_EQ(game->score(), 2);
  EXPECT_EQ(game->lives(), 3);
  const int coins = SaveManager::coinsCount();
  Seconds(10);  // he escapes three times
  EXPECT_EQ(game->lives(), 0);
  ASSERT_TRUE(over->object().activeSelf());
  EXPECT_EQ(over->scoreText.Get()->text, "Счет: 2");
  EXPECT_EQ(SaveManager::coinsCount(), coins + 2);
}

}  // namespace
}  // namespace pufkin
