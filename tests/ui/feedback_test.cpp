// The feedback on top of the UI rules: a released button springs and settles at its size; a
// counter keeps the real number in its Text at once and shows the count on its twin; a low gauge
// pulses and comes to rest when the need is filled.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_layout.h"
#include "game/ui/count_up_text.h"
#include "game/ui/low_pulse.h"
#include "game/ui/need_hint.h"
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

// The arrow goes to the lowest need under the threshold, moves when another need is lower, and
// never stands over a hidden button (a care action hides the row).
TEST(NeedHint, PointsAtTheLowestNeedsVisibleButton) {
  test::UiWorld u;
  Object* row = kit::MakeNode(*u.canvas, "Row", {400, 100});
  auto* hint = u.canvas->AddComponent<NeedHint>();
  Object* layer = u.world.CreateObject("NeedHints", u.canvas);
  std::array<Object*, NeedHint::kNeeds> buttons{};
  std::array<Image*, NeedHint::kNeeds> fills{};
  std::array<Object*, NeedHint::kNeeds> arrows{};
  for (size_t i = 0; i < NeedHint::kNeeds; ++i) {
    Object* button = kit::MakeNode(*row, "Button" + std::to_string(i), {84, 84}, {static_cast<float>(i) * 100 - 150, 0});
    buttons[i] = button;
    fills[i] = kit::MakeImage(*u.canvas, "Fill" + std::to_string(i), Color::White(), {70, 70});
    fills[i]->fillAmount = 0.9f;
    arrows[i] = kit::MakeNode(*layer, "HintArrow", {38, 38}, {0, 0}, {0, 0});
    arrows[i]->SetActive(false);
    hint->fills[i] = fills[i];
    hint->arrows[i] = arrows[i];
    hint->buttons[i] = button;
  }
  auto shown = [&] {
    int n = 0;
    for (Object* a : arrows) n += a->activeSelf() ? 1 : 0;
    return n;
  };
  u.Frame(5);
  EXPECT_EQ(hint->shownNeed(), -1);
  EXPECT_EQ(shown(), 0);

  fills[1]->fillAmount = 0.2f;  // Shower low
  u.Frame(5);
  EXPECT_EQ(hint->shownNeed(), 1);
  EXPECT_TRUE(arrows[1]->activeSelf());
  {
    UiNode arrow, button;
    ASSERT_TRUE(ui::NodeOf(u.world, *arrows[1], arrow) && ui::NodeOf(u.world, *buttons[1], button));
    const Rect a = arrow.ScreenRect(), b = button.ScreenRect();
    EXPECT_NEAR(a.x + a.w / 2, b.x + b.w / 2, 1.0f) << "over its button";
    EXPECT_GE(a.y, b.y + b.h) << "above the button, not on it";
  }

  fills[3]->fillAmount = 0.05f;  // Sleep lower still: one arrow, moved
  u.Frame(5);
  EXPECT_EQ(hint->shownNeed(), 3);
  EXPECT_EQ(shown(), 1);

  row->SetActive(false);  // a care action hides the row
  u.Frame(5);
  EXPECT_EQ(hint->shownNeed(), -1);
  row->SetActive(true);
  fills[1]->fillAmount = fills[3]->fillAmount = 0.25f;  // at the threshold: not low
  u.Frame(5);
  EXPECT_EQ(hint->shownNeed(), -1);
  EXPECT_EQ(shown(), 0);
}
