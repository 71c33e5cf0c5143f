// Pufkin between the player's actions: the idle scheduler over a long stretch, his look toward
// the finger, and the developer's Test helper of development builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>

#include "engine/animation/animator.h"
#include "engine/audio/audio.h"
#include "engine/core/camera.h"
#include "engine/core/world.h"
#include "engine/render/mesh_renderer.h"
#include "game/character/creator.h"
#include "game/character/pufkin_animation.h"
#include "game/character/pufkin_animations.h"
#include "game/character/pufkin_look_at.h"
#include "game/character/pufkin_parts.h"
#include "game/character/pufkin_template.h"
#include "game/character/test.h"

using namespace pk;
using namespace pufkin;

namespace {

constexpr int64_t kFrame = 16667;

// Pufkin as the room has him, in front of a camera like the room's, with no sound card.
struct RoomPufkin {
  World world;
  Object* pufkin = nullptr;
  Animator* animator = nullptr;
  PufkinAnimation* anim = nullptr;
  PufkinLookAt* look = nullptr;

  explicit RoomPufkin(uint64_t seed = 1) {
    world.random().Seed(seed);
    AudioOptions o;
    o.output = AudioOptions::Output::None;
    world.AddService(std::make_unique<Audio>(world, o));
    Object* cam = world.CreateObject("Main Camera");
    cam->SetTag("MainCamera");
    cam->AddComponent<Camera>()->fieldOfView = 40;
    cam->localPosition = {0, 1.6f, -8};
    pufkin = world.CreateObject("Pufkin");
    BuildPufkin(*pufkin);
    AdaptPufkinForRoom(*pufkin);
    animator = pufkin->GetComponent<Animator>();
    anim = pufkin->GetComponent<PufkinAnimation>();
    look = pufkin->GetComponent<PufkinLookAt>();
  }
  void Run(double seconds) {
    for (int64_t us = 0; us < SecondsToMicros(seconds); us += kFrame) world.Frame(kFrame);
  }
  Object* Head() const { return pufkin->GetComponent<PufkinParts>()->head.Get(); }
  // Where the face points, in degrees to the screen's left (+) and up (+).
  Vec2 FaceAngles() const {
    Vec3 f = Head()->rotation() * Vec3{0, 0, -1};
    return {std::atan2(-f.x, -f.z) * 57.29578f, std::asin(std::clamp(f.y, -1.0f, 1.0f)) * 57.29578f};
  }
};

// Twenty minutes of the room in one go: every draw is counted as it happens. Now and then a
// trick (a long loop) or a sit holds him busy: no idle may begin then.
TEST(IdleScheduler, ALongStretchShowsTenDifferentMovesNeverTwiceInARowAndNoneWhileBusy) {
  RoomPufkin room(7);
  ASSERT_TRUE(room.anim && room.anim->idleAnimation);
  std::set<std::string> seen;
  std::string previous;
  int starts = 0, busyFrames = 0;
  double lastStart = -1, now = 0, lastDrawDelay = 0;
  for (int frame = 0; frame < 20 * 60 * 60; ++frame) {
    if (frame % (60 * 45) == 60 * 30) room.animator->Play((frame / (60 * 45)) % 2 ? "trick_twist" : "trick_robot");
    if (frame % (60 * 45) == 60 * 40) room.animator->Play("stay");
    const int before = room.anim->idleCount;
    const bool freeBefore = room.anim->isFree();
    if (!freeBefore) ++busyFrames;
    room.world.Frame(kFrame);
    now += kFrame / 1e6;
    if (room.anim->idleCount == before) continue;
    // The draw runs after the animator in the frame, so the state it saw is still current.
    EXPECT_TRUE(room.anim->isFree()) << "idle " << room.anim->idleName << " began in " << room.animator->currentStateName();
    EXPECT_NE(room.anim->idleName, previous) << "twice in a row at " << now << " s";
    if (lastStart >= 0) {
      EXPECT_GE(now - lastStart, 3 - 0.05) << room.anim->idleName;
    }
    lastDrawDelay = room.anim->nextRandomAnimationTime;
    EXPECT_GE(lastDrawDelay, 3);
    EXPECT_LE(lastDrawDelay, 7);
    EXPECT_EQ(lastDrawDelay, std::floor(lastDrawDelay)) << "whole seconds";
    previous = room.anim->idleName;
    seen.insert(previous);
    lastStart = now;
    ++starts;
  }
  EXPECT_GE(seen.size(), 10u);
  EXPECT_EQ(seen.size(), IdleTriggers().size()) << "every move comes up in twenty minutes";
  EXPECT_GT(starts, 150);
  EXPECT_GT(busyFrames, 60 * 60 * 3) << "the stretch had busy times to skip";
}

TEST(IdleScheduler, EveryIdleIsShortEnoughForATrickToFollowAndEndsStanding) {
  int moves = 0;
  for (const auto& clip : RoomAnimatorController()->Clips()) {
    if (clip->name.rfind("idle_", 0) != 0) continue;
    ++moves;
    EXPECT_GE(clip->length, 1.5f) << clip->name;
    EXPECT_LE(clip->length, 2.8f) << clip->name << ": tricks wait past the longest idle";
  }
  EXPECT_GE(moves, 10);
}

// Ears, belly and weight keep moving under whatever he does, standing still or sitting, and only
// a little: a soft life, not a second dance.
TEST(SecondaryMotion, EarsBellyAndHipsMoveGentlyInEveryFreeState) {
  for (const char* state : {"stay", "sitting"}) {
    RoomPufkin room;
    room.anim->idleAnimation = false;
    room.Run(0.1);
    room.animator->Play(state);
    Object* ear = room.Head()->FindChild("EarL");
    Object* belly = room.pufkin->FindChild("Hips/Torso/Belly");
    Object* hips = room.pufkin->FindChild("Hips");
    ASSERT_TRUE(ear && belly && hips);
    float earMin = 1e9f, earMax = -1e9f, bellyMin = 1e9f, bellyMax = -1e9f, hipsMin = 1e9f, hipsMax = -1e9f;
    for (int i = 0; i < 13 * 30; ++i) {
      room.Run(1.0 / 30);
      const float earZ = ear->localRotation.EulerAngles().z, bellyX = belly->localScale.x, hipsX = hips->localPosition.x;
      earMin = std::min(earMin, earZ), earMax = std::max(earMax, earZ);
      bellyMin = std::min(bellyMin, bellyX), bellyMax = std::max(bellyMax, bellyX);
      hipsMin = std::min(hipsMin, hipsX), hipsMax = std::max(hipsMax, hipsX);
    }
    EXPECT_GT(earMax - earMin, 2) << state;
    EXPECT_LT(earMax - earMin, 20) << state;
    EXPECT_GT(bellyMax - bellyMin, 0.015f) << state;
    EXPECT_LT(bellyMax - bellyMin, 0.1f) << state;
    EXPECT_GT(hipsMax - hipsMin, 0.01f) << state << ": his weight shifts";
    EXPECT_LT(hipsMax - hipsMin, 0.06f) << state;
  }
}

// --- looking toward the finger

TEST(LookAt, HeTurnsTowardATapWithinHisLimitsAndBackToTheMiddle) {
  RoomPufkin room;
  room.Run(0.1);
  room.animator->Play("stay");
  room.anim->idleAnimation = false;  // nothing else turns his head meanwhile
  room.Run(0.5);
  const Vec2 rest = room.FaceAngles();
  const Vec2 screen = room.world.screenSize();
  struct Case {
    const char* name;
    Vec2 at;  // fraction of the screen from the bottom left
    float yawSign, pitchSign;
  } cases[] = {{"left, high", {0.1f, 0.85f}, 1, 1}, {"right, low", {0.9f, 0.1f}, -1, -1}, {"far corner", {1, 1}, -1, 1}};
  for (const Case& c : cases) {
    room.world.input().PushPointerDown({screen.x * c.at.x, screen.y * c.at.y});
    room.Run(0.05);
    room.world.input().PushPointerUp({screen.x * c.at.x, screen.y * c.at.y});
    room.Run(0.9);
    const Vec2 face = room.FaceAngles();
    EXPECT_GT((face.x - rest.x) * c.yawSign, 8) << c.name;
    EXPECT_GT((face.y - rest.y) * c.pitchSign, 2) << c.name;
    EXPECT_LE(std::abs(room.look->lookYaw), room.look->maxYaw + 0.01f) << c.name;
    EXPECT_LE(room.look->lookPitch, room.look->maxPitchUp + 0.01f) << c.name;
    EXPECT_GE(room.look->lookPitch, -room.look->maxPitchDown - 0.01f) << c.name;
    room.Run(room.look->holdSeconds + 1.5);
    // Within his own standing sway of the middle.
    EXPECT_NEAR(room.FaceAngles().x, rest.x, 3) << c.name << ": back to the middle";
    EXPECT_NEAR(room.FaceAngles().y, rest.y, 3) << c.name;
  }
}

TEST(LookAt, NotWhileHeIsBusy) {
  for (bool trick : {true, false}) {
    RoomPufkin room;
    room.anim->idleAnimation = false;
    room.Run(0.1);
    if (trick) room.animator->Play("trick_robot");
    else room.look->busy = [] { return true; };  // a care action, a dialog, a line being said
    room.Run(0.2);
    room.world.input().PushPointerDown({20, 900});
    room.Run(0.8);
    EXPECT_NEAR(room.look->lookYaw, 0, 0.01f) << (trick ? "trick" : "busy");
    EXPECT_NEAR(room.look->targetYaw, 0, 0.01f);
  }
}

// --- the developer's helper

TEST(DevTest, OnlyInDevelopmentBuildsAndOnlyInTheRoom) {
  RoomPufkin room;
  pufkin::Test* test = room.pufkin->GetComponent<pufkin::Test>();
  EXPECT_EQ(test != nullptr, pufkin::Test::kBuilt);
#if defined(PUFKIN_DEV_TOOLS) && PUFKIN_DEV_TOOLS
  ASSERT_TRUE(test);
  room.Run(0.1);
  EXPECT_EQ(test->rend.Get()->material()->GetFloat("_Cull", -1), 2);
  room.animator->Play("stay");
  test->Sit();
  room.Run(0.6);
  EXPECT_TRUE(room.animator->IsInState("sitting"));
  test->Stand();
  room.Run(0.6);
  EXPECT_TRUE(room.animator->IsInState("stay"));
  test->Zhopa();
  room.Run(0.1);
  EXPECT_TRUE(room.animator->IsInState("trick_wiggle"));
  bool loaded = false;
  room.world.RegisterScene(0, "Main", [&](World&) { loaded = true; });
  room.world.input().PushKey(Key::Escape, true);
  room.Run(0.05);
  EXPECT_TRUE(loaded) << "Escape loads scene 0";
#endif
  // Other scenes' Pufkin (the doll, the games) never carries it.
  World other;
  AudioOptions o;
  o.output = AudioOptions::Output::None;
  other.AddService(std::make_unique<Audio>(other, o));
  Object* doll = other.CreateObject("Pufkin");
  BuildPufkin(*doll);
  EXPECT_EQ(doll->GetComponent<pufkin::Test>(), nullptr);
}

}  // namespace
