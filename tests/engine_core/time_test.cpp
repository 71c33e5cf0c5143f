// Time, physics steps, routines, delayed calls and tweens, and how the time scale holds them.
#include <gtest/gtest.h>

#include "engine/core/world.h"

using namespace pk;

namespace {

class StepCounter final : public Component {
 public:
  // Inside a fixed step deltaTime is the step's own length, not the frame's, which is why the test
  // expects 0.02 whatever the frames were.
  void FixedUpdate(const Time& t) override {
    ++steps;
    lastStepDelta = t.deltaTime;
  }
  int steps = 0;
  float lastStepDelta = 0;
};

struct StepCase {
  const char* name;
  std::vector<int64_t> frames;  // microseconds
  float timeScale;
  int expectedSteps;
};

class PhysicsStepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(PhysicsStepTest, StepsFollowScaledTimeAndCarryTheRemainder) {
  const StepCase& c = GetParam();
  World w;
  auto* counter = w.CreateObject("o")->AddComponent<StepCounter>();
  // A frame of no length gets the component started without adding any time towards the first
  // step.
  w.Frame(0);  // Start
  w.SetTimeScale(c.timeScale);
  for (int64_t f : c.frames) w.Frame(f);
  EXPECT_EQ(counter->steps, c.expectedSteps);
  // The paused case runs no step, so there is no delta to check.
  if (c.expectedSteps > 0) {
    EXPECT_FLOAT_EQ(counter->lastStepDelta, 0.02f);
  }
}

// A step is 20000 us. Two frames of 50000 give 2 steps with 10000 left over, then 3 from 60000.
// The short frames add up to exactly 20000, so losing a single microsecond would lose the step. A
// one-second frame would hold 50 steps, but only 8 run.
INSTANTIATE_TEST_SUITE_P(
    Table, PhysicsStepTest,
    ::testing::Values(StepCase{"OneFrameOf50ms", {50000}, 1, 2}, StepCase{"RemainderCarried", {50000, 50000}, 1, 5},
                      StepCase{"ShortFramesAccumulate", {10000, 9999, 1}, 1, 1},
                      StepCase{"HalfSpeed", {40000, 40000}, 0.5f, 2}, StepCase{"Paused", {50000, 50000}, 0, 0},
                      StepCase{"LongFrameCapped", {1000000}, 1, 8}),
    [](const auto& info) { return std::string(info.param.name); });

class Waiter final : public Component {
 public:
  void Start() override { StartRoutine(Run()); }
  Routine Run() {
    // The count tells which wait the routine stands at: 1 in the half second, 2 until the next
    // frame, 3 until go is set, 4 in the child, 5 at the end.
    ++phase;
    co_await WaitSeconds{0.5f};
    ++phase;
    co_await NextFrame{};
    ++phase;
    co_await WaitUntil{[this] { return go; }};
    ++phase;
    // The child starts within the same frame, and this routine goes on only when the child has
    // finished.
    co_await Child();
    ++phase;
  }
  Routine Child() {
    ++childSteps;
    co_await WaitSeconds{0.1f};
    ++childSteps;
  }
  void Ping() { ++pings; }
  int phase = 0, childSteps = 0, pings = 0;
  bool go = false;
};

void RunFor(World& w, float seconds) {
  // Rounds to whole frames at 60 a second: 0.45 s is 27 frames.
  int frames = static_cast<int>(seconds * 60 + 0.5f);
  for (int i = 0; i < frames; ++i) w.Frame(16667);
}

TEST(RoutineTest, WaitsInOrderAndChildRoutinesRunInline) {
  World w;
  auto* c = w.CreateObject("o")->AddComponent<Waiter>();
  w.Frame(16667);
  EXPECT_EQ(c->phase, 1) << "a routine runs at once up to its first wait";
  // Started at t = 16667 us, so the half second is over in the frame that reaches 516667 us.
  RunFor(w, 0.45f);
  w.Frame(16667);
  // This is the 30th frame, at 500010 us, still short of the 516667 that ends the wait; the 31st
  // reaches 516677.
  w.Frame(16667);
  EXPECT_EQ(c->phase, 1);
  w.Frame(16667);
  EXPECT_EQ(c->phase, 2);
  w.Frame(16667);
  EXPECT_EQ(c->phase, 3);
  RunFor(w, 1);
  EXPECT_EQ(c->phase, 3);
  c->go = true;
  w.Frame(16667);
  EXPECT_EQ(c->phase, 4);
  EXPECT_EQ(c->childSteps, 1);
  RunFor(w, 0.2f);
  EXPECT_EQ(c->childSteps, 2);
  EXPECT_EQ(c->phase, 5);
}

TEST(RoutineTest, TimeScaleZeroHoldsWaitsDelayedCallsAndTweens) {
  World w;
  Object* o = w.CreateObject("o");
  auto* c = o->AddComponent<Waiter>();
  w.Frame(16667);
  // One of each kind is pending here: the routine's wait, a delayed call and a tween.
  c->Invoke(&Waiter::Ping, 0.3f);
  w.TweenLocalMove(*o, {10, 0, 0}, 1.0f, {.ease = Ease::Linear});
  // Moves the tween off zero, so that the check during the pause compares a position really
  // reached.
  w.Frame(16667);
  float xBefore = o->localPosition.x;
  EXPECT_GT(xBefore, 0);

  w.SetTimeScale(0);
  // Longer than all three would need, so anything that ignored the scale would show.
  RunFor(w, 3);
  EXPECT_EQ(c->phase, 1);
  EXPECT_EQ(c->pings, 0);
  EXPECT_FLOAT_EQ(o->localPosition.x, xBefore);

  w.SetTimeScale(1);
  // Past the 0.3 s call and the half-second wait. The routine then stops at phase 3, since go is
  // never set.
  RunFor(w, 0.6f);
  EXPECT_EQ(c->phase, 3);
  EXPECT_EQ(c->pings, 1);
  RunFor(w, 1);
  EXPECT_FLOAT_EQ(o->localPosition.x, 10);
}

TEST(RoutineTest, UnscaledTweenRunsWhilePaused) {
  World w;
  Object* o = w.CreateObject("o");
  o->localScale = {0.9f, 0.9f, 0.9f};
  bool done = false;
  w.SetTimeScale(0);
  w.TweenScale(*o, Vec3::One(), 0.3f, {.unscaled = true, .onComplete = [&] { done = true; }});
  RunFor(w, 0.4f);
  EXPECT_TRUE(done);
  EXPECT_FLOAT_EQ(o->localScale.x, 1);
}

TEST(RoutineTest, DisablingParentStopsChildRoutinesForGood) {
  World w;
  Object* parent = w.CreateObject("p");
  Object* child = w.CreateObject("c", parent);
  auto* c = child->AddComponent<Waiter>();
  w.Frame(16667);
  ASSERT_EQ(c->phase, 1);
  parent->SetActive(false);
  // The half-second wait would end within this second, and again within the one after the parent
  // is switched back on. Staying at 1 also shows that Start is not run a second time.
  RunFor(w, 1);
  parent->SetActive(true);
  RunFor(w, 1);
  EXPECT_EQ(c->phase, 1) << "a stopped routine never resumes";
}

TEST(RoutineTest, DestroyingOwnerCancelsRoutinesAndDelayedCalls) {
  World w;
  Object* o = w.CreateObject("o");
  auto* c = o->AddComponent<Waiter>();
  w.Frame(16667);
  c->Invoke(&Waiter::Ping, 0.1f);
  // From here on the test must not touch o or c. Both the routine's wait and the delayed call are
  // still pending when their owner goes.
  w.Destroy(o);
  w.Frame(16667);
  RunFor(w, 1);  // would crash (use after free) if anything still pointed at it
  EXPECT_EQ(w.objectCount(), 0u);
}

TEST(RoutineTest, CancelInvokeAndIsInvoking) {
  World w;
  auto* c = w.CreateObject("o")->AddComponent<Waiter>();
  c->Invoke(&Waiter::Ping, 0.2f);
  // Delayed calls are looked up by the method they will call.
  EXPECT_TRUE(c->IsInvoking(&Waiter::Ping));
  c->CancelInvoke(&Waiter::Ping);
  EXPECT_FALSE(c->IsInvoking(&Waiter::Ping));
  RunFor(w, 0.5f);
  EXPECT_EQ(c->pings, 0);
}

TEST(TimeTest, SceneTimeAndUnscaledTime) {
  World w;
  w.SetTimeScale(0.5f);
  // A real 0.1 s at half speed is 0.05 s of game time, and the running total counts the scaled
  // time.
  w.Frame(100000);
  EXPECT_FLOAT_EQ(w.time().deltaTime, 0.05f);
  EXPECT_FLOAT_EQ(w.time().unscaledDeltaTime, 0.1f);
  EXPECT_FLOAT_EQ(w.time().time, 0.05f);
}

TEST(RandomTest, RangesFollowTheGameRules) {
  Random r(42);
  bool sawLow = false;
  for (int i = 0; i < 2000; ++i) {
    int v = r.Range(0, 3);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 3) << "whole-number ranges exclude the upper bound";
    // With three possible values, 2000 draws all but surely include the lower bound, showing that
    // it is part of the range.
    sawLow |= v == 0;
    float f = r.Range(1.0f, 2.0f);
    ASSERT_GE(f, 1.0f);
    ASSERT_LE(f, 2.0f);
  }
  EXPECT_TRUE(sawLow);
  // Equal bounds leave no whole number below the upper one; the bound itself comes back.
  EXPECT_EQ(r.Range(5, 5), 5);
  EXPECT_FLOAT_EQ(r.Range(3.0f, 3.0f), 3.0f);
  // Equal seeds must give equal sequences.
  Random a(7), b(7);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(a.Range(0, 1000), b.Range(0, 1000));
}

}  // namespace
