/*
 * Sets up a world with a fixed screen and one canvas, and turns touches into queued pointer
 * events. Down, Move and Up push their event and then run one frame, so the world has had a frame
 * to handle it when they return.
 */
#pragma once
// Small helpers for UI tests: a world with a 540 x 960 screen and a canvas, and taps through the
// world's real input path.
#include <gtest/gtest.h>

#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_service.h"

namespace pk::test {

// One frame at 60 per second, in microseconds.
constexpr int64_t kFrameUs = 16667;

struct UiWorld {
  World world;
  Object* canvas = nullptr;

  UiWorld() {
    world.SetScreenSize({540, 960});
    world.EnsureService<UiService>();
    canvas = world.CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
  }

  void Frame(int n = 1) {
    for (int i = 0; i < n; ++i) world.Frame(kFrameUs);
  }
  Vec2 PointOf(const Object& o) {
    Vec2 p;
    EXPECT_TRUE(world.ScreenPointOf(o, p)) << o.Path();
    return p;
  }
  void Down(Vec2 p) {
    world.input().PushPointerDown(p);
    Frame();
  }
  void Move(Vec2 p) {
    world.input().PushPointerMove(p);
    Frame();
  }
  void Up(Vec2 p) {
    world.input().PushPointerUp(p);
    Frame();
  }
  void Tap(const Object& o) {
    // The point is taken once, before the press, so a button that shrinks or moves while held is
    // still released where it was pressed.
    Vec2 p = PointOf(o);
    Down(p);
    Up(p);
  }
};

inline Object* Box(World& world, Object& parent, const char* name, Vec2 anchor, Vec2 pos, Vec2 size) {
  Object* o = world.CreateObject(name, &parent);
  o->AddComponent<RectTransform>()->Place(anchor, pos, size);
  return o;
}

}  // namespace pk::test
