#pragma once
// 2D affine maps for laying out and hit-testing UI. Canvas space is y-up with its origin at the
// bottom left, in the canvas's reference units; pointer events use the same orientation in pixels.
#include "engine/core/math.h"

namespace pk {

// x' = a*x + c*y + tx, y' = b*x + d*y + ty
struct Affine2 {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static Affine2 Identity() { return {}; }
  static Affine2 Translate(Vec2 t) { return {1, 0, 0, 1, t.x, t.y}; }
  static Affine2 Scale(Vec2 s) { return {s.x, 0, 0, s.y, 0, 0}; }
  static Affine2 Rotate(float degrees);

  Vec2 Apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  Vec2 ApplyVector(Vec2 v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
  Affine2 operator*(const Affine2& o) const;  // (this * o).Apply(p) == Apply(o.Apply(p))
  Affine2 Inverse() const;
  float Determinant() const { return a * d - b * c; }
  bool IsAxisAligned() const { return b == 0 && c == 0; }
  // How much a unit length grows, for picking pixel font sizes.
  float UniformScale() const;
};

// The axis-aligned bounds of a rectangle after a map.
Rect TransformRect(const Affine2& m, const Rect& r);
Rect IntersectRects(const Rect& a, const Rect& b);

}  // namespace pk
