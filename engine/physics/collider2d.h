#pragma once
// 2D shapes (Box2D). They live on ordinary scene objects; the 2D world uses x and y of the world
// transform and ignores z. A solid shape belongs to the nearest RigidBody2D on its object or above;
// without one it is static and follows its object. Trigger shapes report OnTriggerEnter/Exit (with
// ContactEvent::is2D) to both sides whenever they overlap another shape, whether the other side
// has a body, is kinematic, or is just an object moved by hand (a dragged food).
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "engine/core/component.h"
#include "engine/physics/bounds.h"

namespace pk {

namespace detail {
struct Collider2DRec;
}
class RigidBody2D;

class Collider2D : public Component {
 public:
  Vec2 offset;             // in the object's local space (scaled with it)
  bool isTrigger = false;  // may be switched while the game runs
  float friction = 0.4f;
  float bounciness = 0;

  // World bounds of the shape as its object stands now; z is the object's (zero thickness).
  Bounds bounds() const;
  // Whether a world point (z ignored) lies inside the shape as its object stands now.
  bool OverlapPoint(Vec2 worldPoint) const;
  RigidBody2D* attachedRigidbody() const;

  enum class Kind : uint8_t { Box, Circle, Polygon };
  virtual Kind kind() const = 0;

  // The shape in world x, y as its object stands now: convex pieces (counter-clockwise), or one
  // circle. Empty when the shape has no area (an object scaled to zero).
  struct WorldShape {
    std::vector<std::vector<Vec2>> polygons;
    bool isCircle = false;
    Vec2 circleCenter;
    float circleRadius = 0;
  };
  WorldShape ComputeWorldShape() const;

  void Dump(nlohmann::json& out) const override;
  ~Collider2D() override;

 protected:
  Collider2D() = default;
  Collider2D(const Collider2D&) = default;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend class Physics2D;
  detail::Fresh<detail::Collider2DRec*> rec_;
};

class BoxCollider2D final : public Collider2D {
 public:
  Vec2 size{1, 1};
  Kind kind() const override { return Kind::Box; }
  std::string TypeName() const override { return "BoxCollider2D"; }
};

class CircleCollider2D final : public Collider2D {
 public:
  float radius = 0.5f;
  Kind kind() const override { return Kind::Circle; }
  std::string TypeName() const override { return "CircleCollider2D"; }
};

// Any simple polygon, convex or not, in the object's local x, y (it is split into convex parts).
class PolygonCollider2D final : public Collider2D {
 public:
  std::vector<Vec2> points;
  Kind kind() const override { return Kind::Polygon; }
  std::string TypeName() const override { return "PolygonCollider2D"; }
};

}  // namespace pk
