/*
 * Builds, combines and inverts the affine maps that carry UI layout space to screen pixels, and
 * computes the rectangle bounds and overlaps used for clipping.
 */
#include "engine/ui/ui_math.h"

#include <algorithm>
#include <cmath>

namespace pk {

// Positive angles turn counter-clockwise with y up: 90 degrees takes (1, 0) to (0, 1).
Affine2 Affine2::Rotate(float degrees) {
  float r = degrees * kDeg2Rad;
  float cs = std::cos(r), sn = std::sin(r);
  return {cs, sn, -sn, cs, 0, 0};
}

Affine2 Affine2::operator*(const Affine2& o) const {
  return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d,
          b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
}

Affine2 Affine2::Inverse() const {
  float det = Determinant();
  if (std::fabs(det) < 1e-12f) return {0, 0, 0, 0, 0, 0};  // collapsed (scale 0): hits nothing
  float id = 1.0f / det;
  Affine2 r{d * id, -b * id, -c * id, a * id, 0, 0};
  // The offset is undone through the inverted linear part: for scale 2 and tx 10, a is 0.5 and tx
  // is -5, so 20 maps back to 5.
  r.tx = -(r.a * tx + r.c * ty);
  r.ty = -(r.b * tx + r.d * ty);
  return r;
}

// The square root of the area factor: scales of 4 and 1 give 2. The absolute value covers mirrored
// maps.
float Affine2::UniformScale() const { return std::sqrt(std::fabs(Determinant())); }

Rect TransformRect(const Affine2& m, const Rect& r) {
  // After a rotation or a mirroring any corner can be the extreme one, so all four are mapped.
  Vec2 p[4] = {m.Apply({r.x, r.y}), m.Apply({r.x + r.w, r.y}), m.Apply({r.x, r.y + r.h}),
               m.Apply({r.x + r.w, r.y + r.h})};
  float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
  for (auto& q : p) {
    x0 = std::min(x0, q.x), x1 = std::max(x1, q.x);
    y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

Rect IntersectRects(const Rect& a, const Rect& b) {
  float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  // Rectangles that do not meet give a size of 0, never a negative one.
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

}  // namespace pk
