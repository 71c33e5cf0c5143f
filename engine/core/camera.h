#pragma once
// A camera: projection and the screen <-> world conversions that input and physics use. The
// renderer draws through the active cameras; the core only does the maths.
#include "engine/core/component.h"
#include "engine/core/math.h"

namespace pk {

class Camera final : public Component {
 public:
  bool orthographic = false;
  float fieldOfView = 60;      // vertical, degrees
  float orthographicSize = 5;  // half the view height in world units
  float nearClip = 0.3f;
  float farClip = 1000;
  Color backgroundColor = Color::Hex(0x31415A);
  bool clearColor = true;      // false: draw over what earlier cameras drew (clear depth only)
  int depth = 0;               // cameras draw in order of depth
  // Moves the picture on the screen without turning the camera (a shift lens), in fractions of
  // half the view: y 0.2 lifts everything by a tenth of the screen's height.
  Vec2 lensShift{0, 0};

  // The first active camera tagged "MainCamera", or else the first active camera.
  static Camera* Main(const World& world);

  float Aspect() const;
  Mat4 ViewMatrix() const;
  Mat4 ProjectionMatrix() const;
  Mat4 ViewProjection() const { return ProjectionMatrix() * ViewMatrix(); }
  // Screen pixels have their origin at the bottom left.
  Ray ScreenPointToRay(Vec2 screenPx) const;
  // (x, y) in pixels, z the distance in front of the camera along its view direction.
  Vec3 ScreenToWorldPoint(Vec3 screenPxAndDepth) const;
  Vec3 WorldToScreenPoint(Vec3 world) const;  // z: depth in front of the camera

  std::string TypeName() const override { return "Camera"; }
};

}  // namespace pk
