// A frame of the running room must not touch the heap once everything it shows is built: on a phone
// (and on llvmpipe) every allocation in the frame is time taken from the 16 ms and a source of
// stutter. The room runs here as the player has it: the HUD, the music playing and a dialog open,
// drawn on a real offscreen GL context when the machine gives one.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bench/alloc_counter.h"
#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/physics2d.h"
#include "engine/physics/rigid_body2d.h"
#include "engine/physics/physics3d.h"
#include "engine/platform/headless_platform.h"
#include "engine/platform/sdl_platform.h"
#include "engine/render/gl.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/store/key_value_store.h"
#include "engine/ui/ui_service.h"
#include "game/care/action_shower.h"
#include "game/care/action_sleep.h"
#include "game/minigames/game_page.h"
#include "game/minigames/game_space.h"
#include "game/room/main_controller.h"
#include "game/room/pufkin_greeting.h"
#include "game/scenes/scenes.h"
#include "game/sound/music_player.h"
#include "game/sound/sound_manager.h"
#include "game/state/save_manager.h"
#include "game/ui/window_dialog.h"
#include "game/ui/windows.h"

namespace pufkin {
namespace {

struct RunningRoom {
  pk::World world;
  std::unique_ptr<pk::Platform> platform;
  bool rendered = false;

  RunningRoom() {
    pk::Log::SetStderr(false);
    auto* store = world.AddService(std::make_unique<pk::KeyValueStore>(""));
    SaveManager::SetStore(store);
    AddServices(world);
    pk::PlatformOptions options;
    options.offscreen = true;
    platform = pk::CreateSdlPlatform(world, options);
    rendered = platform != nullptr;
    if (!platform) platform = pk::CreateHeadlessPlatform(world, options);
    RegisterScenes(world);
    StartGame(world);
    for (int i = 0; i < 600 && !MainController::Instance.Get(); ++i) Frame();
  }
  ~RunningRoom() { SaveManager::SetStore(nullptr); }
  void Frame() {
    platform->PumpEvents(world);
    world.Frame(16667);
    platform->Present(world);
  }
};

TEST(SteadyFrame, TheRoomWithHudMusicAndADialogAllocatesNothing) {
  RunningRoom room;
  ASSERT_TRUE(MainController::Instance.Get()) << "the room did not load";
  auto* dialog = Windows::GetWindow<WindowDialog>(room.world);
  ASSERT_TRUE(dialog);
  dialog->OpenInfo("Пуфкин хочет есть!", nullptr);
  std::vector<MusicPlayer*> players;
  room.world.FindObjectsOfType<MusicPlayer>(players);
  ASSERT_EQ(players.size(), 1u);
  players[0]->PlayMusic(0);
  // The aquarium's fish swim on: the ones that swam out are sent again, nothing new is made.
  ASSERT_TRUE(room.world.Find("Room3D/FishSpawner"));
  // Warm-up: the dialog's pop-in, glyphs entering the atlas, the first music buffers, uploads.
  for (int i = 0; i < 120; ++i) room.Frame();
  // Pictures of screens not on show are painted by a worker after the first frames; its work is
  // start-up, not a steady frame.
  for (int i = 0; i < 6000 && !pk::Texture::BackgroundPaintingIdle(); ++i) room.Frame();
  room.Frame();
  ASSERT_TRUE(dialog->object().activeInHierarchy()) << "the dialog should still be open";

  constexpr int kFrames = 300;
  long before = bench::Allocations();
  for (int i = 0; i < kFrames; ++i) room.Frame();
  long allocations = bench::Allocations() - before;
  RecordProperty("allocations", std::to_string(allocations));
  RecordProperty("rendered", room.rendered ? "gl" : "headless");
  EXPECT_EQ(allocations, 0) << allocations << " allocations in " << kFrames << " steady frames ("
                            << (room.rendered ? "rendered" : "headless") << ")";
}

// Each care action as the player keeps it running: feeding with food on the plates, the shower
// on (the sponge's outline of Pufkin is a resting polygon), the games box, the touch action and
// sleep with the light off (a note floats up every half second, the level points and the sleep
// need grow).
TEST(SteadyFrame, TheCareActionsAllocateNothing) {
  RunningRoom room;
  MainController* controller = MainController::Instance.Get();
  ASSERT_TRUE(controller) << "the room did not load";
  for (const char* food : {"Конфета", "Яблоко", "Банан"}) SaveManager::AddFoodItem(food, 5);
  for (int i = 0; i < 6000 && !pk::Texture::BackgroundPaintingIdle(); ++i) room.Frame();
  // Pufkin's hello when the room opens (his voice line loaded, a line in the log) is an event of
  // the start, not of a running action.
  for (int i = 0; i < 1200 && !PufkinGreeting::greetedThisRun; ++i) room.Frame();
  for (ActionType action : {ActionType::Food, ActionType::Shower, ActionType::Smile, ActionType::Fap, ActionType::Sleep}) {
    controller->SetActiveAction(action, false);
    if (action == ActionType::Shower)
      if (auto* tap = room.world.FindObjectOfType<ShowerSwitcher>()) tap->Toggle();
    if (action == ActionType::Sleep)
      if (auto* sleep = room.world.FindObjectOfType<ActionSleep>()) sleep->_Turn_();
    // The action's pop-in, its glyphs and pictures; asleep, the notes that float at once and the
    // digits of the level points as they count up.
    for (int i = 0; i < (action == ActionType::Sleep ? 600 : 120); ++i) room.Frame();
    constexpr int kFrames = 200;
    long before = bench::Allocations();
    for (int i = 0; i < kFrames; ++i) room.Frame();
    EXPECT_EQ(bench::Allocations() - before, 0) << "action " << static_cast<int>(action) << ", " << kFrames << " frames";
  }
}

// Every tap of a button clicks, every coin rings: an effect takes a copy of the sound object that
// has finished its clip, and the log of what played writes over its oldest entry in place.
TEST(SteadyFrame, SoundEffectsOnceHeardAllocateNothing) {
  RunningRoom room;
  ASSERT_TRUE(MainController::Instance.Get()) << "the room did not load";
  SoundManager* sounds = SoundManager::Instance.Get();
  ASSERT_TRUE(sounds);
  for (int i = 0; i < 6000 && !pk::Texture::BackgroundPaintingIdle(); ++i) room.Frame();
  for (int i = 0; i < 1200 && !PufkinGreeting::greetedThisRun; ++i) room.Frame();
  auto burst = [&] {  // three taps in quick succession, and the time for their copies to be put away
    for (int i = 0; i < 3; ++i) {
      sounds->Click();
      sounds->Coin();
      room.Frame();
    }
    for (int i = 0; i < 150; ++i) room.Frame();
  };
  burst();
  const size_t children = sounds->object().childCount();
  long before = bench::Allocations();
  for (int i = 0; i < 4; ++i) burst();
  EXPECT_EQ(bench::Allocations() - before, 0);
  EXPECT_EQ(sounds->object().childCount(), children) << "the copies are taken again, not made anew";
  EXPECT_EQ(sounds->object().FindChild("click"), nullptr) << "a finished effect is put away";
}

// The space game in play: rocks, comets and stars fall down the lanes ever faster, each sent
// again once it has fallen out (the saucer is kept out of their way: a crash ends the game).
TEST(SteadyFrame, TheSpaceGameInPlayAllocatesNothing) {
  RunningRoom room;
  ASSERT_TRUE(MainController::Instance.Get()) << "the room did not load";
  SaveManager::SetLevelPoints(5000);  // every game page open
  room.Frame();
  if (auto* dialog = Windows::GetWindow<WindowDialog>(room.world); dialog && dialog->object().activeSelf()) dialog->_OK_();
  for (int i = 0; i < 6000 && !pk::Texture::BackgroundPaintingIdle(); ++i) room.Frame();
  for (int i = 0; i < 1200 && !PufkinGreeting::greetedThisRun; ++i) room.Frame();
  auto* pages = room.world.FindObjectOfType<GamePage>(true);
  ASSERT_TRUE(pages);
  pages->_ChooseGame_(2);
  auto* game = room.world.FindObjectOfType<GameSpace>();
  auto* ship = room.world.FindObjectOfType<Game3Player>();
  ASSERT_TRUE(game && ship);
  ship->object().SetActive(false);
  // Warm-up: the score's digits, the things' first falls (their shapes' first records), the
  // sprites' first draws.
  for (int i = 0; i < 900; ++i) room.Frame();
  ASSERT_FALSE(game->isGameOver());
  long before = bench::Allocations();
  for (int i = 0; i < 600; ++i) room.Frame();
  EXPECT_EQ(bench::Allocations() - before, 0) << "over ten seconds of play";
  EXPECT_GT(game->waiting(), 0u);
}

// The fish in the room and the arcade games run on the 2D world: bodies resting on the ground
// (solid contacts every step), one sliding through a trigger zone and out again, must step
// without the heap once their contacts have been seen.
TEST(SteadyFrame, TwoDimensionalPhysicsStepsAllocateNothing) {
  pk::World w;
  pk::Object* ground = w.CreateObject("Ground");
  ground->localPosition = {0, -1, 0};
  ground->AddComponent<pk::BoxCollider2D>()->size = {40, 2};
  for (int i = 0; i < 4; ++i) {
    pk::Object* ball = w.CreateObject("Ball");
    ball->localPosition = {-3.0f + 2.0f * i, 0.5f, 0};
    ball->AddComponent<pk::RigidBody2D>();
    ball->AddComponent<pk::CircleCollider2D>()->radius = 0.5f;
  }
  pk::Object* zone = w.CreateObject("Zone");
  zone->localPosition = {0, 3, 0};
  auto* area = zone->AddComponent<pk::BoxCollider2D>();
  area->size = {2, 2};
  area->isTrigger = true;
  // A resting concave trigger, as the sponge sees Pufkin: split into convex parts once, not each step.
  pk::Object* outline = w.CreateObject("Outline");
  outline->localPosition = {8, 3, 0};
  auto* shape = outline->AddComponent<pk::PolygonCollider2D>();
  shape->points = {{-1, -1}, {1, -1}, {1, 1}, {0, 0.2f}, {-1, 1}};
  shape->isTrigger = true;
  pk::Object* fish = w.CreateObject("Fish");
  fish->localPosition = {-6, 3, 0};
  auto* swim = fish->AddComponent<pk::RigidBody2D>();
  swim->gravityScale = 0;
  fish->AddComponent<pk::CircleCollider2D>()->radius = 0.3f;
  // The aquarium's fish: a tap box with no body, moved every frame and turned to face the way
  // it swims (its scale flipped), which leaves the same box.
  pk::Object* tappable = w.CreateObject("TapFish");
  tappable->localPosition = {4, -6, 0};
  tappable->AddComponent<pk::BoxCollider2D>()->size = {1.2f, 0.6f};
  int frame = 0;
  auto step = [&] {
    tappable->localPosition.x += 0.02f;
    if (++frame % 40 == 0) tappable->localScale.x = -tappable->localScale.x;
    w.Frame(pk::kFixedStepMicros);
  };
  // Warm-up: the fish crosses the zone once (enter and exit), the balls settle.
  swim->SetVelocity({4, 0});
  for (int i = 0; i < 150; ++i) step();
  swim->SetVelocity({-4, 0});
  for (int i = 0; i < 150; ++i) step();
  ASSERT_GT(w.GetService<pk::Physics2D>()->bodyCount(), 4u);

  swim->SetVelocity({4, 0});
  long before = bench::Allocations();
  for (int i = 0; i < 150; ++i) step();  // through the zone again, the tap box turning
  EXPECT_EQ(bench::Allocations() - before, 0);
}

}  // namespace
}  // namespace pufkin
