// The care actions by their rules: what a bite gives and when he refuses, which foods the plates
// show, the plate hidden after the last item, the shower's start line and its points, the sleep
// ticks, and the fish and the selector.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/camera.h"
#include "engine/core/object.h"
#include "engine/physics/collider2d.h"
#include "engine/render/sprite_renderer.h"
#include "game/care/action_shower.h"
#include "game/care/action_sleep.h"
#include "game/care/room_extras.h"
#include "game/sound/sound_manager.h"
#include "game/state/save_manager.h"
#include "tests/care/care_fixture.h"

namespace pufkin {
namespace {

using test::CareWorld;
using test::Food;

// The needs' values and timestamps are both indexed by ActionType. The shower and sleep tests
// below write their indexes out as 1 and 3.
constexpr size_t kFood = static_cast<size_t>(ActionType::Food);

// --- feeding

TEST(Feeding, FullAtNinetyNineRefusesAndSpendsNothingJustBelowEats) {
  struct Case {
    float need;
    bool eats;
  };
  // 99 is the first value that refuses, and 98.9 is just below it. Stock and level points are
  // compared as absolute numbers, so each case needs a new world that starts with none.
  for (Case c : {Case{99.0f, false}, Case{100.0f, false}, Case{98.9f, true}}) {
    CareWorld w({Food("Яблоко", 10, 40)});
    // The stock has to be there before the action is switched on, because that is when the plates
    // take their food.
    SaveManager::AddFoodItem("Яблоко", 2);
    w.actionObj->SetActive(true);
    FoodObject* f = w.FoodOn(0);
    ASSERT_NE(f, nullptr);
    const int64_t before = w.needs->timestampes()[kFood];
    // Writes the gauge alone and leaves the timestamp as it was, so the difference from before is
    // purely what the bite gave. No frame runs between this and Eat, so nothing can recalculate
    // the gauge.
    w.SetNeed(ActionType::Food, c.need);
    w.plates[0]->Eat(*f);
    EXPECT_EQ(SaveManager::GetFoodItemCount("Яблоко"), c.eats ? 1 : 2) << c.need;
    EXPECT_EQ(w.needs->timestampes()[kFood] - before, c.eats ? 40 : 0) << c.need;
    // 40 points over 20 give 2 level points.
    EXPECT_EQ(SaveManager::levelPoints(), c.eats ? 2.0f : 0.0f) << c.need;
    // Refused, the food stays in the finger; eaten, another of its kind takes its place.
    EXPECT_EQ(w.plates[0]->currentCandy(), "Яблоко");
  }
}

TEST(Feeding, LevelPointsAreTheWholePartOfPointsOverTwenty) {
  struct Case {
    int points;
    float levelPoints;
  };
  // The fraction is dropped and not rounded: 19 / 20 = 0.95 gives 0, and 79 / 20 = 3.95 gives 3.
  for (Case c : {Case{10, 0}, Case{19, 0}, Case{40, 2}, Case{60, 3}, Case{79, 3}}) {
    CareWorld w({Food("f", 10, c.points)});
    SaveManager::AddFoodItem("f", 1);
    w.actionObj->SetActive(true);
    const int64_t before = w.needs->timestampes()[kFood];
    w.SetNeed(ActionType::Food, 50);
    w.plates[0]->Eat(*w.FoodOn(0));
    // The need gets the full points even where they are too few for a level point.
    EXPECT_EQ(w.needs->timestampes()[kFood] - before, c.points);
    EXPECT_EQ(SaveManager::levelPoints(), c.levelPoints) << c.points;
  }
}

TEST(Feeding, PlatesShowTheCheapestInStockEqualPricesInCatalogueOrder) {
  // "none" is the cheapest of all but is left out of stock, so it must not take a plate. "dear" is
  // in stock but fourth by price, and there are three plates.
  CareWorld w({Food("dear", 50, 1), Food("tieA", 10, 1), Food("none", 1, 1), Food("tieB", 10, 1), Food("cheap", 5, 1)});
  for (const char* n : {"dear", "tieA", "tieB", "cheap"}) SaveManager::AddFoodItem(n, 1);
  w.actionObj->SetActive(true);
  // The shop's page sorts its catalogue by level then price; that order is the catalogue's now.
  std::vector<std::string> shown;
  for (int i = 0; i < 3; ++i) shown.push_back(w.plates[static_cast<size_t>(i)]->currentCandy());
  EXPECT_EQ(shown, (std::vector<std::string>{"cheap", "tieA", "tieB"}));
}

TEST(Feeding, TheLastItemEatenHidesItsPlateAThenthOfASecondLater) {
  CareWorld w({Food("a", 5, 10), Food("b", 6, 10)});
  SaveManager::AddFoodItem("a", 1);
  SaveManager::AddFoodItem("b", 1);
  w.actionObj->SetActive(true);
  ASSERT_TRUE(w.PlateShown(0) && w.PlateShown(1));
  EXPECT_FALSE(w.PlateShown(2));
  // Well below 99, so the bite is not refused.
  w.SetNeed(ActionType::Food, 10);
  w.plates[0]->Eat(*w.FoodOn(0));
  // "b" is on the other plate already, so this one has nothing left to take.
  EXPECT_EQ(w.plates[0]->currentCandy(), "");
  // Two frames of 0.06 s stand on either side of the 0.1 s wait: 0.06 is before it and 0.12 after.
  w.world.Frame(60000);
  EXPECT_TRUE(w.PlateShown(0)) << "still there before 0.1 s";
  w.world.Frame(60000);
  EXPECT_FALSE(w.PlateShown(0));
  EXPECT_TRUE(w.PlateShown(1));
}

TEST(Feeding, AnEmptyStockAsksToGoToTheShopAndYesOpensIt) {
  CareWorld w({Food("a", 5, 10)});
  bool opened = false;
  w.food->openShop = [&] { opened = true; };
  // Switching the action on with nothing in stock is enough to bring up the question; no frame is
  // needed in between.
  w.actionObj->SetActive(true);
  EXPECT_TRUE(test::RoomWorld::IsOpen(*w.dialog));
  EXPECT_EQ(test::RoomWorld::DialogText(*w.dialog), ActionFood::kNoFoodQuestion);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(w.PlateShown(i));
  w.dialog->_YES_();
  EXPECT_TRUE(opened);
}

TEST(Feeding, AFoodTakenOffTheMouthAndBackAfterARefusalIsTriedAgain) {
  CareWorld w({Food("a", 5, 20)});
  SaveManager::AddFoodItem("a", 1);
  w.actionObj->SetActive(true);
  pk::Object* mouth = w.world.CreateObject("Mouth");
  mouth->SetTag("mouth");
  mouth->AddComponent<pk::CircleCollider2D>()->isTrigger = true;
  // Away from the plates around the origin, so the food meets the mouth only when the test moves
  // it there.
  mouth->SetPosition({5, 5, 0});
  FoodObject* f = w.FoodOn(0);
  ASSERT_NE(f, nullptr);
  w.Frame();
  // The food is put at the mouth's x and y but at another depth, which does not matter to 2D
  // colliders. The frame afterwards lets the physics notice the contact.
  auto touch = [&] {
    f->object().SetPosition({5, 5, -2});
    w.Frame();
  };
  auto away = [&] {
    f->object().SetPosition({0, 0, -2});
    w.Frame();
  };
  // Goes through AddPoints and not SetNeed because frames run before the bite: a gauge written by
  // hand could be recalculated from the timestamp, while moved points stay.
  w.needs->AddPoints(ActionType::Food, 100000);  // full
  touch();
  EXPECT_EQ(SaveManager::GetFoodItemCount("a"), 1);
  // The contact has to end first. The second try comes from a new touch, not from staying on the
  // mouth.
  away();
  w.needs->AddPoints(ActionType::Food, -200000);  // hungry again
  touch();
  EXPECT_EQ(SaveManager::GetFoodItemCount("a"), 0);
}

TEST(Feeding, AFoodLetGoOfAwayFromTheMouthGoesBackAndNothingIsSpent) {
  CareWorld w({Food("a", 5, 20)});
  // Screen size and camera are both needed here, because the finger is given in pixels and has to
  // be turned into a place in the world.
  w.world.SetScreenSize({540, 960});
  pk::Object* camObj = w.world.CreateObject("Main Camera");
  camObj->SetTag("MainCamera");
  camObj->localPosition = {0, 0, -10};
  auto* cam = camObj->AddComponent<pk::Camera>();
  SaveManager::AddFoodItem("a", 1);
  w.actionObj->SetActive(true);
  w.Seconds(0.5f);  // grown on its plate
  FoodObject* f = w.FoodOn(0);
  ASSERT_NE(f, nullptr);
  // The finger goes down exactly where the camera shows the food, so the press finds it wherever
  // its plate stands.
  pk::Vec3 px = cam->WorldToScreenPoint(f->object().position());
  auto frame = [&] { w.world.Frame(16667); };
  w.world.input().PushPointerDown({px.x, px.y});
  frame();
  ASSERT_TRUE(f->isPushed());
  // The food follows the finger on its drag plane.
  w.world.input().PushPointerMove({px.x + 120, px.y + 200});
  frame();
  frame();
  EXPECT_EQ(f->object().position().z, f->dragPlaneZ);
  EXPECT_GT(f->object().position().y, 0.5f);
  // Let go away from any mouth: it slides back, still on its plate, nothing eaten.
  w.world.input().PushPointerUp({px.x + 120, px.y + 200});
  // Half a second of frames, enough for the slide back to end.
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_FALSE(f->isPushed());
  EXPECT_NEAR(f->object().localPosition.y, 0, 1e-3);
  EXPECT_NEAR(f->object().localPosition.z, -0.1f, 1e-3);
  // The same object as before, not a new one put on the plate in its place.
  EXPECT_EQ(&f->object(), &w.FoodOn(0)->object());
  EXPECT_EQ(SaveManager::GetFoodItemCount("a"), 1);
  EXPECT_EQ(w.plates[0]->currentCandy(), "a");
}

// --- shower

struct ShowerWorld : CareWorld {
  // The action is off while it is being put together, so its parts can be set after AddComponent
  // and are complete when a test switches it on. The sponge is left where the body is, a 2 by 2
  // box, so Wash hits unless a test moves the sponge.
  ShowerWorld() {
    actionObj2 = world.CreateObject("ActionShower");
    actionObj2->SetActive(false);
    pk::Object* body = world.CreateObject("BearShape", actionObj2);
    auto* shape = body->AddComponent<pk::BoxCollider2D>();
    shape->size = {2, 2};
    sponge = world.CreateObject("Sponge", actionObj2);
    point = world.CreateObject("SpongePos", sponge);
    tap = world.CreateObject("Tap", actionObj2)->AddComponent<ShowerSwitcher>();
    world.CreateObject("Water", &tap->object());
    shower = sponge->AddComponent<ActionShower>();
    shower->bearCollider = shape;
    shower->spongePos = point;
    shower->switcher = tap;
    shower->bubblesPrefab = [](pk::Object& root) { root.AddComponent<pk::SpriteRenderer>(); };
    auto sound = world.CreateObject("SoundManager")->AddComponent<SoundManager>();
    (void)sound;
    // The two clips are told apart by name, which is what SaidAtStart returns.
    washMe = pk::AudioClip::Create("wash_me", 100, 1, 1000);
    already = pk::AudioClip::Create("already", 100, 1, 1000);
    shower->washMe = washMe;
    shower->already = already;
  }
  // Starts the action at the given need and returns the name of the clip on the voice source, or
  // an empty string when there is none. It closes the action and stops the voice again, so calls
  // can follow one another in the same world.
  std::string SaidAtStart(float need) {
    SetNeed(ActionType::Shower, need);
    actionObj2->SetActive(true);
    pk::AudioSource* voice = SoundManager::Instance.Get()->voice.Get();
    std::string said = voice && voice->clip ? voice->clip->name() : "";
    actionObj2->SetActive(false);
    if (voice) voice->Stop();
    return said;
  }
  // Bubbles are made as children of the body, which has no other children here, so the child count
  // is the bubble count.
  int Bubbles() const { return static_cast<int>(shower->bearCollider.Get()->object().childCount()); }
  pk::Object* actionObj2 = nullptr;
  pk::Object* sponge = nullptr;
  pk::Object* point = nullptr;
  ShowerSwitcher* tap = nullptr;
  ActionShower* shower = nullptr;
  pk::AudioClipPtr washMe, already;
};

TEST(Shower, TheStartLineIsWashMeUpToNinetyFiveAndAlreadyAbove) {
  ShowerWorld w;
  w.Frame();
  // 95 itself still gets the washing line; the change comes just above it.
  EXPECT_EQ(w.SaidAtStart(95.0f), "wash_me");
  EXPECT_EQ(w.SaidAtStart(95.01f), "already");
  EXPECT_EQ(w.SaidAtStart(20.0f), "wash_me");
}

TEST(Shower, WithTheWaterOffScrubbingDoesNothing) {
  ShowerWorld w;
  w.actionObj2->SetActive(true);
  w.Frame();
  const int64_t before = w.needs->timestampes()[1];
  w.shower->Wash(0.1f);
  EXPECT_EQ(w.needs->timestampes()[1], before);
  EXPECT_EQ(SaveManager::levelPoints(), 0);
  EXPECT_EQ(w.Bubbles(), 0);
  // With the water off even the scrubbing time does not add up, so nothing is saved for when it is
  // turned on.
  EXPECT_EQ(w.shower->timer(), 0);
}

TEST(Shower, ScrubbingRaisesTheNeedAndGivesLevelPointsOnlyBelowNinetyNine) {
  struct Case {
    float need;
    float levelPoints;
  };
  for (Case c : {Case{50, 0.1f}, Case{98.9f, 0.1f}, Case{99, 0}, Case{100, 0}}) {
    ShowerWorld w;
    w.actionObj2->SetActive(true);
    // The tap starts closed, and one toggle opens it.
    w.tap->Toggle();
    ASSERT_TRUE(w.tap->isActive);
    w.Frame();
    const int64_t before = w.needs->timestampes()[1];
    // Set after the frame, which could otherwise recalculate the gauge before the scrub reads it.
    w.SetNeed(ActionType::Shower, c.need);
    w.shower->Wash(0.1f);
    // The need grows by 2 at 99 and at 100 as well. Only the level points stop there.
    EXPECT_EQ(w.needs->timestampes()[1] - before, 2) << c.need;
    EXPECT_FLOAT_EQ(SaveManager::levelPoints(), c.levelPoints) << c.need;
    EXPECT_EQ(w.Bubbles(), 1) << c.need;
  }
}

TEST(Shower, OffThePufkinNothingCountsAndLeavingSwitchesTheBodyOff) {
  ShowerWorld w;
  w.actionObj2->SetActive(true);
  w.tap->Toggle();
  // Well outside the 2 by 2 body. The water is running, so the place of the sponge is the one
  // reason nothing counts.
  w.sponge->SetPosition({5, 5, -3});
  w.shower->Wash(0.1f);
  EXPECT_EQ(w.Bubbles(), 0);
  w.actionObj2->SetActive(false);
  // activeSelf is false, so the body itself was switched off and is not merely hidden with its
  // parent. The next start therefore has to switch it on again.
  EXPECT_FALSE(w.shower->bearCollider.Get()->object().activeSelf());
  // The next start has the body to wash again.
  w.actionObj2->SetActive(true);
  EXPECT_TRUE(w.shower->bearCollider.Get()->object().activeInHierarchy());
}

// --- sleep

struct SleepWorld : CareWorld {
  // Built switched off like the shower, so shadow, figure and note builder are in place before the
  // action first starts.
  SleepWorld() {
    world.CreateObject("SoundManager")->AddComponent<SoundManager>();
    obj = world.CreateObject("ActionSleep");
    obj->SetActive(false);
    sleep = obj->AddComponent<ActionSleep>();
    sleep->shadow = world.CreateObject("Shadow", obj);
    sleep->brumkaSleep = world.CreateObject("Figure", obj);
    sleep->notePrefab = [](pk::Object& root) {
      root.AddComponent<pk::SpriteRenderer>();
      root.AddComponent<Note>();
    };
  }
  pk::Object* obj = nullptr;
  ActionSleep* sleep = nullptr;
};

TEST(Sleep, OneTickPerHalfSecondAsleepAndTheFirstComesAtOnce) {
  SleepWorld w;
  w.obj->SetActive(true);
  const int64_t before = w.needs->timestampes()[3];
  w.sleep->Tick(0.3f);
  w.sleep->Tick(0.3f);  // 0.6 s awake: nothing, but the timer runs on
  EXPECT_EQ(w.needs->timestampes()[3], before);
  w.sleep->_Turn_();
  // The timer kept running while he was awake and stands at 0.6 s, already past the half second,
  // so the first frame asleep gives a tick.
  w.sleep->Tick(1.0f / 60);  // the first frame asleep ticks
  EXPECT_EQ(w.needs->timestampes()[3] - before, 70);
  EXPECT_EQ(SaveManager::levelPoints(), 1);
  // Exactly 0.5 s is not yet "more than half a second"; the next frame is.
  w.sleep->Tick(0.25f);
  // 0.25 + 0.25 is exactly 0.5 in floating point, so this tests the comparison and not rounding.
  // It also shows that a tick sets the timer back to zero: had the extra 0.1 s been kept, a tick
  // would have come here.
  w.sleep->Tick(0.25f);
  EXPECT_EQ(w.needs->timestampes()[3] - before, 70);
  w.sleep->Tick(1.0f / 60);
  EXPECT_EQ(w.needs->timestampes()[3] - before, 140);
  EXPECT_EQ(SaveManager::levelPoints(), 2);
  EXPECT_TRUE(w.sleep->shadow.Get()->activeSelf());
  EXPECT_TRUE(w.sleep->brumkaSleep.Get()->activeSelf());
}

TEST(Sleep, AtNinetyNineTheNeedStillGrowsButNoLevelPoints) {
  SleepWorld w;
  w.obj->SetActive(true);
  w.sleep->_Turn_();
  const int64_t before = w.needs->timestampes()[3];
  w.SetNeed(ActionType::Sleep, 99);
  // One step longer than half a second gives one tick.
  w.sleep->Tick(0.6f);
  EXPECT_EQ(w.needs->timestampes()[3] - before, 70);
  EXPECT_EQ(SaveManager::levelPoints(), 0);
}

TEST(Sleep, MusicIsMutedForTheWholeActionAndComesBackAfter) {
  SleepWorld w;
  pk::AudioSource* music = SoundManager::Instance.Get()->music.Get();
  ASSERT_NE(music, nullptr);
  w.Frame();
  // Read before the action starts, as the volume that has to be back at the end.
  const float normal = music->volume;
  EXPECT_GT(normal, 0);
  w.obj->SetActive(true);
  EXPECT_EQ(music->volume, 0);
  w.sleep->_Turn_();
  w.sleep->_Turn_();
  EXPECT_EQ(music->volume, 0) << "awake again, still muted";
  // Asleep again, so the action is closed in the middle of a sleep and not after waking.
  w.sleep->_Turn_();
  w.obj->SetActive(false);
  EXPECT_EQ(music->volume, normal);
  EXPECT_FALSE(w.sleep->isSleep());
  EXPECT_FALSE(w.sleep->shadow.Get()->activeSelf());
}

// A note floats for two seconds and one comes every half second: a long sleep keeps about
// four in the air and sends the same ones again; closing the action takes them all away.
TEST(Sleep, ALongSleepSendsTheSameFewNotesAgain) {
  SleepWorld w;
  w.obj->SetActive(true);
  w.sleep->_Turn_();
  std::vector<Note*> notes;
  size_t most = 0;
  for (int i = 0; i < 1500; ++i) {  // half a minute at 50 frames a second
    w.Frame();
    notes.clear();
    // Without the second argument the search leaves out inactive notes, so this counts those in
    // the air. The search with true further down also finds the ones waiting to be sent again.
    w.world.FindObjectsOfType<Note>(notes);
    most = std::max(most, notes.size());
    for (Note* n : notes) {
      nlohmann::json d;
      n->Dump(d);
      // The extra 0.05 s leaves room for the frame in which a note passes its two seconds.
      ASSERT_LT(d["age"].get<float>(), ActionSleep::kNoteLife + 0.05f) << "frame " << i;
    }
  }
  EXPECT_GE(most, 4u);
  EXPECT_LE(most, 5u);
  std::vector<Note*> all;
  w.world.FindObjectsOfType<Note>(all, true);
  // Half a minute sends well over forty notes, so a total of five can only come from using them
  // again.
  EXPECT_LE(all.size(), 5u) << "made anew instead of sent again";
  nlohmann::json dump;
  w.sleep->Dump(dump);
  EXPECT_EQ(dump["notes"], all.size());
  w.obj->SetActive(false);
  // No frame runs before the search below, so a note left showing from the last time would be
  // found.
  w.obj->SetActive(true);
  notes.clear();
  w.world.FindObjectsOfType<Note>(notes);
  EXPECT_TRUE(notes.empty()) << "last time's notes are not in the air when it opens again";
}

// --- the fish and the selector

TEST(Fish, SwimsAwayFromTheSideItStartsOnAndTurnsWhenTapped) {
  CareWorld w;
  struct Case {
    float x;
    float dir;
  };
  // A fish right of the middle swims left and one left of it swims right. One exactly in the
  // middle goes right.
  for (Case c : {Case{3, -1}, Case{-3, 1}, Case{0, 1}}) {
    pk::Object* o = w.world.CreateObject("Fish");
    o->SetPosition({c.x, 0, 0});
    auto* fish = o->AddComponent<Fish>();
    w.Frame();
    EXPECT_EQ(fish->dir(), c.dir) << c.x;
    // The picture faces the way it swims (drawn facing left).
    EXPECT_EQ(o->localScale.x, -c.dir) << c.x;
    fish->ChangeDir();
    fish->ChangeDir();
    EXPECT_EQ(fish->dir(), c.dir) << "tapped twice: on in its first direction";
    fish->ChangeDir();
    EXPECT_EQ(fish->dir(), -c.dir);
    EXPECT_EQ(o->localScale.x, c.dir);
  }
}

TEST(Fish, LeavesBeyondFiveButLivesOnWhileKeptInside) {
  CareWorld w;
  pk::Object* gone = w.world.CreateObject("Gone");
  gone->SetPosition({4.99f, 0, 0});
  gone->AddComponent<Fish>()->speed = 1;
  pk::Object* kept = w.world.CreateObject("Kept");
  kept->SetPosition({4.9f, 0, 0});
  auto* keptFish = kept->AddComponent<Fish>();
  // Handles, because a fish that leaves is destroyed and its plain pointer must not be read after
  // that. The loop checks the handle before it uses kept.
  pk::Handle<pk::Object> goneHandle = gone, keptHandle = kept;
  w.Frame();  // it starts right of the middle, so it swims left... turn it to the edge
  gone->GetComponent<Fish>()->ChangeDir();
  // One second at 50 frames. At speed 1 the fish from 4.99 needs only a few frames to pass 5,
  // while the kept one is turned back each time it is beyond 4.8.
  for (int i = 0; i < 50; ++i) {
    w.Frame();
    if (keptFish && keptHandle.Get() && std::abs(kept->position().x) > 4.8f) keptFish->ChangeDir();
  }
  EXPECT_FALSE(goneHandle.Get());
  EXPECT_TRUE(keptHandle.Get());
}

TEST(Fish, TheSpawnerPutsFishAtEitherSideAndDepthInItsRange) {
  CareWorld w;
  auto* spawner = w.world.CreateObject("Spawner")->AddComponent<FishSpawner>();
  spawner->fishPrefab = [](pk::Object& root) { root.AddComponent<Fish>(); };
  spawner->minY = 1;
  spawner->maxY = 2;
  spawner->X = 4.5f;
  spawner->zBack = 2.5f;
  spawner->zFor = 1.5f;
  bool left = false, right = false, back = false, front = false;
  // Enough sendings for both sides and both depths to come up.
  for (int i = 0; i < 40; ++i) {
    pk::Object* f = spawner->SpawnOne();
    pk::Vec3 p = f->position();
    // Compared exactly, since the side and the depth are taken from the settings and not
    // calculated.
    EXPECT_TRUE(p.x == 4.5f || p.x == -4.5f);
    EXPECT_TRUE(p.z == 2.5f || p.z == 1.5f);
    EXPECT_GE(p.y, 1);
    EXPECT_LE(p.y, 2);
    left |= p.x < 0;
    right |= p.x > 0;
    back |= p.z == 2.5f;
    front |= p.z == 1.5f;
  }
  EXPECT_TRUE(left && right && back && front);
}

TEST(Fish, TheSpawnerSendsFishThatSwamOutAgainInsteadOfMakingMore) {
  CareWorld w;
  pk::Object* root = w.world.CreateObject("Spawner");
  auto* spawner = root->AddComponent<FishSpawner>();
  // Counts runs of the builder, which tells a fish newly made from one sent out again; the
  // spawner's own "spawned" counts sendings.
  int made = 0;
  spawner->fishPrefab = [&made](pk::Object& o) {
    ++made;
    o.AddComponent<pk::SpriteRenderer>();
    o.AddComponent<Fish>()->speed = 1;
  };
  spawner->keepReady = 3;
  std::vector<Fish*> all;
  size_t most = 0;
  w.Frame();
  // Three made at the start to wait; the first sets off at once.
  EXPECT_EQ(made, 3);
  ASSERT_TRUE(w.world.Find("Spawner/Away"));
  EXPECT_EQ(w.world.Find("Spawner/Away")->children().size(), 2u);
  for (pk::Object* waiting : w.world.Find("Spawner/Away")->children())
    EXPECT_GT(std::abs(waiting->position().x), Fish::kLeaveAt) << "out of sight and out of a tap's reach";
  for (int i = 0; i < 6000; ++i) {  // two minutes
    w.Frame();
    all.clear();
    w.world.FindObjectsOfType<Fish>(all);
    most = std::max(most, all.size());
    for (Fish* f : all) {
      // The parent tells the two states apart: swimming fish hang directly under the spawner,
      // waiting ones under "Away". Swimming and drawing must agree with that in every frame.
      const bool away = f->object().parent() != root;
      ASSERT_EQ(f->swimming(), !away) << "frame " << i;
      ASSERT_EQ(f->object().GetComponent<pk::SpriteRenderer>()->enabled(), !away) << "frame " << i;
      if (!away) {
        ASSERT_LE(std::abs(f->object().position().x), Fish::kLeaveAt + 0.05f) << "frame " << i;
      }
    }
    // What a script taps by its name is one that swims, whenever one does.
    if (pk::Object* named = w.world.Find("Spawner/Fish")) {
      // Looking up by path gives one object, so a waiting fish under this name would take the tap
      // meant for a swimming one.
      ASSERT_TRUE(named->GetComponent<Fish>()->swimming());
    }
  }
  nlohmann::json dump;
  spawner->Dump(dump);
  // A fish crosses in about ten seconds and one sets off every one to four: about five at a
  // time, so some fifty sendings take at most a handful of fish.
  EXPECT_GE(dump["spawned"].get<int>(), 30);
  EXPECT_LE(made, 10);
  // Waiting fish stay active with only their drawing off, so the search in the loop counted them
  // too. If one had been destroyed and replaced, made would be larger than most.
  EXPECT_EQ(static_cast<size_t>(made), most) << "every fish made is still there, swimming or away";
  EXPECT_GE(dump["away"].get<int>(), 1);
  // One sent again starts at a side, facing the way it swims.
  pk::Object* again = spawner->SpawnOne();
  Fish* f = again->GetComponent<Fish>();
  EXPECT_TRUE(f->swimming());
  EXPECT_EQ(again->parent(), root);
  // Which side it gets is left to the spawner, so the expected direction is worked out from where
  // the fish stands.
  EXPECT_EQ(f->dir(), again->position().x > 0 ? -1.0f : 1.0f);
  EXPECT_EQ(again->localScale.x, -f->dir());
}

TEST(ActionSelector, ShowsExactlyTheChosenOneAndNoneOutsideTheList) {
  CareWorld w;
  auto* sel = w.world.CreateObject("Selector")->AddComponent<ActionSelector>();
  std::vector<pk::Object*> objs;
  for (int i = 0; i < 3; ++i) {
    objs.push_back(w.world.CreateObject("O" + std::to_string(i)));
    sel->actionObjecs.push_back(objs.back());
  }
  sel->SelectAction(1);
  EXPECT_FALSE(objs[0]->activeSelf());
  EXPECT_TRUE(objs[1]->activeSelf());
  EXPECT_FALSE(objs[2]->activeSelf());
  // The nearest indexes outside 0 to 2. The second object was showing before, so this checks that
  // such a choice hides it and is not simply ignored.
  for (int outside : {-1, 3}) {
    sel->SelectAction(outside);
    for (pk::Object* o : objs) EXPECT_FALSE(o->activeSelf());
  }
}

}  // namespace
}  // namespace pufkin
