#pragma once
// A 3D rigid body on a scene object. Dynamic bodies are moved by the physics world and their pose
// is written back to the object after each step; kinematic bodies follow their object. The solid
// shapes on the object and on children without a body of their own make up its collision shape.
// Fields are read at every physics step, so they may be changed at any time.
#include <nlohmann/json_fwd.hpp>

#include "engine/core/component.h"
#include "engine/physics/bounds.h"

namespace pk {

namespace detail {
struct BodyRec;
}

enum class ForceMode : uint8_t {
  Force,           // newtons, spread over the next physics step
  Acceleration,    // like Force, ignoring mass
  Impulse,         // an instant change of momentum
  VelocityChange,  // an instant change of velocity, ignoring mass
};

// Axes a body may not move along or turn about (bit flags).
enum RigidbodyConstraints : uint8_t {
  kFreezeNone = 0,
  kFreezePositionX = 1,
  kFreezePositionY = 2,
  kFreezePositionZ = 4,
  kFreezeRotationX = 8,
  kFreezeRotationY = 16,
  kFreezeRotationZ = 32,
  kFreezePosition = 7,
  kFreezeRotation = 56,
  kFreezeAll = 63,
};

class RigidBody final : public Component {
 public:
  float mass = 1;
  bool isKinematic = false;
  bool useGravity = true;
  float linearDamping = 0;     // fraction of the velocity lost per second, 0..1
  float angularDamping = 0.05f;
  uint8_t constraints = kFreezeNone;

  Vec3 velocity() const;
  void SetVelocity(Vec3 v);
  Vec3 angularVelocity() const;  // radians per second, world axes
  void SetAngularVelocity(Vec3 w);
  void AddForce(Vec3 force, ForceMode mode = ForceMode::Force);
  void AddTorque(Vec3 torque, ForceMode mode = ForceMode::Force);
  // World centre of mass (the object's position when it has no shapes).
  Vec3 worldCenterOfMass() const;

  void Dump(nlohmann::json& out) const override;
  std::string TypeName() const override { return "RigidBody"; }

  ~RigidBody() override;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend class Physics3D;
  detail::Fresh<detail::BodyRec*> rec_;
  // Kept while the body is out of the world (inactive object) and handed to it when it enters.
  Vec3 velocity_, angularVelocity_;
  // Forces wait for the next step; Bullet clears its own after every step.
  Vec3 pendingForce_, pendingTorque_;
};

}  // namespace pk
