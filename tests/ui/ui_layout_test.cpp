// Layout, scaling and hit testing of canvases.
#include <gtest/gtest.h>

#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_layout.h"
#include "ui_test_util.h"

namespace pk {
namespace {

using test::Box;
using test::UiWorld;

TEST(RectTransform, AnchorsPivotAndSizeGiveTheRect) {
  const Rect parent{0, 0, 540, 960};
  RectTransform rt;
  rt.Place({0.5f, 1}, {0, -20}, {200, 80});  // top centre, pivot at its top
  EXPECT_EQ(rt.RectIn(parent), (Rect{170, 860, 200, 80}));
  rt.Stretch(10, 20, 30, 40);
  EXPECT_EQ(rt.RectIn(parent), (Rect{10, 40, 510, 890}));
  rt.StretchHorizontally(0, 5, 100, 8, 8);
  EXPECT_EQ(rt.RectIn(parent), (Rect{8, 5, 524, 100}));
  // Anchors beyond the parent (an overhanging dim)
  rt.anchorMin = {-0.1f, -0.1f};
  rt.anchorMax = {1.1f, 1.1f};
  rt.sizeDelta = {};
  rt.anchoredPosition = {};
  Rect r = rt.RectIn(parent);
  EXPECT_NEAR(r.x, -54, 1e-3);
  EXPECT_NEAR(r.w, 648, 1e-3);
}

struct ScaleCase {
  CanvasScaleMode mode;
  float match;
  Vec2 screen;
  float scale;
};

TEST(Canvas, ScalesTheReferenceLayoutToTheWindow) {
  for (const ScaleCase& c : {ScaleCase{CanvasScaleMode::Expand, 0.5f, {540, 960}, 1},
                             ScaleCase{CanvasScaleMode::Expand, 0.5f, {1080, 1920}, 2},
                             ScaleCase{CanvasScaleMode::Expand, 0.5f, {1080, 2400}, 2},   // tall phone: width rules
                             ScaleCase{CanvasScaleMode::Expand, 0.5f, {1920, 960}, 1},    // landscape: height rules
                             ScaleCase{CanvasScaleMode::Shrink, 0.5f, {1080, 2400}, 2.5f},
                             ScaleCase{CanvasScaleMode::MatchWidthOrHeight, 0, {1080, 2400}, 2},
                             ScaleCase{CanvasScaleMode::MatchWidthOrHeight, 1, {1080, 2400}, 2.5f},
                             ScaleCase{CanvasScaleMode::MatchWidthOrHeight, 0.5f, {1080, 3840}, 2.8284271f}}) {
    Canvas canvas;
    canvas.scaleMode = c.mode;
    canvas.matchWidthOrHeight = c.match;
    EXPECT_NEAR(canvas.ScaleFactor(c.screen), c.scale, 1e-4) << c.screen.x << "x" << c.screen.y;
    Rect r = canvas.CanvasRect(c.screen);
    EXPECT_NEAR(r.w * c.scale, c.screen.x, 1e-2);
  }
}

TEST(UiLayout, ScreenPointFollowsWindowSizeParentsAndScale) {
  UiWorld u;
  Object* panel = Box(u.world, *u.canvas, "Panel", {0.5f, 0.5f}, {0, 0}, {400, 400});
  Object* button = Box(u.world, *panel, "Button", {1, 1}, {-50, -50}, {100, 100});  // pivot top right
  EXPECT_EQ(u.PointOf(*button), (Vec2{370, 580}));  // its centre
  u.world.SetScreenSize({1080, 1920});
  EXPECT_EQ(u.PointOf(*button), (Vec2{740, 1160}));
  // The panel at half scale pulls the button towards the screen centre.
  panel->localScale = {0.5f, 0.5f, 1};
  EXPECT_EQ(u.PointOf(*button), (Vec2{540 + 100, 960 + 100}));
  // localPosition moves UI (for move tweens).
  panel->localScale = Vec3::One();
  panel->localPosition = {10, 0, 0};
  EXPECT_EQ(u.PointOf(*button), (Vec2{760, 1160}));
}

TEST(UiLayout, RotationTurnsAroundThePivot) {
  UiWorld u;
  Object* arm = Box(u.world, *u.canvas, "Arm", {0.5f, 0.5f}, {0, 0}, {200, 20});
  Object* tip = Box(u.world, *arm, "Tip", {1, 0.5f}, {0, 0}, {10, 10});
  arm->SetLocalEulerAngles({0, 0, 90});
  Vec2 p = u.PointOf(*tip);
  EXPECT_NEAR(p.x, 270, 1e-3);
  EXPECT_NEAR(p.y, 480 + 95, 1e-3);
}

// Hit testing: the topmost raycast target wins, labels pass taps to their button, and inactive,
// non-target, non-blocking and masked-out graphics are skipped.
class HitTest : public ::testing::Test {
 protected:
  UiWorld u;
  UiService& ui() { return *u.world.GetService<UiService>(); }
  Object* Hit(Vec2 p) {
    PointerHit h;
    return ui().HitTest(u.world, p, h) ? h.object : nullptr;
  }
};

TEST_F(HitTest, TopmostTargetWinsAndLabelsPassToTheirButton) {
  Object* back = Box(u.world, *u.canvas, "Back", {0.5f, 0.5f}, {0, 0}, {300, 300});
  back->AddComponent<Image>();
  Object* front = Box(u.world, *u.canvas, "Front", {0.5f, 0.5f}, {50, 0}, {100, 100});
  front->AddComponent<Image>();
  front->AddComponent<Button>();
  Object* label = Box(u.world, *front, "Label", {0.5f, 0.5f}, {0, 0}, {80, 40});
  label->AddComponent<Image>();  // a raycast target inside the button
  Object* caption = Box(u.world, *back, "Caption", {0.5f, 0.5f}, {-100, 0}, {80, 40});
  caption->AddComponent<Text>()->text = "Привет";

  EXPECT_EQ(Hit({320, 480}), front);     // over the label: the button gets it
  EXPECT_EQ(Hit({360, 520}), front);     // button's own image
  EXPECT_EQ(Hit({170, 480}), back);      // a Text is no raycast target by default
  EXPECT_EQ(Hit({10, 10}), nullptr);     // nothing there

  front->SetActive(false);
  EXPECT_EQ(Hit({320, 480}), back);
  front->SetActive(true);
  front->GetComponent<Image>()->raycastTarget = false;
  label->GetComponent<Image>()->raycastTarget = false;
  EXPECT_EQ(Hit({320, 480}), back);
  front->GetComponent<Image>()->raycastTarget = true;
  front->AddComponent<CanvasGroup>()->blocksRaycasts = false;
  EXPECT_EQ(Hit({320, 480}), back);
}

TEST_F(HitTest, HigherSortOrderCanvasIsOnTopAndMasksClip) {
  Object* other = u.world.CreateObject("Overlay");
  other->AddComponent<Canvas>()->sortOrder = 5;
  Object* cover = Box(u.world, *other, "Cover", {0.5f, 0.5f}, {0, 0}, {100, 100});
  cover->AddComponent<Image>();
  Object* under = Box(u.world, *u.canvas, "Under", {0.5f, 0.5f}, {0, 0}, {100, 100});
  under->AddComponent<Image>();
  EXPECT_EQ(Hit({270, 480}), cover);
  other->SetActive(false);
  EXPECT_EQ(Hit({270, 480}), under);

  Object* viewport = Box(u.world, *u.canvas, "Viewport", {0.5f, 0}, {0, 0}, {200, 100});
  viewport->AddComponent<RectMask>();
  Object* item = Box(u.world, *viewport, "Item", {0.5f, 0}, {0, 0}, {200, 300});
  item->AddComponent<Image>();
  EXPECT_EQ(Hit({270, 50}), item);
  EXPECT_EQ(Hit({270, 250}), nullptr);  // the item's part outside the viewport is cut off
}

TEST_F(HitTest, UiHitsComeBeforeSceneShapes) { EXPECT_EQ(ui().HitPriority(), 0); }

TEST_F(HitTest, ZeroScaleHitsNothing) {
  Object* b = Box(u.world, *u.canvas, "B", {0.5f, 0.5f}, {0, 0}, {100, 100});
  b->AddComponent<Image>();
  b->localScale = Vec3::Zero();
  EXPECT_EQ(Hit({270, 480}), nullptr);
}

}  // namespace
}  // namespace pk
