#pragma once
// 3D collision shapes. A solid shape belongs to the nearest RigidBody on its object or above it
// (moving with that body); without one it is a static shape that follows its object. Trigger
// shapes never push anything: they report OnTriggerEnter/Exit to both sides. The object's world
// scale is honoured, also when it changes while the game runs. Disabling the component or its
// object takes the shape out of the world.
#include <nlohmann/json_fwd.hpp>

#include "engine/core/component.h"
#include "engine/physics/bounds.h"

namespace pk {

namespace detail {
struct ColliderRec;
}
class RigidBody;

class Collider : public Component {
 public:
  Vec3 center;             // in the object's local space (scaled with it)
  bool isTrigger = false;  // may be switched while the game runs
  float friction = 0.5f;
  float bounciness = 0;

  // The body that carries this shape (null: static, or a trigger).
  RigidBody* attachedRigidbody() const;
  // World bounds of the shape as placed in the last physics sync (or now, when not in the world).
  Bounds bounds() const;

  void Dump(nlohmann::json& out) const override;

  enum class Kind : uint8_t { Box, Sphere, Capsule };
  virtual Kind kind() const = 0;
  ~Collider() override;

 protected:
  Collider() = default;
  Collider(const Collider&) = default;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend class Physics3D;
  detail::Fresh<detail::ColliderRec*> rec_;
};

class BoxCollider final : public Collider {
 public:
  Vec3 size = Vec3::One();
  Kind kind() const override { return Kind::Box; }
  std::string TypeName() const override { return "BoxCollider"; }
};

class SphereCollider final : public Collider {
 public:
  float radius = 0.5f;
  Kind kind() const override { return Kind::Sphere; }
  std::string TypeName() const override { return "SphereCollider"; }
};

class CapsuleCollider final : public Collider {
 public:
  float radius = 0.5f;
  float height = 2;   // end to end, caps included
  int direction = 1;  // axis of the capsule: 0 x, 1 y, 2 z
  Kind kind() const override { return Kind::Capsule; }
  std::string TypeName() const override { return "CapsuleCollider"; }
};

}  // namespace pk
