// The room controller's rules: start-up, new-game defaults, the shown level and its reward,
// care actions, touches, scenes and graphics.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "engine/physics/physics3d.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "engine/animation/animator.h"
#include "game/character/bear_controller.h"
#include "game/character/creator.h"
#include "game/character/emotion_controller.h"
#include "game/character/eyes_controller.h"
#include "game/room/main_controller.h"
#include "game/room/room_quality.h"
#include "game/room/room_state.h"
#include "game/sound/music_player.h"
#include "game/sound/sound_manager.h"
#include "tests/room/room_fixture.h"
#include "tests/support/test_support.h"

namespace pufkin {
namespace {

using test::RoomWorld;

// A real character holder with Pufkin's face controllers, and a recorder of what the room asks
// of them: it reads the face after each call, so the calls are observed through the components
// the room really drives.
struct Recorder {
  // Filled by the creator's prefab callback alone; what the face shows is read back through
  // Observe.
  std::vector<std::string> calls;
  pk::World* world = nullptr;
  pk::Handle<EmotionController> emotion;
  pk::Handle<EyesController> eyes;
  pk::Handle<pk::Animator> eyesAnim;
  pk::Handle<RoomQuality> quality;

  // Builds the holder and the creator before the controller, as the room's scene code does.
  void Plug(MainController& mc) {
    // The world is kept so that LockedFor can step it later. Plug has to run inside AddRoom's
    // configure callback, because the controller uses its bear, quality and creator fields while
    // it starts.
    world = &mc.world();
    pk::Object* holder = world->CreateObject("Bear");
    auto* bear = holder->AddComponent<BearController>();
    pk::Object* face = world->CreateObject("Face", holder);
    auto* e = face->AddComponent<EmotionController>();
    auto* y = face->AddComponent<EyesController>();
    auto* anim = face->AddComponent<pk::Animator>();
    auto controller = std::make_shared<pk::AnimatorController>("Eyes");
    pk::AnimatorLayer layer;
    layer.name = "Base";
    // Two bare states are enough: the transition from Idle to Up gives the animator an "up"
    // trigger that Observe can read.
    layer.states.push_back(pk::AnimatorState{"Idle", nullptr, 1, {}});
    layer.states.push_back(pk::AnimatorState{"Up", nullptr, 1, {}});
    layer.states[0].transitions.push_back(pk::AnimatorTransition{"Up", "up"});
    controller->layers.push_back(layer);
    anim->SetController(controller);
    y->anim = anim;
    bear->emotion = e;
    bear->eyes = y;
    emotion = e;
    eyes = y;
    eyesAnim = anim;
    mc.bearController = bear;
    quality = world->CreateObject("RoomLook")->AddComponent<RoomQuality>();
    mc.roomQuality = quality;
    auto* creator = world->CreateObject("Creator")->AddComponent<Creator>();
    // The lambda keeps this, so the recorder must stay where it is while the creator can still
    // build. It notes isNewGame at the moment of the build, which shows whether the defaults were
    // written before or after it.
    creator->pufkinPrefab = [this](pk::Object& root) {
      calls.push_back(std::string("createPufkin newGame=") + (SaveManager::isNewGame() ? "1" : "0"));
      (void)root;
    };
    mc.creator = creator;
  }

  // What the face shows now, and for how long it stays locked (to a tenth of a second).
  std::vector<std::string> Observe() {
    // The entries come in a fixed order: emotion, eyes, moveEyes. Observing has side effects: it
    // clears the trigger and runs the world until the locks end, so the next touch meets a free
    // face. The eyes are timed after the emotion, so with both locked at once their figure would
    // come out short.
    std::vector<std::string> seen;
    pk::Animator* a = eyesAnim.Get();
    const bool moved = a && a->IsTriggerSet("up");  // before any frame lets a transition take it
    if (moved) a->ResetTrigger("up");
    EmotionController* e = emotion.Get();
    EyesController* y = eyes.Get();
    if (e && e->locked()) {
      // The name is taken before LockedFor runs, because letting the lock run out can change what
      // the face shows.
      const std::string shown = ToString(e->currentEmotion);
      seen.push_back("emotion " + shown + " " + Secs(LockedFor(true)));
    }
    if (y && y->locked()) {
      const std::string shown = ToString(y->currentType);
      seen.push_back("eyes " + shown + " " + Secs(LockedFor(false)));
    }
    if (moved) seen.push_back("moveEyes up");
    return seen;
  }
  // Steps the world a physics step at a time until the lock ends.
  float LockedFor(bool emotionLock) {
    // The limit of 500 steps is 10 seconds of world time, so a lock that does not end gives "10.0"
    // instead of hanging the test. A lock of 0.3 seconds takes about 15 steps, and 15 * 0.02 =
    // 0.3.
    int steps = 0;
    auto locked = [&] { return emotionLock ? emotion.Get()->locked() : eyes.Get()->locked(); };
    while (locked() && steps < 500) {
      world->Frame(20000);
      ++steps;
    }
    return static_cast<float>(steps) * 0.02f;
  }
  static std::string Secs(float s) {
    char buf[16];
    // One decimal absorbs a step too many: 16 steps make 0.32, which still prints as 0.3.
    std::snprintf(buf, sizeof buf, "%.1f", s);
    return buf;
  }
};

TEST(MainController, FreshInstallGetsTheNewGameDefaultsOnce) {
  pk::test::TempDir dir;
  const std::string path = dir / "store.db";
  {
    // The inner block destroys the first world before the second one opens the same file, so the
    // second half reads what was really stored.
    RoomWorld w(path);
    // The capture starts before AddRoom because the message is logged during the controller's
    // start-up.
    pk::LogCapture log;
    Recorder rec;
    auto* mc = w.AddRoom([&](MainController& m) { rec.Plug(m); });
    EXPECT_EQ(log.Count("New game!"), 1);
    EXPECT_EQ(SaveManager::coinsCount(), 500);
    EXPECT_EQ(mc->shownCoins(), "500");
    // The names are looked up letter for letter, so they must stay spelled exactly as the game
    // stores them. The first four are also checked as worn below; Космом is checked only as
    // bought.
    for (const char* name : {"Кросы", "Черные штаны", "Очки Квадратгые", "Кирпичная стена", "Космом"})
      EXPECT_TRUE(SaveManager::IsProductBought(ProductTypen::Cloth, name)) << name;
    EXPECT_EQ(SaveManager::GetAppliedCloth(ClothType::Foot), "Кросы");
    EXPECT_EQ(SaveManager::GetAppliedCloth(ClothType::Legs), "Черные штаны");
    EXPECT_EQ(SaveManager::GetAppliedCloth(ClothType::Accessories), "Очки Квадратгые");
    EXPECT_EQ(SaveManager::GetAppliedCloth(ClothType::Background), "Кирпичная стена");
    // An empty string means nothing is worn in that slot: the defaults leave the head and the
    // shirt alone.
    EXPECT_EQ(SaveManager::GetAppliedCloth(ClothType::Head), "");
    EXPECT_EQ(SaveManager::GetAppliedCloth(ClothType::Shirt), "");
    EXPECT_TRUE(SaveManager::musicOn());
    EXPECT_FALSE(SaveManager::isNewGame());
    // Pufkin is built before the defaults are written.
    EXPECT_EQ(rec.calls.front(), "createPufkin newGame=1");
    EXPECT_NE(mc->pufkin.Get(), nullptr);

    // The player plays on: spends coins, takes the shoes off, switches music off.
    SaveManager::SetCoinsCount(120);
    SaveManager::ApplyCloth(ClothType::Foot, "");
    SaveManager::SetMusicOn(false);
    w.Frame();
  }
  RoomWorld w(path);
  pk::LogCapture log;
  w.AddRoom();
  // Start-up must leave 120 coins, bare feet and switched-off music as they are. Writing the
  // defaults a second time would bring back 500, Кросы and music on, and fail the checks here.
  EXPECT_EQ(log.Count("New game!"), 0);
  EXPECT_EQ(SaveManager::coinsCount(), 120);
  EXPECT_EQ(SaveManager::GetAppliedCloth(ClothType::Foot), "");
  EXPECT_FALSE(SaveManager::musicOn());  // the player's music switch survives a room load
}

TEST(MainController, StartUpSetsTheDeviceAndTheEngineUp) {
  RoomWorld w;
  w.world.SetTimeScale(0);  // left paused by a dialog of the last scene
  auto* mc = w.AddRoom();
  EXPECT_EQ(MainController::Instance.Get(), mc);
  EXPECT_EQ(w.world.timeScale(), 1.0f);
  EXPECT_EQ(w.world.device().orientation, pk::DeviceWishes::Orientation::Portrait);
  EXPECT_EQ(w.world.device().targetFrameRate, 60);
  EXPECT_TRUE(w.world.device().screenNeverSleeps);
  auto* physics = w.world.GetService<pk::Physics3D>();
  ASSERT_NE(physics, nullptr);
  EXPECT_EQ(physics->gravity().y, -20.0f);
  EXPECT_EQ(physics->gravity().x, 0.0f);
}

TEST(MainController, InstanceIsGoneWithItsScene) {
  {
    RoomWorld w;
    w.AddRoom();
    EXPECT_NE(MainController::Instance.Get(), nullptr);
  }
  EXPECT_EQ(MainController::Instance.Get(), nullptr);
  // Points gained outside the room are only stored.
  RoomWorld w;
  // With no controller alive, the setter has no room to refresh. It must store the points without
  // following a stale Instance.
  SaveManager::SetLevelPoints(500);
  EXPECT_EQ(SaveManager::levelPoints(), 500.0f);
}

TEST(MainController, ShownLevelThresholds) {
  struct Case {
    // The upper bound belongs to the lower level: 100 points are still level 1 and 100.01 are
    // level 2. The rows fit steps that start at 100 and grow by 1.3: 100, 130, 169, 219.7, so the
    // bounds are 100, 230, 399 and 618.7. The last row pins the ceiling: a huge total stops at
    // level 101.
    float points;
    int level;
  } cases[] = {{0, 1},    {100, 1},  {100.01f, 2}, {230, 2},    {230.5f, 3},  {399, 3},  {400, 4},
               {619, 5},  {905, 6},  {1000, 6},    {1276, 7},   {1759, 8},    {2386, 9}, {3202, 10},
               {1e30f, 101}};
  for (const auto& c : cases)
    EXPECT_EQ(MainController::ShownLevelFor(c.points).level, c.level) << c.points << " points";

  // Despite its name, remaining is what has been gained inside the level. Five steps add up to
  // 904.31, so 1000 points leave 95.69 towards the 371.29 that level 6 needs.
  auto s = MainController::ShownLevelFor(1000);
  EXPECT_NEAR(s.remaining, 95.69f, 0.01f);
  EXPECT_NEAR(s.need, 371.29f, 0.01f);
}

TEST(MainController, FirstFrameShowsCoinsAndLevelAndPaysNothing) {
  RoomWorld w;
  // The points are stored before the room exists, so the room starts with a player who is already
  // at level 6.
  SaveManager::SetLevelPoints(1000);
  WindowDialog* dialog = w.AddDialog();
  pk::Object* screen = w.world.CreateObject("Screen");
  auto text = [&](const char* name) { return w.world.CreateObject(name, screen)->AddComponent<pk::Text>(); };
  pk::Text* coins = text("Coins");
  pk::Text* level = text("Level");
  pk::Text* points = text("Points");
  pk::Image* circle = w.world.CreateObject("Circle", screen)->AddComponent<pk::Image>();
  // The widgets are handed over inside the configure callback, so the controller can write the
  // coins into them while it is being created.
  auto* mc = w.AddRoom([&](MainController& m) {
    m.coinsText = coins;
    m.levelText = level;
    m.levelPointsText = points;
    m.levelCircle = circle;
  });
  EXPECT_EQ(coins->text, "500");  // at creation already
  w.Frame();
  EXPECT_EQ(level->text, "6");
  EXPECT_EQ(points->text, "1000");
  // The circle is filled by the share of the current level: 95.69 / 371.29 is about 0.26.
  EXPECT_NEAR(circle->fillAmount, 95.69f / 371.29f, 1e-4f);
  EXPECT_EQ(mc->shownLevel(), "6");
  // The first frame takes the saved level as the starting point for later comparisons. If
  // prevLevel began at 1, loading this save would look like a rise to 6 and pay a reward on each
  // start.
  EXPECT_EQ(mc->prevLevel, 6);
  EXPECT_FALSE(RoomWorld::IsOpen(*dialog));
  EXPECT_EQ(SaveManager::coinsCount(), 500);

  nlohmann::json dump;
  mc->Dump(dump);
  EXPECT_EQ(dump["coinsText"], "500");
  EXPECT_EQ(dump["levelText"], "6");
  EXPECT_EQ(dump["CurrentAction"], "None");
}

TEST(MainController, LevelUpRewardIsPaidOncePerRefreshByTheLevelReached) {
  // The reward is 100 coins times the level reached, paid once for the whole rise. Going from 1 to
  // 6 in one gain pays 600, not the sum of the levels passed on the way.
  struct Case {
    float from, to;
    int reward;  // 0: no dialog
    int level;
  } cases[] = {
      {100, 100.5f, 200, 2},
      {0, 100, 0, 1},
      {0, 1000, 600, 6},  // the experience promo code: 1 to 6 in one gain
      {231, 240, 0, 3},   // within a level
      {500, 400, 0, 4},   // losing points pays nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    RoomWorld w;
    SaveManager::SetLevelPoints(c.from);
    WindowDialog* dialog = w.AddDialog();
    auto* mc = w.AddRoom();
    // This frame makes the starting level the one to compare with; the gain below is then the
    // first change the room can reward.
    w.Frame();
    // Coins are compared as a difference from here, so the check does not depend on the starting
    // sum.
    const int coins = SaveManager::coinsCount();

    SaveManager::SetLevelPoints(c.to);  // the setter refreshes the room at once
    EXPECT_EQ(mc->shownLevel(), std::to_string(c.level));
    EXPECT_EQ(SaveManager::coinsCount(), coins + c.reward);
    if (c.reward == 0) {
      EXPECT_FALSE(RoomWorld::IsOpen(*dialog));
      EXPECT_EQ(w.world.timeScale(), 1.0f);
      continue;
    }
    ASSERT_TRUE(RoomWorld::IsOpen(*dialog));
    EXPECT_EQ(RoomWorld::DialogText(*dialog), MainController::LevelUpText(c.level, c.reward));
    EXPECT_EQ(mc->shownCoins(), std::to_string(coins + c.reward));
    EXPECT_EQ(w.world.timeScale(), 0.0f);  // the room waits for the dialog
    // Pressing OK is what lets time run again; the reward itself was already paid when the dialog
    // opened.
    dialog->_OK_();
    EXPECT_EQ(w.world.timeScale(), 1.0f);
    EXPECT_FALSE(RoomWorld::IsOpen(*dialog));

    SaveManager::SetLevelPoints(c.to);  // the same level again pays nothing
    EXPECT_FALSE(RoomWorld::IsOpen(*dialog));
    EXPECT_EQ(SaveManager::coinsCount(), coins + c.reward);
  }
  EXPECT_EQ(MainController::LevelUpText(2, 200), "Ураааа, Ты достиг 2 уровня! Держи 200 монет за старания :)");
}

TEST(MainController, RewardWithoutADialogDoesNotPauseTheRoom) {
  RoomWorld w;  // a scene without the dialog
  w.AddRoom();
  w.Frame();
  // 150 points are level 2, so the 500 starting coins become 700 even though no dialog can tell
  // the player.
  SaveManager::SetLevelPoints(150);
  EXPECT_EQ(SaveManager::coinsCount(), 700);
  EXPECT_EQ(w.world.timeScale(), 1.0f);  // nothing on screen could ever resume it
}

TEST(MainController, CoinsAddAndShow) {
  RoomWorld w;
  pk::Text* coins = w.world.CreateObject("Coins")->AddComponent<pk::Text>();
  auto* mc = w.AddRoom([&](MainController& m) {
    m.coinsText = coins;
  });
  // The sum is stored and shown in one call, with no frame in between: 500 + 25 = 525.
  mc->AddCoins(25);
  EXPECT_EQ(SaveManager::coinsCount(), 525);
  EXPECT_EQ(coins->text, "525");
  // The balance is not held at zero: 525 - 600 is stored and shown as -75.
  mc->AddCoins(-600);
  EXPECT_EQ(coins->text, "-75");
}

TEST(MainController, PillsShowLargeNumbersCompactly) {
  // Numbers below 10000 are written in full. Above that there is one decimal after a comma, left
  // out when it is zero (10К) or when the shortened number has three digits (123К). A negative
  // number is shortened like a positive one and keeps its sign.
  struct Case {
    int64_t value;
    const char* shown;
  } cases[] = {{0, "0"},         {9999, "9999"},       {10000, "10К"},          {12345, "12,3К"},
               {123456, "123К"}, {4500000, "4,5М"},    {2147483647, "2,1Млрд"}, {-75, "-75"},
               {-12345, "-12,3К"}};
  for (const auto& c : cases) EXPECT_EQ(MainController::CompactNumber(c.value), c.shown) << c.value;
  RoomWorld w;
  pk::Text* coins = w.world.CreateObject("Coins")->AddComponent<pk::Text>();
  auto* mc = w.AddRoom([&](MainController& m) { m.coinsText = coins; });
  // The new game's 500 coins are subtracted first, so the total lands exactly on 2147483647, the
  // largest 32-bit int, without overflowing.
  mc->AddCoins(2147483647 - 500);
  EXPECT_EQ(coins->text, "2,1Млрд");
  EXPECT_EQ(mc->shownCoins(), "2147483647");  // the whole number stays in the controller
}

TEST(MainController, CareActionShowsExactlyItsObject) {
  RoomWorld w;
  Recorder rec;
  // An object's position in this list equals the number of the action that shows it.
  std::vector<pk::Object*> actions;
  pk::Object* games = w.world.CreateObject("GamesButtons");
  pk::Object* gameplay = w.world.CreateObject("GameplayButtons");
  for (int i = 0; i < 5; ++i) actions.push_back(w.world.CreateObject("Action" + std::to_string(i)));
  auto* mc = w.AddRoom([&](MainController& m) {
    rec.Plug(m);
    for (int i = 0; i < 5; ++i) m.actionsObjects[static_cast<size_t>(i)] = actions[static_cast<size_t>(i)];
    m.gamesButtons = games;
    m.gameplayButtons = gameplay;
  });
  // The loop goes one past the five objects: action 5 matches no index, so all five must be off
  // then.
  for (int a = 0; a <= 5; ++a) {
    const auto action = static_cast<ActionType>(a);
    SCOPED_TRACE(ToString(action));
    // The buttons and the eyes are first put into the state the call has to change; otherwise a
    // call that did nothing could pass.
    games->SetActive(true);
    gameplay->SetActive(false);
    rec.eyes->SetEyes(EyesType::Angry, 0);
    // The second argument alternates, true for even actions, while the expectations below do not
    // depend on it.
    mc->SetActiveAction(action, a % 2 == 0);
    EXPECT_EQ(mc->CurrentAction, action);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(actions[static_cast<size_t>(i)]->activeSelf(), i == a) << i;
    EXPECT_FALSE(games->activeSelf());
    EXPECT_TRUE(gameplay->activeSelf());
    // Every action but sleep (which closes them itself) resets the holder's eyes.
    EXPECT_EQ(rec.eyes->currentType, action == ActionType::Sleep ? EyesType::Angry : EyesType::Simple);
  }
}

TEST(MainController, TouchZones) {
  struct Case {
    TouchZoneType zone;
    std::vector<std::string> calls;
  } cases[] = {
      {TouchZoneType::Puzo, {"emotion Wow 0.3"}},
      {TouchZoneType::Mouth, {"emotion Smile3 0.3"}},
      {TouchZoneType::Eye, {"eyes Lock 0.5"}},
      {TouchZoneType::Hand, {}},
      {TouchZoneType::Foot, {}},
      {TouchZoneType::Fap, {"emotion Smile2 0.5", "moveEyes up"}},
  };
  // One room serves the whole table. That works because Observe runs out the locks and clears the
  // trigger left by the row before.
  RoomWorld w;
  Recorder rec;
  auto* mc = w.AddRoom([&](MainController& m) { rec.Plug(m); });
  for (const auto& c : cases) {
    // A new capture for each row keeps a message from an earlier zone out of the check below.
    pk::LogCapture log;
    mc->TouchToZone(c.zone);
    EXPECT_EQ(rec.Observe(), c.calls) << ToString(c.zone);
    // No voice clips in this room: the zones that speak say so in the log instead of crashing.
    const bool speaks = c.zone == TouchZoneType::Eye || c.zone == TouchZoneType::Fap;
    EXPECT_EQ(log.Contains("voice clip"), speaks) << ToString(c.zone);
  }
}

TEST(MainController, SpeaksAndCheersThroughTheSoundManager) {
  RoomWorld w;
  pk::AudioOptions options;
  // No sound device is needed: with this output the plays are still recorded, and the test reads
  // them from plays().
  options.output = pk::AudioOptions::Output::None;
  auto* audio = w.world.AddService(std::make_unique<pk::Audio>(w.world, options));
  w.world.Instantiate("SoundManager", [&](pk::Object& root) {
    auto* sm = root.AddComponent<SoundManager>();
    sm->voice = w.world.CreateObject("Voice", &root)->AddComponent<pk::AudioSource>();
  });
  // The music player's controls are switched on by the room.
  pk::Object* playerCanvas = nullptr;
  w.world.Instantiate("MusicPlayer", [&](pk::Object& root) {
    auto* player = root.AddComponent<MusicPlayer>();
    player->songs.push_back({"Песенка", nullptr});
    playerCanvas = w.world.CreateObject("Canvas", &root);
    playerCanvas->SetActive(false);
    player->canvas = playerCanvas;
  });
  // A tenth of a second of mono sound: 4410 samples at 44100 per second.
  auto clip = [](const char* name) { return pk::AudioClip::FromSamples(name, std::vector<float>(4410, 0.1f), 1, 44100); };
  auto* mc = w.AddRoom([&](MainController& m) {
    // The controller picks voice clips by position, so the order matters: the eye zone must play
    // index 2. The fillers have names of their own, so a wrong index shows up in the failure.
    for (const char* name : {"c0", "c1", "eye", "c3", "c4", "fap"}) m.clips.push_back(clip(name));
    m.newLevel = clip("newLevel");
  });
  EXPECT_TRUE(playerCanvas->activeSelf());
  w.Frame();
  // Whatever start-up played is dropped, so the size checks below count the sounds of one action
  // only.
  audio->ClearPlays();

  mc->TouchToZone(TouchZoneType::Eye);
  ASSERT_EQ(audio->plays().size(), 1u);
  EXPECT_EQ(audio->plays()[0].clip, "eye");
  EXPECT_EQ(audio->plays()[0].channel, "SoundManager/Voice");

  audio->ClearPlays();
  // 101 points are just past the bound of 100, so the level rises to 2 and its sound plays once,
  // at full volume and normal pitch.
  SaveManager::SetLevelPoints(101);
  ASSERT_EQ(audio->plays().size(), 1u);
  EXPECT_EQ(audio->plays()[0].clip, "newLevel");
  EXPECT_EQ(audio->plays()[0].volume, 1.0f);
  EXPECT_EQ(audio->plays()[0].pitch, 1.0f);
}

TEST(MainController, OpensScenesByBuildIndex) {
  RoomWorld w;
  w.world.RegisterScene(1, "Doll", [](pk::World&) {});
  w.world.RegisterScene(7, "Runner", [](pk::World&) {});
  w.world.RegisterScene(0, "Main", [](pk::World& world) { world.CreateObject("Room"); });
  w.world.LoadScene(0);
  w.Frame();
  auto* mc = w.AddRoom();
  // The scene is checked after a frame has run, since the request is not expected to take effect
  // inside the call.
  mc->OpenGame(7);
  w.Frame();
  EXPECT_EQ(w.world.activeScene().name, "Runner");

  w.world.LoadScene(0);
  w.Frame();
  // The controller is created anew after the return to scene 0, and mc is replaced with it; the
  // old pointer must not be used across a scene change.
  mc = w.AddRoom();
  pk::LogCapture log;
  // An index without a registered scene is reported in the log and leaves the current scene
  // running, so the same controller can open the doll scene afterwards.
  mc->OpenGame(42);
  w.Frame();
  EXPECT_TRUE(log.Contains("no scene with build index 42"));
  EXPECT_EQ(w.world.activeScene().name, "Main");
  mc->_OpenDallScene_();
  w.Frame();
  EXPECT_EQ(w.world.activeScene().name, "Doll");
}

TEST(MainController, GraphicsSwitch) {
  RoomWorld w;
  Recorder rec;
  pk::Object* high = w.world.CreateObject("High");
  pk::Object* low = w.world.CreateObject("Low");
  auto* mc = w.AddRoom([&](MainController& m) {
    rec.Plug(m);
    m.hightObjs = {high};
    m.lowObjs = {low};
  });
  // A new room starts with the best graphics, so the first switch goes down to the low set, the
  // second back up and the third down again.
  EXPECT_TRUE(mc->bestGraphics());
  mc->_ChangeGraphics_();
  EXPECT_FALSE(mc->bestGraphics());
  EXPECT_FALSE(high->activeSelf());
  EXPECT_TRUE(low->activeSelf());
  mc->_ChangeGraphics_();
  EXPECT_TRUE(high->activeSelf());
  EXPECT_FALSE(low->activeSelf());
  // RoomQuality must follow the controller's choice in both directions, not just the two object
  // lists.
  EXPECT_TRUE(rec.quality->best());
  mc->_ChangeGraphics_();
  EXPECT_FALSE(rec.quality->best());
}

TEST(MainController, DamagedSaveIsToldOnce) {
  namespace fs = std::filesystem;
  // A player's game (coins, a bought hat) that then got damaged in three ways.
  auto played = [](const std::string& path) {
    // The store is closed when the lambda returns, so the damage below is done to a finished file
    // and not under an open one.
    pk::KeyValueStore store(path);
    store.SetInt("isNewGame", 1);
    store.SetInt("coinsCount", 2750);
    // 300 values of 150 characters are at least 45,000 bytes, more than ten blocks of 4096. The
    // file then has a middle that can be lost while other data survives.
    for (int i = 0; i < 300; ++i) store.SetString("isClothboughtШляпа" + std::to_string(i), std::string(150, 'x'));
  };
  struct Case {
    const char* name;
    bool played, keepBackup, overwriteMiddlePage;
    const char* told;
    int coins;
  } cases[] = {
      {"garbage, nothing to save", false, false, false, MainController::kStoreRecoveredText, 500},
      {"a page overwritten", true, false, true, MainController::kStoreSalvagedText, 2750},
      {"garbage, with the backup", true, true, false, MainController::kStoreFromBackupText, 2750},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pk::test::TempDir dir;
    const std::string path = dir / "store.db";
    if (c.played) played(path);
    // Removing the backup forces recovery to work from the damaged file itself. When there is no
    // such file, the removal does nothing.
    if (!c.keepBackup) fs::remove(path + ".backup");
    if (c.overwriteMiddlePage) {
      std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
      // The integer divisions round down to the start of a block: a file of 20 blocks gives 20 / 2
      // * 4096 = 40960. Opening for both reading and writing keeps the rest of the file.
      f.seekp(static_cast<std::streamoff>(fs::file_size(path) / 4096 / 2 * 4096));
      f << std::string(4096, '\x7f');
    } else {
      std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(3000, '#');
    }
    RoomWorld w(path);
    // Without detected damage the dialog checks would mean nothing, so the test stops here if the
    // store opened normally.
    ASSERT_TRUE(w.store->recoveredFromCorruption());
    WindowDialog* dialog = w.AddDialog();
    w.AddRoom();
    w.Frame();
    ASSERT_TRUE(RoomWorld::IsOpen(*dialog));
    EXPECT_EQ(RoomWorld::DialogText(*dialog), c.told);
    // 500 means nothing could be recovered and a new game began; 2750 means the player's coins
    // came through.
    EXPECT_EQ(SaveManager::coinsCount(), c.coins);
    dialog->_OK_();

    // The room loaded again in the same run does not repeat it.
    w.AddRoom();
    w.Frame();
    EXPECT_FALSE(RoomWorld::IsOpen(*dialog));
  }
}

TEST(MainController, RoomStateBuildsBothComponents) {
  RoomWorld w;
  RoomState room = AddRoomState(w.world);
  ASSERT_NE(room.mainController, nullptr);
  ASSERT_NE(room.valuesController, nullptr);
  // The two components must be linked to each other, not merely both present.
  EXPECT_EQ(room.mainController->valuesController.Get(), room.valuesController);
  EXPECT_EQ(w.store->GetInt(kAlreadyKey), 1);
  // The 500 coins show that the new-game start-up also ran through this way of building the room.
  EXPECT_EQ(SaveManager::coinsCount(), 500);
  // The game's drain times, read from the content folder.
  EXPECT_EQ(room.valuesController->spendSeconds,
            ValuesController::LoadSpendSeconds(pk::test::SourceDir() + "/content/tuning.json"));
}

}  // namespace
}  // namespace pufkin
