// The feedback on top of the UI rules: a released button springs and settles at its size; a
// counter keeps the real number in its Text at once and shows the count on its twin; a low gauge
// pulses and comes to rest when the need is filled.
#include <gtest/gtest.h>

#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/ui/count_up_text.h"
#include "game/ui/low_pulse.h"
#include "game/ui/super_button.h"
#include "game/ui/ui_kit.h"
#include "tests/ui/ui_test_util.h"

using namespace pk;
using namespace pufkin;

TEST(ButtonSpring, WobblesAfterTheReleaseAndSettlesAtItsSize) {
  test::UiWorld u;
  SuperButton* b = kit::MakeButton(*u.canvas, "B", "OK", kit::style::kBlue, {200, 80});
  u.Frame();
  const Vec2 p = u.PointOf(b->object());
  u.Down(p);
  u.Up(p);
  EXPECT_EQ(b->object().localScale, b->startSize);  // the rule: back at its size at once
  float widest = 1, flattest = 1;
  for (int i = 0; i < 30; ++i) {
    u.Frame();
    widest = std::max(widest, b->object().localScale.x);
    flattest = std::min(flattest, b->object().localScale.y);
  }
  EXPECT_GT(widest, 1.02f);    // it did wobble, wider...
  EXPECT_LT(flattest, 0.99f);  // ...and flatter at once
  EXPECT_FALSE(b->springing());
  EXPECT_EQ(b->object().localScale, b->startSize);
  // A press mid-spring is the plain 95 % again.
  u.Down(p);
  u.Up(p);
  u.Frame(3);
  u.Down(p);
  EXPECT_FLOAT_EQ(b->object().localScale.x, 0.95f);
  EXPECT_FLOAT_EQ(b->object().localScale.y, 0.95f);
}

TEST(CountUpText, RealTextAtOnceTwinCountsAndHidingFinishes) {
  test::UiWorld u;
  Object* o = kit::MakeNode(*u.canvas, "Coins", {100, 40});
  Text* real = o->AddComponent<Text>();
  auto* c = o->AddComponent<CountUpText>();
  u.Frame();
  real->text = "500";
  c->CountTo(500);  // the first value: no count
  EXPECT_FALSE(c->counting());
  real->text = "700";
  c->CountTo(700);
  ASSERT_TRUE(c->counting());
  ASSERT_NE(c->twin(), nullptr);
  EXPECT_FALSE(real->enabled());
  u.Frame(10);
  const int64_t mid = c->shown();
  EXPECT_GT(mid, 500);
  EXPECT_LT(mid, 700);
  EXPECT_EQ(c->twin()->text, std::to_string(mid));
  EXPECT_EQ(real->text, "700");
  o->SetActive(false);  // hidden mid-count: comes back finished
  o->SetActive(true);
  EXPECT_FALSE(c->counting());
  EXPECT_TRUE(real->enabled());
  EXPECT_EQ(c->shown(), 700);
}

TEST(LowPulse, PulsesOnlyWhileLowAndRestsAtItsSize) {
  test::UiWorld u;
  Object* gauge = kit::MakeNode(*u.canvas, "Gauge", {80, 80});
  Image* fill = kit::MakeImage(*gauge, "Fill", Color::White(), {70, 70});
  auto* pulse = gauge->AddComponent<LowPulse>();
  pulse->fill = fill;
  fill->fillAmount = 0.8f;
  u.Frame(30);
  EXPECT_FALSE(pulse->pulsing());
  EXPECT_EQ(gauge->localScale, Vec3::One());
  fill->fillAmount = 0.1f;
  float biggest = 1;
  for (int i = 0; i < 60; ++i) {
    u.Frame();
    biggest = std::max(biggest, gauge->localScale.x);
    EXPECT_GE(gauge->localScale.x, 1.0f);
  }
  EXPECT_GT(biggest, 1.04f);
  fill->fillAmount = 0.9f;
  u.Frame(60);
  EXPECT_FALSE(pulse->pulsing());
  EXPECT_EQ(gauge->localScale, Vec3::One());
}
