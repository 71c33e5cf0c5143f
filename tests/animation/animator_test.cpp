// The animation state machine: transitions by trigger and by exit time, any-state transitions,
// the state test, cross-fades, the rest pose of bones the current clip leaves alone, additive
// layers, controller swaps and the clip player.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/animation/animator.h"
#include "engine/animation/clip_player.h"
#include "engine/core/world.h"

using namespace pk;

namespace {

// Rounded up from 16666.67, so a run of frames ends just past its nominal time: 30 frames are
// 500010 microseconds, enough to reach a key or an exit at 0.5 s.
constexpr int64_t kFrame = 16667;  // 1/60 s

std::shared_ptr<AnimationClip> Clip(std::string name, float length, bool loop) {
  return std::make_shared<AnimationClip>(std::move(name), length, loop);
}

// A tiny character: Root/Arm and Root/Head. "stay" loops and moves nothing; "wave" raises the
// arm once and goes back to "stay"; "punch" is reached from any state.
class AnimatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = world.CreateObject("Root");
    arm = world.CreateObject("Arm", root);
    head = world.CreateObject("Head", root);
    // Off the origin, so a return to the rest pose can be told from a reset to zero. It is set
    // before the animator is added.
    arm->localPosition = {1, 0, 0};

    auto stay = Clip("stay", 2, true);
    // The first and last keys match, so the loop wraps without a jump. There is no Arm curve here,
    // which lets the tests read the arm's rest pose while this state plays.
    stay->Rotation("Head", {{0, {0, 0, 0}}, {1, {0, 10, 0}}, {2, {0, 0, 0}}});
    auto wave = Clip("wave", 1, false);
    wave->Position("Arm", {{0, {1, 0, 0}}, {0.5f, {1, 2, 0}}, {1, {1, 0, 0}}}, KeyInterp::Linear);
    auto punch = Clip("punch", 0.5f, false);
    // Every key is the normal scale, so the punch shows nothing; it serves for its 0.5 s length
    // and for leaving the arm alone.
    punch->Scale("Head", {{0, {1, 1, 1}}, {0.5f, {1, 1, 1}}});

    auto c = std::make_shared<AnimatorController>("Test");
    c->AddState("stay", stay);
    c->AddState("wave", wave);
    c->AddState("punch", punch);
    // Must stay the first transition of the first state: the cross-fade test reaches it by index
    // to change its duration.
    c->AddTriggerTransition("stay", "wave", "Wave", 0);
    // The exit time is a fraction of the clip, not seconds: 1 means after 1 s for the wave, but
    // after 0.5 s for the punch below.
    c->AddExitTransition("wave", "stay", 1, 0);
    c->AddExitTransition("punch", "stay", 1, 0);
    c->AddAnyStateTransition("punch", "Punch", 0).canTransitionToSelf = true;
    controller = c;
    animator = root->AddComponent<Animator>(controller);
  }

  // Steps the world by n fixed frames; triggers and exit times only take effect inside these
  // steps.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world.Frame(kFrame);
  }

  World world;
  Object* root = nullptr;
  Object* arm = nullptr;
  Object* head = nullptr;
  // Shared by the fixture's animator, so tests that need a changed graph copy it and hand the copy
  // to SetController.
  AnimatorControllerPtr controller;
  Animator* animator = nullptr;
};

TEST_F(AnimatorTest, StartsInTheDefaultStateAndTriggersLeadOnThenExitTimeLeadsBack) {
  Frames(1);
  EXPECT_TRUE(animator->IsInState("stay"));
  EXPECT_EQ(animator->currentStateName(), "stay");

  animator->SetTrigger("Wave");
  EXPECT_TRUE(animator->IsInState("stay")) << "the trigger is taken in the animator's next update";
  Frames(1);
  EXPECT_TRUE(animator->IsInState("wave"));
  EXPECT_FALSE(animator->IsTriggerSet("Wave")) << "a transition consumes its trigger";

  Frames(30);  // half of the 1 s clip: the arm is at the top of its linear wave
  // The arm rises 2 units in 0.5 s, about 0.067 a frame, so the tolerance forgives one frame of
  // offset but not two.
  EXPECT_NEAR(arm->localPosition.y, 2.0f * (30.0f / 30.0f), 0.1f);
  Frames(31);  // past the clip's end
  EXPECT_TRUE(animator->IsInState("stay"));
  // "stay" has no curve for the arm, so this height comes from the rest pose.
  EXPECT_NEAR(arm->localPosition.y, 0, 1e-4f);
}

TEST_F(AnimatorTest, TriggerWithoutATransitionHereWaitsUntilOneTakesIt) {
  Frames(1);
  // Play jumps straight to the state without a trigger. From the punch only the exit leads on,
  // apart from the any-state transition, so Wave finds no taker here.
  animator->Play("punch");
  animator->SetTrigger("Wave");
  Frames(2);
  EXPECT_TRUE(animator->IsInState("punch"));
  EXPECT_TRUE(animator->IsTriggerSet("Wave"));
  // 42 frames since Play are 0.7 s: the punch leaves at 0.5 s, and the wave that follows has run
  // for only about 0.2 s, too short to have ended.
  Frames(40);  // punch ends -> stay, which takes the waiting trigger
  EXPECT_TRUE(animator->IsInState("wave"));

  animator->SetTrigger("Punch");
  // Must come before the next frame, or the any-state transition would take the trigger.
  animator->ResetTrigger("Punch");
  Frames(2);
  EXPECT_TRUE(animator->IsInState("wave")) << "a reset trigger fires nothing";
}

TEST_F(AnimatorTest, AnyStateTransitionInterruptsAndMayRestartItself) {
  Frames(1);
  animator->SetTrigger("Wave");
  Frames(10);
  ASSERT_TRUE(animator->IsInState("wave"));
  animator->SetTrigger("Punch");
  Frames(1);
  EXPECT_TRUE(animator->IsInState("punch"));
  Frames(10);
  // About 0.33 here, 10 frames into a 0.5 s clip. Without a restart the next frame would raise it
  // to about 0.37.
  float before = animator->normalizedTime();
  animator->SetTrigger("Punch");
  Frames(1);
  EXPECT_TRUE(animator->IsInState("punch"));
  EXPECT_LT(animator->normalizedTime(), before) << "a slap on a slap starts the punch again";
  EXPECT_NEAR(arm->localPosition.y, 0, 1e-4f) << "the arm the punch leaves alone is back at rest";
}

TEST_F(AnimatorTest, UnknownTriggerIsLoggedAndIgnored) {
  LogCapture log;
  // Triggers are never declared on their own in the fixture, only named by transitions, and no
  // transition names this one.
  animator->SetTrigger("Dance");
  EXPECT_FALSE(animator->IsTriggerSet("Dance"));
  EXPECT_TRUE(log.Contains("no trigger Dance"));
}

TEST_F(AnimatorTest, CrossFadeBlendsThePreviousPoseOut) {
  auto c = std::make_shared<AnimatorController>(*controller);
  c->layers[0].states[0].transitions[0].duration = 0.5f;  // stay -> wave over half a second
  animator->SetController(c);
  Frames(1);
  animator->SetTrigger("Wave");
  Frames(1);
  ASSERT_TRUE(animator->isInTransition());
  Frames(14);  // 0.25 s into both: wave alone would be at y = 1, half faded in
  // The pose fading out holds the arm at its rest height of 0, so the blend is 0.5 * 1 + 0.5 * 0.
  EXPECT_NEAR(arm->localPosition.y, 0.5f, 0.1f);
  Frames(30);
  EXPECT_FALSE(animator->isInTransition());
}

TEST_F(AnimatorTest, TimeScaleZeroHoldsThePoseAndSpeedScalesIt) {
  Frames(1);
  animator->SetTrigger("Wave");
  Frames(10);
  float y = arm->localPosition.y;
  world.SetTimeScale(0);
  Frames(20);
  EXPECT_FLOAT_EQ(arm->localPosition.y, y);
  // World time runs again before the animator's speed is set to 0, so the second hold is due to
  // the speed alone.
  world.SetTimeScale(1);
  animator->speed = 0;
  Frames(5);
  EXPECT_FLOAT_EQ(arm->localPosition.y, y);
}

TEST_F(AnimatorTest, SwappingTheControllerRestoresTheRestPoseAndStartsOver) {
  Frames(1);
  animator->SetTrigger("Wave");
  Frames(20);
  ASSERT_GT(arm->localPosition.y, 0.5f);
  auto other = std::make_shared<AnimatorController>("Other");
  other->AddState("idle", nullptr);
  animator->SetController(other);
  // Checked before any frame runs: SetController itself must put the arm back, as the new state
  // has no clip to move it.
  EXPECT_EQ(arm->localPosition, (Vec3{1, 0, 0}));
  Frames(1);
  EXPECT_TRUE(animator->IsInState("idle"));
  EXPECT_FALSE(animator->IsTriggerSet("Wave"));
}

TEST_F(AnimatorTest, AdditiveLayerOffsetsEveryState) {
  auto c = std::make_shared<AnimatorController>(*controller);
  auto breathe = Clip("breathe", 1, true);
  // Equal keys make a constant offset, so the result doesn't depend on the layer's time.
  breathe->Scale("Head", {{0, {1.1f, 1.1f, 1.1f}}, {1, {1.1f, 1.1f, 1.1f}}});
  breathe->Position("Arm", {{0, {0, 0, 0.5f}}, {1, {0, 0, 0.5f}}});
  c->AddLayer("Breath", LayerBlending::Additive, 0.5f);
  c->AddState("breathe", breathe, 1, 1);
  animator->SetController(c);
  Frames(2);
  // Scale is offset from 1 and weighted by the layer: 1 + 0.5 * (1.1 - 1) = 1.05.
  EXPECT_NEAR(head->localScale.x, 1.05f, 1e-4f);
  // An additive position is itself the offset, not a pose to compare with rest: z gains 0.5 * 0.5,
  // and x keeps its rest value of 1.
  EXPECT_NEAR(arm->localPosition.z, 0.25f, 1e-4f);
  EXPECT_NEAR(arm->localPosition.x, 1.0f, 1e-4f);
}

TEST_F(AnimatorTest, MissingBoneIsLoggedOnceAndTheRestStillAnimates) {
  auto c = std::make_shared<AnimatorController>("Broken");
  auto clip = Clip("c", 1, false);
  clip->Position("Tail", {{0, {0, 0, 0}}, {1, {0, 1, 0}}});
  clip->Position("Arm", {{0, {1, 0, 0}}, {1, {1, 1, 0}}}, KeyInterp::Linear);
  c->AddState("s", clip);
  // Capture starts before the swap, so the message is counted whether it comes from SetController
  // or from a later frame.
  LogCapture log;
  animator->SetController(c);
  Frames(31);
  EXPECT_EQ(log.Count("moves Tail"), 1);
  EXPECT_NEAR(arm->localPosition.y, 0.5f, 0.05f);
}

TEST(AnimationCurveTest, InterpolationModes) {
  AnimationCurve c;
  c.keys = {{0, {0, 0, 0}}, {1, {10, 0, 0}}, {2, {0, 0, 0}}};
  c.interp = KeyInterp::Linear;
  EXPECT_FLOAT_EQ(c.Evaluate(0.25f).x, 2.5f);
  EXPECT_FLOAT_EQ(c.Evaluate(-1).x, 0) << "clamped before the first key";
  EXPECT_FLOAT_EQ(c.Evaluate(9).x, 0) << "clamped after the last key";
  // NaN fails every ordered comparison, so clamping by range checks alone could let it through;
  // each mode has to cope with it.
  for (KeyInterp mode : {KeyInterp::Linear, KeyInterp::Step, KeyInterp::Smooth}) {
    c.interp = mode;
    EXPECT_FLOAT_EQ(c.Evaluate(std::nanf("")).x, 0) << "a NaN time holds the first key";
  }
  c.interp = KeyInterp::Linear;
  c.interp = KeyInterp::Step;
  // A step holds the earlier key until the next one is reached, so 0.99 still gives the value from
  // time 0.
  EXPECT_FLOAT_EQ(c.Evaluate(0.99f).x, 0);
  EXPECT_FLOAT_EQ(c.Evaluate(1.5f).x, 10);
  c.interp = KeyInterp::Smooth;
  EXPECT_FLOAT_EQ(c.Evaluate(1).x, 10) << "smooth curves pass through their keys";
  // A straight line would give exactly 1 here; a lower value shows the slow start.
  EXPECT_LT(c.Evaluate(0.1f).x, 1.0f) << "a one-shot eases out of its first pose";

  AnimationClip loop("loop", 2, true);
  // A looping clip wraps, 5 - 2 * 2 = 1, while a one-shot below stops at its length.
  EXPECT_FLOAT_EQ(loop.LocalTime(5), 1);
  AnimationClip once("once", 2, false);
  EXPECT_FLOAT_EQ(once.LocalTime(5), 2);
}

TEST(ClipPlayerTest, SwitchingTheClipAndPlayingRestartsOnTheNewOne) {
  World world;
  Object* mouth = world.CreateObject("Mouth");
  auto talk = Clip("talk", 0.4f, true);
  // The empty path addresses the player's own object, not a child.
  talk->Scale("", {{0, {1, 0.2f, 1}}, {0.2f, {1, 1, 1}}, {0.4f, {1, 0.2f, 1}}}, KeyInterp::Linear);
  auto shut = Clip("shut", 0.1f, false);
  shut->Scale("", {{0, {1, 0.1f, 1}}});
  auto* player = mouth->AddComponent<ClipPlayer>();
  player->clip = shut;
  // No Play call yet: the player starts its clip by itself on the first frame.
  world.Frame(kFrame);
  EXPECT_NEAR(mouth->localScale.y, 0.1f, 1e-5f);

  player->clip = talk;
  player->Play();
  for (int i = 0; i < 12; ++i) world.Frame(kFrame);  // 0.2 s: wide open
  EXPECT_EQ(player->playingClip(), talk);
  EXPECT_NEAR(mouth->localScale.y, 1.0f, 0.05f);
  // 24 frames are 0.4 s, one whole loop, so the mouth is back at the same wide-open key.
  for (int i = 0; i < 24; ++i) world.Frame(kFrame);  // loops on
  EXPECT_TRUE(player->isPlaying());
  EXPECT_NEAR(mouth->localScale.y, 1.0f, 0.05f);

  player->clip = shut;
  player->Play();
  EXPECT_NEAR(mouth->localScale.y, 0.1f, 1e-5f) << "Play shows the new clip's first frame at once";

  // And back: the clip played before moves the mouth as it did.
  player->clip = talk;
  player->Play();
  // No frame has run since Play, so this is the first key of "talk", and the 12 frames below start
  // from time 0.
  EXPECT_NEAR(mouth->localScale.y, 0.2f, 1e-5f);
  for (int i = 0; i < 12; ++i) world.Frame(kFrame);
  EXPECT_NEAR(mouth->localScale.y, 1.0f, 0.05f);
}

}  // namespace
