#pragma once
// A 2D rigid body. Dynamic bodies move under gravity (times gravityScale), forces and contacts;
// kinematic bodies move only by their velocity or by a script moving their object. Either way the
// pose is written back to the object after each step (x, y and the turn about z; z is kept).
#include <nlohmann/json_fwd.hpp>

#include "engine/core/component.h"
#include "engine/physics/bounds.h"
#include "engine/physics/rigid_body.h"

namespace pk {

namespace detail {
struct Body2DRec;
}

class RigidBody2D final : public Component {
 public:
  bool isKinematic = false;
  float gravityScale = 1;
  float mass = 1;
  float linearDamping = 0;
  float angularDamping = 0.05f;
  bool freezeRotation = false;

  Vec2 velocity() const;
  void SetVelocity(Vec2 v);
  float angularVelocity() const;  // degrees per second, counter-clockwise
  void SetAngularVelocity(float degreesPerSecond);
  void AddForce(Vec2 force, ForceMode mode = ForceMode::Force);

  void Dump(nlohmann::json& out) const override;
  std::string TypeName() const override { return "RigidBody2D"; }
  ~RigidBody2D() override;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend class Physics2D;
  detail::Fresh<detail::Body2DRec*> rec_;
  Vec2 velocity_;
  float angularVelocity_ = 0;
  Vec2 pendingForce_;
};

}  // namespace pk
